# The four chain documents of store/deployment/ as resources of type
# "CERTIFICATE", language 1033 (English, United States), ids 208 to 211: an
# .rc on Windows, a generated table elsewhere. Images that install the chain
# link `varnel_chain_documents`.
set(chain_documents
  208=${CMAKE_CURRENT_SOURCE_DIR}/deployment/ChainRSAOperation.xml
  209=${CMAKE_CURRENT_SOURCE_DIR}/deployment/ChainSM2Operation.xml
  210=${CMAKE_CURRENT_SOURCE_DIR}/deployment/ChainRSATest.xml
  211=${CMAKE_CURRENT_SOURCE_DIR}/deployment/ChainSM2Test.xml)
set(chain_document_files "")
foreach(document IN LISTS chain_documents)
  string(REGEX REPLACE "^[0-9]+=" "" file "${document}")
  list(APPEND chain_document_files ${file})
endforeach()
if(WIN32)
  set(rc_lines "LANGUAGE 9, 1\n")
  foreach(document IN LISTS chain_documents)
    string(REGEX MATCH "^([0-9]+)=(.*)$" matched "${document}")
    string(APPEND rc_lines "${CMAKE_MATCH_1} CERTIFICATE \"${CMAKE_MATCH_2}\"\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/ChainDocuments.rc CONTENT "${rc_lines}")
  add_library(varnel_chain_documents OBJECT ${CMAKE_CURRENT_BINARY_DIR}/ChainDocuments.rc)
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/ChainDocuments.rc PROPERTIES OBJECT_DEPENDS
    "${chain_document_files}")
else()
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/ChainDocumentsTable.cpp)
  string(REPLACE ";" "|" resources "${chain_documents}")
  add_custom_command(OUTPUT ${generated}
    COMMAND ${CMAKE_COMMAND} -DOUT=${generated} -DTYPE=CERTIFICATE -DLANGUAGE=1033 "-DRESOURCES=${resources}"
            -P ${PROJECT_SOURCE_DIR}/cmake/ImageResources.cmake
    DEPENDS ${chain_document_files} ${PROJECT_SOURCE_DIR}/cmake/ImageResources.cmake VERBATIM)
  add_library(varnel_chain_documents OBJECT ${generated})
  target_link_libraries(varnel_chain_documents PRIVATE platform_core varnel_options)
endif()
