#!/bin/bash
# Window tests of xkob under Xvfb:
#   x11_cases.sh CASE XKOB KOB-HEADLESS X11-WM-CLOSE [ARGUMENT]
# Exit status 0 passes, 1 fails, 77 skips (no X server could be started).
set -u

CASE=$1
XKOB=$(realpath "$2")
HEADLESS=$(realpath "$3")
WM_CLOSE=$(realpath "$4")
ARGUMENT=${5:-}

. "$(dirname "$0")/x11_lib.sh"

GREEN=009000
BLACK=000000
BRIGHT=FEFEFE
TITLE="kob [Hexadecimal File Editor]"

# Key scripts, in kob-headless's notation, that xkob must follow exactly as
# the headless grid does. <alt+KEY> is typed in the window only: keys held
# with Alt give nothing, so the headless grid does without them.
declare -A SCRIPTS=(
    [moves]='<Down><Right*3>jjl<PgDn><PgDn><Up>k<Left>h<PgUp><Right*25>'
    [home]='<PgDn*3><Right*5><Down*2><Home>'
    [jump_percent]=':50%<Enter>'
    [jump_address]=':4000<Enter><Right>'
    [search]='/kob<Enter>'
    [search_again]='/ABC<Enter>nnp'
    [overwrite]=':w<Enter>i41<Right><Esc>'
    [dead_key]=':w<Enter><Right*19>i<xE9><Left>'
    [control_alt]=':w<Enter><Right*19>i<x01><alt+b><Right>q<alt+c><Left>'
    [unused_keys]=':w<Enter><Right*19>iq<End><Del><Ins><F1><Left><alt+j><alt+Down>j'
    [backspace]=':xyz<BS><BS>1<Enter>'
    [help]=':h<Enter>'
    [file_list]=':ls<Enter><Down>'
    [resize]='<Right*4><resize 100x30>'
    [resize_small]='<Down><Right*5><resize 40x10><Down><Right>'
    [resize_tiny]='<resize 3x1>'
)

# Bytes that must be on disk after the script: offset:hex value.
declare -A WRITTEN=(
    [overwrite]='0:41'
    [dead_key]='0:e9'
    [control_alt]='0:01 1:71'
    [unused_keys]='0:71'
)

# 6000 bytes "ABC...ZABC..." with "hello kob" at 3000.
make_fixture() {  # path
    local alphabet=ABCDEFGHIJKLMNOPQRSTUVWXYZ line="" i
    for ((i = 0; i < 1000; i++)); do line+=${alphabet:i % 26:1}; done
    {
        printf '%s%s%s' "$line" "$line" "$line"
        printf 'hello kob'
        printf '%s%s%s' "${line:9}" "$line" "$line"
    } > "$1"
}

make_folder() {
    mkdir -p "$WORK/x"
    make_fixture "$WORK/x/file.bin"
}

start_on_fixture() {
    start_xvfb
    make_folder
    start_xkob_in "$WORK/x" file.bin
}

byte_at() {  # file, offset
    od -An -tx1 -j "$2" -N 1 "$1" | tr -d ' '
}

case_window() {
    start_xvfb
    make_folder
    expect_like_headless "$WORK/x" "" file.bin
    start_xkob_in "$WORK/x" file.bin
    expect_equal "title" "$(xdotool getwindowname "$WIN")" "$TITLE"
    expect_equal "class" "$(xprop -id "$WIN" WM_CLASS)" "WM_CLASS(STRING) = \"xkob\", \"$TITLE\""
    expect_equal "UTF-8 title" "$(xprop -id "$WIN" _NET_WM_NAME)" "_NET_WM_NAME(UTF8_STRING) = \"$TITLE\""
    xprop -id "$WIN" _NET_WM_ICON | grep -q 'Icon (32 x 32)' || fail "no 32 x 32 icon"
    xprop -id "$WIN" WM_PROTOCOLS | grep -q WM_DELETE_WINDOW || fail "the close button is not taken"
    expect_equal "window size" "$WIDTH x $HEIGHT" "$((80 * CELL_W)) x $((25 * CELL_H))"
    expect_cells_as_headless ""
}

# ARGUMENT: a script of the table above.
case_keys() {
    local script=${SCRIPTS[$ARGUMENT]} entry
    start_xvfb
    make_folder
    expect_like_headless "$WORK/x" "$(sed 's/<alt+[^>]*>//g' <<< "$script")" file.bin
    start_xkob_in "$WORK/x" file.bin
    send_keys "$script"
    expect_cells_as_headless "$script"
    cmp -s "$WORK/x/file.bin" "$WORK/headless-files/file.bin" || fail "the file on disk differs from the headless run's"
    for entry in ${WRITTEN[$ARGUMENT]:-}; do
        expect_equal "byte ${entry%%:*} on disk" "$(byte_at "$WORK/x/file.bin" "${entry%%:*}")" "${entry#*:}"
    done
}

# ARGUMENT: zz, colon or close.
case_quit() {
    start_on_fixture
    case "$ARGUMENT" in
        zz) send_keys 'ZZ' ;;
        colon) send_keys ':q<Enter>' ;;
        close) "$WM_CLOSE" "$WIN" ;;
    esac
    wait_for_exit
    expect_equal "exit status" "$?" 0
    [ -s "$WORK/xkob.err" ] && fail "xkob wrote to standard error"
    xwininfo -id "$WIN" > /dev/null 2>&1 && fail "the window is still there"
    return 0
}

# The usage screen, held against the headless grid's, ends after one key.
case_usage() {
    start_xvfb
    make_folder
    expect_like_headless "$WORK/x" "" -h
    start_xkob_in "$WORK/x" -h
    expect_cells_as_headless "-h"
    send_keys 'x'
    wait_for_exit
    expect_equal "exit status after the usage screen" "$?" 0
}

case_signal() {
    start_on_fixture
    kill -TERM "$XKOB_PID"
    wait_for_exit
    expect_equal "exit status after SIGTERM" "$?" 0
}

# Colours at known cells: the dump green on black, the status line bright,
# the cursor's twin in the text part inverse, and pixels that belong to no
# cell black.
case_pixels() {
    start_on_fixture
    send_keys '<Right><resize 80x25>'
    request_dump
    grep -q '^screen 80x25 caret 4,0 visible 1$' <(cells_of_xkob) || fail "unexpected caret: $(sed -n 2p "$WORK/dump")"
    screenshot "$WORK/shot.png"
    expect_equal "colours of the dump's cell 1,0 (the 4 of 41)" "$(cell_colours "$WORK/shot.png" 1 0 | grep -c -e $GREEN -e $BLACK)" 2
    local bracket
    bracket=$(grep '^text 24 ' "$WORK/dump" | sed 's/^text 24 |//' | grep -ob '\[' | head -n 1 | cut -d: -f1)
    expect_equal "colours of the status line's [" \
        "$(cell_colours "$WORK/shot.png" "$bracket" 24 | grep -c -e $BRIGHT -e $BLACK)" 2
    # Byte 1 ('B') is the cursor's: its twin in the text part is inverse.
    local text_column
    text_column=$(($(grep '^text 0 ' "$WORK/dump" | sed 's/^text 0 |//' | grep -ob ABC | head -n 1 | cut -d: -f1) + 1))
    local inverse=$(cell_colours "$WORK/shot.png" "$text_column" 0)
    grep -q $GREEN <<< "$inverse" && grep -q $BLACK <<< "$inverse" || fail "inverse cell: $inverse"
    expect_equal "corner of the inverse cell" \
        "$(area_colours "$WORK/shot.png" $((text_column * CELL_W)) 0 1 1)" $GREEN
    expect_equal "pixels right of the last column" \
        "$(area_colours "$WORK/shot.png" $((80 * CELL_W)) 0 $((CELL_W - 1)) $((25 * CELL_H)))" $BLACK
    expect_equal "pixels below the last row" \
        "$(area_colours "$WORK/shot.png" 0 $((25 * CELL_H)) $((80 * CELL_W)) $((CELL_H - 1)))" $BLACK
    wait_for_caret_bar 4 0 $GREEN
}

caret_bar_is() {  # column, row, colour
    screenshot "$WORK/caret.png"
    [ "$(caret_bar_colour "$WORK/caret.png" "$1" "$2")" = "$3" ]
}

wait_for_caret_bar() {  # column, row, colour
    wait_until "the caret's bar at $1,$2" caret_bar_is "$@"
}

# The caret blinks, goes with the focus and comes back with it.
case_caret() {
    local seen_on=0 seen_off=0 i
    start_on_fixture
    wait_for_caret_bar 1 0 $GREEN
    for ((i = 0; i < 16 && (seen_on == 0 || seen_off == 0); i++)); do
        if caret_bar_is 1 0 $GREEN; then seen_on=1; else seen_off=1; fi
        sleep 0.1
    done
    expect_equal "the caret blinks (seen on, seen off)" "$seen_on $seen_off" "1 1"
    send_keys '<focus-out>'
    request_dump
    grep -q '^screen 80x25 caret 1,0 visible 0$' <(cells_of_xkob) || fail "caret after focus out: $(sed -n 2p "$WORK/dump")"
    for ((i = 0; i < 8; i++)); do
        caret_bar_is 1 0 $GREEN && fail "the caret shows without the focus"
        sleep 0.1
    done
    send_keys '<focus-in>'
    wait_for_caret_bar 1 0 $GREEN
}

# The font's size in pixels follows Xft.dpi: twice the dots, twice the cell;
# --font names another.
case_dpi() {
    start_xvfb
    make_folder
    set_dpi 192
    start_xkob_in "$WORK/x" file.bin
    local big_width=$CELL_W big_height=$CELL_H
    kill "$XKOB_PID"
    wait_for_exit
    set_dpi 96
    start_xkob_in "$WORK/x" file.bin
    ((big_width >= 2 * CELL_W - 1 && big_width <= 2 * CELL_W + 1)) ||
        fail "cell width $big_width at 192 dpi, $CELL_W at 96"
    ((big_height >= 2 * CELL_H - 2 && big_height <= 2 * CELL_H + 2)) ||
        fail "cell height $big_height at 192 dpi, $CELL_H at 96"
    # A size in pixels is taken as it is.
    kill "$XKOB_PID"
    wait_for_exit
    start_xkob_in "$WORK/x" --font 'monospace:pixelsize=30' file.bin
    ((CELL_H >= 30 && CELL_H <= 40)) || fail "cell height $CELL_H for a font of 30 pixels"
}

case_no_display() {
    make_folder
    local display
    for display in "" ":65001"; do
        if [ -z "$display" ]; then
            (cd "$WORK/x" && env -u DISPLAY "$XKOB" file.bin) > "$WORK/out" 2> "$WORK/err"
        else
            (cd "$WORK/x" && DISPLAY=$display "$XKOB" file.bin) > "$WORK/out" 2> "$WORK/err"
        fi
        expect_equal "exit status with DISPLAY='$display'" "$?" 1
        expect_equal "lines on stderr with DISPLAY='$display'" "$(wc -l < "$WORK/err")" 1
        grep -q '^xkob: .*display' "$WORK/err" || fail "message: $(cat "$WORK/err")"
        [ -s "$WORK/out" ] && fail "output on stdout: $(cat "$WORK/out")"
    done
    return 0
}

# The program, its menu entry and its icon, as cmake --install puts them.
case_installed() {
    local prefix=$WORK/prefix
    cmake --install "$(dirname "$XKOB")" --prefix "$prefix" > "$WORK/install.log" || fail "cmake --install failed"
    [ -x "$prefix/bin/xkob" ] || fail "bin/xkob not installed"
    [ -f "$prefix/share/pixmaps/xkob.xpm" ] || fail "the icon is not installed"
    local entry=$prefix/share/applications/xkob.desktop
    [ -f "$entry" ] || fail "the desktop entry is not installed"
    desktop-file-validate "$entry" || fail "desktop-file-validate"
    grep -qx 'Exec=xkob %f' "$entry" || fail "Exec line"
    grep -qx 'Terminal=false' "$entry" || fail "Terminal line"
}

# The window as the README shows it: every byte value once, then some text,
# with the cursor on a byte of the second row. ARGUMENT: where the PNG goes.
case_screenshot() {
    local value
    start_xvfb
    mkdir -p "$WORK/x"
    {
        for ((value = 0; value < 256; value++)); do printf "\\$(printf %03o $value)"; done
        printf 'kob shows a file as a hex dump with a text column beside it, '
        printf 'moves through it with vi-style keys and overwrites bytes in place. '
        for ((value = 0; value < 1200; value++)); do printf "\\$(printf %03o $(((value * 37) % 256)))"; done
    } > "$WORK/x/sample.bin"
    start_xkob_in "$WORK/x" sample.bin
    send_keys '<Down><Right*6>'
    wait_for_caret_bar 19 1 $GREEN
    cp "$WORK/caret.png" "${ARGUMENT:-$(dirname "$XKOB")/xkob.png}"
}

command -v xdotool > /dev/null || skip "xdotool is not installed"
"case_$CASE"
