#!/bin/sh
# The program without its GIS module: the formats that need it (and --crs) end with exit 1 and
# one message naming the module, a wrong command line is still a usage error (exit 2), and the
# hand-written formats and --version run as before, so the module is needed only by its exports.
#   module_missing_test.sh ISOLYN SAMPLE.CHI WORKDIR
set -eu
isolyn=$1 chi=$2 dir=$3
rm -rf "$dir" && mkdir -p "$dir" && cd "$dir"
fail() { echo "FAIL: $*" >&2; exit 1; }
cp "$isolyn" ./isolyn  # beside a copy of the program there is no module
unset ISOLYN_GIS_MODULE

./isolyn --version >/dev/null || fail "--version needs the module"
./isolyn --grid "$chi" -o RUN.GRD 2>/dev/null || fail "--grid needs the module"
./isolyn --export RUN.GRD --format asc -o plain >/dev/null 2>&1 || fail "asc needs the module"
./isolyn --export RUN.GRD --format geojson -o plain >/dev/null 2>&1 || fail "geojson needs it"
for args in "--format gtiff" "--format netcdf" "--format asc --crs EPSG:32633"; do
  # shellcheck disable=SC2086
  if ./isolyn --export RUN.GRD $args -o out 2>err.txt; then fail "$args ran without the module"
  else code=$?; fi
  [ "$code" -eq 1 ] || fail "$args: exit $code, not 1"
  grep -q "the GIS module isolyn-gis.so is not installed" err.txt || fail "$args: $(cat err.txt)"
done
[ ! -e out ] || fail "files were written without the module"
if ./isolyn --export RUN.GRD --format gtiff --fill 2>err.txt; then fail "--fill with gtiff ran"
else code=$?; fi
[ "$code" -eq 2 ] || fail "--fill with gtiff: exit $code, not 2"
echo "without the module: its formats fail with one message, the others run"
