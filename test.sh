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

# A run asked to be in a locale this machine lacks (LC_ALL=de_DE.UTF-8 on a
# fresh Debian, which has only C and C.UTF-8) gets it made with localedef in
# the build folder (LOCPATH), so the whole suite really runs under it.
wanted=${LC_ALL:-${LANG:-}}
if [ -n "$wanted" ] && [ -n "$(LC_ALL=$wanted locale 2>&1 >/dev/null)" ]; then
  source_name=${wanted%%.*}
  charmap=UTF-8
  case $wanted in
    *.*) charmap=${wanted#*.} ;;
  esac
  case $charmap in utf8 | UTF8 | utf-8) charmap=UTF-8 ;; esac
  export LOCPATH=$PWD/build/locale
  mkdir -p "$LOCPATH"
  localedef -c -i "$source_name" -f "$charmap" "$LOCPATH/$wanted" || true
  if [ -n "$(LC_ALL=$wanted locale 2>&1 >/dev/null)" ]; then
    echo "the locale $wanted could not be made (localedef -i $source_name -f $charmap)" >&2
    # Asked for with LC_ALL, the run must not pass in another locale.
    [ -z "${LC_ALL:-}" ] || exit 1
    unset LOCPATH
  else
    echo "== locale $wanted made in $LOCPATH"
  fi
fi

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
