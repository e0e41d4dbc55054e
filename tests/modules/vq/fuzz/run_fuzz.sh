#!/bin/sh
# run_fuzz.sh FUZZER SEEDS WORKDIR: seeds a fresh corpus and fuzzes the
# codebook loader. Bounded by default (CI); OSTREL_VQ_FUZZ_SECONDS=300 for a
# long run.
set -e
fuzzer=$1 seeds=$2 work=$3
rm -rf "$work" && mkdir -p "$work/corpus"
"$seeds" "$work/corpus"
if [ -n "$OSTREL_VQ_FUZZ_SECONDS" ]; then
  limit="-max_total_time=$OSTREL_VQ_FUZZ_SECONDS"
else
  limit="-runs=6000"
fi
exec "$fuzzer" "$limit" -max_len=8192 -seed=1 -print_final_stats=1 \
  -artifact_prefix="$work/" "$work/corpus"
