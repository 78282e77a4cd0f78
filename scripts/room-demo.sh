#!/usr/bin/env bash
# The room demonstration: a room broker (mosquitto) on a loopback port with a generated room, the real client
# and its companion on the demo drive as workstation ws01, eleven simulated workstations ws02...ws12 and the
# invigilator's room window. Closing the room window ends everything it started.
# The demo drive is scripts/demo.sh's (demo/drive); the room is made again on every start (demo/room).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${VANTREL_ROOM_DEMO_BUILT:-}" ]; then
  bash scripts/install-deps.sh
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build build --parallel "$(nproc)" \
    --target vantrel vantrel-prepare plistavo qorvane vantrel-room vantrel-room-admin
  export VANTREL_ROOM_DEMO_BUILT=1
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: running the room under xvfb-run (a virtual screen you cannot see)."
  exec xvfb-run -a -s "-screen 0 1280x800x24" bash "$0" "$@"
fi

bin="$PWD/build/bin"
drive="$PWD/demo/drive"
room="$PWD/demo/room"
if [ ! -e "$drive/vtqsource/vtrlqpaper.ZIP" ]; then
  mkdir -p "$drive"
  "$bin/vantrel-prepare" demo "$drive" --path-ini "$bin/path.ini" --drive-letter C:
fi

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
rm -rf "$room"
"$bin/vantrel-room-admin" init DEMO --out "$room" --workstations 12 --listen 127.0.0.1 --port "$port" \
  --ca-path "$room/ca.crt" > "$room.txt"
# Started by root, mosquitto turns into the account "mosquitto", which cannot read the demo folder.
if [ "$(id -u)" -eq 0 ]; then echo "user root" >> "$room/mosquitto.conf"; fi

pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; }
trap cleanup EXIT

mosquitto -c "$room/mosquitto.conf" > demo/broker.log 2>&1 & pids+=($!)
sleep 0.5
"$bin/qorvane" simulate "$room/workstations" --first 2 --count 11 > demo/simulated.log 2>&1 & pids+=($!)

export VANTREL_DRIVES="C=$drive"
# The companion service runs as this account here (on a workstation it has its own): the client finds it in
# demo/run and trusts this account for it.
mkdir -p demo/collect demo/run
chmod 0755 demo/run
export VANTREL_COMPANION_DIR="$PWD/demo/run" VANTREL_COMPANION_UID="$(id -u)"
"$bin/qorvane" serve --config /nonexistent --collect "$PWD/demo/collect" --socket-dir "$PWD/demo/run" \
  --room "$room/workstations/ws01.conf" > demo/companion.log 2>&1 & pids+=($!)
"$bin/vantrel" > demo/client.log 2>&1 & pids+=($!)

echo "Room DEMO on 127.0.0.1:$port (TLS with the room's own CA). Logs in demo/*.log."
echo "Workstation ws01 is the real client on the demo drive; ws02...ws12 are simulated."
"$bin/vantrel-room" --config "$room/invigilators/invigilator.conf"
