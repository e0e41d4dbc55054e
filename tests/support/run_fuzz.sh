#!/bin/sh
# run_fuzz.sh FUZZER SEEDS WORKDIR RUNS SECONDS_VARIABLE: seeds a fresh
# corpus with the SEEDS program and fuzzes. Bounded to RUNS inputs by
# default (CI); when the environment variable named SECONDS_VARIABLE is set,
# it runs for that many seconds instead (a long run).
set -e
fuzzer=$1 seeds=$2 work=$3 runs=$4
eval "seconds=\${$5:-}"
rm -rf "$work" && mkdir -p "$work/corpus"
"$seeds" "$work/corpus"
if [ -n "$seconds" ]; then
  limit="-max_total_time=$seconds"
else
  limit="-runs=$runs"
fi
exec "$fuzzer" "$limit" -max_len=8192 -seed=1 -print_final_stats=1 \
  -artifact_prefix="$work/" "$work/corpus"
