#!/usr/bin/env bash
# Checks the floors of the client's sources (the README's "Layout" describes them): a file includes the
# headers of its own room and of rooms on lower floors, never of a room above; rooms on the same floor
# may use one another, but never in a circle. Prints every include that breaks the rule.
# Usage: check-floors.sh [src folder]   (default: src/ of this checkout)
set -euo pipefail
src=${1:-"$(dirname "$0")/../src"}
src=${src%/}

# Every room and its floor. Tens are the floors; the ground floor has two steps: services/ at the bottom,
# db/ and platform/ on it.
declare -A floor=(
    [services]=10
    [db]=11 [platform]=11
    [session]=20 [paper]=20 [transfer]=20
    [marks]=30 [lockdown]=30 [submit]=30 [console]=30 [answer]=30 [login]=30
    [app]=40
)

status=0
for dir in "$src"/*/; do
    room=$(basename "$dir")
    if [[ -z ${floor[$room]+set} ]]; then
        echo "src/$room/ stands on no floor: give it one in scripts/check-floors.sh and the README" >&2
        status=1
    fi
done

sideways=$(mktemp)
trap 'rm -f "$sideways"' EXIT
while IFS= read -r hit; do
    file=${hit%%:*}
    rest=${hit#*:}
    line=${rest%%:*}
    [[ ${rest#*:} =~ \"([^\"]+)\" ]] || continue
    included=${BASH_REMATCH[1]}
    relative=${file#"$src"/}
    room=${relative%%/*}
    target=${included%%/*}
    [[ -n ${floor[$room]+set} && -n ${floor[$target]+set} && $room != "$target" ]] || continue
    if ((floor[$target] > floor[$room])); then
        echo "src/$relative:$line: includes $included, a floor above $room/" >&2
        status=1
    elif ((floor[$target] == floor[$room])); then
        echo "$room $target" >>"$sideways"
    fi
done < <(grep -rnE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"/]+/' "$src" || true)

# tsort names the rooms of a circle when there is one.
if ! sort -u "$sideways" | tsort >/dev/null 2>"$sideways.loop"; then
    echo "rooms of one floor include one another in a circle:" >&2
    grep -v 'input contains a loop' "$sideways.loop" | sed 's/^tsort: /  /' >&2
    status=1
fi
rm -f "$sideways.loop"
exit $status
