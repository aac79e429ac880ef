#!/usr/bin/env bash
# Applies the committed .clang-format to every C++ file of the tree (tracked, and new ones git
# does not ignore):
#   scripts/format.sh          rewrites the files that differ (make format)
#   scripts/format.sh --check  changes nothing; names each file that differs and fails
# Only Debian 12's clang-format 14 is accepted: other versions lay out some lines differently,
# and the check would then fail on a tree that another version formatted.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mode=${1:-apply}
case "$mode" in
apply | --check) ;;
*)
    echo "usage: $0 [--check]" >&2
    exit 2
    ;;
esac

tool=
for candidate in clang-format-14 clang-format; do
    if command -v "$candidate" >/dev/null; then
        tool=$candidate
        break
    fi
done
if [[ -z "$tool" ]]; then
    echo "format: clang-format is missing; scripts/install-deps.sh test installs it" >&2
    exit 1
fi
if ! "$tool" --version | grep -q 'version 14\.'; then
    echo "format: $tool is not clang-format 14 ($("$tool" --version)); install Debian 12's" >&2
    exit 1
fi

cd "$root"
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "format: $root is no git checkout; the files to format are the ones git lists" >&2
    exit 1
fi
files=()
while IFS= read -r -d '' file; do
    # A file deleted but not yet staged is still listed.
    [[ -f "$file" ]] && files+=("$file")
done < <(git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h')

if [[ "$mode" == apply ]]; then
    printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -n 16 "$tool" -i
    exit 0
fi

mapfile -t differing < <(printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -n 1 sh -c \
    '"$0" "$1" | cmp -s - "$1" || echo "$1"' "$tool" | sort)
if ((${#differing[@]} > 0)); then
    echo "format: these files differ from .clang-format (make format rewrites them):"
    printf '  %s\n' "${differing[@]}"
    exit 1
fi
echo "format: all ${#files[@]} C++ files are formatted"
