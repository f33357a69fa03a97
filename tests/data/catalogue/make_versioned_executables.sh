#!/bin/sh
# Rebuilds the small versioned executables used by the catalogue tests: each is a static ELF
# program that only exits, carrying the package note (".note.package", owner "FDO") from
# which the file-version query reads its version. Needs binutils (as, ld).
set -eu
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for version in 2.0.0.0 3.0.0.0; do
  json="{\"type\":\"korvel\",\"name\":\"fixture\",\"version\":\"$version\"}"
  escaped=$(printf '%s' "$json" | sed 's/"/\\"/g')
  size=$(( $(printf '%s' "$json" | wc -c) + 1 ))
  cat > "$work/app.S" <<ASM
.section .note.package,"a"
.p2align 2
.long 4
.long $size
.long 0xcafe1a7e
.asciz "FDO"
.p2align 2
.asciz "$escaped"
.p2align 2
.text
.globl _start
_start:
  mov \$60, %eax
  xor %edi, %edi
  syscall
.section .note.GNU-stack,"",@progbits
ASM
  as -o "$work/app.o" "$work/app.S"
  ld -s -o "app-$version" "$work/app.o"
done
