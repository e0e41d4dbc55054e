#!/bin/sh
# run_fuzz.sh FUZZER SEEDS WORKDIR: seeds a fresh corpus (the unit tests'
# streams and, where ffmpeg exists, two small coded streams) and fuzzes the
# decoder. Bounded by default (CI); OSTREL_MPEGDEC_FUZZ_SECONDS=300 for a
# long run.
set -e
fuzzer=$1 seeds=$2 work=$3
rm -rf "$work" && mkdir -p "$work/corpus"
extra=""
if command -v ffmpeg >/dev/null 2>&1; then
  ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=48x32:rate=25 -frames:v 6 -c:v mpeg1video -bf 2 \
    "$work/a.m1v" && extra="$extra $work/a.m1v"
  ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=48x32:rate=25 -frames:v 6 -c:v mpeg2video -bf 2 \
    -flags +ilme+ildct -pix_fmt yuv422p -f mpeg "$work/b.mpg" && extra="$extra $work/b.mpg"
fi
"$seeds" "$work/corpus" $extra
if [ -n "$OSTREL_MPEGDEC_FUZZ_SECONDS" ]; then
  limit="-max_total_time=$OSTREL_MPEGDEC_FUZZ_SECONDS"
else
  limit="-runs=1500 -max_total_time=30"
fi
exec "$fuzzer" "$limit" -max_len=16384 -seed=1 -print_final_stats=1 -rss_limit_mb=4096 \
  -artifact_prefix="$work/" "$work/corpus"
