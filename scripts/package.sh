#!/usr/bin/env bash
# Builds the Debian package of the program from build/:
#   scripts/package.sh          build/kundora_<version>_amd64.deb (make package)
#   scripts/package.sh check    that, then lintian on it (errors fail) and the list of its files
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mode=${1:-build}
case "$mode" in
build | check) ;;
*)
    echo "usage: $0 [build|check]" >&2
    exit 2
    ;;
esac

"$root/scripts/build.sh" release kundora
# Only the program is built above; cpack installs from the tree and builds nothing itself.
rm -f "$root"/build/kundora_*.deb
(cd "$root/build" && cpack --config CPackConfig.cmake -G DEB >/dev/null)
package=$(ls "$root"/build/kundora_*_amd64.deb)
echo "package: $package"

if [[ "$mode" == check ]]; then
    echo "package: lintian"
    lintian --fail-on error --tag-display-limit 0 "$package"
    echo "package: files"
    dpkg-deb --contents "$package"
    dpkg-deb --field "$package" Depends
fi
