#include "platform/Com.h"

namespace plat {

// There is no COM here; the in-process objects the program uses are plain libraries.
HRESULT CoInitialize() { return 0; }
void CoUninitialize() {}

}  // namespace plat
