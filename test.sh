#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole suite; then
# builds the suites that need no widgets once more under AddressSanitizer and
# UndefinedBehaviorSanitizer and runs them again.
set -euo pipefail
cd "$(dirname "$0")"
# A check that needs a standard tool fails here when the tool is missing; a
# developer's own ctest run may skip it.
export OSTREL_REQUIRE_TOOLS=1
tools/install-deps.sh

jobs=$(nproc)
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

echo "== build (Release)"
cmake -S . -B build "${generator[@]}" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --parallel "$jobs"
echo "== tests (Release)"
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$jobs" --timeout 600)

echo "== build (AddressSanitizer + UndefinedBehaviorSanitizer, no widgets)"
cmake -S . -B build-sanitize "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DOSTREL_SANITIZE=ON -DOSTREL_BUILD_GUI=OFF -DOSTREL_BUILD_BENCH=OFF >/dev/null
cmake --build build-sanitize --parallel "$jobs"
echo "== tests (sanitizers)"
(cd build-sanitize && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --output-on-failure --parallel "$jobs" --timeout 900)
