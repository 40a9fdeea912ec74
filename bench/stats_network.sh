#!/usr/bin/env bash
# Years of hourly values at a large fixed network to design-value maps with isolyn --standard,
# end to end from the receptor file: on every core, pinned to two (taskset -c 0,1), and with
# --jobs 1. Prints the wall time and the peak memory of each run.
#   bench/stats_network.sh BUILD_DIR [SIDE] [HOURS] [WORK_DIR]
# SIDE x SIDE receptors (default 100: 10,000), HOURS hours (default 43800: five years, about
# 18 GB of text). The receptor file is made in WORK_DIR (default /tmp) and removed at the end.
set -euo pipefail
build=${1:?usage: stats_network.sh BUILD_DIR [SIDE] [HOURS] [WORK_DIR]}
side=${2:-100}; hours=${3:-43800}; work=${4:-/tmp}
dir=$(mktemp -d "$work/isolyn_stats_network.XXXXXX")
trap 'rm -rf "$dir"' EXIT
chi=$dir/NETWORK.CHI
"$build/bench/network_file" "$side" "$hours" "$chi"
echo "receptor file   $(( $(stat -c %s "$chi") / 1000000 )) MB, $hours hours x $((side * side)) receptors"
run() {
  local label=$1 standard=$2; shift 2
  /usr/bin/time -f "%e %M" -o "$dir/time" "$@" --standard "$standard" "$chi" \
      -o "$dir/OUT.GRD" >/dev/null 2>&1
  read -r wall rss < "$dir/time"
  awk -v l="$label" -v s="$standard" -v w="$wall" -v r="$rss" \
      'BEGIN { printf "%-16s %-26s %8.2f s wall %8.1f MB peak\n", s, l, w, r / 1024 }'
}
for standard in us-so2-1h us-o3-8h eu2008-pm10-24h; do
  run "all cores ($(nproc))" "$standard" "$build/isolyn"
done
run "2 cores (taskset -c 0,1)" us-so2-1h taskset -c 0,1 "$build/isolyn"
run "--jobs 1" us-so2-1h "$build/isolyn" --jobs 1
