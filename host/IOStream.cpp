/*
 * Moves length-prefixed messages between file descriptors and heap buffers. A read collects the
 * header first and then loops until the announced body is complete; a write puts header and body
 * into one buffer and hands it over in a single call. SetTranslationMode has to run before the
 * first frame, because newline translation would change the bytes and upset the lengths.
 * MsgHandleProc then alternates reads and writes, and ends its loop on a failure of either.
 */
#include "host/IOStream.h"

#include <climits>
#include <cstring>

#include "platform/Notice.h"
#include "platform/Streams.h"
#include "trace/Trace.h"

namespace {

constexpr int kErrorHandleEof = 38;  // the input ended inside a body

// The header may arrive in pieces: read until all 4 bytes are in or the
// input ends; what did not arrive stays zero.
void ReadHeader(int nInputFd, unsigned char (&header)[4]) {
  unsigned int offset = 0;
  while (offset < sizeof header) {
    int n = plat::Read(nInputFd, header + offset, static_cast<unsigned int>(sizeof header - offset));
    // Covers the end of input and a read error alike. An input closed before its first byte leaves
    // the header zero, which the caller takes as an empty message.
    if (n <= 0) return;
    offset += static_cast<unsigned int>(n);
  }
}

}  // namespace

int SetTranslationMode(int nMode) {
  TRACE_FUNCTION("SetTranslationMode");
  TRACE_OK("Check Parameters(nMode)");
  int nResult = plat::SetMode(plat::STDIN_FD, nMode);
  if (TRACE_STEP(-1 == nResult, "_setmode(stdin)", -1, "-1 == nResult")) return -1;
  nResult = plat::SetMode(plat::STDOUT_FD, nMode);
  if (TRACE_STEP(-1 == nResult, "_setmode(stdout)", -1, "-1 == nResult")) return -1;
  return 0;
}

int ReadFromNativeMessaging(int nInputFd, CBuffer* ppszInputMsg, std::uint32_t* pnMsgLength) {
  TRACE_FUNCTION("ReadFromNativeMessaging");
  unsigned char header[4] = {};
  ReadHeader(nInputFd, header);
  // Bytes 2C 01 00 00 give 44 + 256 = 300. The top byte is made unsigned before its shift, since
  // 0x80 << 24 does not fit a signed int.
  std::uint32_t nLength = header[0] | (header[1] << 8) | (header[2] << 16) | (static_cast<std::uint32_t>(header[3]) << 24);
  if (nLength == 0 || nLength == kNoLength) {
    TRACE_OK("Read header(empty message)");
    if (ppszInputMsg != nullptr) ppszInputMsg->reset();
    if (pnMsgLength != nullptr) *pnMsgLength = 0;
    return 0;
  }
  TRACE_OK("Read header");

  // A zero-filled allocation from the system: pages are only touched as the
  // body arrives, so a large announced length that never comes costs little.
  CBuffer pszInputMsg(static_cast<char*>(std::calloc(static_cast<std::size_t>(nLength) + 1, 1)));
  if (TRACE_STEP(!pszInputMsg, "New memory", -1, "!pszInputMsg")) return -1;

  std::size_t nOffset = 0;
  std::size_t nRemaining = nLength;
  while (nRemaining != 0) {
    // The count comes back as an int, so one call asks for at most INT_MAX bytes and a larger body
    // takes several rounds.
    auto nAsk = static_cast<unsigned int>(nRemaining < INT_MAX ? nRemaining : INT_MAX);
    int nRead = plat::Read(nInputFd, pszInputMsg.get() + nOffset, nAsk);
    if (nRead == -1) {
      // Saved at once, as the tracing below could change errno.
      int nErrno = plat::Errno();
      TraceErrorInt("_read(body) errno", nErrno);
      TRACE_FAILED("_read", nErrno, "-1 == nReadSize");
      plat::Notice(plat::NoticeKind::BadFrame);
      return nErrno;
    }
    if (nRead == 0) {
      TRACE_FAILED("_read", kErrorHandleEof, "0 == nReadSize");
      plat::Notice(plat::NoticeKind::BadFrame);
      return kErrorHandleEof;
    }
    nOffset += static_cast<std::size_t>(nRead);
    nRemaining -= static_cast<std::size_t>(nRead);
  }
  TRACE_OK("_read");

  // Set only when the whole body is in, so a failed read leaves the caller's variables alone.
  if (pnMsgLength != nullptr) *pnMsgLength = nLength;
  if (ppszInputMsg != nullptr) *ppszInputMsg = std::move(pszInputMsg);
  return 0;
}

int WriteToNativeMessaging(const char* pszOutputMsg, int nOutputFd) {
  TRACE_FUNCTION("WriteToNativeMessaging");
  std::size_t nLength = pszOutputMsg != nullptr ? std::strlen(pszOutputMsg) : 0;
  // Exactly 1,048,576 bytes still pass. The refusal returns -1 even when the lone header was
  // written.
  if (nLength > kMaxResponseLength) {
    // The browser cannot take it: send the lone header that means "no length".
    CBuffer pbyHeader(static_cast<char*>(std::malloc(4)));
    if (pbyHeader) {
      std::memset(pbyHeader.get(), 0xFF, 4);
      plat::Write(nOutputFd, pbyHeader.get(), 4);
    }
    TRACE_FAILED("Check message length", -1, "nMsgLength > MAX_RESPONSE_LENGTH");
    return -1;
  }
  const std::size_t nWriteBufSize = nLength + 4;
  CBuffer pbyWriteBuf(static_cast<char*>(std::calloc(nWriteBufSize, 1)));
  if (TRACE_STEP(!pbyWriteBuf, "New memory", -1, "!pbyWriteBuf")) return -1;
  auto* p = reinterpret_cast<unsigned char*>(pbyWriteBuf.get());
  // Low byte first: 300 gives 2C 01 00 00. A null or empty text gives a frame of four zero bytes.
  p[0] = static_cast<unsigned char>(nLength);
  p[1] = static_cast<unsigned char>(nLength >> 8);
  p[2] = static_cast<unsigned char>(nLength >> 16);
  p[3] = static_cast<unsigned char>(nLength >> 24);
  if (nLength != 0) std::memcpy(p + 4, pszOutputMsg, nLength);
  int nWriteSize = plat::Write(nOutputFd, p, static_cast<unsigned int>(nWriteBufSize));
  if (TRACE_STEP(nWriteSize < 0 || static_cast<std::size_t>(nWriteSize) != nWriteBufSize, "write", -1,
                 "nWriteSize != nWriteBufSize")) {
    return -1;
  }
  return 0;
}
