#pragma once

#include <windows.h>

#include <string>

class CDialog;

// The program's one application object. The layer's entry point runs its
// InitInstance; a dialog program does all of its work there and answers FALSE,
// so this layer has no message loop of its own to run afterwards.
class CWinAppEx {
public:
    CWinAppEx();
    virtual ~CWinAppEx();
    CWinAppEx(const CWinAppEx&) = delete;
    CWinAppEx& operator=(const CWinAppEx&) = delete;

    virtual BOOL InitInstance();

    // Names the HKEY_CURRENT_USER\Software subkey that would hold profile
    // values. The key is only recorded: it is created when a value is
    // written, and a program that writes none leaves the registry untouched.
    void SetRegistryKey(const wchar_t* pszRegistryKey);

    // The dialog that stands for the program while it runs; modal dialogs
    // opened without a parent are owned by it.
    CDialog* m_pMainWnd = nullptr;

protected:
    std::wstring m_wstrRegistryKey;
};

// The application object constructed by the program, or nullptr if none was.
CWinAppEx* GetApplication();
