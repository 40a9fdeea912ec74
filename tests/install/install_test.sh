#!/usr/bin/env bash
# cmake --install into a temporary prefix gives the program, its manual page, the sample
# drive and the GIS module, and the installed program runs and finds its module.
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
[ -n "$(find "$prefix" -path '*/isolyn/isolyn-gis.so')" ] || fail "the GIS module is not installed"
[ -n "$(find "$prefix" -path '*/isolyn/isolyn-figure.so')" ] || fail "the figure module is not installed"
chi=$(ls "$drive"/ZEPH/FILES/*.[Cc][Hh][Ii] | head -n 1)
(unset ISOLYN_GIS_MODULE
 "$prefix/bin/isolyn" --grid "$chi" -o "$prefix/run.GRD" >/dev/null 2>&1 &&
   "$prefix/bin/isolyn" --export "$prefix/run.GRD" --format netcdf --crs EPSG:32633 \
     -o "$prefix/gis" >/dev/null) || fail "the installed isolyn cannot export through its module"
[ -s "$prefix/gis/run.nc" ] || fail "the installed isolyn wrote no netCDF file"
# The installed program finds its figure module in the installed library directory.
(unset ISOLYN_FIGURE_MODULE
 "$prefix/bin/isolyn" --plot "$prefix/run.GRD" --style figure --hours '#1' \
   -o "$prefix/figures") || fail "the installed isolyn draws no figure through its module"
[ -n "$(find "$prefix/figures" -name 'run_*.png')" ] || fail "the installed isolyn wrote no figure"
if command -v man >/dev/null; then
  MANWIDTH=80 man -l "$prefix/share/man/man1/isolyn.1" 2>/dev/null | grep -q 'SYNOPSIS' ||
    fail "man cannot show the installed page"
fi
echo "installed: bin/isolyn, the GIS and figure modules, share/man/man1/isolyn.1," \
  "share/isolyn/examples/drive, share/doc/isolyn"
