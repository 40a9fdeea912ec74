#!/usr/bin/env bash
# Peak memory of --plot and --export on a three-year grid file (26280 hours, 85 MB), which
# they stream record by record: each figure should stay well under 64 MB whatever the length.
#   bench/batch_memory.sh [ISOLYN]   (default: build-test/isolyn; /usr/bin/time is Debian's time)
set -euo pipefail
cd "$(dirname "$0")/.."
isolyn=${1:-build-test/isolyn}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$isolyn" --grid examples/drive/ZEPH/FILES/SAMPLE.CHI -o "$work/DAY.GRD" >/dev/null 2>&1
for _ in $(seq 1095); do cat "$work/DAY.GRD"; done >"$work/THREE.GRD"  # 24 hours x 1095 days
echo "grid file: $(($(stat -c %s "$work/THREE.GRD") / 3240)) records, $(nproc) cores"
peak() {
  local what=$1; shift
  rm -rf "$work/out"
  /usr/bin/time -f "%M %e" -o "$work/time" "$isolyn" "$@" -o "$work/out" >/dev/null 2>&1
  awk -v what="$what" '{ printf "%-22s peak %6.1f MB  %6.2f s\n", what, $1 / 1024, $2 }' "$work/time"
}
peak "--plot (png)" --plot "$work/THREE.GRD"
peak "--export csv" --export "$work/THREE.GRD" --format csv
peak "--export asc" --export "$work/THREE.GRD" --format asc
peak "--export geojson" --export "$work/THREE.GRD" --format geojson
