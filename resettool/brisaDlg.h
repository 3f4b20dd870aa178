#pragma once

#include "resettool/framework/Dialog.h"
#include "resettool/framework/MessageMap.h"

// The main dialog: one button that starts the system's reset of Internet
// Explorer, presses the reset button of its confirmation window and closes.
class CbrisaDlg : public CDialog {
public:
    explicit CbrisaDlg(CDialog* pParent = nullptr);

protected:
    BOOL OnInitDialog() override;
    BOOL OnWndMsg(UINT uMessage, WPARAM wParam, LPARAM lParam, LRESULT* plResult) override;

    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnBnClickedReset();

private:
    static const MessageMapEntry<CbrisaDlg> s_messageMap[4];

    HICON m_hIcon;
};
