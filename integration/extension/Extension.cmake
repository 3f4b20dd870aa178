# varnel_configure_extension(OUT_DIR PAGES_FILE): the reference extension,
# ready to load, in OUT_DIR: its manifest and configuration made from the
# pages file ({"origins": [...]}) and the build settings the packages use
# (VARNEL_HOST_NAME, the first of VARNEL_FIREFOX_EXTENSION_IDS as its
# add-on id, VARNEL_CHROME_EXTENSION_KEY for a fixed Chromium id).
set(VARNEL_EXTENSION_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR})
set(VARNEL_CHROME_EXTENSION_KEY "" CACHE STRING
    "Base64 public key in the reference extension's manifest, for a fixed Chromium id when loaded unpacked (empty: the test extension's)")

function(varnel_configure_extension out_dir pages_file)
  set(source ${VARNEL_EXTENSION_SOURCE_DIR})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${pages_file} ${source}/manifest.json.in
               ${source}/config.js.in)
  file(READ ${pages_file} pages)
  string(JSON count LENGTH "${pages}" origins)
  set(origins "")
  set(matches "")
  if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
      string(JSON origin GET "${pages}" origins ${i})
      if(NOT origin MATCHES "^(https?)://([^/:]+)(:[0-9]+)?$")
        message(FATAL_ERROR "${pages_file}: \"${origin}\" is not an origin (scheme://host[:port])")
      endif()
      list(APPEND origins "\"${origin}\"")
      # Match patterns carry no port; the scripts compare the whole origin.
      list(APPEND matches "\"${CMAKE_MATCH_1}://${CMAKE_MATCH_2}/*\"")
    endforeach()
  endif()
  list(REMOVE_DUPLICATES matches)
  list(JOIN origins ", " joined)
  set(kit_origins_json "[${joined}]")
  list(JOIN matches ", " joined)
  set(kit_matches_json "[${joined}]")

  set(key "${VARNEL_CHROME_EXTENSION_KEY}")
  if(key STREQUAL "")
    file(READ ${PROJECT_SOURCE_DIR}/tests/browsers/extension/chromium/manifest.json test_manifest)
    string(JSON key GET "${test_manifest}" key)
  endif()
  set(kit_chrome_key "\n  \"key\": \"${key}\",")
  set(kit_gecko_id "varnel-test@extensions.invalid")
  if(VARNEL_FIREFOX_EXTENSION_IDS)
    list(GET VARNEL_FIREFOX_EXTENSION_IDS 0 kit_gecko_id)
  endif()
  set(kit_extension_name "varnel for the bank's pages")
  configure_file(${source}/manifest.json.in ${out_dir}/manifest.json @ONLY)
  configure_file(${source}/config.js.in ${out_dir}/config.js @ONLY)
  foreach(script background.js content.js)
    configure_file(${source}/${script} ${out_dir}/${script} COPYONLY)
  endforeach()
endfunction()
