#pragma once
// The client's side of native messaging over a started host's pipes: each
// message is a 4-byte length in little-endian order and that many bytes.
#include <cstdint>
#include <string>

#include "platform/Process.h"

namespace frame_client {

// The 4-byte header for a body of length bytes.
std::string Header(std::uint32_t length);
// Header and body.
std::string Frame(const std::string& body);

// Writes body as one frame; false when the host's input is gone.
bool SendFrame(plat::ChildProcess& host, const std::string& body);
// The next response body; false when the host sent no complete frame (or
// the length 0xFFFFFFFF, which no body can have).
bool ReceiveFrame(plat::ChildProcess& host, std::string* body);

}  // namespace frame_client
