#!/usr/bin/env bash
# examples/campaign.sh on two small receptor files, run as on one machine (two files at once),
# as one task of a Slurm job array and as GNU parallel would call it: every grid file is the
# one a plain isolyn --grid writes, a second run takes the files as done, a bad file fails.
#   campaign_test.sh ISOLYN CHIGEN SOURCE_DIR
set -euo pipefail
isolyn=$1 chigen=$2 src=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/runs"
cp "$src/examples/drive/ZEPH/FILES/SAMPLE.CHI" "$work/runs/A.CHI"
"$chigen" --hours 30 --receptors 80 -o "$work/runs/B.CHI"
for f in A B; do "$isolyn" --grid "$work/runs/$f.CHI" -o "$work/$f.expected" 2>/dev/null; done
export ISOLYN=$isolyn

FILES_AT_ONCE=2 "$src/examples/campaign.sh" "$work/runs" "$work/out" > "$work/first.txt"
for f in A B; do cmp "$work/out/$f.GRD" "$work/$f.expected"; done
grep -q "^2 files, 0 failed$" "$work/first.txt"
"$src/examples/campaign.sh" "$work/runs" "$work/out" > "$work/again.txt"
grep -q "^A: done before$" "$work/again.txt"

SLURM_ARRAY_TASK_ID=2 SLURM_CPUS_PER_TASK=2 "$src/examples/campaign.sh" "$work/runs" "$work/slurm" \
  > "$work/slurm.txt"
grep -q "^B: gridded$" "$work/slurm.txt"
cmp "$work/slurm/B.GRD" "$work/B.expected"
[ ! -e "$work/slurm/A.GRD" ]

"$src/examples/campaign.sh" --file "$work/runs/A.CHI" "$work/parallel" > "$work/one.txt"
grep -q "^A: gridded$" "$work/one.txt"
cmp "$work/parallel/A.GRD" "$work/A.expected"

printf '5 1\n0 1 0 1\n0 1 2 3 4\n1 x\n' > "$work/runs/C.CHI"
if "$src/examples/campaign.sh" "$work/runs" "$work/out" > "$work/bad.txt"; then exit 1; fi
grep -q "^C: FAILED" "$work/bad.txt"
grep -q "C.CHI:4" "$work/out/C.log"
echo "campaign: all checks passed"
