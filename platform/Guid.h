#pragma once
// GUID generation and the registry form of a GUID ("{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}").
#include "platform/EventTrace.h"  // plat::Guid
#include "platform/Types.h"

namespace plat {

// Like CoCreateGuid: a new random GUID; S_OK, or a failure code.
HRESULT CoCreateGuid(Guid* pGuid);

// Like StringFromGUID2: writes the 38-character registry form and its NUL.
// Returns the characters written including the NUL, 0 when cchMax is too small.
int StringFromGUID2(const Guid& guid, char16_t* pszBuffer, int cchMax);

}  // namespace plat
