/*
 * Passes BSTR allocation, release and length queries on to the Windows functions of the same
 * names, with strings going in through win::W and coming out through win::U.
 */
#include "platform/Bstr.h"

#include <windows.h>
// After windows.h, which it needs.
#include <oleauto.h>

#include "platform/core/windows/WideCast.h"

namespace plat {

BSTR SysAllocString(const char16_t* psz) { return win::U(::SysAllocString(win::W(psz))); }

BSTR SysAllocStringLen(const char16_t* pch, unsigned int cch) {
  return win::U(::SysAllocStringLen(win::W(pch), cch));
}

void SysFreeString(BSTR bstr) { ::SysFreeString(win::W(bstr)); }

unsigned int SysStringLen(BSTR bstr) { return ::SysStringLen(win::W(bstr)); }

}  // namespace plat
