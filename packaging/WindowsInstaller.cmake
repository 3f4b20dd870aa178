# The Windows installer (packaging/windows/varnel.nsi), made by makensis from
# this cross-build: `cmake --build BUILD --target windows_installer` writes
# BUILD/varnel-setup-VERSION.exe. The host manifests admit the extensions of
# VARNEL_CHROME_EXTENSION_IDS and VARNEL_FIREFOX_EXTENSION_IDS; without any,
# those of the project's test extension (tests/browsers/extension).
#
# The installer carries both widths: a host loads only providers of its own
# width, and some banks' token providers exist in 32-bit form only. The
# 32-bit build (cmake/mingw-w64-i686.cmake) makes no installer; its target
# windows_installer_parts builds what the 64-bit installer takes from it,
# named in its installer-parts.cmake, and the 64-bit build reads that file
# from the folder VARNEL_WINDOWS32_BUILD_DIR names.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  # One set() per part: VARNEL32_<part> names the file.
  set(parts "set(VARNEL32_HOST_EXE \"$<TARGET_FILE:varnel>\")\n")
  string(APPEND parts "set(VARNEL32_VARNELSM2_DLL \"$<TARGET_FILE:varnelsm2>\")\n")
  string(APPEND parts "set(VARNEL32_VARNELRSA_DLL \"$<TARGET_FILE:varnelrsa>\")\n")
  set(part_targets varnel varnelsm2 varnelrsa)
  # For the 64-bit build's tests: the folder of the 32-bit providers, and a
  # 32-bit program that loads them.
  if(VARNEL_TESTS)
    string(APPEND parts "set(VARNEL32_PROVIDERS \"$<TARGET_FILE_DIR:varnelsm2>\")\n")
    string(APPEND parts "set(VARNEL32_PROVIDER_PROBE \"$<TARGET_FILE:provider_probe>\")\n")
  endif()
  file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/installer-parts.cmake" CONTENT "${parts}")
  add_custom_target(windows_installer_parts DEPENDS ${part_targets})
  if(VARNEL_TESTS)
    add_dependencies(windows_installer_parts provider_probe)
  endif()
  return()
endif()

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

set(VARNEL_WINDOWS32_BUILD_DIR "" CACHE PATH "The 32-bit Windows build whose parts the installer carries (its windows_installer_parts built)")
set(parts32 "${VARNEL_WINDOWS32_BUILD_DIR}/installer-parts.cmake")
if(NOT VARNEL_WINDOWS32_BUILD_DIR OR NOT EXISTS "${parts32}")
  message(STATUS "No 32-bit Windows build in VARNEL_WINDOWS32_BUILD_DIR (configured, with its windows_installer_parts built): no Windows installer")
  return()
endif()
include("${parts32}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${parts32}")

set(VARNEL_INSTALLER "${CMAKE_BINARY_DIR}/varnel-setup-${PROJECT_VERSION}.exe")
set(installer_script "${CMAKE_CURRENT_LIST_DIR}/windows/varnel.nsi")
add_custom_command(OUTPUT "${VARNEL_INSTALLER}"
  COMMAND "${MAKENSIS_PROGRAM}" -V2 -NOCD
          "-DVERSION=${PROJECT_VERSION}" "-DOUTFILE=${VARNEL_INSTALLER}" "-DHOST_NAME=${VARNEL_HOST_NAME}"
          "-DVARNEL_EXE=$<TARGET_FILE:varnel>" "-DLUMET_DLL=$<TARGET_FILE:lumet>" "-DBRISA_EXE=$<TARGET_FILE:brisa>"
          "-DREGISTER_EXE=$<TARGET_FILE:varnel-register>" "-DEXTENSION_ARGS=${extension_args}"
          "-DHOST32_EXE=${VARNEL32_HOST_EXE}"
          "-DVARNELSM2_DLL=$<TARGET_FILE:varnelsm2>" "-DVARNELRSA_DLL=$<TARGET_FILE:varnelrsa>"
          "-DVARNELSM2_DLL32=${VARNEL32_VARNELSM2_DLL}" "-DVARNELRSA_DLL32=${VARNEL32_VARNELRSA_DLL}"
          "${installer_script}"
  DEPENDS "${installer_script}" "${CMAKE_CURRENT_LIST_DIR}/windows/Texts.nsh"
          "${CMAKE_CURRENT_LIST_DIR}/windows/Providers.nsh" varnel lumet brisa varnel-register "${VARNEL32_HOST_EXE}"
          varnelsm2 varnelrsa "${VARNEL32_VARNELSM2_DLL}" "${VARNEL32_VARNELRSA_DLL}"
  COMMENT "Building the Windows installer with makensis"
  VERBATIM)
add_custom_target(windows_installer ALL DEPENDS "${VARNEL_INSTALLER}")
