/*
 * Holds the process's one agent pointer, null until messaging mode sets it.
 */
#include "host/AgentInstance.h"

CCryptoAgent* g_pobjCryptoAgent = nullptr;
