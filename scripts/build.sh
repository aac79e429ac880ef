#!/usr/bin/env bash
# Configures and builds one of the three build trees:
#   scripts/build.sh release   -> build/       optimised with debug info, warnings are errors
#   scripts/build.sh asan      -> build-asan/  Debug with AddressSanitizer and UBSan
#   scripts/build.sh fuzz      -> build-fuzz/  the libFuzzer targets only, clang with ASan and UBSan
#   scripts/build.sh release kundora   only the given targets (here the program alone)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
kind=${1:-release}
shift || true
targets=()
for target in "$@"; do
    targets+=(--target "$target")
done

case "$kind" in
release)
    dir="$root/build"
    options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKUNDORA_WERROR=ON)
    ;;
asan)
    dir="$root/build-asan"
    options=(-DCMAKE_BUILD_TYPE=Debug -DKUNDORA_SANITIZE=ON -DKUNDORA_BENCHMARKS=OFF)
    ;;
fuzz)
    dir="$root/build-fuzz"
    options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKUNDORA_FUZZ=ON -DKUNDORA_WERROR=ON
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
    ;;
*)
    echo "usage: $0 release|asan|fuzz" >&2
    exit 2
    ;;
esac

# A tree configured earlier by hand with another generator cannot be reused.
cache="$dir/CMakeCache.txt"
if [[ -f "$cache" ]] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$cache"; then
    echo "build: $dir was not configured for Ninja, configuring it afresh"
    rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
fi

cmake -S "$root" -B "$dir" -G Ninja "${options[@]}"
# KUNDORA_JOBS caps the parallel compilers where several builds share one machine.
cmake --build "$dir" -j "${KUNDORA_JOBS:-$(nproc)}" "${targets[@]}"
