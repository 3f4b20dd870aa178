#include "core/ModuleHandle.h"

plat::HMODULE g_hInstance = nullptr;
