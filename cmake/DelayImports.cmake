# delay_import_library(<target> <dll>): <target> stands for the system's
# lib<dll>.a (ws2_32, shell32) but loads the DLL at the first call of one of
# its functions instead of with the image. The export names and the few
# functions that are code come from the toolchain's own import library.
function(delay_import_library target dll)
  find_library(${dll}_import_library NAMES lib${dll}.a REQUIRED)
  string(REGEX REPLACE "gcc(-posix)?$" "dlltool" dlltool "${CMAKE_C_COMPILER}")
  string(REGEX REPLACE "gcc(-posix)?$" "nm" nm "${CMAKE_C_COMPILER}")
  string(REGEX REPLACE "gcc(-posix)?$" "ar" ar "${CMAKE_C_COMPILER}")
  set(out ${CMAKE_CURRENT_BINARY_DIR}/lib${dll}_delay.a)
  set(prefix "")
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(prefix _)
  endif()
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DNM=${nm} -DDLLTOOL=${dlltool} -DAR=${ar} -DIMPORTS=${${dll}_import_library} -DDLL=${dll}.dll
            -DOUT=${out} -DPREFIX=${prefix} -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/MakeDelayLibrary.cmake
    DEPENDS ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/MakeDelayLibrary.cmake
    VERBATIM)
  add_custom_target(${target}_build DEPENDS ${out})
  add_library(${target} STATIC IMPORTED)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${out})
  add_dependencies(${target} ${target}_build)
endfunction()
