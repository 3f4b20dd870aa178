# Installed dependencies: Debian's packages on Linux, the mingw builds of
# tools/deps/mingw-deps.sh for Windows.
if(WIN32)
  if(NOT MINGW_DEPS_PREFIX)
    message(FATAL_ERROR "Set MINGW_DEPS_PREFIX to the prefix made by tools/deps/mingw-deps.sh")
  endif()
  add_library(cjson STATIC IMPORTED GLOBAL)
  set_target_properties(cjson PROPERTIES
    IMPORTED_LOCATION ${MINGW_DEPS_PREFIX}/lib/libcjson.a
    INTERFACE_INCLUDE_DIRECTORIES ${MINGW_DEPS_PREFIX}/include)
  add_library(lua51 SHARED IMPORTED GLOBAL)
  set_target_properties(lua51 PROPERTIES
    IMPORTED_IMPLIB ${MINGW_DEPS_PREFIX}/lib/liblua51.dll.a
    IMPORTED_LOCATION ${MINGW_DEPS_PREFIX}/bin/lua51.dll
    INTERFACE_INCLUDE_DIRECTORIES ${MINGW_DEPS_PREFIX}/include/lua5.1)
  set(LUA_INTERPRETER ${MINGW_DEPS_PREFIX}/bin/lua.exe)
  # OpenSSL and SQLite for our providers' CSP DLLs, static archives built from
  # Debian's source packages: include/openssl, lib/libcrypto.a,
  # include/sqlite3.h, lib/libsqlite3.a. OpenSSL's sockets also need ws2_32,
  # which its user links as it sees fit (platform/crypto delay-loads it).
  add_library(varnel_crypto STATIC IMPORTED GLOBAL)
  set_target_properties(varnel_crypto PROPERTIES
    IMPORTED_LOCATION ${MINGW_DEPS_PREFIX}/lib/libcrypto.a
    INTERFACE_INCLUDE_DIRECTORIES ${MINGW_DEPS_PREFIX}/include
    INTERFACE_LINK_LIBRARIES "crypt32;user32;advapi32")
  add_library(varnel_sqlite STATIC IMPORTED GLOBAL)
  set_target_properties(varnel_sqlite PROPERTIES
    IMPORTED_LOCATION ${MINGW_DEPS_PREFIX}/lib/libsqlite3.a
    INTERFACE_INCLUDE_DIRECTORIES ${MINGW_DEPS_PREFIX}/include)
else()
  set(cjson_source "${VARNEL_CJSON_SOURCE_DIR}")
  if(NOT cjson_source AND VARNEL_STATIC_DEPS)
    # A static build carries cJSON too, so that no shared library but the C
    # library is loaded at start; Debian ships no archive of it.
    set(cjson_source ${CMAKE_BINARY_DIR}/cjson-src)
    execute_process(COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tools/deps/cjson-source.sh ${cjson_source}
                    RESULT_VARIABLE cjson_unpacked OUTPUT_QUIET ERROR_VARIABLE cjson_error)
    if(NOT cjson_unpacked EQUAL 0)
      message(FATAL_ERROR "Debian's cJSON source could not be unpacked into ${cjson_source}:\n${cjson_error}\n"
                          "Give its folder with -DVARNEL_CJSON_SOURCE_DIR, or link the shared libraries (-DVARNEL_STATIC_DEPS=OFF).")
    endif()
  endif()
  if(cjson_source)
    # Debian's cJSON source (tools/deps/cjson-source.sh) compiled here, with the
    # build's instrumentation, so that the sanitizers and fuzzers see inside it.
    file(COPY ${cjson_source}/cJSON.h DESTINATION ${CMAKE_BINARY_DIR}/cjson-include/cjson)
    add_library(cjson STATIC ${cjson_source}/cJSON.c)
    set_target_properties(cjson PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_include_directories(cjson SYSTEM PUBLIC ${CMAKE_BINARY_DIR}/cjson-include)
    target_link_libraries(cjson PRIVATE varnel_instrumentation)
  else()
    find_package(cJSON CONFIG REQUIRED)
    # Debian's config names the include folder without the cjson/ prefix we use.
    set_property(TARGET cjson APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES /usr/include)
  endif()
  find_package(OpenSSL 3 REQUIRED)
  find_package(SQLite3 REQUIRED)
  # pugixml: the XML DOM document of the trust-chain install.
  find_package(pugixml CONFIG REQUIRED)
  find_package(Threads REQUIRED)
  # OpenSSL, SQLite and pugixml, linked as varnel_crypto, varnel_sqlite and
  # varnel_pugixml: statically with VARNEL_STATIC_DEPS (the browser starts a
  # new host for every message, and loading and relocating the shared
  # libraries is most of the start-up time), and always statically into a
  # target whose VARNEL_PRIVATE_DEPS property is on: the PKCS#11 module, which
  # runs inside browsers that bring copies of these libraries of their own.
  find_library(VARNEL_CRYPTO_ARCHIVE NAMES libcrypto.a REQUIRED)
  find_library(VARNEL_SQLITE_ARCHIVE NAMES libsqlite3.a REQUIRED)
  add_library(varnel_crypto_static STATIC IMPORTED)
  set_target_properties(varnel_crypto_static PROPERTIES IMPORTED_LOCATION ${VARNEL_CRYPTO_ARCHIVE}
    INTERFACE_INCLUDE_DIRECTORIES ${OPENSSL_INCLUDE_DIR} INTERFACE_LINK_LIBRARIES "${CMAKE_DL_LIBS};Threads::Threads")
  add_library(varnel_sqlite_static STATIC IMPORTED)
  set_target_properties(varnel_sqlite_static PROPERTIES IMPORTED_LOCATION ${VARNEL_SQLITE_ARCHIVE}
    INTERFACE_INCLUDE_DIRECTORIES ${SQLite3_INCLUDE_DIRS} INTERFACE_LINK_LIBRARIES "m;${CMAKE_DL_LIBS};Threads::Threads")
  set(static_link "$<OR:$<BOOL:${VARNEL_STATIC_DEPS}>,$<BOOL:$<TARGET_PROPERTY:VARNEL_PRIVATE_DEPS>>>")
  foreach(dep "crypto|varnel_crypto_static|OpenSSL::Crypto" "sqlite|varnel_sqlite_static|SQLite::SQLite3"
              "pugixml|pugixml::static|pugixml::shared")
    string(REPLACE "|" ";" dep "${dep}")
    list(GET dep 0 name)
    list(GET dep 1 archive)
    list(GET dep 2 shared)
    add_library(varnel_${name} INTERFACE)
    target_link_libraries(varnel_${name} INTERFACE "$<IF:${static_link},${archive},${shared}>")
  endforeach()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LUA51 REQUIRED IMPORTED_TARGET lua5.1)
  add_library(lua51 ALIAS PkgConfig::LUA51)
  find_program(LUA_INTERPRETER lua5.1 REQUIRED)
endif()

if(VARNEL_TESTS)
  if(WIN32)
    set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  else()
    find_package(GTest REQUIRED)
  endif()
  include(GoogleTest)
endif()
