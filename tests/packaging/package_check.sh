#!/usr/bin/env bash
# Builds the room package from this build tree into a scratch folder and checks what a technician relies
# on: the programs in one program folder with launchers on PATH, the links to the writable places, the
# desktop entry and drive settings, the polkit rules, Depends computed from the shared libraries, and no
# lintian error.
set -euo pipefail
build_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
check() {  # check DESCRIPTION COMMAND...
    local what=$1
    shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

(cd "$build_dir" && cpack -G DEB -B "$scratch" >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log"; exit 1; }
deb=$(ls "$scratch"/vantrel_*_amd64.deb)
dpkg-deb -c "$deb" | awk '{ print $1, $2, $6, $7, $8 }' | sed 's/ *$//' >"$scratch/contents"
has() { grep -qxF -- "$1" "$scratch/contents"; }

for program in vantrel plistavo vantrel-prepare qorvane; do
    check "$program in the program folder, executable by all" has "-rwxr-xr-x root/root ./usr/lib/vantrel/$program"
    check "$program on PATH" has "lrwxrwxrwx root/root ./usr/bin/$program -> ../lib/vantrel/$program"
done
check "drive settings linked to /etc" has "lrwxrwxrwx root/root ./usr/lib/vantrel/path.ini -> /etc/vantrel/path.ini"
check "working folder linked to /var/lib" \
    has "lrwxrwxrwx root/root ./usr/lib/vantrel/source -> /var/lib/vantrel/source"
check "drive settings shipped" has "-rw-r--r-- root/root ./etc/vantrel/path.ini"
check "desktop entry" has "-rw-r--r-- root/root ./usr/share/applications/vantrel.desktop"
check "nothing group- or world-writable in the package" \
    bash -c "! awk '{ print \$1 }' '$scratch/contents' | grep -v '^l' | grep -q '^.....w\|^........w'"
check "companion settings shipped" has "-rw-r--r-- root/root ./etc/vantrel/companion.conf"
check "companion settings are a conffile" bash -c "dpkg-deb --ctrl-tarfile '$deb' | tar -xO ./conffiles | grep -qx /etc/vantrel/companion.conf"
check "postinst makes the companion settings readable by root and the companion only" \
    bash -c "dpkg-deb --ctrl-tarfile '$deb' | tar -xO ./postinst | grep -q 'chmod 0640 /etc/vantrel/companion.conf'"
check "postinst creates the companion's system account without a login shell" \
    bash -c "dpkg-deb --ctrl-tarfile '$deb' | tar -xO ./postinst | grep -q 'adduser --system .*--shell /usr/sbin/nologin'"
check "companion service unit" has "-rw-r--r-- root/root ./lib/systemd/system/vantrel-companion.service"
check "drive settings are a conffile" bash -c "dpkg-deb --ctrl-tarfile '$deb' | tar -xO ./conffiles | grep -qx /etc/vantrel/path.ini"

dpkg-deb -x "$deb" "$scratch/root"
check "the polkit rules in the package grant only what the client needs" \
    node "$(dirname "$0")/polkit_rules_check.js" "$scratch/root/usr/share/polkit-1/rules.d" \
    "$scratch/root/var/lib/polkit-1/localauthority/10-vendor.d/50-vantrel-usb.pkla"

unit="$scratch/root/lib/systemd/system/vantrel-companion.service"
for setting in User=vantrel-companion NoNewPrivileges=yes ProtectSystem=strict ProtectHome=yes PrivateTmp=yes \
    RuntimeDirectory=vantrel ReadWritePaths=-/srv/vantrel/answers; do
    check "the companion's unit has $setting" grep -qx "$setting" "$unit"
done
if command -v systemd-analyze >/dev/null; then
    # Verified as installed, with the program where the unit names it taken from the package.
    mkdir -p "$scratch/unit"
    sed "s|/usr/lib/vantrel/qorvane|$scratch/root/usr/lib/vantrel/qorvane|" "$unit" \
        >"$scratch/unit/vantrel-companion.service"
    check "systemd-analyze verifies the companion's unit" \
        bash -c "systemd-analyze verify --man=no '$scratch/unit/vantrel-companion.service' 2>&1 | tee '$scratch/verify.log'; \
                 test \${PIPESTATUS[0]} -eq 0 && ! grep -q . '$scratch/verify.log'"
fi

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for library in libqt6widgets6 libsqlcipher0 libzip4 libc6; do
    check "Depends names $library (computed from the programs)" grep -q "$library (>=" <<<"$depends"
done
check "Depends keeps the group tool and the Chinese font" grep -q "adduser, fonts-wqy-microhei" <<<"$depends"
check "Depends brings Qt's Chinese button texts" grep -q "qt6-translations-l10n" <<<"$depends"

if lintian --fail-on error --suppress-tags no-manual-page "$deb" >"$scratch/lintian.log" 2>&1; then
    echo "ok: lintian finds no error"
else
    cat "$scratch/lintian.log"
    echo "FAILED: lintian"
    failures=$((failures + 1))
fi
exit $((failures > 0))
