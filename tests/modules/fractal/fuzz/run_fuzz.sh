#!/bin/sh
# run_fuzz.sh FUZZER SEEDS WORKDIR: seeds a fresh corpus and fuzzes the
# fractal decoder. Bounded by default (CI); OSTREL_FRACTAL_FUZZ_SECONDS=600
# for a long run.
set -e
fuzzer=$1 seeds=$2 work=$3
rm -rf "$work" && mkdir -p "$work/corpus"
"$seeds" "$work/corpus"
if [ -n "$OSTREL_FRACTAL_FUZZ_SECONDS" ]; then
  limit="-max_total_time=$OSTREL_FRACTAL_FUZZ_SECONDS"
else
  limit="-runs=20000"
fi
exec "$fuzzer" "$limit" -max_len=4096 -seed=1 -print_final_stats=1 \
  -artifact_prefix="$work/" "$work/corpus"
