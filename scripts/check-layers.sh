#!/usr/bin/env bash
# Checks that the layers stay one-way: CMake's link graph has no cycle, and no file of a layer
# includes a header of a layer above it. Prints what breaks the order and fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${QINGHE_BUILD_DIR:-$root/build}"

# Bottom to top, as the top-level CMakeLists.txt adds them.
layers=(store base transfer gui web dialogs pages app)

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
for i in "${!layers[@]}"; do
    layer=${layers[$i]}
    while IFS= read -r -d '' file; do
        while IFS= read -r header; do
            rank=$(rank_of_header "$header")
            if ((rank > i)); then
                echo "${file#"$root"/} includes $header from ${layers[$rank]}, a layer above ${layer}"
                failed=1
            fi
        done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
    done < <(find "$root/$layer" -path "$root/$layer/tests" -prune -o \( -name '*.h' -o -name '*.cpp' \) -print0)
done

graph="$build/link-graph"
mkdir -p "$graph"
cmake -S "$root" -B "$build" --graphviz="$graph/qinghe.dot" >/dev/null
# tsort refuses a graph with a loop and names the nodes on it.
if ! sed -n 's/^ *"\(node[0-9]*\)" -> "\(node[0-9]*\)".*/\1 \2/p' "$graph/qinghe.dot" | tsort >/dev/null 2>"$graph/tsort.err"; then
    echo "the link graph has a cycle ($graph/qinghe.dot):"
    sed -n 's/^tsort: //p' "$graph/tsort.err" | while read -r node; do
        sed -n "s/^ *\"$node\" \[ label = \"\([^\"]*\)\".*/  \1/p" "$graph/qinghe.dot"
    done
    failed=1
fi

if ((failed)); then
    exit 1
fi
echo "layers one-way: no upward include, no cycle in the link graph"
