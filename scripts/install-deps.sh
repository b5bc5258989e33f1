#!/usr/bin/env bash
# Installs the Debian packages the build, the tests, the benchmarks and the fuzzers need,
# only those that are missing. Safe to run again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  clang libclang-rt-14-dev
  zlib1g-dev libdeflate-dev libjpeg62-turbo-dev libpng-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libcli11-dev libfreeimage-dev
  libstb-dev libspng-dev libtiff-dev
  libgif-dev libwebp-dev libimagequant-dev nlohmann-json3-dev
  qt6-base-dev fonts-dejavu-core
  desktop-file-utils shared-mime-info file
)
if [ "${KESTROVA_WITH_TOOLS:-0}" = 1 ]; then
  # Programs used to regenerate differential fixtures; the tests do not need them.
  packages+=(imagemagick python3-pil netpbm libtiff-tools)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
