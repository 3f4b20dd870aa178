#include "resettool/framework/Dialog.h"

#include "resettool/framework/WinApp.h"

namespace {

// Messages whose result a dialog procedure returns itself instead of through DWLP_MSGRESULT.
bool ReturnsResultDirectly(UINT uMessage)
{
    switch (uMessage) {
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_QUERYDRAGICON:
        return true;
    default:
        return false;
    }
}

}  // namespace

CDialog::CDialog(UINT nIDTemplate, CDialog* pParentWnd)
    : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd)
{
}

INT_PTR CDialog::DoModal()
{
    return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(m_nIDTemplate), GetOwnerWindow(),
                           &CDialog::DialogProc, reinterpret_cast<LPARAM>(this));
}

HWND CDialog::GetOwnerWindow() const
{
    if (m_pParentWnd != nullptr) {
        return m_pParentWnd->m_hWnd;
    }
    // Without a parent the program's main dialog owns the new one, so that it
    // stays disabled while the new one is open.
    const CWinAppEx* pApp = GetApplication();
    if (pApp != nullptr && pApp->m_pMainWnd != nullptr && pApp->m_pMainWnd != this) {
        return pApp->m_pMainWnd->m_hWnd;
    }
    return nullptr;
}

void CDialog::EndDialog(int nResult)
{
    ::EndDialog(m_hWnd, nResult);
}

BOOL CDialog::OnInitDialog()
{
    // TRUE lets the dialog manager put the focus on the first control that takes it.
    return TRUE;
}

void CDialog::OnOK()
{
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

BOOL CDialog::OnWndMsg(UINT uMessage, WPARAM wParam, LPARAM, LRESULT*)
{
    if (uMessage != WM_COMMAND || HIWORD(wParam) != BN_CLICKED) {
        return FALSE;
    }
    // Enter arrives as IDOK; Esc and the close box as IDCANCEL.
    switch (LOWORD(wParam)) {
    case IDOK:
        OnOK();
        return TRUE;
    case IDCANCEL:
        OnCancel();
        return TRUE;
    default:
        return FALSE;
    }
}

void CDialog::OnSysCommand(UINT, LPARAM)
{
    Default();
}

void CDialog::OnPaint()
{
    Default();
}

void CDialog::Default()
{
    m_bDefault = true;
}

INT_PTR CALLBACK CDialog::DialogProc(HWND hWnd, UINT uMessage, WPARAM wParam, LPARAM lParam)
{
    if (uMessage == WM_INITDIALOG) {
        auto* pDlg = reinterpret_cast<CDialog*>(lParam);
        SetWindowLongPtrW(hWnd, DWLP_USER, lParam);
        pDlg->m_hWnd = hWnd;
        return pDlg->OnInitDialog();
    }
    auto* pDlg = reinterpret_cast<CDialog*>(GetWindowLongPtrW(hWnd, DWLP_USER));
    if (pDlg == nullptr) {
        return FALSE;
    }
    if (uMessage == WM_NCDESTROY) {
        pDlg->m_hWnd = nullptr;
        return FALSE;
    }
    // A handler may run a nested modal loop (the about box) in which this
    // dialog handles other messages; keep each message's request apart.
    const bool bOuterDefault = pDlg->m_bDefault;
    pDlg->m_bDefault = false;
    LRESULT lResult = 0;
    const bool bHandled = pDlg->OnWndMsg(uMessage, wParam, lParam, &lResult) && !pDlg->m_bDefault;
    pDlg->m_bDefault = bOuterDefault;
    if (!bHandled) {
        return FALSE;
    }
    if (ReturnsResultDirectly(uMessage)) {
        return lResult;
    }
    SetWindowLongPtrW(hWnd, DWLP_MSGRESULT, lResult);
    return TRUE;
}

PaintScope::PaintScope(HWND hWnd) : m_hWnd(hWnd), m_hDC(BeginPaint(hWnd, &m_paint))
{
}

PaintScope::~PaintScope()
{
    EndPaint(m_hWnd, &m_paint);
}
