#pragma once
// Rules for the texts the probes hand to other programs, and the decimal
// reading the probes share.
#include <cstddef>
#include <string_view>

// Host text that fits the ping command line: "ping " plus the host in 1024 bytes.
inline constexpr std::size_t kMaxPingHost = 1018;

// A text that stays one command-line argument: present and not empty, without
// white space or a double quote, not beginning with a hyphen (which would read
// as an option).
bool IsSingleArgument(const char* pszText);
// A single argument that also fits the ping command line.
bool IsUsablePingHost(const char* pszHost);
// A decimal integer from the start of the text, as atoi reads it: leading
// white space and a sign allowed, 0 when there are no digits. Saturates at
// the int range instead of overflowing.
int ReadDecimal(std::string_view svText);
