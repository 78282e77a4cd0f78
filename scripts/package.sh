#!/usr/bin/env bash
# Builds the room package (build/vantrel_<version>_amd64.deb), checks it with lintian and lists it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --parallel "$(nproc)"
(cd build && cpack -G DEB)
deb=$(ls build/vantrel_*_amd64.deb)
lintian --fail-on error --suppress-tags no-manual-page "$deb"
dpkg-deb -c "$deb"
echo "Package: $deb"
