#!/usr/bin/env bash
# A year of --grid from text file to grid file (8760 hours x 300 receptors, made by
# isolyn-chigen), as a user runs it: wall time on every usable core, on two (taskset -c 0,1)
# and with --jobs 1, best of three, and the peak memory (/usr/bin/time) for one and three years.
# With a second build (say of main) the same figures for it follow, for before and after.
#   bench/grid_year.sh [BUILD_DIR [OTHER_BUILD_DIR]]   (default build-bench, made in Release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
if [ ! -x "$build/isolyn" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DISOLYN_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" -j "$(nproc)" --target isolyn isolyn-chigen >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/examples/isolyn-chigen" --hours 8760 --receptors 300 -o "$work/YEAR.CHI"
"$build/examples/isolyn-chigen" --hours 26280 --receptors 300 -o "$work/YEARS3.CHI"

# best WALL PEAK_KB of three runs of the command
best() {
  local wall peak b=999999 p=0
  for _ in 1 2 3; do
    /usr/bin/time -o "$work/time" -f "%e %M" "$@" >/dev/null 2>&1 || true
    read -r wall peak < "$work/time"
    b=$(awk -v a="$wall" -v b="$b" 'BEGIN { print (a < b) ? a : b }')
    p=$(( peak > p ? peak : p ))
  done
  echo "$b $p"
}

figures() {
  local isolyn=$1 out="$work/OUT.GRD"
  printf '%-34s %8s %10s\n' "$isolyn" "wall s" "peak MB"
  for run in "all $(nproc) cores|" "taskset -c 0,1|taskset -c 0,1" "--jobs 1|"; do
    local label=${run%%|*} prefix=${run#*|} jobs=()
    [ "$label" = "--jobs 1" ] && jobs=(--jobs 1)
    read -r wall peak < <(best $prefix "$isolyn" --grid "$work/YEAR.CHI" -o "$out" "${jobs[@]}")
    printf '  year, %-27s %8s %10.1f\n' "$label" "$wall" "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')"
  done
  read -r wall peak < <(best "$isolyn" --grid "$work/YEARS3.CHI" -o "$out")
  printf '  three years, all cores %11s %8s %10.1f\n' "" "$wall" "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')"
}

echo "cores usable: $(nproc); load average: $(cut -d' ' -f1-3 /proc/loadavg)"
figures "$build/isolyn"
if [ -n "${2:-}" ]; then figures "$2/isolyn"; fi
