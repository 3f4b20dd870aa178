#include "resettool/brisaDlg.h"

#include "resettool/AboutDlg.h"
#include "resettool/resource.h"

#include <string>

namespace {

// The system's reset command, its confirmation window and that window's reset button.
constexpr char kResetArguments[] = "InetCpl.cpl,ResetIEtoDefaults";
constexpr wchar_t kConfirmTitle[] = L"重置 Internet Explorer 设置";
constexpr wchar_t kConfirmButtonClass[] = L"Button";
constexpr wchar_t kConfirmButtonText[] = L"重置(&R)";
constexpr DWORD kPauseAfterResetMs = 100;

static_assert((IDM_ABOUTBOX & 0xFFF0) == IDM_ABOUTBOX && IDM_ABOUTBOX < 0xF000,
              "system commands of our own sit below the system's and keep the low bits free");

// The reset command with rundll32 named by its full path in the system folder:
// by bare name it would first be looked up next to brisa.exe and in the current
// folder, where any file called RunDll32.exe would be started instead.
std::string ResetCommandLine()
{
    char szSystemDir[MAX_PATH];
    const UINT cchSystemDir = GetSystemDirectoryA(szSystemDir, MAX_PATH);
    if (cchSystemDir == 0 || cchSystemDir >= MAX_PATH) {
        return {};
    }
    return std::string("\"") + szSystemDir + "\\RunDll32.exe\" " + kResetArguments;
}

}  // namespace

const MessageMapEntry<CbrisaDlg> CbrisaDlg::s_messageMap[4] = {
    MessageMap<CbrisaDlg>::OnWmSysCommand(&CbrisaDlg::OnSysCommand),
    MessageMap<CbrisaDlg>::OnWmPaint(&CbrisaDlg::OnPaint),
    MessageMap<CbrisaDlg>::OnWmQueryDragIcon(&CbrisaDlg::OnQueryDragIcon),
    MessageMap<CbrisaDlg>::OnBnClicked(IDC_RESET, &CbrisaDlg::OnBnClickedReset),
};

CbrisaDlg::CbrisaDlg(CDialog* pParent)
    : CDialog(IDD_BRISA_DIALOG, pParent),
      m_hIcon(LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINFRAME)))
{
}

BOOL CbrisaDlg::OnWndMsg(UINT uMessage, WPARAM wParam, LPARAM lParam, LRESULT* plResult)
{
    return RouteMessage(*this, s_messageMap, uMessage, wParam, lParam, plResult) ||
           CDialog::OnWndMsg(uMessage, wParam, lParam, plResult);
}

BOOL CbrisaDlg::OnInitDialog()
{
    CDialog::OnInitDialog();

    HMENU hSysMenu = GetSystemMenu(m_hWnd, FALSE);
    if (hSysMenu != nullptr) {
        wchar_t wszAboutMenu[64] = {};
        if (LoadStringW(GetModuleHandleW(nullptr), IDS_ABOUTBOX, wszAboutMenu, 64) > 0) {
            AppendMenuW(hSysMenu, MF_SEPARATOR, 0, nullptr);
            AppendMenuW(hSysMenu, MF_STRING, IDM_ABOUTBOX, wszAboutMenu);
        }
    }

    SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));
    return TRUE;
}

void CbrisaDlg::OnSysCommand(UINT nID, LPARAM lParam)
{
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg dlgAbout;
        dlgAbout.DoModal();
    } else {
        CDialog::OnSysCommand(nID, lParam);
    }
}

void CbrisaDlg::OnPaint()
{
    if (!IsIconic(m_hWnd)) {
        CDialog::OnPaint();
        return;
    }
    // Minimized: the application icon, centred in the client area.
    PaintScope paint(m_hWnd);
    SendMessageW(m_hWnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(paint.GetSafeHdc()), 0);
    const int cxIcon = GetSystemMetrics(SM_CXICON);
    const int cyIcon = GetSystemMetrics(SM_CYICON);
    RECT rect{};
    GetClientRect(m_hWnd, &rect);
    const int x = (rect.right - rect.left - cxIcon + 1) / 2;
    const int y = (rect.bottom - rect.top - cyIcon + 1) / 2;
    DrawIcon(paint.GetSafeHdc(), x, y, m_hIcon);
}

HCURSOR CbrisaDlg::OnQueryDragIcon()
{
    return m_hIcon;
}

void CbrisaDlg::OnBnClickedReset()
{
    // One attempt, right after the command has started: nothing is retried or
    // checked, and the program closes whatever was found.
    const std::string strCommandLine = ResetCommandLine();
    if (!strCommandLine.empty()) {
        WinExec(strCommandLine.c_str(), SW_SHOWNORMAL);
    }
    HWND hConfirm = FindWindowW(nullptr, kConfirmTitle);
    if (hConfirm != nullptr) {
        HWND hResetButton = FindWindowExW(hConfirm, nullptr, kConfirmButtonClass, kConfirmButtonText);
        if (hResetButton != nullptr) {
            SendMessageW(hResetButton, BM_CLICK, 0, 0);
        }
    }
    Sleep(kPauseAfterResetMs);
    OnOK();
}
