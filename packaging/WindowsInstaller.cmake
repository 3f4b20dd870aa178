# The Windows installer (packaging/windows/varnel.nsi), made by makensis from
# this cross-build: `cmake --build BUILD --target windows_installer` writes
# BUILD/varnel-setup-VERSION.exe. The host manifests admit the extensions of
# VARNEL_CHROME_EXTENSION_IDS and VARNEL_FIREFOX_EXTENSION_IDS; without any,
# those of the project's test extension (tests/browsers/extension).
find_program(MAKENSIS_PROGRAM makensis)
if(NOT MAKENSIS_PROGRAM)
  message(STATUS "makensis not found (Debian package nsis): no Windows installer")
  return()
endif()

set(varnel_installer_chrome_ids "${VARNEL_CHROME_EXTENSION_IDS}")
set(varnel_installer_firefox_ids "${VARNEL_FIREFOX_EXTENSION_IDS}")
if(varnel_installer_chrome_ids STREQUAL "" AND varnel_installer_firefox_ids STREQUAL "")
  message(WARNING "No extension ids set: the Windows installer admits only the test extension")
  set(varnel_installer_chrome_ids hchcnhnckelhobhhggicilackdegocjn)
  set(varnel_installer_firefox_ids varnel-test@extensions.invalid)
endif()
set(extension_args "")
foreach(id IN LISTS varnel_installer_chrome_ids)
  string(APPEND extension_args " --chrome-extension ${id}")
endforeach()
foreach(id IN LISTS varnel_installer_firefox_ids)
  string(APPEND extension_args " --firefox-extension ${id}")
endforeach()
string(STRIP "${extension_args}" extension_args)

set(VARNEL_INSTALLER "${CMAKE_BINARY_DIR}/varnel-setup-${PROJECT_VERSION}.exe")
set(installer_script "${CMAKE_CURRENT_LIST_DIR}/windows/varnel.nsi")
add_custom_command(OUTPUT "${VARNEL_INSTALLER}"
  COMMAND "${MAKENSIS_PROGRAM}" -V2 -NOCD
          "-DVERSION=${PROJECT_VERSION}" "-DOUTFILE=${VARNEL_INSTALLER}" "-DHOST_NAME=${VARNEL_HOST_NAME}"
          "-DVARNEL_EXE=$<TARGET_FILE:varnel>" "-DLUMET_DLL=$<TARGET_FILE:lumet>" "-DBRISA_EXE=$<TARGET_FILE:brisa>"
          "-DREGISTER_EXE=$<TARGET_FILE:varnel-register>" "-DEXTENSION_ARGS=${extension_args}"
          "-DVARNELSM2_DLL=$<TARGET_FILE:varnelsm2>" "-DVARNELRSA_DLL=$<TARGET_FILE:varnelrsa>"
          "${installer_script}"
  DEPENDS "${installer_script}" "${CMAKE_CURRENT_LIST_DIR}/windows/Texts.nsh" varnel lumet brisa varnel-register
          varnelsm2 varnelrsa
  COMMENT "Building the Windows installer with makensis"
  VERBATIM)
add_custom_target(windows_installer ALL DEPENDS "${VARNEL_INSTALLER}")
