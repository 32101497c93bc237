#!/usr/bin/env bash
# check-layers.sh [DIR]: fails when a source file under DIR (default native/)
# includes a header from a layer above its own. The layers, lowest first:
#   frame  <-  marshal  <-  module, session, object  <-  the top (kryvel.cpp)
# kryvel.h, the exported declarations, may be included by any layer; the
# layers of one level may include each other. A directory that is in no
# layer fails too, so a new one is placed on purpose.
set -uo pipefail
root=${1:-"$(dirname "$0")/../native"}
cd "$root" || exit 2

level_of_dir() {
    case "$1" in
    frame) echo 0 ;;
    marshal) echo 1 ;;
    module | session | object) echo 2 ;;
    .) echo 3 ;;
    *) echo -1 ;;
    esac
}

# The path an include names, seen from the root: a name without a layer
# directory in front is looked for beside the including file first.
resolve() {
    local from_dir=$1 name=$2 joined
    if [ -e "$from_dir/$name" ]; then joined="$from_dir/$name"; else joined=$name; fi
    # Fold "dir/../" and "./" so a relative path shows the layer it reaches.
    realpath -m --relative-to=. "$joined"
}

status=0
while IFS= read -r -d '' file; do
    file=${file#./}
    dir=$(dirname "$file")
    top=${dir%%/*}
    own=$(level_of_dir "$top")
    if [ "$own" -lt 0 ]; then
        echo "$file: $top/ is in no layer"
        status=1
        continue
    fi
    while IFS=: read -r line name; do
        [ "$name" = "kryvel.h" ] && continue
        target=$(resolve "$dir" "$name")
        case "$target" in
        */*) ;;
        *) continue ;;  # a header of the top directory's build (javac's declarations) or of the system
        esac
        theirs=$(level_of_dir "${target%%/*}")
        if [ "$theirs" -gt "$own" ]; then
            echo "$file:$line: includes $target from a layer above its own"
            status=1
        fi
    done < <(grep -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<][^">]+[">]' "$file" |
             sed -E 's/^([0-9]+):.*include[[:space:]]*["<]([^">]+)[">].*/\1:\2/')
done < <(find . -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' \) -print0 | LC_ALL=C sort -z)
exit $status
