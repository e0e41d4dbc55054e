#!/bin/sh
# fails_without_tool.sh TOOL COMMAND [ARG...]: runs COMMAND with TOOL gone
# from PATH and OSTREL_REQUIRE_TOOLS=1; passes when COMMAND fails and says
# that TOOL is missing (a check that needs a tool never passes without it).
set -u
tool=$1
shift
bin=$(mktemp -d)
trap 'rm -rf "$bin"' EXIT
# Every program on PATH but the tool (ln keeps the first of equal names).
old_ifs=$IFS
IFS=:
for folder in $PATH; do
  [ -d "$folder" ] && ln -s "$folder"/* "$bin"/ 2>/dev/null
done
IFS=$old_ifs
rm -f "$bin/$tool"
output=$(PATH="$bin" OSTREL_REQUIRE_TOOLS=1 "$@" 2>&1)
status=$?
if [ $status -eq 0 ]; then
  echo "passed without $tool:"
  echo "$output"
  exit 1
fi
case $output in
  *"$tool is missing"*) echo "fails without $tool, as it should"; exit 0 ;;
  *) echo "failed without $tool, but not for its absence:"; echo "$output"; exit 1 ;;
esac
