// Process entry of a program built on this layer: it hands control to the
// program's application object.
#include "resettool/framework/WinApp.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    CWinAppEx* pApp = GetApplication();
    if (pApp == nullptr) {
        return 1;
    }
    // The answer only says whether a message loop should follow; the dialog
    // has already ended inside InitInstance either way.
    pApp->InitInstance();
    return 0;
}
