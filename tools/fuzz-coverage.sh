#!/usr/bin/env bash
# fuzz-coverage.sh TARGET [SECONDS]: how much of its parser a fuzz target
# reaches. Builds TARGET and its coverage twin in build-coverage/ (clang's
# source-based coverage, OSTREL_FUZZ_COVERAGE=ON), fuzzes for SECONDS
# (default 60; 0 only replays) from the target's seeds and kept corpus,
# replays everything once under coverage, and prints the line and branch
# coverage of the parser's own files (the target's COVERS list) and the
# functions never entered.
#
#   OSTREL_FUZZ_KEEP=1     then minimises the kept corpus (-merge=1) with
#                          what the run found (tests/.../fuzz/corpus/TARGET),
#                          within OSTREL_FUZZ_KEEP_KIB (300) KiB
#   OSTREL_FUZZ_JOBS=n     parallel fuzzing processes (default 1)
#   OSTREL_COVERAGE_BUILD  build folder (default build-coverage)
#   OSTREL_FUZZ_NO_BUILD=1 use the targets as they are built
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 1 ]; then
  echo "usage: $0 TARGET [SECONDS]" >&2
  exit 2
fi
target=$1 seconds=${2:-60}
build=${OSTREL_COVERAGE_BUILD:-build-coverage}
llvm_suffix=""
command -v llvm-profdata >/dev/null || llvm_suffix=-14

if [ -z "${OSTREL_FUZZ_NO_BUILD:-}" ]; then
  if [ ! -f "$build/CMakeCache.txt" ]; then
    generator=()
    command -v ninja >/dev/null && generator=(-G Ninja)
    cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DOSTREL_FUZZ_COVERAGE=ON \
      -DOSTREL_BUILD_GUI=OFF -DOSTREL_BUILD_BENCH=OFF >/dev/null
  fi
  cmake --build "$build" --target "$target" "${target}_coverage" -j"${OSTREL_BUILD_JOBS:-4}" >/dev/null
fi
manifest=$(find "$build" -name "$target.manifest" -print -quit)
if [ -z "$manifest" ]; then
  echo "no fuzz target $target in $build (is clang's fuzzer runtime there?)" >&2
  exit 1
fi
# fuzzer, coverage, max_len, corpus, seed_folders, seed_program, covers
# shellcheck disable=SC1090
. "$manifest"

work=$(cd "$build" && pwd)/fuzz-coverage/$target
# What earlier runs found ($work/corpus) stays until merged into the kept corpus.
rm -rf "$work/seeds" "$work/profiles" "$work/kept" && mkdir -p "$work/corpus" "$work/seeds" "$work/profiles"
[ -n "$seed_program" ] && "$seed_program" "$work/seeds"
seeds=("$work/seeds")
for folder in $seed_folders; do seeds+=("$folder"); done
inputs=("$work/corpus")
[ -d "$corpus" ] && inputs+=("$corpus")
inputs+=("${seeds[@]}")

if [ "$seconds" -gt 0 ]; then
  jobs=${OSTREL_FUZZ_JOBS:-1}
  echo "== fuzzing $target for $seconds s ($jobs process(es))"
  extra=()
  [ "$jobs" -gt 1 ] && extra=(-fork="$jobs")
  "$fuzzer" "${extra[@]}" -max_total_time="$seconds" -max_len="$max_len" -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix="$work/" "${inputs[@]}" 2>"$work/fuzz.log" || {
    echo "the run stopped on a fault: see $work/fuzz.log and the crash-* input in $work" >&2
    exit 1
  }
  grep -E "^(stat::number_of_executed_units|stat::new_units_added)" "$work/fuzz.log" || true
fi

if [ -n "${OSTREL_FUZZ_KEEP:-}" ]; then
  echo "== minimising the kept corpus $corpus"
  # The seeds stay where they are: only what reaches beyond them is kept.
  # Over the budget (OSTREL_FUZZ_KEEP_KIB, default 300), the inputs are
  # cut to half the length and merged again.
  found=("$work/corpus")
  [ -d "$corpus" ] && found+=("$corpus")
  fresh=$work/kept keep_len=$max_len
  while :; do
    rm -rf "$fresh" && mkdir -p "$fresh"
    find "${seeds[@]}" -type f -exec cp {} "$fresh"/ \;
    ls "$fresh" >"$work/seed-names"
    "$fuzzer" -merge=1 -max_len="$keep_len" -rss_limit_mb=4096 -artifact_prefix="$work/" "$fresh" "${found[@]}" \
      2>"$work/merge.log"
    (cd "$fresh" && xargs -d '\n' rm -f <"$work/seed-names")
    [ "$(du -sk --apparent-size "$fresh" | cut -f1)" -le "${OSTREL_FUZZ_KEEP_KIB:-300}" ] || [ "$keep_len" -le 256 ] && break
    keep_len=$((keep_len / 2))
  done
  rm -rf "$corpus" && mkdir -p "$corpus"
  find "$fresh" -maxdepth 1 -type f -exec cp {} "$corpus"/ \;
  echo "kept: $(ls "$corpus" | wc -l) inputs, $(du -sk --apparent-size "$corpus" | cut -f1) KiB"
fi

echo "== replaying under coverage"
LLVM_PROFILE_FILE="$work/profiles/%p.profraw" "$coverage" -runs=0 -max_len="$max_len" -rss_limit_mb=4096 \
  -artifact_prefix="$work/" "${inputs[@]}" 2>"$work/replay.log" || {
  echo "the replay failed: see $work/replay.log" >&2
  exit 1
}
"llvm-profdata$llvm_suffix" merge -sparse "$work"/profiles/*.profraw -o "$work/coverage.profdata"
# shellcheck disable=SC2086
"llvm-cov$llvm_suffix" report "$coverage" -instr-profile="$work/coverage.profdata" $covers
echo "== functions never entered"
# shellcheck disable=SC2086
"llvm-cov$llvm_suffix" export "$coverage" -instr-profile="$work/coverage.profdata" -summary-only=false \
  -skip-expansions $covers | /usr/bin/python3 -c '
import json, sys
covers = set(sys.argv[1:])
names = set()
for data in json.load(sys.stdin)["data"]:
    for f in data["functions"]:
        if f["count"] == 0 and f["filenames"] and f["filenames"][0] in covers:
            names.add(f["name"])
print("\n".join(sorted(names)) if names else "(none)")
' $covers | "llvm-cxxfilt$llvm_suffix"
echo "(report: $work; line detail: llvm-cov$llvm_suffix show $coverage -instr-profile=$work/coverage.profdata FILE)"
