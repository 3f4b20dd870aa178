/* The framing-only host in C: no C++ runtime to load and start, almost
 * nothing to relocate. The floor under any host's start-up. */
#include <stdint.h>
#include <string.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#define read _read
#define write _write
#else
#include <unistd.h>
#endif

static const char kAnswer[] = "{\"function\":\"ZUVO_GetVersion\",\"errorcode\":0,\"result\":\"3.2.0.3\"}";

static int ReadAll(unsigned char* p, uint32_t n) {
  while (n != 0) {
    int got = (int)read(0, p, n);
    if (got <= 0) return 0;
    p += got;
    n -= (uint32_t)got;
  }
  return 1;
}

int main(void) {
  unsigned char body[65536];
  unsigned char frame[4 + sizeof kAnswer];
  uint32_t len = (uint32_t)(sizeof kAnswer - 1);
#ifdef _WIN32
  _setmode(0, _O_BINARY);
  _setmode(1, _O_BINARY);
#endif
  for (int i = 0; i < 4; ++i) frame[i] = (unsigned char)((len >> (8 * i)) & 0xFF);
  memcpy(frame + 4, kAnswer, len);
  for (;;) {
    unsigned char h[4];
    if (!ReadAll(h, 4)) return 0;
    uint32_t n = h[0] | (uint32_t)h[1] << 8 | (uint32_t)h[2] << 16 | (uint32_t)h[3] << 24;
    if (n == 0 || n == 0xFFFFFFFF) return 0;
    /* The body is read and dropped, in pieces of the buffer's size. */
    while (n != 0) {
      uint32_t piece = n < sizeof body ? n : (uint32_t)sizeof body;
      if (!ReadAll(body, piece)) return 1;
      n -= piece;
    }
    if (write(1, frame, 4 + len) != (int)(4 + len)) return 1;
  }
}
