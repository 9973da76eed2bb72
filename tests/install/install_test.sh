#!/usr/bin/env bash
# Installs a build into a temporary prefix, then checks that the programs
# and their manual pages land where man and the shell look for them, and
# that man reads each page without a warning. No man-db skips it (77).
set -euo pipefail
build=$1
if ! command -v man > /dev/null || ! command -v lexgrog > /dev/null; then
    echo "SKIP: man-db is not installed"
    exit 77
fi
prefix=$(mktemp -d "${TMPDIR:-/tmp}/kob-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cmake --install "$build" --prefix "$prefix" > /dev/null
for program in kob kob-headless; do
    [ -x "$prefix/bin/$program" ] || fail "$prefix/bin/$program is missing"
    page=$prefix/share/man/man1/$program.1
    [ -f "$page" ] || fail "$page is missing"
    found=$(man -M "$prefix/share/man" -w "$program" 2> /dev/null || true)
    [ "$found" = "$page" ] || fail "man -M PREFIX/share/man finds '$found' for $program, not $page"
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 > /dev/null)
    [ -z "$warnings" ] || fail "man warns about $program.1: $warnings"
    lexgrog "$page" | grep -q "\"$program - " || fail "lexgrog finds no NAME line in $program.1"
done
# Nothing in the programs depends on the build folder they were made in.
"$prefix/bin/kob-headless" --size 20x3 --keys '' > /dev/null || fail "the installed kob-headless does not run"
echo "installed into $prefix: bin/kob, bin/kob-headless and their pages in share/man/man1"
