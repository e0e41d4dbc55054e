#!/usr/bin/env bash
# Writes the seeds of the H.264 analyser's fuzz target
# (tests/modules/h264/fuzz/analyser_seeds/x264-*.264): tiny streams libx264
# codes through ffmpeg, one per syntax the analyser reads (every macroblock
# and sub-macroblock type of I, P and B slices, the 8x8 transform, several
# slices, weighted prediction, temporal direct, scaling matrices, several
# references, picture order types 0 and 2, cropping, CAVLC and CABAC) and a
# few it refuses (interlaced, 4:2:2, lossless), so that mutation starts close to
# each; then the hand-built ones of tools/h264_hand_seeds.py (hand-*.264)
# for what libx264 does not write into tiny streams (PCM, also in CABAC
# slices, 8x8 sub-types, memory management, scaling lists, odd headers).
# Run again to remake them; x264's SEI is dropped from all but one to keep
# them small.
#
# With LDECOD84=path/to/ldecod84 it also writes the seeds of the decoder
# module's frame fuzz target (tests/modules/h264dec/fuzz/seeds/ldecod84-*.bin):
# the records ldecod84 sends for the first frames of a few of these streams,
# analysed ones, CAVLC and CABAC.
set -euo pipefail
cd "$(dirname "$0")/.."
out=tests/modules/h264/fuzz/analyser_seeds
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
rm -f "$out"/x264-*.264 "$out"/hand-*.264

ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=48x32:rate=25 -frames:v 5 -pix_fmt yuv420p \
  -threads 1 -f rawvideo "$work/src.yuv"
ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=40x24:rate=25 -frames:v 3 -pix_fmt yuv420p \
  -threads 1 -f rawvideo "$work/crop.yuv"

# name | size | source | x264 options
while IFS='|' read -r name size source options; do
  [ -z "$name" ] && continue
  keep_sei=${name#sei-}
  bsf=(-bsf:v filter_units=remove_types=6)
  [ "$keep_sei" != "$name" ] && bsf=()
  # shellcheck disable=SC2086
  ffmpeg -nostdin -v error -y -f rawvideo -s "$size" -pix_fmt yuv420p -i "$work/$source" \
    -c:v libx264 -threads 1 $options "${bsf[@]}" -f h264 "$out/x264-$name.264"
done <<'LIST'
sei-baseline-ip|48x32|src.yuv|-profile:v baseline -g 5 -qp 26 -partitions all
baseline-p4x4|48x32|src.yuv|-profile:v baseline -g 5 -qp 20 -partitions all -x264-params subme=7:no-deblock=1
baseline-poc2|48x32|src.yuv|-profile:v baseline -g 5 -bf 0 -qp 34
intra-low-qp|48x32|src.yuv|-profile:v baseline -g 1 -qp 6 -frames:v 2
intra-high-qp|48x32|src.yuv|-profile:v baseline -g 1 -qp 51 -frames:v 1
high-8x8|48x32|src.yuv|-profile:v high -coder 0 -bf 0 -qp 22 -partitions all -x264-params 8x8dct=1
high-b-spatial|48x32|src.yuv|-profile:v high -coder 0 -bf 2 -g 5 -qp 26 -partitions all -x264-params direct=spatial:b-pyramid=0
high-b-temporal|48x32|src.yuv|-profile:v high -coder 0 -bf 2 -g 5 -qp 26 -partitions all -x264-params direct=temporal
high-b-pyramid|48x32|src.yuv|-profile:v high -coder 0 -bf 3 -g 5 -qp 30 -x264-params b-pyramid=normal:ref=3
high-weighted|48x32|src.yuv|-profile:v high -coder 0 -bf 2 -g 5 -qp 28 -x264-params weightb=1:weightp=2
high-refs|48x32|src.yuv|-profile:v high -coder 0 -bf 1 -g 5 -qp 28 -refs 4 -x264-params mixed-refs=1
multi-slice|48x32|src.yuv|-profile:v high -coder 0 -bf 1 -g 5 -qp 26 -x264-params slice-max-mbs=2
cqm-jvt|48x32|src.yuv|-profile:v high -coder 0 -bf 1 -g 5 -qp 30 -x264-params cqm=jvt:8x8dct=1
constrained-intra|48x32|src.yuv|-profile:v baseline -g 5 -qp 26 -x264-params constrained-intra=1:intra-refresh=1
cropped|40x24|crop.yuv|-profile:v main -coder 0 -bf 1 -qp 26
cabac|48x32|src.yuv|-profile:v high -coder 1 -bf 1 -qp 26 -frames:v 3
cabac-main-b|48x32|src.yuv|-profile:v main -bf 2 -g 5 -qp 24 -partitions all -x264-params b-pyramid=0
cabac-high-8x8|48x32|src.yuv|-profile:v high -bf 3 -g 5 -qp 28 -partitions all -refs 3 -x264-params b-pyramid=normal:weightb=1:weightp=2:8x8dct=1
cabac-temporal|48x32|src.yuv|-profile:v high -bf 2 -g 5 -qp 20 -partitions all -x264-params direct=temporal:slice-max-mbs=3
cabac-intra|48x32|src.yuv|-profile:v high -g 1 -qp 8 -frames:v 2 -x264-params cqm=jvt
interlaced|48x32|src.yuv|-profile:v high -coder 0 -flags +ildct -qp 26 -frames:v 2
chroma-422|48x32|src.yuv|-profile:v high422 -coder 0 -pix_fmt yuv422p -qp 26 -frames:v 1
lossless|48x32|src.yuv|-profile:v high444 -coder 0 -qp 0 -frames:v 1
LIST

/usr/bin/python3 tools/h264_hand_seeds.py "$out"
ls -l "$out"

if [ -n "${LDECOD84:-}" ]; then
  frames=tests/modules/h264dec/fuzz/seeds
  rm -f "$frames"/ldecod84-*.bin
  for stream in x264-baseline-p4x4:2 hand-b8x8-temporal:4 hand-pcm-ipb:3 x264-cabac:2 x264-high-weighted:3; do
    name=${stream%:*} count=${stream#*:}
    printf 'InputFile = %s\nFramesToDecode = %s\nRefYUVFile = \nOutputFile = %s\n' \
      "$out/$name.264" "$count" "$work/out.yuv" >"$work/ldecod84.cfg"
    "$LDECOD84" "$work/ldecod84.cfg" >"$frames/ldecod84-$name.bin"
  done
  ls -l "$frames"
fi
