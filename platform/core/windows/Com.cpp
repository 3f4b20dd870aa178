/*
 * Forwards COM setup and teardown for the calling thread to Windows; each successful CoInitialize,
 * S_FALSE included, needs a matching CoUninitialize.
 */
#include <objbase.h>

#include "platform/Com.h"

namespace plat {

HRESULT CoInitialize() { return ::CoInitialize(nullptr); }
void CoUninitialize() { ::CoUninitialize(); }

}  // namespace plat
