#include "resettool/framework/WinApp.h"

namespace {
CWinAppEx* g_pApplication = nullptr;
}

CWinAppEx::CWinAppEx()
{
    g_pApplication = this;
}

CWinAppEx::~CWinAppEx()
{
    if (g_pApplication == this) {
        g_pApplication = nullptr;
    }
}

BOOL CWinAppEx::InitInstance()
{
    // Nothing of the layer itself needs preparing before the program's own start-up.
    return TRUE;
}

void CWinAppEx::SetRegistryKey(const wchar_t* pszRegistryKey)
{
    m_wstrRegistryKey = pszRegistryKey;
}

CWinAppEx* GetApplication()
{
    return g_pApplication;
}
