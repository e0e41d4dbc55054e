#!/usr/bin/env bash
# Makes the sample material in data/samples/ from ImageMagick's and ffmpeg's
# built-in test pictures, so that a newcomer has something to open.
# Run again to remake them; the output is deterministic.
set -euo pipefail
cd "$(dirname "$0")/.."
out=data/samples
mkdir -p "$out" "$out/walk"
convert=/usr/bin/convert-im6.q16

# Still pictures: grey and colour, BMP and TIFF, even and odd sizes.
$convert rose: -type truecolor BMP3:"$out/rose.bmp"                                   # 70 x 46 colour
$convert rose: -colorspace gray -compress none "$out/rose_grey.tif"                   # 70 x 46 grey
$convert wizard: -resize 133x161! -colors 256 -type palette -compress none BMP3:"$out/wizard.bmp"  # odd size, 8-bit
$convert granite: -type grayscale -compress none BMP3:"$out/granite.bmp"              # 128 x 128 grey
$convert logo: -resize 50% -compress none "$out/logo.tif"                            # 320 x 240 colour
$convert -seed 7 -size 256x256 plasma:fractal -blur 0x1 -type truecolor BMP3:"$out/plasma256.bmp"
$convert -size 512x512 radial-gradient:white-black -colorspace gray -compress none "$out/radial512.tif"
$convert -size 255x255 pattern:checkerboard -type grayscale -compress none BMP3:"$out/checker255.bmp"

# A raw 4:2:0 sequence with its header: 10 pictures of 176 x 144.
ffmpeg -loglevel error -y -f lavfi -i testsrc=size=176x144:rate=10 -frames:v 10 -pix_fmt yuv420p \
  -threads 1 -f rawvideo "$out/testsrc.yuv"
cat > "$out/testsrc.hdr" <<'HDR'
/* 10 pictures of ffmpeg's test pattern, 4:2:0
144
176
1
2
10
HDR

# A short MPEG-2 stream coded from it by the project's own encoder (built
# in build/ or \$OSTREL_BUILD), so that an MPEG document opens at once.
encoder="${OSTREL_BUILD:-build}/tools/mpegencode/ostrel_mpeg_encode"
if [ -x "$encoder" ]; then
  "$encoder" --quiet --mpeg2 --rate 1.15 "$out/testsrc.yuv" "$out/testsrc.mpg"
else
  echo "no $encoder: build the target ostrel_mpeg_encode first to make $out/testsrc.mpg" >&2
fi

# A BMP sequence: walk.seq is frame 1, walk/walk2.bmp ... walk/walk6.bmp follow.
for k in 1 2 3 4 5 6; do
  target="$out/walk/walk$k.bmp"
  [ "$k" = 1 ] && target="$out/walk.seq"
  $convert -size 96x64 xc:gray20 -fill white -draw "circle $((10 + 14 * k)),32 $((18 + 14 * k)),32" \
    -type truecolor BMP3:"$target"
done
# A short H.264 stream of that sequence, coded by the program's own encoder
# lencod84 (build it first: cmake --build build --target lencod84; another
# build folder through OSTREL_PROGRAM_DIR): the first 5 pictures, 3 P and I
# pictures every second frame and a B picture between each two, coded with
# UVLC (CAVLC), which ldecod84's syntax analyser reads whole, so that every
# view of the decoder is filled.
programs=${OSTREL_PROGRAM_DIR:-build/app}
if [ -x "$programs/lencod84" ]; then
  cfg=$(mktemp)
  bucket=$(mktemp)
  sed -e "s|%InputFile%|$out/testsrc.yuv|" -e "s|%FramesToBeEncoded%|3|" -e "s|%SourceWidth%|176|" \
      -e "s|%SourceHeight%|144|" -e "s|%OutputFile%|$out/testsrc.264|" -e "s|%IntraPeriod%|0|" \
      -e "s|%QPFirstFrame%|28|" -e "s|%QPRemainingFrame%|28|" -e "s|%FrameSkip%|1|" -e "s|%UseHadamard%|1|" \
      -e "s|%SearchRange%|16|" -e "s|%NumberReferenceFrames%|1|" -e "s|%RandomIntraMBRefresh%|0|" \
      -e "s|%InterSearch[0-9x]*%|1|" -e "s|%NumberBFrames%|1|" -e "s|%QPBPicture%|30|" -e "s|%DirectModeType%|1|" \
      -e "s|%SPPicturePeriodicity%|0|" -e "s|%QPSPPicture%|28|" -e "s|%QPSP2Picture%|27|" -e "s|%SymbolMode%|0|" \
      -e "s|%UseConstrainedIntraPred%|0|" -e "s|%LeakyBucketRateFile%|$programs/leakybucketrate.cfg|" \
      -e "s|%LeakyBucketParamFile%|$bucket|" "$programs/lencod84.cft" > "$cfg"
  "$programs/lencod84" "$cfg" > /dev/null
  rm -f "$cfg" "$bucket"
else
  echo "no $programs/lencod84: data/samples/testsrc.264 not remade" >&2
fi
echo "samples in $out"
