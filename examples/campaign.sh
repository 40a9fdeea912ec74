#!/usr/bin/env bash
# Grids every receptor file (*.CHI) of a campaign folder into grid files, one `isolyn --grid`
# per file. The files are independent, so they spread over a cluster as they do over one
# machine:
#
#   Slurm job array, one task per file, --jobs set to the task's cores:
#     sbatch --array=1-$(ls runs/*.CHI | wc -l) --cpus-per-task=8 examples/campaign.sh runs grids
#   GNU parallel, four files at once on this machine (or on others with --sshlogin):
#     ls runs/*.CHI | parallel -j 4 examples/campaign.sh --file {} grids
#   one machine, no scheduler: FILES_AT_ONCE files side by side, the cores shared among them:
#     FILES_AT_ONCE=2 examples/campaign.sh runs grids
#
# Each file NAME.CHI gives OUT/NAME.GRD and OUT/NAME.log (the messages of its run). A grid file
# newer than its receptor file is taken as done, so a campaign that was stopped or had failures
# is finished by running the same command again. ISOLYN names the program (default: isolyn).
# Exit status: 0 when every file was gridded, 1 when any was not (the logs say why).
set -uo pipefail
isolyn=${ISOLYN:-isolyn}

usage() {
  echo "usage: $0 IN_DIR OUT_DIR | $0 --file FILE.CHI OUT_DIR" >&2
  exit 2
}

# grid_one FILE OUT_DIR JOBS: one file; prints a line on how it went.
grid_one() {
  local chi=$1 out=$2 jobs=$3 name grd
  name=$(basename "${chi%.*}")
  grd="$out/$name.GRD"
  if [ -e "$grd" ] && [ "$grd" -nt "$chi" ]; then
    echo "$name: done before"
    return 0
  fi
  if "$isolyn" --grid "$chi" -o "$grd" --jobs "$jobs" 2>"$out/$name.log"; then
    echo "$name: gridded"
  else
    echo "$name: FAILED (see $out/$name.log)"
    return 1
  fi
}

cores() { nproc 2>/dev/null || echo 1; }

[ $# -eq 2 ] || [ $# -eq 3 ] || usage
if [ "$1" = "--file" ]; then
  [ $# -eq 3 ] || usage
  mkdir -p "$3" && grid_one "$2" "$3" "${SLURM_CPUS_PER_TASK:-$(cores)}"
  exit
fi
[ $# -eq 2 ] && [ -d "$1" ] || usage
in=$1 out=$2
mkdir -p "$out" || exit 1
mapfile -t files < <(find "$in" -maxdepth 1 -name '*.CHI' -type f | LC_ALL=C sort)
[ ${#files[@]} -gt 0 ] || { echo "$0: no .CHI files in $in" >&2; exit 1; }

if [ -n "${SLURM_ARRAY_TASK_ID:-}" ]; then
  # One task of a job array: the task's file (array indices from 1).
  index=$((SLURM_ARRAY_TASK_ID - ${SLURM_ARRAY_TASK_MIN:-1}))
  [ "$index" -ge 0 ] && [ "$index" -lt ${#files[@]} ] || { echo "$0: no file for task $SLURM_ARRAY_TASK_ID" >&2; exit 1; }
  grid_one "${files[$index]}" "$out" "${SLURM_CPUS_PER_TASK:-$(cores)}"
  exit
fi

at_once=${FILES_AT_ONCE:-1}
jobs=$(( $(cores) / at_once )); [ "$jobs" -ge 1 ] || jobs=1
failed=0 running=0
for chi in "${files[@]}"; do
  grid_one "$chi" "$out" "$jobs" &
  running=$((running + 1))
  if [ "$running" -ge "$at_once" ]; then
    wait -n || failed=$((failed + 1))
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=$((failed + 1))
  running=$((running - 1))
done
echo "${#files[@]} files, $failed failed"
[ "$failed" -eq 0 ]
