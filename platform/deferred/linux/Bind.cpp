// The binder behind the stubs that make_stubs.sh writes: the first call of
// any stub loads the library, by its full path beside the program (the same
// relative place in the build folder and in the installation; never a search
// path), and fills every stub's slot from it. A program that cannot load its
// own library is broken: it says why on stderr and ends.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" const char varnel_deferred_names[];
extern "C" void* varnel_deferred_slots[];

namespace {

[[noreturn]] void Quit(const std::string& what) {
  std::fprintf(stderr, "varnel: %s\n", what.c_str());
  std::_Exit(127);
}

// <the program's folder>/VARNEL_DEFERRED_LIBRARY.
std::string LibraryPath() {
  char exe[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) Quit("cannot find the program's own path");
  std::string path(exe, static_cast<std::size_t>(n));
  path.erase(path.rfind('/') + 1);
  return path + VARNEL_DEFERRED_LIBRARY;
}

bool Load() {
  const std::string path = LibraryPath();
  void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) Quit(::dlerror());
  std::size_t i = 0;
  for (const char* name = varnel_deferred_names; *name != '\0'; name += std::strlen(name) + 1, ++i) {
    varnel_deferred_slots[i] = ::dlsym(library, name);
    if (varnel_deferred_slots[i] == nullptr) Quit(path + " lacks " + name);
  }
  return true;
}

}  // namespace

// The slot of stub number index, once the library is loaded (once, also
// when the trace thread comes at the same time).
extern "C" void* VarnelDeferredBind(unsigned index) {
  static const bool bLoaded = Load();
  (void)bLoaded;
  return varnel_deferred_slots[index];
}

// What each stub jumps to while its slot is empty, its index in r11: keeps
// the call's argument registers, binds, and goes on into the function as if
// it had been called directly. 7 pushes keep the stack 16-byte aligned.
__asm__(
    ".text\n"
    ".globl varnel_deferred_bind\n"
    ".type varnel_deferred_bind, @function\n"
    "varnel_deferred_bind:\n"
    "  pushq %rdi\n  pushq %rsi\n  pushq %rdx\n  pushq %rcx\n  pushq %r8\n  pushq %r9\n  pushq %rax\n"
    "  subq $128, %rsp\n"
    "  movdqu %xmm0, 0(%rsp)\n  movdqu %xmm1, 16(%rsp)\n  movdqu %xmm2, 32(%rsp)\n  movdqu %xmm3, 48(%rsp)\n"
    "  movdqu %xmm4, 64(%rsp)\n  movdqu %xmm5, 80(%rsp)\n  movdqu %xmm6, 96(%rsp)\n  movdqu %xmm7, 112(%rsp)\n"
    "  movl %r11d, %edi\n"
    "  call VarnelDeferredBind\n"
    "  movq %rax, %r11\n"
    "  movdqu 0(%rsp), %xmm0\n  movdqu 16(%rsp), %xmm1\n  movdqu 32(%rsp), %xmm2\n  movdqu 48(%rsp), %xmm3\n"
    "  movdqu 64(%rsp), %xmm4\n  movdqu 80(%rsp), %xmm5\n  movdqu 96(%rsp), %xmm6\n  movdqu 112(%rsp), %xmm7\n"
    "  addq $128, %rsp\n"
    "  popq %rax\n  popq %r9\n  popq %r8\n  popq %rcx\n  popq %rdx\n  popq %rsi\n  popq %rdi\n"
    "  jmp *%r11\n");
