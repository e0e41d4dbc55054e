#!/bin/sh
# run_fuzzer.sh FUZZER WORKDIR MAX_LEN SEED_FOLDER...: fuzzes from a fresh
# corpus in WORKDIR, seeded with the files of the folders (read, never
# written). 15 seconds by default (CI); OSTREL_FUZZ_SECONDS=300 for a long
# run. A crash leaves its input in WORKDIR and fails the test.
set -e
fuzzer=$1 work=$2 max_len=$3
shift 3
rm -rf "$work" && mkdir -p "$work/corpus"
exec "$fuzzer" -max_total_time="${OSTREL_FUZZ_SECONDS:-15}" -max_len="$max_len" -seed=1 \
  -rss_limit_mb=2560 -print_final_stats=1 -artifact_prefix="$work/" "$work/corpus" "$@"
