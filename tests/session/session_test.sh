#!/usr/bin/env bash
# The exam session as the exam account meets it: the real session script, window manager and client on a
# virtual X server, keys pressed with xdotool.
#
#   session_test.sh CASE SOURCE_DIR BIN_DIR
#   CASE: client | wm-keys | launcher | screenshot OUT_DIR
# shellcheck disable=SC2317  # helpers are called through check and wait_for
set -euo pipefail
case_name=$1 source_dir=$2 bin_dir=$3
# The session's programs show their windows on the X server, as they do at a workstation, whatever the
# test run chose for the other tests' windows.
unset QT_QPA_PLATFORM
session_script=$source_dir/packaging/session/vantrel-session
wm_config=$source_dir/packaging/session/openbox.xml
scratch=$(mktemp -d)
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    [ -n "${KEEP_SCRATCH:-}" ] || rm -rf "$scratch"
}
trap cleanup EXIT
failures=0
check() {  # check DESCRIPTION COMMAND...
    local what=$1
    shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
wait_for() {  # wait_for SECONDS COMMAND...: true once COMMAND succeeds
    local until=$((SECONDS + $1))
    shift
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -lt "$until" ] || return 1
        sleep 0.2
    done
}
need() {  # need DESCRIPTION COMMAND...: a step the case cannot go on without; says which one failed
    local what=$1
    shift
    if ! "$@"; then
        echo "FAILED: $what"
        echo "--- X server $DISPLAY (pid ${x_pid:-none}): $(kill -0 "${x_pid:-0}" 2>/dev/null && echo running || echo gone)," \
            "$(xdpyinfo >/dev/null 2>&1 && echo answers || echo does not answer)"
        local log
        for log in "$scratch"/*.log; do
            [ -s "$log" ] && { echo "--- $(basename "$log")"; tail -n 20 "$log"; }
        done
        exit 1
    fi
}
alive() { kill -0 "$1" 2>/dev/null; }
gone() { ! kill -0 "$1" 2>/dev/null; }

start_x() {
    exec 3>"$scratch/display"
    # -noreset: a server that lost its last client (a probe that ended) resets and refuses connections for a
    # moment, which the next program would meet as "cannot open the display".
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset >"$scratch/xvfb.log" 2>&1 &
    x_pid=$!
    pids+=("$x_pid")
    exec 3>&-
    need "the X server starts" wait_for 60 test -s "$scratch/display"
    DISPLAY=:$(head -n1 "$scratch/display")
    export DISPLAY
    need "the X server answers" wait_for 60 xdpyinfo
}
window_manager_name() {
    local id
    id=$(xprop -root -notype _NET_SUPPORTING_WM_CHECK | awk '{ print $NF }')
    xprop -id "$id" -notype _NET_WM_NAME | sed -n 's/.*= "\(.*\)"/\1/p'
}
wm_is_openbox() { [ "$(window_manager_name)" = Openbox ]; }
# Windows come and go while xdotool walks them (a menu closing); a walk that met a vanished window is taken
# again.
visible_windows() {
    local list try
    for try in 1 2 3 4 5; do
        if list=$(xdotool search --onlyvisible --name '' 2>/dev/null); then
            sort <<<"$list"
            return 0
        fi
        sleep 0.2
    done
    return 1
}
# Activates a window; gives up after a few seconds instead of waiting for ever on one that cannot be.
activate() { timeout 5 xdotool windowactivate --sync "$1" 2>/dev/null || true; }
console_keys_in_keymap() {
    xdotool key shift # a key press brings the keyboard's new map into use
    xkbcomp -xkb "$DISPLAY" - 2>/dev/null | grep -c 'XF86Switch_VT_[0-9]*[ ,]*\]' || true
}

# Programs of a test room: a file manager and a writer (both xmessage, told apart by their names) are
# listed; an image viewer is installed but not listed.
make_room() {
    mkdir -p "$scratch/share/applications" "$scratch/home" "$scratch/runtime" "$scratch/drive"
    chmod 700 "$scratch/runtime"
    local name
    for name in examfiles:inode/directory examwriter:text/plain examviewer:image/png; do
        printf '[Desktop Entry]\nType=Application\nName=%s\nExec=xmessage -name %s %%f\nMimeType=%s;\n' \
            "${name%%:*}" "${name%%:*}" "${name#*:}" >"$scratch/share/applications/${name%%:*}.desktop"
    done
    printf 'app examfiles.desktop\napp examwriter.desktop\napp not-installed.desktop\n' >"$scratch/session.conf"
    export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/.config XDG_RUNTIME_DIR=$scratch/runtime
    export VANTREL_RUNTIME_DIR=$scratch/runtime VANTREL_DRIVES="C=$scratch/drive"
    export XDG_DATA_DIRS=$scratch/share:/usr/share
    export VANTREL_SESSION_SETTINGS=$scratch/session.conf VANTREL_SESSION_WM_CONFIG=$wm_config
    export VANTREL_SESSION_CONFINE=$bin_dir/vantrel-session-confine
}
# The real client in a program folder of its own, on the demo exam drive: it waits at the login window.
make_client() {
    mkdir -p "$scratch/program"
    cp "$bin_dir/vantrel" "$bin_dir/plistavo" "$scratch/program/"
    "$bin_dir/vantrel-prepare" demo "$scratch/drive" --path-ini "$scratch/program/path.ini" --drive-letter C: \
        >"$scratch/prepare.log"
    export VANTREL_SESSION_CLIENT=$scratch/program/vantrel
}
start_session() {
    "$session_script" >"$scratch/session.log" 2>&1 &
    session_pid=$!
    pids+=("$session_pid")
}
client_pid() { pgrep -f -n "^$VANTREL_SESSION_CLIENT" || pgrep -n -x vantrel -P "$session_pid"; }
wait_for_login_window() { wait_for 60 xdotool search --onlyvisible --class vantrel; }

case_client() {
    start_x
    make_room
    make_client
    local keys_before
    keys_before=$(console_keys_in_keymap)
    start_session
    check "the window manager runs" wait_for 30 wm_is_openbox
    check "the client shows its login window" wait_for_login_window
    check "the console-switching keys are out of the keyboard map" test "$(console_keys_in_keymap)" -eq 0
    check "it has them before the session" test "$keys_before" -gt 0
    check "one desktop" wait_for 10 bash -c "xprop -root -notype _NET_NUMBER_OF_DESKTOPS | grep -qx '.* = 1'"
    local client wm
    client=$(client_pid)
    wm=$(pgrep -n -x openbox)
    check "the client is confined (no new privileges)" grep -qx $'NoNewPrivs:\t1' "/proc/$client/status"
    kill -TERM "$client"
    check "the session ends when the client ends" wait_for 30 gone "$session_pid"
    check "the window manager ends with it" wait_for 10 gone "$wm"
    check "the keyboard map is the room's again" test "$(console_keys_in_keymap)" -eq "$keys_before"
    check "the session's folder is removed" bash -c "! ls -d '$scratch'/runtime/vantrel-session.* 2>/dev/null"
}

# The stock configuration of the window manager answers these keys and clicks (a window closes, a menu opens,
# a program starts); the session's answers none of them.
press_what_a_desktop_answers() {
    xdotool mousemove 1270 790 click 3
    sleep 0.3
    xdotool mousemove 1270 790 click 2
    sleep 0.3
    xdotool key Escape
    local key
    for key in super+e alt+F2 ctrl+alt+t ctrl+alt+Right super+d alt+space alt+F4; do
        activate "$1"
        xdotool key "$key"
        sleep 0.3
    done
}
case_wm_keys() {
    start_x
    make_room
    # Control: under the stock configuration a right click opens the root menu and Alt+F4 closes a window.
    openbox --config-file /etc/xdg/openbox/rc.xml >"$scratch/openbox.log" 2>&1 &
    local stock=$!
    pids+=("$stock")
    need "the stock window manager starts" wait_for 60 wm_is_openbox
    xmessage -name probe probe &
    local probe=$!
    pids+=("$probe")
    need "the probe window shows" wait_for 60 xdotool search --onlyvisible --classname probe
    xdotool mousemove 1270 790 click 3
    sleep 0.5
    check "control: the stock root menu opens on a right click" \
        test "$(visible_windows | wc -l)" -gt 1
    xdotool key Escape
    sleep 0.3
    local probe_window
    need "the probe window is still there after the menu" wait_for 10 xdotool search --onlyvisible --classname probe
    probe_window=$(xdotool search --onlyvisible --classname probe 2>/dev/null | head -n1 || true)
    activate "$probe_window"
    xdotool key alt+F4
    check "control: Alt+F4 closes a window under the stock configuration" wait_for 10 gone "$probe"
    kill "$stock"
    wait "$stock" 2>/dev/null || true

    make_client
    start_session
    need "the client shows its login window" wait_for_login_window
    local login before
    login=$(xdotool search --onlyvisible --class vantrel | head -n1)
    sleep 3   # the client's windows settle
    before=$(visible_windows)
    press_what_a_desktop_answers "$login"
    sleep 1
    diff <(echo "$before") <(visible_windows) || true
    check "no key or click opened a window or a menu, none closed one" test "$(visible_windows)" = "$before"
    check "the client still runs" alive "$(client_pid)"
    check "still on the one desktop" test "$(xprop -root -notype _NET_CURRENT_DESKTOP | awk '{ print $NF }')" -eq 0
    check "nothing started: the session holds the window manager and the client alone" \
        test "$(pgrep -c -P "$session_pid")" -eq 2
    check "the window manager read the session's configuration without complaint" \
        bash -c "! grep -i 'openbox-message\|error' '$scratch/session.log'"
}

# A stand-in client runs inside the session and tries what an examinee could; it writes what happened.
case_launcher() {
    start_x
    make_room
    mkdir -p "$scratch/program" "$scratch/drive/考生文件夹"
    echo notes >"$scratch/drive/考生文件夹/notes.txt"
    printf '\x89PNG\r\n' >"$scratch/drive/考生文件夹/picture.png"
    printf '#!/bin/bash\necho escaped\n' >"$scratch/drive/考生文件夹/mine.sh"
    chmod +x "$scratch/drive/考生文件夹/mine.sh"
    mkfifo "$scratch/hold"
    cat >"$scratch/program/client" <<'CLIENT'
#!/bin/bash
# Shell built-ins only, as the session allows little else. Openers that succeed stay with their program.
folder=$EXAM/drive/考生文件夹
try() { local name=$1; shift; "$@" >/dev/null 2>&1 && echo "$name 0" || echo "$name $?"; }
exec 4<>"$EXAM/hold"
xdg-open "file://${folder// /%20}" >"$EXAM/open-folder.log" 2>&1 &
xdg-open "$folder/notes.txt" >/dev/null 2>&1 &
{
    try web xdg-open https://example.invalid/
    try unlisted-type xdg-open "$folder/picture.png"
    try full-path /usr/bin/xdotool version
    try own-script "$folder/mine.sh"
    try on-path type -P xdotool
    try loader-less-shell /usr/bin/env true
} >"$EXAM/results"
read -r -t 60 <&4 || true   # the test saw the windows
# An examinee who rewrites the session's desktop entry gains nothing: its new program is not allowed.
entry=$VANTREL_SESSION_DIR/share/applications/examwriter.desktop
printf '[Desktop Entry]\nType=Application\nName=x\nExec=/usr/bin/xdotool version\nMimeType=text/plain;\n' >"$entry"
try rewritten-entry xdg-open "$folder/notes.txt" >>"$EXAM/results"
echo done >>"$EXAM/results"
read -r -t 60 <&4 || true   # the test ends the client
CLIENT
    chmod +x "$scratch/program/client"
    export VANTREL_SESSION_CLIENT=$scratch/program/client EXAM=$scratch
    start_session
    check "the listed file manager shows the examinee folder" wait_for 20 xdotool search --onlyvisible --classname examfiles
    check "the listed writer shows the document" wait_for 20 xdotool search --onlyvisible --classname examwriter
    echo seen >"$scratch/hold"
    check "the stand-in client ran its tries" wait_for 30 grep -qx 'done' "$scratch/results"
    cat "$scratch/results"
    result() { grep "^$1 " "$scratch/results" | awk '{ print $2 }'; }
    local row name expected
    # name: expected exit status (3 refused by the opener, 126 execution denied, 127 not found)
    for row in web:3 unlisted-type:3 full-path:126 own-script:126 on-path:1 \
        loader-less-shell:126 rewritten-entry:126; do
        name=${row%%:*} expected=${row#*:}
        check "$name gives $expected" test "$(result "$name")" = "$expected"
    done
    check "the unlisted viewer never started" bash -c "! xdotool search --classname examviewer"
    check "a program not listed is left out of the session with a word in its log" \
        grep -q 'not-installed.desktop: no such desktop entry' "$scratch/session.log"
    echo end >"$scratch/hold"
    check "the session ends with the client" wait_for 30 gone "$session_pid"
    check "and with it the programs started in it" bash -c "! xdotool search --classname examfiles"
}

# The README's picture: the session with the login window and the file manager on the examinee folder.
case_screenshot() {
    local out=$1
    start_x
    make_room
    make_client
    unset VANTREL_SESSION_SETTINGS XDG_DATA_DIRS
    printf 'app pcmanfm.desktop\n' >"$scratch/session.conf"
    export VANTREL_SESSION_SETTINGS=$scratch/session.conf
    start_session
    wait_for_login_window
    sleep 2
    xwd -root -silent | /usr/bin/convert xwd:- "$out/session.png"
}

case $case_name in
client) case_client ;;
wm-keys) case_wm_keys ;;
launcher) case_launcher ;;
screenshot) case_screenshot "$4" ;;
*) echo "unknown case $case_name" >&2; exit 2 ;;
esac
if [ $failures -gt 0 ]; then
    echo "--- session log"
    cat "$scratch/session.log" 2>/dev/null || true
fi
exit $((failures > 0))
