#pragma once

#include <windows.h>

// A modal dialog made from a dialog template of the program's own image.
// Derived dialogs route messages to their handlers by overriding OnWndMsg
// (see MessageMap.h); whatever no handler takes goes to the dialog manager's
// default handling.
class CDialog {
public:
    explicit CDialog(UINT nIDTemplate, CDialog* pParentWnd = nullptr);
    virtual ~CDialog() = default;
    CDialog(const CDialog&) = delete;
    CDialog& operator=(const CDialog&) = delete;

    // Shows the dialog and returns the result given to EndDialog, or -1 if
    // the dialog could not be created.
    INT_PTR DoModal();
    void EndDialog(int nResult);

protected:
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();

    // Answers TRUE when a handler took the message (its result in *plResult).
    // The base routes the OK and Cancel commands.
    virtual BOOL OnWndMsg(UINT uMessage, WPARAM wParam, LPARAM lParam, LRESULT* plResult);

    // Base handlers for derived handlers to fall back on.
    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnPaint();

    // Leaves the message being handled to the dialog manager once the handler returns.
    void Default();

    HWND m_hWnd = nullptr;

private:
    static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT uMessage, WPARAM wParam, LPARAM lParam);
    HWND GetOwnerWindow() const;

    UINT m_nIDTemplate;
    CDialog* m_pParentWnd;
    bool m_bDefault = false;
};

// Paints through BeginPaint and EndPaint for the lifetime of the object.
class PaintScope {
public:
    explicit PaintScope(HWND hWnd);
    ~PaintScope();
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;

    HDC GetSafeHdc() const { return m_hDC; }

private:
    HWND m_hWnd;
    PAINTSTRUCT m_paint{};
    HDC m_hDC;
};
