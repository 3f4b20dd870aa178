#pragma once
// How far a DER element reaches: KP_CERTIFICATE passes a certificate by its
// pointer alone, and whoever reads it goes as far as its header says.
#include <cstddef>

#include "platform/Types.h"

namespace plat::win {

// For octets whose holder gave no length (the provider interface's
// KP_CERTIFICATE): only the header bounds what is read.
inline constexpr DWORD kDerLengthUnbounded = 0xFFFFFFFF;

// What a DER element's header says the element takes, header included; 0
// when the octets hold no definite-length header.
inline std::size_t DerElementSize(const BYTE* pb, DWORD cb) {
  if (cb < 2) return 0;
  std::size_t header = 2;
  std::size_t length = pb[1];
  if (length & 0x80) {
    const std::size_t octets = length & 0x7F;
    if (octets == 0 || octets > 4 || cb < header + octets) return 0;
    length = 0;
    for (std::size_t i = 0; i < octets; ++i) length = length << 8 | pb[header + i];
    header += octets;
  }
  return header + length;
}

}  // namespace plat::win
