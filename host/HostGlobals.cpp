/*
 * Defines the host's two process-wide pointers, null until startup sets them.
 */
#include "host/HostGlobals.h"

plat::HMODULE g_hInstance = nullptr;
CCryptoAgent* g_pobjCryptoAgent = nullptr;
