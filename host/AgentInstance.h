#pragma once
// The one agent, alive from before the first frame to the end of the loop;
// the method table reaches it here.
class CCryptoAgent;

extern CCryptoAgent* g_pobjCryptoAgent;
