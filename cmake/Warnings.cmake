# Project-wide warning and sanitizer settings, applied to our own targets only.
add_library(varnel_options INTERFACE)
target_compile_options(varnel_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
  $<$<BOOL:${VARNEL_WERROR}>:-Werror>)
if(WIN32)
  target_compile_definitions(varnel_options INTERFACE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
endif()
# The sanitizer and fuzzer instrumentation, also for the dependencies these
# builds compile from source (cJSON).
add_library(varnel_instrumentation INTERFACE)
if(VARNEL_SANITIZE)
  target_compile_options(varnel_instrumentation INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(varnel_instrumentation INTERFACE -fsanitize=address,undefined)
endif()
if(VARNEL_FUZZ)
  target_compile_options(varnel_instrumentation INTERFACE -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  target_link_options(varnel_instrumentation INTERFACE -fsanitize=address,undefined)
endif()
target_link_libraries(varnel_options INTERFACE varnel_instrumentation)
