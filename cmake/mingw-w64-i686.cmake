# Cross-build for 32-bit Windows with mingw-w64; tests run under 32-bit Wine
# (wine32) in a prefix made with WINEARCH=win32.
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/MingwToolchain.cmake)
