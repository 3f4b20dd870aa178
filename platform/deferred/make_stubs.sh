#!/usr/bin/env bash
# The program's side of a library loaded on first use, from the library
# itself (see linux/Bind.cpp):
#   - <stubs.c>: for each function the library defines, a stub of the same
#     name that jumps through a slot, and the first time, while the slots are
#     empty, into the binder with the function's index; the functions' names
#     in the same order;
#   - <exports>: a dynamic list of what the library takes from the program,
#     so that the program exports it;
#   - <imports.ld>: the same names as EXTERN, so that the program links them
#     in even when nothing of its own calls them.
#   usage: make_stubs.sh <library> <stubs.c> <exports> <imports.ld>
set -euo pipefail
library=${1:?} stubs=${2:?} exports=${3:?} imports=${4:?}
mapfile -t defined < <(nm -D --defined-only "$library" | awk '$2 == "T" { print $3 }' | LC_ALL=C sort)
# What the library takes from the program: what it leaves undefined, less
# what the shared libraries it needs define (and versioned names, which are
# theirs too); _ITM_ and _ZGTt are the transactional memory hooks that
# nothing provides.
provided=$(ldd "$library" | awk '$3 ~ /^\// { print $3 }' | while read -r needed; do
  nm -D --defined-only "$needed" | awk '{ print $3 }'
done | LC_ALL=C sort -u)
mapfile -t taken < <(nm -D --undefined-only "$library" | awk '{ print $2 }' | grep -v -e '@' -e '^_ITM_' -e '^_ZGTt' \
  -e '^__gmon_start__$' | LC_ALL=C sort | LC_ALL=C comm -23 - <(printf '%s\n' "$provided"))
[ ${#defined[@]} -gt 0 ] || { echo "$library defines no function" >&2; exit 1; }

{
  echo "/* Made by make_stubs.sh from $(basename "$library"): do not edit. */"
  echo "__asm__("
  echo "    \".text\\n\""
  i=0
  for name in "${defined[@]}"; do
    echo "    \".globl $name\\n.type $name, @function\\n$name:\\n\""
    echo "    \"  movq varnel_deferred_slots+$((8 * i))(%rip), %r11\\n  testq %r11, %r11\\n  jz 1f\\n  jmp *%r11\\n\""
    echo "    \"1:  movl \$$i, %r11d\\n  jmp varnel_deferred_bind\\n\""
    i=$((i + 1))
  done
  echo "    \".section .rodata\\n.globl varnel_deferred_names\\nvarnel_deferred_names:\\n\""
  for name in "${defined[@]}"; do echo "    \"  .asciz \\\"$name\\\"\\n\""; done
  echo "    \"  .byte 0\\n\""
  echo "    \".bss\\n.balign 8\\n.globl varnel_deferred_slots\\nvarnel_deferred_slots:\\n  .zero $((8 * i))\\n\");"
} > "$stubs.tmp"
{
  echo "{"
  for name in "${taken[@]}"; do echo "  $name;"; done
  echo "};"
} > "$exports.tmp"
{
  echo "EXTERN("
  for name in "${taken[@]}"; do echo "  $name"; done
  echo ")"
} > "$imports.tmp"
mv "$stubs.tmp" "$stubs"
mv "$exports.tmp" "$exports"
mv "$imports.tmp" "$imports"
