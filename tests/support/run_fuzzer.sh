#!/bin/sh
# run_fuzzer.sh FUZZER WORKDIR MAX_LEN BOUND SECONDS_VARIABLE [SEED ...]:
# fuzzes from a fresh corpus in WORKDIR. A SEED that is a folder is read as
# it is (never written); any other SEED is a program that writes seeds into
# the corpus folder it is given. BOUND holds the short run's libFuzzer limits
# (for example "-runs=8000" or "-max_total_time=15"); setting the variable
# named SECONDS_VARIABLE (for example OSTREL_JPEG_FUZZ_SECONDS=300) makes a
# long run of that many seconds instead. A crash leaves its input in WORKDIR
# and fails the test.
set -e
fuzzer=$1 work=$2 max_len=$3 bound=$4 variable=$5
shift 5
rm -rf "$work" && mkdir -p "$work/corpus"
# The seed programs run now; the seed folders stay in "$@", each one word
# whatever its path holds.
for seed in "$@"; do
  shift
  if [ -d "$seed" ]; then
    set -- "$@" "$seed"
  else
    "$seed" "$work/corpus"
  fi
done
eval "seconds=\${$variable:-}"
[ -n "$seconds" ] && bound="-max_total_time=$seconds"
# $bound is a word list on purpose.
# shellcheck disable=SC2086
exec "$fuzzer" $bound -max_len="$max_len" -seed=1 -rss_limit_mb=4096 -print_final_stats=1 \
  -artifact_prefix="$work/" "$work/corpus" "$@"
