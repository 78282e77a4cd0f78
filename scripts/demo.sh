#!/usr/bin/env bash
# Installs what is missing, builds, prepares the demo exam drive and starts the client.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --parallel "$(nproc)"

demo="$PWD/demo"
if [ ! -e "$demo/drive/vtqsource/vtrlqpaper.ZIP" ]; then
  mkdir -p "$demo/drive"
  build/bin/vantrel-prepare demo "$demo/drive"
fi

if [ ! -x build/bin/vantrel ]; then
  echo "The demo exam drive is ready in $demo/drive; the client itself is not built yet."
  exit 0
fi
