#include "resettool/brisaApp.h"

#include "resettool/brisaDlg.h"

#include <commctrl.h>

namespace {
CbrisaApp g_theApp;
}

BOOL CbrisaApp::InitInstance()
{
    // The manifest selects common controls version 6, which need registering before any dialog.
    INITCOMMONCONTROLSEX initCtrls{};
    initCtrls.dwSize = sizeof(initCtrls);
    initCtrls.dwICC = ICC_WIN95_CLASSES;
    static_assert(sizeof(INITCOMMONCONTROLSEX) == 8 && ICC_WIN95_CLASSES == 0xFF);
    InitCommonControlsEx(&initCtrls);

    CWinAppEx::InitInstance();
    SetRegistryKey(L"应用程序向导生成的本地应用程序");

    CbrisaDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;

    // The dialog has ended: no message loop follows, the program exits.
    return FALSE;
}
