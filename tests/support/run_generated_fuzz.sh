#!/bin/sh
# run_generated_fuzz.sh FUZZER SEEDS WORKDIR RUNS MAX_LEN SECONDS_VARIABLE:
# seeds a fresh corpus with the SEEDS program and fuzzes. Bounded to RUNS
# inputs by default (CI); setting the variable named SECONDS_VARIABLE (for
# example OSTREL_JPEG_FUZZ_SECONDS=300) makes a long run of that many seconds.
set -e
fuzzer=$1 seeds=$2 work=$3 runs=$4 maxlen=$5 variable=$6
rm -rf "$work" && mkdir -p "$work/corpus"
"$seeds" "$work/corpus"
eval "seconds=\${$variable:-}"
if [ -n "$seconds" ]; then
  limit="-max_total_time=$seconds"
else
  limit="-runs=$runs"
fi
exec "$fuzzer" "$limit" -max_len="$maxlen" -seed=1 -print_final_stats=1 \
  -artifact_prefix="$work/" "$work/corpus"
