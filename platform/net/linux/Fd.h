/*
 * Closes the held descriptor on destruction or when Reset replaces it; a negative value means that
 * nothing is held.
 */
#pragma once
// An owned file descriptor.
#include <unistd.h>

namespace plat::net {

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : m_fd(fd) {}
  ~Fd() { Reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const { return m_fd; }
  void Reset(int fd = -1) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = fd;
  }

 private:
  int m_fd = -1;
};

}  // namespace plat::net
