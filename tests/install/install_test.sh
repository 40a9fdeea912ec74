#!/usr/bin/env bash
# cmake --install into a temporary prefix gives the program, its manual page and the sample
# drive, and the installed program runs.
#   install_test.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "install: $*" >&2; exit 1; }
[ -x "$prefix/bin/isolyn" ] || fail "bin/isolyn is missing or not executable"
[ -f "$prefix/share/man/man1/isolyn.1" ] || fail "share/man/man1/isolyn.1 is missing"
[ -f "$prefix/share/doc/isolyn/formats.md" ] || fail "share/doc/isolyn/formats.md is missing"
drive=$prefix/share/isolyn/examples/drive
[ -d "$drive/ZEPH/FILES" ] || fail "share/isolyn/examples/drive/ZEPH/FILES is missing"
[ -d "$drive/ZEPH/TERRAIN" ] || fail "share/isolyn/examples/drive/ZEPH/TERRAIN is missing"
ls "$drive"/ZEPH/FILES/*.[Cc][Hh][Ii] >/dev/null 2>&1 || fail "no sample receptor file installed"

"$prefix/bin/isolyn" --version | grep -q '^isolyn ' || fail "the installed isolyn does not run"
if command -v man >/dev/null; then
  MANWIDTH=80 man -l "$prefix/share/man/man1/isolyn.1" 2>/dev/null | grep -q 'SYNOPSIS' ||
    fail "man cannot show the installed page"
fi
echo "installed: bin/isolyn, share/man/man1/isolyn.1, share/isolyn/examples/drive, share/doc/isolyn"
