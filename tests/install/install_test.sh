#!/usr/bin/env bash
# Installs a build into a temporary prefix, then checks that every file
# lands where man, the shell, its completions and the desktop look for it:
# man reads each page without a warning, bash completes the options and
# then file names, zsh loads its completion, the desktop entry and the
# AppStream metadata validate and each icon has its size. No man-db skips
# it (77).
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
programs=(kob kob-headless)
[ -e "$build/xkob" ] && programs+=(xkob)
for program in "${programs[@]}"; do
    [ -x "$prefix/bin/$program" ] || fail "$prefix/bin/$program is missing"
    page=$prefix/share/man/man1/$program.1
    [ -f "$page" ] || fail "$page is missing"
    found=$(man -M "$prefix/share/man" -w "$program" 2> /dev/null || true)
    [ "$found" = "$page" ] || fail "man -M PREFIX/share/man finds '$found' for $program, not $page"
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 > /dev/null)
    [ -z "$warnings" ] || fail "man warns about $program.1: $warnings"
    lexgrog "$page" | grep -q "\"$program - " || fail "lexgrog finds no NAME line in $program.1"
    [ -f "$prefix/share/bash-completion/completions/$program" ] || fail "no bash completion for $program"
done
# Nothing in the programs depends on the build folder they were made in.
"$prefix/bin/kob-headless" --size 20x3 --keys '' > /dev/null || fail "the installed kob-headless does not run"

# bash: options after a '-', then file names, and only names after "--".
completions=$prefix/share/bash-completion/completions
mkdir "$prefix/files" && touch "$prefix/files/disk.img" "$prefix/files/-r.bin"
complete_words() {  # the command line's words; the last is the one completed
    (
        cd "$prefix/files"
        . "$completions/${1}"
        COMP_WORDS=("$@")
        COMP_CWORD=$(($# - 1))
        _kob
        [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
    )
}
expect_completion() {  # expected words, then the command line
    local expected=$1 got
    shift
    got=$(complete_words "$@")
    [ "$got" = "$expected" ] || fail "bash completes '$*' to '$got', not '$expected'"
}
expect_completion "--read-only " kob --rea
expect_completion "--version " kob -r x --v
expect_completion "disk.img " kob -r d
expect_completion "-r.bin " kob -- -r
expect_completion "--device-help " kob-headless --devi
if [ -e "$build/xkob" ]; then
    expect_completion "--font " xkob --fo
    expect_completion "" xkob --font Mono
fi

zsh_completion=$prefix/share/zsh/site-functions/_kob
[ -f "$zsh_completion" ] || fail "no zsh completion"
if command -v zsh > /dev/null; then
    zsh -n "$zsh_completion" || fail "_kob is no zsh script"
    head -1 "$zsh_completion" | grep -qx '#compdef kob kob-headless xkob' || fail "_kob names the wrong commands"
    zsh -fc "fpath=(${prefix@Q}/share/zsh/site-functions \$fpath); autoload -Uz compinit; compinit -u -D;
             [[ \${_comps[kob]} == _kob && \${_comps[xkob]} == _kob ]]" || fail "compinit does not take _kob"
else
    echo "zsh is not installed: its completion is only looked for"
fi

if [ -e "$build/xkob" ]; then
    desktop-file-validate "$prefix/share/applications/xkob.desktop" || fail "the desktop entry does not validate"
    grep -qx 'MimeType=application/octet-stream;' "$prefix/share/applications/xkob.desktop" ||
        fail "the desktop entry takes no file"
    appstreamcli validate --no-net "$prefix"/share/metainfo/*.metainfo.xml > "$prefix/appstream.out" 2>&1 ||
        fail "the AppStream metadata does not validate: $(cat "$prefix/appstream.out")"
    for size in 16 32 48 64 128 256; do
        icon=$prefix/share/icons/hicolor/${size}x${size}/apps/xkob.png
        [ "$(identify -format '%wx%h' "$icon" 2> /dev/null)" = "${size}x${size}" ] ||
            fail "$icon is not ${size} x ${size}"
    done
    [ -f "$prefix/share/icons/hicolor/scalable/apps/xkob.svg" ] || fail "no scalable icon"
fi
echo "installed into a temporary prefix: ${programs[*]}, pages, completions$([ -e "$build/xkob" ] && echo ", desktop entry, icons, metainfo")"
