#pragma once
// The program's own image, taken by the entry point: the string table and the
// embedded chain documents are loaded through it.
#include "platform/Types.h"

extern plat::HMODULE g_hInstance;
