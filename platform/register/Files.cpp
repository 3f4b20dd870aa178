#include "platform/register/Files.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <system_error>

#include "platform/ErrorCodes.h"
#include "platform/Text.h"
#include "platform/Translation.h"

namespace reg {
namespace fs = std::filesystem;

std::string Utf8(std::u16string_view s) { return plat::U16ToUtf8(s); }

int Report(int rc, const char* what, std::u16string_view subject) {
  std::cerr << "varnel-register: " << plat::Tr(what) << " " << Utf8(subject) << plat::Tr(" (error ") << rc << ")\n";
  return rc;
}

int WriteFileReplacing(const fs::path& file, const std::string& text) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec) return Report(static_cast<int>(ERROR_PATH_NOT_FOUND), "cannot create the folder of", file.u16string());
  fs::path temporary = file;
  temporary += u".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
      fs::remove(temporary, ec);
      return Report(static_cast<int>(ERROR_CANTWRITE), "cannot write", file.u16string());
    }
  }
  fs::rename(temporary, file, ec);
  if (ec) {
    fs::remove(temporary, ec);
    return Report(static_cast<int>(ERROR_CANTWRITE), "cannot write", file.u16string());
  }
  return 0;
}

int ReadText(const fs::path& file, std::string* pText) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return static_cast<int>(ERROR_FILE_NOT_FOUND);
  pText->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return in.bad() ? static_cast<int>(ERROR_CANTREAD) : 0;
}

}  // namespace reg
