// brisa's main dialog run modally inside the test process, while a second
// thread looks at the live window and then ends it. This covers what another
// process cannot read under Wine: the items of the system menu and the icons.
#include "resettool/brisaDlg.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

namespace {

constexpr wchar_t kMainTitle[] = L"重置IE";
constexpr ULONGLONG kFindTimeoutMs = 10000;

HWND FindOwnDialog()
{
    const ULONGLONG ullEnd = GetTickCount64() + kFindTimeoutMs;
    while (GetTickCount64() < ullEnd) {
        // The dialog manager shows the dialog only once OnInitDialog has run.
        HWND hWnd = FindWindowW(nullptr, kMainTitle);
        DWORD dwProcessId = 0;
        if (hWnd != nullptr && IsWindowVisible(hWnd) && GetWindowThreadProcessId(hWnd, &dwProcessId) != 0 &&
            dwProcessId == GetCurrentProcessId()) {
            return hWnd;
        }
        Sleep(20);
    }
    return nullptr;
}

struct MenuItem {
    UINT fType = 0;
    UINT wID = 0;
    std::wstring wstrText;
};

MenuItem ReadMenuItem(HMENU hMenu, int nPosition)
{
    wchar_t wszText[128] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING;
    info.dwTypeData = wszText;
    info.cch = 128;
    if (!GetMenuItemInfoW(hMenu, static_cast<UINT>(nPosition), TRUE, &info)) {
        return {};
    }
    return {info.fType, info.wID, wszText};
}

class BrisaDialogTest : public ::testing::Test {
protected:
    // Runs the dialog on this thread; once it is up, inspect runs on a worker
    // with its window, then the worker cancels the dialog. Returns DoModal's result.
    INT_PTR RunWhileInspecting(const std::function<void(HWND)>& inspect)
    {
        CbrisaDlg dlg;
        std::thread worker([&inspect] {
            HWND hWnd = FindOwnDialog();
            if (hWnd == nullptr) {
                return;
            }
            inspect(hWnd);
            PostMessageW(hWnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        });
        const INT_PTR nResult = dlg.DoModal();
        worker.join();
        return nResult;
    }
};

TEST_F(BrisaDialogTest, SystemMenuEndsWithSeparatorAndAboutEntry)
{
    int nCount = -1;
    MenuItem separator;
    MenuItem about;
    const INT_PTR nResult = RunWhileInspecting([&](HWND hWnd) {
        HMENU hSysMenu = GetSystemMenu(hWnd, FALSE);
        nCount = GetMenuItemCount(hSysMenu);
        if (nCount >= 2) {
            separator = ReadMenuItem(hSysMenu, nCount - 2);
            about = ReadMenuItem(hSysMenu, nCount - 1);
        }
    });
    ASSERT_EQ(nResult, IDCANCEL);
    ASSERT_GE(nCount, 2);
    EXPECT_NE(separator.fType & MFT_SEPARATOR, 0u);
    EXPECT_EQ(about.fType & MFT_SEPARATOR, 0u);
    EXPECT_EQ(about.wID, 0x0010u);
    EXPECT_EQ(about.wstrText, L"关于 brisa(&A)...");
}

TEST_F(BrisaDialogTest, ApplicationIconIsTheWindowAndDragIcon)
{
    // Icons loaded by LoadIcon are shared: the same resource gives the same handle.
    HICON hExpected = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(128));
    ASSERT_NE(hExpected, nullptr);
    LRESULT lBig = 0;
    LRESULT lSmall = 0;
    LRESULT lDrag = 0;
    const INT_PTR nResult = RunWhileInspecting([&](HWND hWnd) {
        lBig = SendMessageW(hWnd, WM_GETICON, ICON_BIG, 0);
        lSmall = SendMessageW(hWnd, WM_GETICON, ICON_SMALL, 0);
        lDrag = SendMessageW(hWnd, WM_QUERYDRAGICON, 0, 0);
    });
    ASSERT_EQ(nResult, IDCANCEL);
    const auto lExpected = reinterpret_cast<LRESULT>(hExpected);
    EXPECT_EQ(lBig, lExpected);
    EXPECT_EQ(lSmall, lExpected);
    EXPECT_EQ(lDrag, lExpected);
}

TEST_F(BrisaDialogTest, OtherSystemCommandsKeepTheirDefaultHandling)
{
    bool bMinimized = false;
    bool bRestored = false;
    const INT_PTR nResult = RunWhileInspecting([&](HWND hWnd) {
        SendMessageW(hWnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        bMinimized = IsIconic(hWnd) != FALSE;
        SendMessageW(hWnd, WM_SYSCOMMAND, SC_RESTORE, 0);
        bRestored = IsIconic(hWnd) == FALSE && IsWindowVisible(hWnd) != FALSE;
    });
    ASSERT_EQ(nResult, IDCANCEL);
    EXPECT_TRUE(bMinimized);
    EXPECT_TRUE(bRestored);
}

}  // namespace
