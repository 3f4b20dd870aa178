#pragma once

#include "resettool/framework/Dialog.h"
#include "resettool/resource.h"

// The about box: the template alone, closed by its OK button, Esc or the close box.
class CAboutDlg : public CDialog {
public:
    CAboutDlg() : CDialog(IDD_ABOUTBOX) {}
};
