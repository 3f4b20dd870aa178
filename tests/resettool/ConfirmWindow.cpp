// Test helper standing in for the system's reset confirmation window: a
// window with the given title holding a "Button" with the text "重置(&R)".
// Each BM_CLICK the button receives is appended to the marker file; the click
// itself then closes the window, as the real confirmation does its work and goes.
//
//   ConfirmWindow <title> <marker file>
//
// The window closes by itself after a minute so a failed run leaves nothing behind.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

constexpr UINT_PTR kLifetimeTimer = 1;
constexpr UINT kLifetimeMs = 60000;
constexpr int kButtonId = 100;

std::wstring g_wstrMarkerPath;
WNDPROC g_pfnButtonProc = nullptr;

void RecordClick()
{
    FILE* pFile = _wfopen(g_wstrMarkerPath.c_str(), L"ab");
    if (pFile != nullptr) {
        std::fputs("BM_CLICK\n", pFile);
        std::fclose(pFile);
    }
}

LRESULT CALLBACK ButtonProc(HWND hWnd, UINT uMessage, WPARAM wParam, LPARAM lParam)
{
    if (uMessage == BM_CLICK) {
        RecordClick();
    }
    return CallWindowProcW(g_pfnButtonProc, hWnd, uMessage, wParam, lParam);
}

LRESULT CALLBACK WindowProc(HWND hWnd, UINT uMessage, WPARAM wParam, LPARAM lParam)
{
    switch (uMessage) {
    case WM_COMMAND:
        if (LOWORD(wParam) == kButtonId && HIWORD(wParam) == BN_CLICKED) {
            DestroyWindow(hWnd);
        }
        return 0;
    case WM_TIMER:
        DestroyWindow(hWnd);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(hWnd, uMessage, wParam, lParam);
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3) {
        std::fputs("usage: ConfirmWindow <title> <marker file>\n", stderr);
        return 2;
    }
    g_wstrMarkerPath = argv[2];
    HINSTANCE hInstance = GetModuleHandleW(nullptr);

    WNDCLASSW wc{};
    wc.lpfnWndProc = &WindowProc;
    wc.hInstance = hInstance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = L"BrisaTestConfirmWindow";
    if (RegisterClassW(&wc) == 0) {
        return 1;
    }
    HWND hWnd = CreateWindowExW(0, wc.lpszClassName, argv[1], WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_VISIBLE,
                                400, 300, 360, 160, nullptr, nullptr, hInstance, nullptr);
    if (hWnd == nullptr) {
        return 1;
    }
    HWND hButton = CreateWindowExW(0, L"Button", L"重置(&R)", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 130, 60, 100, 28,
                                   hWnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kButtonId)), hInstance, nullptr);
    if (hButton == nullptr) {
        return 1;
    }
    g_pfnButtonProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hButton, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ButtonProc)));
    SetTimer(hWnd, kLifetimeTimer, kLifetimeMs, nullptr);

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
