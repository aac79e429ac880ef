#!/usr/bin/env bash
# Runs clang-tidy (checks in .clang-tidy) and clazy's Qt checks (listed below) over the C++
# sources of the optimised tree build/, several files at a time:
#   scripts/lint.sh             every source file build/ compiles (make lint, the tests)
#   scripts/lint.sh FILE...     only these .cpp files
# Prints each finding and fails when there is one. build/ must be built: its compile commands
# and the code moc generates are what the tools read.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build"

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

files=()
if (($# > 0)); then
    for file in "$@"; do
        files+=("$(realpath "$file")")
    done
else
    # Our sources only: the code moc and CMake generate lies in build/.
    mapfile -t files < <(python3 - "$build/compile_commands.json" "$root" <<'EOF'
import json, os, sys
commands, root = sys.argv[1], sys.argv[2]
build = os.path.join(root, "build") + os.sep
for entry in json.load(open(commands)):
    path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    if path.startswith(root + os.sep) and not path.startswith(build):
        print(path)
EOF
    )
fi
if ((${#files[@]} == 0)); then
    echo "lint: no files" >&2
    exit 1
fi

report=$(mktemp -d)
trap 'rm -rf "$report"' EXIT

# One file: both tools; what they report beyond their progress lines goes to a report file
# named after the source, and a tool's failure (a file that does not compile) counts too.
lint_one() {
    local file=$1 out
    out="$report/$(printf '%s' "${file#"$root"/}" | tr '/' '_').txt"
    {
        clang-tidy -p "$build" --quiet --warnings-as-errors='*' "$file" 2>&1 ||
            echo "lint: clang-tidy failed on $file"
        clazy-standalone -p "$build/compile_commands.json" --checks="$clazy_checks" \
            --ignore-dirs='_autogen' --header-filter='/(src|tests|bench)/' \
            --extra-arg=-Wno-everything "$file" 2>&1 ||
            echo "lint: clazy failed on $file"
    } | grep -v -e '^[0-9]* \(warnings\?\|errors\?\)\( and [0-9]* errors\?\)\? generated\.$' \
        -e '^Suppressed [0-9]* warnings' -e '^Use -header-filter' -e '^Error while processing ' \
        >"$out" || true
    [[ -s "$out" ]] || rm "$out"
}
export -f lint_one
export root build report clazy_checks

echo "lint: clang-tidy and clazy on ${#files[@]} files, $(nproc) at a time"
started=$SECONDS
printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -n 1 bash -c 'lint_one "$1"' lint_one

shown=("$report"/*.txt)
bad=0
if [[ -e "${shown[0]}" ]]; then
    cat "${shown[@]}"
    bad=${#shown[@]}
fi
echo "lint: $bad of ${#files[@]} files with findings ($((SECONDS - started)) s)"
((bad == 0))
