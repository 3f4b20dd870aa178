// Resource and command identifiers of brisa, shared by the code and brisa.rc.
#pragma once

#define IDR_MAINFRAME 128
#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_BRISA_DIALOG 102
#define IDC_RESET 1000
// Controls the code never addresses.
#define IDC_STATIC (-1)

// System-menu command of the about entry; system commands keep the low four bits free.
#define IDM_ABOUTBOX 0x0010
