// Test helper that looks at and drives another process's windows, so the test
// can work brisa.exe from outside as a user would. Windows are named by their
// exact title. Each command prints what it found (UTF-8) and exits 0 when the
// check holds, 1 when it does not, 2 on bad usage.
//
//   WindowProbe wait <title> <ms>          the window is shown within ms
//   WindowProbe gone <title> <ms>          no such window remains within ms
//   WindowProbe foreground <title> <ms>    the window becomes the active one within ms
//   WindowProbe menu <ms>                  a popup menu is open within ms
//   WindowProbe control <title> <id> <class> <text>
//                                          the window shows that child control
//   WindowProbe owner <title> <owner title>
//                                          the window is owned by the other one, which is disabled
//   WindowProbe click <title> <id>         posts BM_CLICK to the child control
//   WindowProbe closebox <title>           prints "x y", a screen point on the close box
//   WindowProbe spot <title>               prints "x y", a screen point of the client area
//                                          clear of the controls (to activate the window)
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

constexpr DWORD kPollMs = 50;
constexpr UINT kSendTimeoutMs = 2000;

// Prints one line as UTF-8, which the test script reads whatever the code page.
void PrintLine(FILE* pFile, const std::wstring& wstrLine)
{
    const int cbLine = WideCharToMultiByte(CP_UTF8, 0, wstrLine.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (cbLine <= 0) {
        return;
    }
    std::string strLine(static_cast<std::size_t>(cbLine), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wstrLine.c_str(), -1, strLine.data(), cbLine, nullptr, nullptr);
    strLine.back() = '\n';
    std::fwrite(strLine.data(), 1, strLine.size(), pFile);
}

int Report(bool bHolds, const std::wstring& wstrLine)
{
    PrintLine(bHolds ? stdout : stderr, wstrLine);
    return bHolds ? 0 : 1;
}

std::wstring Quoted(const wchar_t* pszText)
{
    return L"\"" + std::wstring(pszText) + L"\"";
}

DWORD ParseMs(const wchar_t* pszMs)
{
    return static_cast<DWORD>(std::wcstoul(pszMs, nullptr, 10));
}

// Polls until the check holds or the time is up.
template <class TCheck>
bool Poll(DWORD dwTimeoutMs, TCheck check)
{
    const ULONGLONG ullEnd = GetTickCount64() + dwTimeoutMs;
    for (;;) {
        if (check()) {
            return true;
        }
        if (GetTickCount64() >= ullEnd) {
            return false;
        }
        Sleep(kPollMs);
    }
}

HWND FindTopLevel(const wchar_t* pszTitle)
{
    return FindWindowW(nullptr, pszTitle);
}

int WaitShown(const wchar_t* pszTitle, DWORD dwTimeoutMs)
{
    // A dialog is shown only once it is initialised.
    const bool bShown = Poll(dwTimeoutMs, [pszTitle] {
        HWND hWnd = FindTopLevel(pszTitle);
        return hWnd != nullptr && IsWindowVisible(hWnd);
    });
    return Report(bShown, (bShown ? L"shown: " : L"not shown: ") + Quoted(pszTitle));
}

int WaitGone(const wchar_t* pszTitle, DWORD dwTimeoutMs)
{
    const bool bGone = Poll(dwTimeoutMs, [pszTitle] { return FindTopLevel(pszTitle) == nullptr; });
    return Report(bGone, (bGone ? L"gone: " : L"still open: ") + Quoted(pszTitle));
}

int WaitForeground(const wchar_t* pszTitle, DWORD dwTimeoutMs)
{
    const bool bActive = Poll(dwTimeoutMs, [pszTitle] {
        HWND hWnd = FindTopLevel(pszTitle);
        return hWnd != nullptr && GetForegroundWindow() == hWnd;
    });
    return Report(bActive, (bActive ? L"active: " : L"not active: ") + Quoted(pszTitle));
}

int WaitMenu(DWORD dwTimeoutMs)
{
    // Popup menus are windows of the system class "#32768".
    const bool bOpen = Poll(dwTimeoutMs, [] {
        HWND hMenu = FindWindowW(L"#32768", nullptr);
        return hMenu != nullptr && IsWindowVisible(hMenu);
    });
    return Report(bOpen, bOpen ? L"a menu is open" : L"no menu opened");
}

HWND FindControl(const wchar_t* pszTitle, const wchar_t* pszId)
{
    HWND hWnd = FindTopLevel(pszTitle);
    if (hWnd == nullptr) {
        return nullptr;
    }
    return GetDlgItem(hWnd, static_cast<int>(std::wcstol(pszId, nullptr, 0)));
}

int CheckControl(const wchar_t* pszTitle, const wchar_t* pszId, const wchar_t* pszClass, const wchar_t* pszText)
{
    HWND hControl = FindControl(pszTitle, pszId);
    if (hControl == nullptr) {
        return Report(false, L"no control " + std::wstring(pszId) + L" in " + Quoted(pszTitle));
    }
    wchar_t wszClass[64] = {};
    GetClassNameW(hControl, wszClass, 64);
    if (_wcsicmp(wszClass, pszClass) != 0) {
        return Report(false, L"control " + std::wstring(pszId) + L" has class " + wszClass);
    }
    wchar_t wszText[256] = {};
    SendMessageTimeoutW(hControl, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(wszText), SMTO_ABORTIFHUNG,
                        kSendTimeoutMs, nullptr);
    if (std::wstring(wszText) != pszText) {
        return Report(false, L"control " + std::wstring(pszId) + L" has text " + Quoted(wszText));
    }
    if (!IsWindowVisible(hControl)) {
        return Report(false, L"control " + std::wstring(pszId) + L" is hidden");
    }
    return Report(true, L"control " + Quoted(pszText) + L" present");
}

int CheckOwner(const wchar_t* pszTitle, const wchar_t* pszOwnerTitle)
{
    HWND hWnd = FindTopLevel(pszTitle);
    HWND hOwner = FindTopLevel(pszOwnerTitle);
    if (hWnd == nullptr || hOwner == nullptr) {
        return Report(false, L"missing " + Quoted(pszTitle) + L" or " + Quoted(pszOwnerTitle));
    }
    if (GetWindow(hWnd, GW_OWNER) != hOwner) {
        return Report(false, Quoted(pszTitle) + L" is not owned by " + Quoted(pszOwnerTitle));
    }
    if (IsWindowEnabled(hOwner)) {
        return Report(false, Quoted(pszOwnerTitle) + L" is still enabled");
    }
    return Report(true, Quoted(pszTitle) + L" is modal over " + Quoted(pszOwnerTitle));
}

int Click(const wchar_t* pszTitle, const wchar_t* pszId)
{
    HWND hControl = FindControl(pszTitle, pszId);
    const bool bPosted = hControl != nullptr && PostMessageW(hControl, BM_CLICK, 0, 0);
    return Report(bPosted, (bPosted ? L"clicked control " : L"cannot click control ") + std::wstring(pszId));
}

LRESULT HitTest(HWND hWnd, int x, int y)
{
    DWORD_PTR dwResult = HTNOWHERE;
    SendMessageTimeoutW(hWnd, WM_NCHITTEST, 0, MAKELPARAM(x, y), SMTO_ABORTIFHUNG, kSendTimeoutMs, &dwResult);
    return static_cast<LRESULT>(dwResult);
}

// Scans the caption row from the right until the window itself says the point is its close box.
int FindCloseBox(const wchar_t* pszTitle)
{
    HWND hWnd = FindTopLevel(pszTitle);
    RECT rcWindow{};
    if (hWnd == nullptr || !GetWindowRect(hWnd, &rcWindow)) {
        return Report(false, L"no window " + Quoted(pszTitle));
    }
    const int cyCaption = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFIXEDFRAME);
    for (int y = rcWindow.top + 2; y < rcWindow.top + cyCaption; y += 2) {
        for (int x = rcWindow.right - 2; x > rcWindow.right - 4 * cyCaption; x -= 2) {
            if (HitTest(hWnd, x, y) == HTCLOSE) {
                std::printf("%d %d\n", x, y);
                return 0;
            }
        }
    }
    return Report(false, L"no close box on " + Quoted(pszTitle));
}

int FindSpot(const wchar_t* pszTitle)
{
    HWND hWnd = FindTopLevel(pszTitle);
    const POINT ptClient{3, 3};
    POINT ptScreen = ptClient;
    if (hWnd == nullptr || !ClientToScreen(hWnd, &ptScreen)) {
        return Report(false, L"no window " + Quoted(pszTitle));
    }
    if (ChildWindowFromPointEx(hWnd, ptClient, CWP_SKIPINVISIBLE) != hWnd) {
        return Report(false, L"a control covers the corner of " + Quoted(pszTitle));
    }
    std::printf("%ld %ld\n", ptScreen.x, ptScreen.y);
    return 0;
}

int Usage()
{
    std::fputs("usage: WindowProbe wait|gone|foreground <title> <ms> | menu <ms> | "
               "control <title> <id> <class> <text> | owner <title> <owner title> | "
               "click <title> <id> | closebox|spot <title>\n",
               stderr);
    return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3) {
        return Usage();
    }
    const std::wstring wstrCommand = argv[1];
    if (wstrCommand == L"menu" && argc == 3) {
        return WaitMenu(ParseMs(argv[2]));
    }
    const wchar_t* pszTitle = argv[2];
    if (argc == 4) {
        if (wstrCommand == L"wait") {
            return WaitShown(pszTitle, ParseMs(argv[3]));
        }
        if (wstrCommand == L"gone") {
            return WaitGone(pszTitle, ParseMs(argv[3]));
        }
        if (wstrCommand == L"foreground") {
            return WaitForeground(pszTitle, ParseMs(argv[3]));
        }
        if (wstrCommand == L"owner") {
            return CheckOwner(pszTitle, argv[3]);
        }
        if (wstrCommand == L"click") {
            return Click(pszTitle, argv[3]);
        }
    }
    if (wstrCommand == L"control" && argc == 6) {
        return CheckControl(pszTitle, argv[3], argv[4], argv[5]);
    }
    if (argc == 3) {
        if (wstrCommand == L"closebox") {
            return FindCloseBox(pszTitle);
        }
        if (wstrCommand == L"spot") {
            return FindSpot(pszTitle);
        }
    }
    return Usage();
}
