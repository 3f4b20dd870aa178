#pragma once
// Process-wide state of the host, set up by the entry point.
#include "platform/Types.h"

class CCryptoAgent;

// The program's own image: string table and embedded documents.
extern plat::HMODULE g_hInstance;
// The one agent, alive from before the first frame to the end of the loop.
extern CCryptoAgent* g_pobjCryptoAgent;
