#!/usr/bin/env bash
# make run must not bring the PostgreSQL server (Debian's package sets up and starts a cluster);
# make test needs it. Each row: set, package, whether the set holds it.
set -euo pipefail
script=$1

rows=(
    "run  libqt6sql6-psql       yes"
    "run  libpq-dev             yes"
    "run  libqt6sql6-sqlite     yes"
    "run  qt6-translations-l10n yes"
    "run  postgresql            no"
    "run  xvfb                  no"
    "test libqt6sql6-psql       yes"
    "test postgresql            yes"
    "test xvfb                  yes"
    "run  poppler-utils         no"
    "test poppler-utils         yes"
    "run  clang-format          no"
    "test clang-format          yes"
    "test clang-tidy            yes"
    "test clazy                 yes"
    "run  clang                 no"
    "test clang                 yes"
    "test libclang-rt-14-dev    yes"
)

failed=0
for row in "${rows[@]}"; do
    read -r set package expected <<<"$row"
    # The list first: grep -q stops reading early, and the broken pipe would fail the test.
    listed=$(bash "$script" --list "$set")
    if grep -qx "$package" <<<"$listed"; then actual=yes; else actual=no; fi
    if [[ "$actual" != "$expected" ]]; then
        echo "FAIL: set '$set' holds $package: $actual, expected $expected"
        failed=1
    fi
done
# Without a word it is the run set.
if [[ "$(bash "$script" --list)" != "$(bash "$script" --list run)" ]]; then
    echo "FAIL: the default set is not the run set"
    failed=1
fi
if bash "$script" --list bogus >/dev/null 2>&1; then
    echo "FAIL: an unknown set is accepted"
    failed=1
fi
((failed == 0)) && echo "PASS: package sets"
exit "$failed"
