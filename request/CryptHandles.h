/*
 * Three scope guards for a provider key, hash or context: h starts at 0, the user of the guard
 * fills it in, and the destructor releases it when it is non-zero.
 */
#pragma once
// Owners of provider handles: each releases its handle on every path.
#include "platform/Crypt.h"

struct CryptKeyHandle {
  plat::HCRYPTKEY h = 0;
  CryptKeyHandle() = default;
  // Copying is deleted in all three types, since two owners of one h would release it twice.
  CryptKeyHandle(const CryptKeyHandle&) = delete;
  CryptKeyHandle& operator=(const CryptKeyHandle&) = delete;
  ~CryptKeyHandle() {
    if (h != 0) plat::CryptDestroyKey(h);
  }
};

struct CryptHashHandle {
  plat::HCRYPTHASH h = 0;
  CryptHashHandle() = default;
  CryptHashHandle(const CryptHashHandle&) = delete;
  CryptHashHandle& operator=(const CryptHashHandle&) = delete;
  ~CryptHashHandle() {
    if (h != 0) plat::CryptDestroyHash(h);
  }
};

struct CryptProvHandle {
  plat::HCRYPTPROV h = 0;
  CryptProvHandle() = default;
  CryptProvHandle(const CryptProvHandle&) = delete;
  CryptProvHandle& operator=(const CryptProvHandle&) = delete;
  ~CryptProvHandle() {
    // Members and locals die in reverse order of declaration, so a context declared before its
    // keys and hashes outlives them.
    if (h != 0) plat::CryptReleaseContext(h, 0);
  }
};
