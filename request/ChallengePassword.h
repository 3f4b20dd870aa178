#pragma once
// The challenge password that every double-certificate request carries: a
// setting of the program's own (value "ChallengePassword", REG_SZ, under
// HKEY_CURRENT_USER\Software\Varnel), "402913" when it is absent, empty or
// not a PrintableString of at most 255 characters.
#include <string>

inline constexpr char16_t kSettingsKey[] = u"Software\\Varnel";
inline constexpr char16_t kChallengePasswordValue[] = u"ChallengePassword";
inline constexpr char kDefaultChallengePassword[] = "402913";

std::string ReadChallengePassword();
