// Opening a page: Edge from the machine-wide or the per-user install, else
// Internet Explorer.
#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <string>

#include "platform/net/NetProbe.h"
#include "platform/net/windows/Handle.h"
#include "platform/net/windows/Wide.h"

namespace plat::net {
namespace {

// A shell folder in the ANSI code page; empty when unavailable.
std::string ShellFolder(int nFolder) {
  std::u16string strFolder(MAX_PATH, u'\0');
  std::string strAnsi;
  if (!::SHGetSpecialFolderPathW(nullptr, win::W(strFolder.data()), nFolder, FALSE) ||
      !U16ToAnsi(strFolder.c_str(), strAnsi))
    return {};
  return strAnsi;
}

std::string ChooseBrowser() {
  const std::string strProgramFiles = ShellFolder(CSIDL_PROGRAM_FILES);
  for (const std::string& strRoot : {strProgramFiles, ShellFolder(CSIDL_LOCAL_APPDATA)}) {
    std::string strEdge = strRoot + "\\Microsoft\\Edge\\Application\\msedge.exe";
    if (::PathFileExistsA(strEdge.c_str())) return strEdge;
  }
  return strProgramFiles + "\\Internet Explorer\\iexplore.exe";
}

}  // namespace

bool StartBrowser(const char* pszUrl) {
  const std::string strBrowser = ChooseBrowser();
  // The first word stands in the program-name position, so the URL is the
  // browser's first argument.
  std::string strCommandLine = std::string("open ") + pszUrl;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessA(strBrowser.c_str(), strCommandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi))
    return false;
  ReleaseProcessInformation(pi);
  return true;
}

}  // namespace plat::net
