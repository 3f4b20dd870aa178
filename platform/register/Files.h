#pragma once
// The file steps every registration shares: whole files written so that a
// browser never reads half of one, files read back, failures reported.
#include <filesystem>
#include <string>
#include <string_view>

namespace reg {

std::string Utf8(std::u16string_view s);
// Writes "varnel-register: WHAT SUBJECT (error RC)" to stderr; returns rc.
int Report(int rc, const char* what, std::u16string_view subject);
// Writes text beside file and renames it over file, creating the folder first.
// 0 or a Win32 error number (reported).
int WriteFileReplacing(const std::filesystem::path& file, const std::string& text);
// ERROR_FILE_NOT_FOUND when file cannot be opened, ERROR_CANTREAD when reading fails.
int ReadText(const std::filesystem::path& file, std::string* pText);

}  // namespace reg
