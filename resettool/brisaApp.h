#pragma once

#include "resettool/framework/WinApp.h"

// brisa's application object: shows the main dialog once and ends.
class CbrisaApp : public CWinAppEx {
public:
    BOOL InitInstance() override;
};
