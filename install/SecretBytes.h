#pragma once
// Bytes that hold key material in the clear (decrypted session keys, the
// decrypted RSAPrivateKey, private-key blobs): wiped before the memory goes
// back, on every path. Never traced.
#include <cstddef>
#include <memory>
#include <new>
#include <span>

#include "platform/Types.h"

// Overwrites the bytes through a volatile pointer, so the writes are not
// dropped as dead stores before the memory is freed.
inline void WipeBytes(void* pv, std::size_t cb) {
  volatile plat::BYTE* p = static_cast<volatile plat::BYTE*>(pv);
  for (std::size_t i = 0; i < cb; ++i) p[i] = 0;
}

class SecretBytes {
 public:
  SecretBytes() = default;
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  SecretBytes(SecretBytes&& other) noexcept : m_pb(std::move(other.m_pb)), m_cb(other.m_cb), m_cbAlloc(other.m_cbAlloc) {
    other.m_cb = other.m_cbAlloc = 0;
  }
  SecretBytes& operator=(SecretBytes&& other) noexcept {
    if (this != &other) {
      Reset();
      m_pb = std::move(other.m_pb);
      m_cb = other.m_cb;
      m_cbAlloc = other.m_cbAlloc;
      other.m_cb = other.m_cbAlloc = 0;
    }
    return *this;
  }
  ~SecretBytes() { Reset(); }

  // A zero-filled buffer of cb bytes (at least one is allocated); false
  // when it cannot be allocated.
  bool Allocate(plat::DWORD cb) {
    Reset();
    m_pb.reset(new (std::nothrow) plat::BYTE[cb == 0 ? 1 : cb]());
    if (!m_pb) return false;
    m_cb = cb;
    m_cbAlloc = cb == 0 ? 1 : cb;
    return true;
  }
  void Reset() {
    if (m_pb) WipeBytes(m_pb.get(), m_cbAlloc);
    m_pb.reset();
    m_cb = m_cbAlloc = 0;
  }
  // Shortens the meaningful length (the rest stays allocated until Reset).
  void Truncate(plat::DWORD cb) {
    if (cb < m_cb) m_cb = cb;
  }

  plat::BYTE* data() { return m_pb.get(); }
  const plat::BYTE* data() const { return m_pb.get(); }
  plat::DWORD size() const { return m_cb; }
  // For a call that writes the length in place; LengthFits() tells
  // afterwards that it stayed within the allocation.
  plat::DWORD* size_ptr() { return &m_cb; }
  bool LengthFits() const { return m_cb <= m_cbAlloc; }
  std::span<const plat::BYTE> view() const { return {m_pb.get(), m_cb}; }

 private:
  std::unique_ptr<plat::BYTE[]> m_pb;
  plat::DWORD m_cb = 0;
  plat::DWORD m_cbAlloc = 0;
};
