#include "tests/pkcs11/AllocationShim.h"

#include <cstdlib>
#include <new>
#include <stdexcept>

namespace allocation_shim {
namespace {

thread_local int t_countdown = 0;
thread_local Failure t_failure = Failure::BadAlloc;
thread_local bool t_fired = false;

}  // namespace

void FailNth(int n, Failure failure) {
  t_countdown = n;
  t_failure = failure;
  t_fired = false;
}

bool Fired() { return t_fired; }

namespace {

void* Allocate(std::size_t size) {
  if (t_countdown > 0 && --t_countdown == 0) {
    t_fired = true;
    if (t_failure == Failure::BadAlloc) throw std::bad_alloc();
    throw std::runtime_error("not an allocation failure");
  }
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace
}  // namespace allocation_shim

// Replaces the program's (and so the loaded module's) allocation functions;
// the array and nothrow forms of the library call these.
void* operator new(std::size_t size) { return allocation_shim::Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
