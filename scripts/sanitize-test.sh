#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UBSan, together with the fuzz targets (Clang), in build-asan
# and runs every test there.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
source scripts/sanitizer-env.sh
launcher=()
if command -v ccache >/dev/null; then
  # Paths relative to the checkout, so that another clone of the same sources finds its objects again.
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVANTREL_SANITIZE=ON -DVANTREL_FUZZ=ON -DVANTREL_BUILD_BENCH=OFF "${launcher[@]}"
cmake --build build-asan --parallel "$(nproc)"
# The room package is checked in the regular build: a package of sanitizer-built programs says nothing more.
ctest --test-dir build-asan --output-on-failure --parallel "$(nproc)" --timeout 900 -E '^RoomPackage\.'

