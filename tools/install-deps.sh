#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the test suite use,
# when any is missing. Safe to run again; does nothing when all are there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libgl1-mesa-dev libtiff-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # independent checks and looking at the program as a user would
  imagemagick libtiff-tools libjpeg-turbo-progs libjpeg62-turbo-dev python3 python3-numpy python3-pil python3-scipy python3-pywt python3-skimage
  ffmpeg poppler-utils xvfb xauth dosfstools fusefat fuse
  # /usr/bin/time -v for the memory benchmark of the channel simulation
  time
  # system calls made to fail (EIO on a read, a flush or a rename) in the programs' tests
  strace
  # the locale sources localedef makes a German (decimal-comma) locale from,
  # for the suites that run again under it
  locales
  # the H.264 stand-in codec programs (lencod84 on libx264, ldecod84 on libavcodec,
  # libswscale for streams of other chroma formats and depths)
  libx264-dev libavcodec-dev libavutil-dev libswscale-dev
  # the libFuzzer targets of the loaders (clang and its fuzzer runtime; about
  # 38 MB to download on a fresh Debian 12)
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
