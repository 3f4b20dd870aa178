#pragma once
// The host's entry point, message loop and per-request glue.
#include "core/Buffers.h"

// The process entry: install mode for the single argument "-i" (any case),
// messaging mode otherwise. The value is the exit code.
int wmain(int argc, char16_t* argv[]);

// Reads frames until an empty frame, the end of input or a failure.
int MsgHandleProc();

// Turns one request text into its response text; the request text is
// released as soon as it is parsed. 0, or -1 when no response text could be
// printed (nothing may be written then).
int ParseAndRespondRequest(CBuffer pszRequestMsg, CBuffer* ppszResponseMsg);
