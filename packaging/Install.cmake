# `cmake --install BUILD [--prefix DIR]` puts varnel, lumet, varnel-register
# and the host manifests where a distribution package keeps them. The
# manifests admit only the extensions named in VARNEL_CHROME_EXTENSION_IDS and
# VARNEL_FIREFOX_EXTENSION_IDS (set when configuring, or in the environment
# when installing); without ids no manifest is installed.
set(VARNEL_HOST_NAME "com.zuvo.varnel" CACHE STRING "Native-messaging host name the bank's extension connects to")
set(VARNEL_CHROME_EXTENSION_IDS "" CACHE STRING "Chrome, Chromium and Edge extension ids that may start varnel (a ;-list)")
set(VARNEL_FIREFOX_EXTENSION_IDS "" CACHE STRING "Firefox add-on ids that may start varnel (a ;-list)")
set(VARNEL_REGISTER_SCOPE "system" CACHE STRING "Windows: register for every user (system) or the installing user (user)")
set_property(CACHE VARNEL_REGISTER_SCOPE PROPERTY STRINGS system user)

install(TARGETS varnel-register RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET lumet)
  if(WIN32)
    install(TARGETS lumet LIBRARY DESTINATION ${CMAKE_INSTALL_BINDIR} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  else()
    # Where Lua 5.1 looks for C modules: /usr/lib/<multiarch>/lua/5.1 or /usr/local/lib/lua/5.1.
    install(TARGETS lumet LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/lua/5.1)
  endif()
endif()

# The manifests name the installed host, so they are written when installing.
set(register_emulator "")
if(CMAKE_CROSSCOMPILING)
  set(register_emulator "${CMAKE_CROSSCOMPILING_EMULATOR}")
endif()
install(CODE "
  set(register_tool \"$<TARGET_FILE_NAME:varnel-register>\")
  set(register_host \"$<TARGET_FILE_NAME:varnel>\")
  set(register_bindir \"${CMAKE_INSTALL_BINDIR}\")
  set(register_windows \"${WIN32}\")
  set(register_emulator \"${register_emulator}\")
  set(register_name \"${VARNEL_HOST_NAME}\")
  set(register_chrome_ids \"${VARNEL_CHROME_EXTENSION_IDS}\")
  set(register_firefox_ids \"${VARNEL_FIREFOX_EXTENSION_IDS}\")
  set(register_scope \"${VARNEL_REGISTER_SCOPE}\")
  include(\"${CMAKE_CURRENT_LIST_DIR}/RegisterHost.cmake\")
")

# The PKCS#11 module's own registrations, files of the installation: for
# p11-kit and, with Firefox ids, Firefox's PKCS#11 manifest.
if(TARGET varnel_pkcs11)
  install(CODE "
    set(module_file \"$<TARGET_FILE_NAME:varnel_pkcs11>\")
    set(module_libdir \"${CMAKE_INSTALL_LIBDIR}\")
    set(module_datadir \"${CMAKE_INSTALL_DATADIR}\")
    set(module_firefox_ids \"${VARNEL_FIREFOX_EXTENSION_IDS}\")
    include(\"${CMAKE_CURRENT_LIST_DIR}/RegisterModule.cmake\")
  ")
endif()
