#!/usr/bin/env bash
# Takes the README's pictures (docs/screens/*.png) from the real windows on the demo exam drive.
# Run again whenever the windows change.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --parallel "$(nproc)" --target readme_screens
QT_QPA_PLATFORM=offscreen build/bin/readme_screens docs/screens
# The exam session: the window manager and the client on a virtual screen.
cmake --build build --parallel "$(nproc)" --target vantrel vantrel-prepare plistavo vantrel-session-confine
bash tests/session/session_test.sh screenshot "$PWD" "$PWD/build/bin" "$PWD/docs/screens"
