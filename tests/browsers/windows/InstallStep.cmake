# The Windows build's install step, run through Wine: `cmake --install`
# writes the manifests beside varnel.exe and the browsers' HKLM keys naming
# them, for the extension ids it is given; varnel-register removes them again.
#   cmake -DBUILD_DIR=... -DPREFIX=... -DEMULATOR=... -P InstallStep.cmake
file(REMOVE_RECURSE "${PREFIX}")
set(chrome_id "abcdefghijklmnopabcdefghijklmnop")
set(firefox_id "bank-extension@example.invalid")
set(ENV{VARNEL_CHROME_EXTENSION_IDS} "${chrome_id}")
set(ENV{VARNEL_FIREFOX_EXTENSION_IDS} "${firefox_id}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${out}")
endif()

function(expect_manifest family key allowed)
  set(manifest "${PREFIX}/bin/com.zuvo.varnel.${family}.json")
  file(READ "${manifest}" text)
  string(JSON path GET "${text}" path)
  string(JSON first GET "${text}" ${key} 0)
  string(JSON count LENGTH "${text}" ${key})
  if(NOT path MATCHES "\\\\bin\\\\varnel\\.exe$" OR NOT first STREQUAL allowed OR NOT count EQUAL 1)
    message(FATAL_ERROR "unexpected ${manifest}:\n${text}")
  endif()
endfunction()
expect_manifest(chromium allowed_origins "chrome-extension://${chrome_id}/")
expect_manifest(firefox allowed_extensions "${firefox_id}")

# One Wine start for all four keys: varnel-register reads them back.
execute_process(COMMAND ${EMULATOR} "${PREFIX}/bin/varnel-register.exe" status --system
                RESULT_VARIABLE rc OUTPUT_VARIABLE out)
foreach(entry "chrome|chromium" "chromium|chromium" "edge|chromium" "firefox|firefox")
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 browser)
  list(GET entry 1 family)
  string(REGEX MATCH "(^|\n)${browser}: [^\r\n]*" line "${out}")
  string(FIND "${line}" "com.zuvo.varnel.${family}.json -> " at)
  if(at EQUAL -1 OR NOT line MATCHES "varnel\\.exe$")
    message(FATAL_ERROR "the HKLM key of ${browser} does not name the installed manifest:\n${out}")
  endif()
endforeach()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "varnel-register status --system failed:\n${out}")
endif()

execute_process(COMMAND ${EMULATOR} "${PREFIX}/bin/varnel-register.exe" uninstall --system RESULT_VARIABLE rc)
execute_process(COMMAND ${EMULATOR} "${PREFIX}/bin/varnel-register.exe" status --system --browser firefox
                RESULT_VARIABLE status_rc OUTPUT_QUIET)
if(NOT rc EQUAL 0 OR status_rc EQUAL 0 OR EXISTS "${PREFIX}/bin/com.zuvo.varnel.chromium.json")
  message(FATAL_ERROR "varnel-register uninstall --system left the registration behind")
endif()
file(REMOVE_RECURSE "${PREFIX}")
