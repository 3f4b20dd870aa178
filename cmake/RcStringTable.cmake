# Turns the STRINGTABLE blocks of a .rc file into the C++ string table that
# the Linux build links in place of resources.
#   cmake -DRC=<in.rc> -DOUT=<out.cpp> -P RcStringTable.cmake
file(STRINGS "${RC}" lines ENCODING UTF-8)
set(lang 0)
set(entries "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[ \t]*LANGUAGE[ \t]+(0x[0-9A-Fa-f]+|[0-9]+)[ \t]*,[ \t]*(0x[0-9A-Fa-f]+|[0-9]+)")
    math(EXPR lang "${CMAKE_MATCH_1} + (${CMAKE_MATCH_2} << 10)")
  elseif(line MATCHES "^[ \t]*(0x[0-9A-Fa-f]+|[0-9]+)[ \t]*,?[ \t]*L?\"(.*)\"[ \t]*$")
    set(id "${CMAKE_MATCH_1}")
    string(REPLACE "\"\"" "\\\"" text "${CMAKE_MATCH_2}")
    string(APPEND entries "    {${lang}, ${id}, u\"${text}\"},\n")
  endif()
endforeach()
file(WRITE "${OUT}.tmp" "// Generated from ${RC}; do not edit.\n#include \"platform/Module.h\"\n\nnamespace plat {\nnamespace {\nconstexpr StringResource kTable[] = {\n${entries}};\n}  // namespace\n\nconst StringResource* ImageStringTable(std::size_t* pcEntries) {\n  *pcEntries = sizeof kTable / sizeof kTable[0];\n  return kTable;\n}\n\n}  // namespace plat\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
