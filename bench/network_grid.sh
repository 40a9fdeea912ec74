#!/usr/bin/env bash
# A year of hourly values at a large fixed network gridded end to end with isolyn --grid: on
# every core, pinned to two (taskset -c 0,1), and with --jobs 1 (reading and gridding on one
# thread, which shows what the reading alone costs). Prints the wall time and the peak memory.
#   bench/network_grid.sh BUILD_DIR [SIDE] [HOURS] [WORK_DIR]
# SIDE x SIDE receptors (default 100: 10,000), HOURS hours (default 8760: a year, about 3.6 GB
# of text). The receptor file is made in WORK_DIR (default /tmp) and removed at the end.
set -euo pipefail
build=${1:?usage: network_grid.sh BUILD_DIR [SIDE] [HOURS] [WORK_DIR]}
side=${2:-100}; hours=${3:-8760}; work=${4:-/tmp}
dir=$(mktemp -d "$work/isolyn_network.XXXXXX")
trap 'rm -rf "$dir"' EXIT
chi=$dir/NETWORK.CHI
start=$(date +%s.%N)
"$build/bench/network_file" "$side" "$hours" "$chi"
echo "receptor file   $(( $(stat -c %s "$chi") / 1000000 )) MB, $hours hours x $((side * side)) receptors," \
     "written in $(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }') s"
run() {
  local label=$1; shift
  /usr/bin/time -f "%e %M" -o "$dir/time" "$@" --grid "$chi" -o "$dir/NETWORK.GRD" >/dev/null
  read -r wall rss < "$dir/time"
  awk -v l="$label" -v w="$wall" -v r="$rss" 'BEGIN { printf "%-30s %8.2f s wall %8.1f MB peak\n", l, w, r / 1024 }'
}
cat "$chi" > /dev/null  # the file in the page cache for every run alike
run "all cores ($(nproc))" "$build/isolyn"
run "2 cores (taskset -c 0,1)" taskset -c 0,1 "$build/isolyn"
run "--jobs 1" "$build/isolyn" --jobs 1
echo "grid file       $(( $(stat -c %s "$dir/NETWORK.GRD") / 3240 )) records"
