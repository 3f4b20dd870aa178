// Stands where varnel is installed and does what varnel does once it has
// installed a certificate for the user: exit code 0 when that succeeded.
#include "platform/BrowserModule.h"

int main() { return plat::RegisterBrowserModuleOnce() == 0 ? 0 : 1; }
