# cmake -DNM= -DDLLTOOL= -DAR= -DIMPORTS=<import library> -DDLL=<name.dll> -DOUT=<library> [-DPREFIX=_]
#       -P MakeDelayLibrary.cmake
# The delay-loading import library of DLL for every function IMPORTS names,
# with the members of IMPORTS that are code rather than imports (they call
# the DLL too, and must reach it through the same delay-loading entries).
# PREFIX is the underscore that 32-bit x86 puts before C names; there a
# __stdcall function's symbol also ends in @<argument octets>, which the
# DLL's own export name lacks.
execute_process(COMMAND ${NM} -A ${IMPORTS} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL " I __imp_${PREFIX}[A-Za-z0-9_@]+" imports "${symbols}")
set(def "LIBRARY ${DLL}\nEXPORTS\n")
foreach(entry IN LISTS imports)
  string(REPLACE " I __imp_${PREFIX}" "" name "${entry}")
  string(APPEND def "  ${name}\n")
endforeach()
file(WRITE ${OUT}.def "${def}")
execute_process(COMMAND ${DLLTOOL} --input-def ${OUT}.def --dllname ${DLL} --kill-at --output-delaylib ${OUT}
                COMMAND_ERROR_IS_FATAL ANY)
# nm -A prints "<archive>:<member>:<address> <type> <symbol>". A member that
# defines code and no import is code of the library's own; an import's
# member has its jump stub as code too, and stays out.
string(REGEX MATCHALL ":[^:\n]+\\.o:[0-9a-f]+ T [^\n]+" code "${symbols}")
string(REGEX MATCHALL ":[^:\n]+\\.o:[0-9a-f]+ I [^\n]+" stubs "${symbols}")
set(import_members "")
foreach(entry IN LISTS stubs)
  string(REGEX REPLACE "^:([^:]+):.*" "\\1" member "${entry}")
  list(APPEND import_members ${member})
endforeach()
set(members "")
foreach(entry IN LISTS code)
  string(REGEX REPLACE "^:([^:]+):.*" "\\1" member "${entry}")
  list(FIND import_members ${member} stub)
  if(stub EQUAL -1)
    list(APPEND members ${member})
  endif()
endforeach()
list(REMOVE_DUPLICATES members)
if(members)
  set(dir ${OUT}.code)
  file(REMOVE_RECURSE ${dir})
  file(MAKE_DIRECTORY ${dir})
  execute_process(COMMAND ${AR} x ${IMPORTS} ${members} WORKING_DIRECTORY ${dir} COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${AR} rs ${OUT} ${members} WORKING_DIRECTORY ${dir} COMMAND_ERROR_IS_FATAL ANY)
endif()
