// Test helper built as RunDll32.exe and planted next to brisa.exe and in its
// current folder. brisa must start the system's rundll32, never this one: if
// this one runs, it appends its command line to the file named by
// BRISA_TEST_PLANT_MARKER.
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain()
{
    wchar_t wszMarker[MAX_PATH] = {};
    const DWORD cchMarker = GetEnvironmentVariableW(L"BRISA_TEST_PLANT_MARKER", wszMarker, MAX_PATH);
    if (cchMarker == 0 || cchMarker >= MAX_PATH) {
        return 1;
    }
    FILE* pFile = _wfopen(wszMarker, L"ab");
    if (pFile == nullptr) {
        return 1;
    }
    std::fwprintf(pFile, L"%ls\n", GetCommandLineW());
    std::fclose(pFile);
    return 0;
}
