#!/usr/bin/env bash
# Runs clang-tidy (checks in .clang-tidy) and clazy's Qt checks (listed below) over our C++
# sources, several files at a time, with the compile commands of the tree that builds them:
# build/ for everything but the fuzz targets, build-fuzz/ for those (when it is built; make test
# builds it, make check does not):
#   scripts/lint.sh             every source file of ours those trees compile (make lint, tests)
#   scripts/lint.sh FILE...     only these .cpp files
# Prints each finding and fails when there is one. The trees must be built: their compile
# commands and the code moc generates are what the tools read.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build"
fuzz_build="$root/build-fuzz"

# clazy's Qt checks: level0 and level1 (misused Qt API, needless detaching and copying of Qt's
# containers, a chained QString::arg that substitutes into inserted text), and a few of level2
# and of the manual ones that find faults: a string-based connect, which breaks silently on a
# rename; a virtual call in a constructor; an event handler that skips its base class; a hash
# keyed by a char pointer; a signal with a return value; slots on a QThread; a flag enum value
# that is no single bit; a property of the wrong type.
# Left out: non-pod-global-static, which is about the load time of shared libraries, and reports
# the file-local constant strings of this program.
clazy_checks=level0,level1,no-non-pod-global-static,old-style-connect,virtual-call-ctor
clazy_checks+=,base-class-event,qhash-with-char-pointer-key,signal-with-return-value
clazy_checks+=,thread-with-slots,unexpected-flag-enumerator-value,qproperty-type-mismatch

if [[ ! -f "$build/compile_commands.json" ]]; then
    echo "lint: $build/compile_commands.json is missing; scripts/build.sh release makes it" >&2
    exit 1
fi
for tool in clang-tidy clazy-standalone; do
    if ! command -v "$tool" >/dev/null; then
        echo "lint: $tool is missing; scripts/install-deps.sh test installs it" >&2
        exit 1
    fi
done

# Pairs of tree and file, the first tree that compiles a file winning; our sources only, as
# what moc and CMake generate lies in the trees.
pairs_text=$(python3 - "$root" "$build" "$fuzz_build" "$@" <<'EOF'
import json, os, sys
root, trees, wanted = sys.argv[1], sys.argv[2:4], sys.argv[4:]
wanted = {os.path.realpath(path) for path in wanted}
generated = tuple(os.path.join(root, t) + os.sep for t in ("build", "build-asan", "build-fuzz"))
seen = set()
for tree in trees:
    commands = os.path.join(tree, "compile_commands.json")
    if not os.path.exists(commands):
        continue
    for entry in json.load(open(commands)):
        path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
        ours = path.startswith(root + os.sep) and not path.startswith(generated)
        if ours and path not in seen and (not wanted or path in wanted):
            seen.add(path)
            print(tree)
            print(path)
for path in sorted(wanted - seen):
    print(f"lint: no built tree compiles {path}", file=sys.stderr)
sys.exit(1 if wanted - seen else 0)
EOF
)
mapfile -t pairs <<<"$pairs_text"
if [[ -z "$pairs_text" ]]; then
    echo "lint: no files" >&2
    exit 1
fi
if (($# == 0)) && [[ ! -f "$fuzz_build/compile_commands.json" ]]; then
    echo "lint: build-fuzz/ is not built, so the fuzz targets are left out (make test builds it)"
fi

report=$(mktemp -d)
trap 'rm -rf "$report"' EXIT

# One file: both tools; what they report beyond their progress lines goes to a report file
# named after the source, and a tool's failure (a file that does not compile) counts too.
lint_one() {
    local tree=$1 file=$2 out
    out="$report/$(printf '%s' "${file#"$root"/}" | tr '/' '_').txt"
    {
        clang-tidy -p "$tree" --quiet --warnings-as-errors='*' "$file" 2>&1 ||
            echo "lint: clang-tidy failed on $file"
        clazy-standalone -p "$tree/compile_commands.json" --checks="$clazy_checks" \
            --ignore-dirs='_autogen' --header-filter='/(src|tests|bench)/' \
            --extra-arg=-Wno-everything "$file" 2>&1 ||
            echo "lint: clazy failed on $file"
    } | grep -v -e '^[0-9]* \(warnings\?\|errors\?\)\( and [0-9]* errors\?\)\? generated\.$' \
        -e '^Suppressed [0-9]* warnings' -e '^Use -header-filter' -e '^Error while processing ' \
        >"$out" || true
    [[ -s "$out" ]] || rm "$out"
}
export -f lint_one
export root report clazy_checks

files=$((${#pairs[@]} / 2))
echo "lint: clang-tidy and clazy on $files files, $(nproc) at a time"
started=$SECONDS
printf '%s\0' "${pairs[@]}" | xargs -0 -P "$(nproc)" -n 2 bash -c 'lint_one "$1" "$2"' lint_one

shown=("$report"/*.txt)
bad=0
if [[ -e "${shown[0]}" ]]; then
    cat "${shown[@]}"
    bad=${#shown[@]}
fi
echo "lint: $bad of $files files with findings ($((SECONDS - started)) s)"
((bad == 0))
