#pragma once
// The Lua 5.1 C interface. Its headers are plain C without linkage
// declarations of their own.
extern "C" {
#include <lua.h>
}
