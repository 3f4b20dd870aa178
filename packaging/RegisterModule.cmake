# Runs at install time (from cmake_install.cmake): the PKCS#11 module's files
# that name the installed library, honouring DESTDIR.
#  - p11-kit's module file in its folder of packaged modules
#    (/usr/share/p11-kit/modules/varnel.module for the prefix /usr);
#  - Firefox's PKCS#11 manifest (/usr/lib/mozilla/pkcs11-modules/varnel.json),
#    through which the bank's add-ons load the module with browser.pkcs11
#    (permission "pkcs11"), without a policy of the machine's; only with
#    Firefox ids (VARNEL_FIREFOX_EXTENSION_IDS, also from the environment).
if(DEFINED ENV{VARNEL_FIREFOX_EXTENSION_IDS})
  set(module_firefox_ids "$ENV{VARNEL_FIREFOX_EXTENSION_IDS}")
endif()
foreach(dir libdir datadir)
  if(IS_ABSOLUTE "${module_${dir}}")
    set(${dir} "${module_${dir}}")
  else()
    set(${dir} "${CMAKE_INSTALL_PREFIX}/${module_${dir}}")
  endif()
endforeach()
set(destdir "$ENV{DESTDIR}")
set(library "${libdir}/pkcs11/${module_file}")

function(write_installed file text)
  file(WRITE "${destdir}${file}" "${text}")
  message(STATUS "Installing: ${destdir}${file}")
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${destdir}${file}")
  set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
endfunction()

write_installed("${datadir}/p11-kit/modules/varnel.module"
                "# varnel's certificates and keys for p11-kit-aware programs\nmodule: ${library}\n")

if(module_firefox_ids STREQUAL "")
  return()
endif()
# The ids are checked already: varnel-register wrote the host manifests with them.
set(allowed "[]")
set(index 0)
foreach(id IN LISTS module_firefox_ids)
  string(JSON allowed SET "${allowed}" ${index} "\"${id}\"")
  math(EXPR index "${index} + 1")
endforeach()
set(json "{}")
string(JSON json SET "${json}" name "\"varnel\"")
string(JSON json SET "${json}" description "\"varnel's certificates and keys\"")
string(JSON json SET "${json}" type "\"pkcs11\"")
string(JSON json SET "${json}" path "\"${library}\"")
string(JSON json SET "${json}" allowed_extensions "${allowed}")
write_installed("${CMAKE_INSTALL_PREFIX}/lib/mozilla/pkcs11-modules/varnel.json" "${json}\n")
