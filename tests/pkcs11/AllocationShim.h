#pragma once
// The test program's own operator new, which can be told to fail: the n-th
// allocation on this thread from now on throws, as a full heap would make it.

namespace allocation_shim {

enum class Failure { BadAlloc, Other };  // std::bad_alloc, or some other exception

// n = 0 disarms.
void FailNth(int n, Failure failure = Failure::BadAlloc);
// Whether the armed failure was thrown since FailNth.
bool Fired();

}  // namespace allocation_shim
