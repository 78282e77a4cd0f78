#!/usr/bin/env bash
# Installs what is missing, builds, prepares the demo exam drive (once) and starts the client on it.
# Starting it again resumes the stored session: the drive and its answer database are kept.
# To start over with a fresh drive: rm -rf demo
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --parallel "$(nproc)" --target vantrel vantrel-prepare plistavo

drive="$PWD/demo/drive"
program_dir="$PWD/build/bin"
if [ ! -e "$drive/vtqsource/vtrlqpaper.ZIP" ]; then
  mkdir -p "$drive"
  build/bin/vantrel-prepare demo "$drive" --path-ini "$program_dir/path.ini" --drive-letter C:
elif [ ! -e "$program_dir/path.ini" ]; then
  printf '[可写磁盘盘符]\nflopy=0\n磁盘盘符=C:\nsoftdisk=A:\n' > "$program_dir/path.ini"
fi

# The exam drive letter C: stands for the demo drive folder.
export VANTREL_DRIVES="C=$drive"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting the client under xvfb-run (a virtual screen you cannot see)."
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$program_dir/vantrel"
fi
exec "$program_dir/vantrel"
