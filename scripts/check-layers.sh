#!/usr/bin/env bash
# Checks that the layers stay one-way: no target of a layer links a layer above it, and no
# file of a layer includes a header of a layer above it. The tools sit beside the program and
# may use only store, base, transfer and sync. Prints every link and include that breaks the order
# and fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${QINGHE_BUILD_DIR:-$root/build}"

# Bottom to top, as the top-level CMakeLists.txt adds them; the tools rank with sync.
layers=(store base transfer sync gui web dialogs pages app)
rank_of_folder() {
    local folder=$1 i
    [[ $folder == tools ]] && folder=sync
    for i in "${!layers[@]}"; do
        [[ ${layers[$i]} == "$folder" ]] && echo "$i" && return
    done
    echo -1
}

rank_of_header() {
    local header=$1 i
    for i in "${!layers[@]}"; do
        if [[ -f "$root/${layers[$i]}/$header" ]]; then
            echo "$i"
            return
        fi
    done
    echo -1
}

failed=0
for folder in "${layers[@]}" tools; do
    own=$(rank_of_folder "$folder")
    while IFS= read -r -d '' file; do
        while IFS= read -r header; do
            rank=$(rank_of_header "$header")
            if ((rank > own)); then
                echo "${file#"$root"/} includes $header from ${layers[$rank]}, a layer above $folder"
                failed=1
            fi
        done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]\([^">]*\)[">].*/\1/p' "$file")
    done < <(find "$root/$folder" -path "$root/$folder/tests" -prune -o \( -name '*.h' -o -name '*.cpp' \) -print0)
done

# CMake's file API lists each target's folder and everything it links, directly or not.
query="$build/.cmake/api/v1/query/codemodel-v2"
mkdir -p "$(dirname "$query")"
touch "$query"
cmake -S "$root" -B "$build" >/dev/null
links=$(python3 - "$build/.cmake/api/v1/reply" <<'PY'
import json, pathlib, sys
reply = pathlib.Path(sys.argv[1])
index = json.loads(max(reply.glob("index-*.json")).read_text())
codemodel = reply / index["reply"]["codemodel-v2"]["jsonFile"]
targets = json.loads(codemodel.read_text())["configurations"][0]["targets"]
details = [json.loads((reply / t["jsonFile"]).read_text()) for t in targets]
folder = {t["id"]: t["paths"]["source"] for t in details}
# Each target's moc step repeats its links; the target itself is reported.
for t in (t for t in details if not t["name"].endswith("_autogen")):
    for dep in t.get("dependencies", []):
        print(t["name"], t["paths"]["source"], dep["id"].split("::@")[0], folder[dep["id"]])
PY
)
while read -r target from dependency to; do
    from_rank=$(rank_of_folder "$from")
    to_rank=$(rank_of_folder "$to")
    if ((from_rank >= 0 && to_rank > from_rank)); then
        echo "$target ($from) links $dependency from ${layers[$to_rank]}, a layer above $from"
        failed=1
    fi
done <<<"$links"

if ((failed)); then
    exit 1
fi
echo "layers one-way: no upward link or include, the tools on store, base, transfer and sync alone"
