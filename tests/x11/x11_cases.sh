#!/bin/bash
# Window tests of xkob under Xvfb:
#   x11_cases.sh CASE XKOB KOB-HEADLESS X11-PROBE [ARGUMENT]
# Exit status 0 passes, 1 fails, 77 skips (no X server could be started).
set -u

CASE=$1
XKOB=$(realpath "$2")
HEADLESS=$(realpath "$3")
PROBE=$(realpath "$4")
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
    [unused_keys]=':w<Enter><Right*19>iq<Del><Ins><F1><Left><alt+j><alt+Down>j'
    [end_tab]='<Right*3><Tab><End>:w<Enter>ix<Left><Home>4<Tab>'
    [clear_pattern]='/abc<x15>kob<Enter>'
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
    [end_tab]='0:04 5999:78'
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

# Compare mode in the window: "xkob file.bin other.bin" shows both dumps,
# the difference bright in both (the cells' modes are compared too), and
# ']' and 'w' land where the headless build lands, cell for cell.
case_compare() {
    start_xvfb
    make_folder
    cp "$WORK/x/file.bin" "$WORK/x/other.bin"
    printf 'Z' | dd of="$WORK/x/other.bin" bs=1 seek=3000 conv=notrunc status=none
    expect_like_headless "$WORK/x" "" file.bin other.bin
    grep -q '^text 12 | 41 42 43' "$WORK/expected" || fail "the headless build shows no second dump"
    start_xkob_in "$WORK/x" file.bin other.bin
    expect_cells_as_headless ""
    expect_like_headless "$WORK/x" "]w]" file.bin other.bin
    send_keys "]w]"
    expect_cells_as_headless "]w]"
    grep -q '\[3000/6000\]' "$WORK/actual" || fail "']' did not land on byte 3000"
}

# ARGUMENT: zz, colon or close.
case_quit() {
    start_on_fixture
    case "$ARGUMENT" in
        zz) send_keys 'ZZ' ;;
        colon) send_keys ':q<Enter>' ;;
        close) "$PROBE" close "$WIN" ;;
    esac
    wait_for_exit
    expect_equal "exit status" "$?" 0
    [ -s "$WORK/xkob.err" ] && fail "xkob wrote to standard error"
    xwininfo -id "$WIN" > /dev/null 2>&1 && fail "the window is still there"
    return 0
}

# The usage screen, held against the headless grid's, ends after one key.
# A window program shows no usage screen: -h prints the usage and opens no
# window, also where a display is there to open one.
case_usage() {
    start_xvfb
    make_folder
    (cd "$WORK/x" && "$XKOB" -h file.bin) > "$WORK/out" 2> "$WORK/err"
    expect_equal "exit status of -h" "$?" 0
    expect_equal "the usage's second line" "$(sed -n 2p "$WORK/out")" "usage: kob [option(s)] [file]"
    [ -s "$WORK/err" ] && fail "message: $(cat "$WORK/err")"
    xdotool search --name "$TITLE" > /dev/null 2>&1 && fail "a window was opened"
    return 0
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

# A frame that changes cells of several display modes, with glyphs whose
# ink reaches past their cell (W, in the text part, at sizes where DejaVu
# Sans Mono's does) among them: every cell the dump says is blank is black
# on the window. The reading mark of the page's read, at the status line's
# first cell, must be gone after it.
case_pixels_after_a_page() {
    start_xvfb
    set_dpi 120
    make_folder
    head -c 3000 /dev/zero | tr '\0' W > "$WORK/x/wide.bin"
    start_xkob_in "$WORK/x" wide.bin
    send_keys '<PgDn><Right>'
    request_dump
    screenshot "$WORK/shot.png"
    local status column
    status=$(grep '^text 24 ' "$WORK/dump" | sed 's/^text 24 |//; s/|$//')
    [[ $status == "  ["* ]] || fail "unexpected status line: $status"
    for ((column = 0; column < ${#status}; column++)); do
        [ "${status:column:1}" = " " ] || continue
        expect_equal "colours of the status line's blank cell $column" \
            "$(cell_colours "$WORK/shot.png" "$column" 24)" $BLACK
    done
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

# The cell is the matched font's advance by its ascent plus descent, whatever
# font the machine's "monospace" is; its size in pixels follows Xft.dpi (twice
# the dots, twice the pixels) unless the pattern gives pixels. The caret's bar
# is about a sixth of the cell's height, at least 2 pixels.
expect_cell_of_font() {  # pattern, what
    font_metrics "$1"
    expect_equal "the cell of $2 ($FONT_FAMILY)" "$CELL_W x $CELL_H" "$FONT_W x $FONT_H"
}

expect_caret_height() {  # what
    wait_for_caret_bar 1 0 $GREEN
    local height sixth=$(((CELL_H + 3) / 6))
    height=$(caret_bar_height "$WORK/caret.png" 1 0 $GREEN)
    ((height >= 2 && height >= sixth - 1 && height <= sixth + 1)) ||
        fail "a caret $height pixels high in a cell $CELL_W x $CELL_H ($1)"
}

case_dpi() {
    local dpi pixels=()
    start_xvfb
    make_folder
    for dpi in 96 192; do
        set_dpi $dpi
        start_xkob_in "$WORK/x" file.bin
        expect_cell_of_font monospace "monospace at $dpi dpi"
        expect_caret_height "$dpi dpi"
        pixels+=("$FONT_PX")
        stop_xkob
    done
    awk -v small="${pixels[0]}" -v big="${pixels[1]}" 'BEGIN { d = big - 2 * small; exit !(d < 0.01 && d > -0.01) }' ||
        fail "a font of ${pixels[1]} pixels at 192 dpi, ${pixels[0]} at 96"
    set_dpi 96
    start_xkob_in "$WORK/x" --font 'monospace:pixelsize=30' file.bin
    expect_cell_of_font 'monospace:pixelsize=30' "a font of 30 pixels"
    expect_equal "pixels of the font" "$FONT_PX" 30
}

# --font patterns: a monospace font is asked for, and a pattern whose best
# match is still not monospace is refused. "mono" patterns open a window whose
# cell is that of a monospace font; "refused" ones end at once with status 2.
declare -A FONT_PATTERNS=(
    [proportional]='refused DejaVu Sans'
    [no_such_family]='mono NoSuchFont:size=11'
    [colons]='mono :::'
)

expect_refused() {  # status, pattern, xkob arguments
    local status=$1 pattern=$2
    shift 2
    (cd "$WORK/x" && exec timeout 10 "$@" file.bin) > "$WORK/out" 2> "$WORK/err"
    expect_equal "exit status for the font '$pattern'" "$?" "$status"
    expect_equal "standard error" "$(cat "$WORK/err")" "xkob: no monospace font matches $pattern"
    [ -s "$WORK/out" ] && fail "output on stdout: $(cat "$WORK/out")"
    return 0
}

case_font() {
    local outcome=${FONT_PATTERNS[$ARGUMENT]%% *} pattern=${FONT_PATTERNS[$ARGUMENT]#* }
    start_xvfb
    make_folder
    font_metrics "$pattern"
    if [ "$outcome" = refused ]; then
        expect_equal "'$pattern' measured as monospace ($FONT_FAMILY)" "$FONT_MONO" 0
        expect_refused 2 "$pattern" "$XKOB" --font "$pattern"
        return 0
    fi
    expect_equal "'$pattern' measured as monospace ($FONT_FAMILY)" "$FONT_MONO" 1
    start_xkob_in "$WORK/x" --font "$pattern" file.bin
    expect_cell_of_font "$pattern" "'$pattern'"
}

# On a machine whose only font is proportional the window cannot be had.
case_font_none() {
    start_xvfb
    make_folder
    mkdir -p "$WORK/fonts"
    ln -s "$(fc-match -f '%{file}' 'DejaVu Sans')" "$WORK/fonts/"
    cat > "$WORK/fonts.conf" << EOF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig><dir>$WORK/fonts</dir><cachedir>$WORK/fonts-cache</cachedir></fontconfig>
EOF
    expect_refused 1 monospace env FONTCONFIG_FILE="$WORK/fonts.conf" "$XKOB"
}

# Under a window manager that reparents (openbox), as on a desktop.
# ARGUMENT: focus_new, resize, close, ping or super.
case_wm() {
    start_xvfb
    make_folder
    case "$ARGUMENT" in
        focus_new) wm_focus_new ;;
        resize) wm_resize ;;
        close) wm_close ;;
        ping) wm_ping ;;
        super) wm_super ;;
        *) fail "no window manager case '$ARGUMENT'" ;;
    esac
}

caret_line() {
    request_dump
    sed -n 2p "$WORK/dump" | sed 's/ draws [0-9]*$//'
}

# A new window that the window manager does not focus shows no caret until
# it gets the focus, here by a click into it.
wm_focus_new() {
    local i
    start_wm no
    launch_xkob_in "$WORK/x" file.bin
    [ "$(xdotool getwindowfocus)" = "$WIN" ] && fail "the window manager gave the new window the focus"
    expect_equal "caret without the focus" "$(caret_line)" "screen 80x25 caret 1,0 visible 0"
    for ((i = 0; i < 8; i++)); do
        caret_bar_is 1 0 $GREEN && fail "the caret shows without the focus"
        sleep 0.1
    done
    xdotool mousemove --window "$WIN" $((40 * CELL_W)) $((12 * CELL_H)) click 1
    wait_until "the focus on the window" eval '[ "$(xdotool getwindowfocus)" = "$WIN" ]'
    wait_for_caret_bar 1 0 $GREEN
    expect_equal "caret with the focus" "$(caret_line)" "screen 80x25 caret 1,0 visible 1"
}

# Alt and the right button drag the window's corner: the window manager
# sizes it in whole cells, and the grid follows.
wm_resize() {
    start_wm yes
    start_xkob_in "$WORK/x" file.bin
    send_keys '<Right*4>'
    frame_geometry
    local x=$((FRAME_X + FRAME_W - 20)) y=$((FRAME_Y + FRAME_H - 20))
    xdotool mousemove $x $y keydown alt
    xdotool mousedown 3
    xdotool mousemove $((x + 10)) $((y + 10))
    sleep 0.1
    xdotool mousemove $((x + 20 * CELL_W + CELL_W / 2)) $((y + 5 * CELL_H + CELL_H / 2))
    sleep 0.1
    xdotool mouseup 3 keyup alt
    wait_until "the window to grow" eval '(( $(xwininfo -id "$WIN" | awk "/Width:/ {print \$2}") > 80 * CELL_W ))'
    sleep 0.3
    eval "$(xdotool getwindowgeometry --shell "$WIN")"
    expect_equal "pixels past whole cells" "$((WIDTH % CELL_W)) $((HEIGHT % CELL_H))" "0 0"
    local columns=$((WIDTH / CELL_W)) rows=$((HEIGHT / CELL_H))
    ((columns >= 95 && rows >= 28)) || fail "the window grew to $columns x $rows cells"
    send_keys '<Down>'
    expect_like_headless "$WORK/x" "<Right*4><resize ${columns}x$rows><Down>" file.bin
    expect_cells_as_headless "a drag to $columns x $rows"
}

# The close button on the window manager's title bar.
wm_close() {
    start_wm yes
    start_xkob_in "$WORK/x" file.bin
    frame_geometry
    xdotool mousemove $((FRAME_X + FRAME_W - 14)) $((FRAME_Y + 10)) click 1
    wait_for_exit
    expect_equal "exit status" "$?" 0
    [ -s "$WORK/xkob.err" ] && fail "xkob wrote to standard error"
    xwininfo -id "$WIN" > /dev/null 2>&1 && fail "the window is still there"
    return 0
}

# A window manager can tell a hung window: the window says who runs it and
# answers _NET_WM_PING while it runs, and not while it is stopped.
wm_ping() {
    start_wm yes
    start_xkob_in "$WORK/x" file.bin
    xprop -id "$WIN" WM_PROTOCOLS | grep -q _NET_WM_PING || fail "WM_PROTOCOLS: $(xprop -id "$WIN" WM_PROTOCOLS)"
    expect_equal "_NET_WM_PID" "$(xprop -id "$WIN" _NET_WM_PID)" "_NET_WM_PID(CARDINAL) = $XKOB_PID"
    expect_equal "WM_CLIENT_MACHINE" "$(xprop -id "$WIN" WM_CLIENT_MACHINE)" \
        "WM_CLIENT_MACHINE(STRING) = \"$(uname -n)\""
    "$PROBE" ping "$WIN" || fail "no answer to _NET_WM_PING"
    kill -STOP "$XKOB_PID"
    "$PROBE" ping "$WIN" 300 && fail "a stopped xkob answered _NET_WM_PING"
    kill -CONT "$XKOB_PID"
    "$PROBE" ping "$WIN" || fail "no answer to _NET_WM_PING after SIGCONT"
    send_keys 'ZZ'
    wait_for_exit
}

# Keys held with Super belong to the desktop, as those with Alt do: the
# window does what the headless grid does without them.
wm_super() {
    local script=':w<Enter><super+l><super+j><Right*19>i<super+b><Right>q<super+c><super+Down><Left><super+Escape>j'
    start_wm yes
    expect_like_headless "$WORK/x" "$(sed 's/<super+[^>]*>//g' <<< "$script")" file.bin
    start_xkob_in "$WORK/x" file.bin
    send_keys "$script"
    expect_cells_as_headless "$script"
    cmp -s "$WORK/x/file.bin" "$WORK/headless-files/file.bin" || fail "the file on disk differs from the headless run's"
    expect_equal "byte 1 on disk" "$(byte_at "$WORK/x/file.bin" 1)" 71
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

# --version and --help print and end without a window, with or without a
# display; so does a bad command line, on standard error with status 2.
case_prints_without_a_window() {
    local display args expected
    for display in "" ":65001"; do
        for args in --version --help "--font Mono --version" "x.bin --help" --bogus; do
            # shellcheck disable=SC2086
            if [ -z "$display" ]; then
                env -u DISPLAY "$XKOB" $args > "$WORK/out" 2> "$WORK/err"
            else
                DISPLAY=$display "$XKOB" $args > "$WORK/out" 2> "$WORK/err"
            fi
            local status=$?
            case "$args" in
                *--version)
                    expect_equal "xkob $args with DISPLAY='$display'" "$status:$(cat "$WORK/out")" "0:kob $ARGUMENT" ;;
                *--help)
                    expect_equal "xkob $args with DISPLAY='$display'" "$status:$(sed -n 2p "$WORK/out")" \
                        "0:usage: kob [option(s)] [file]" ;;
                --bogus)
                    expect_equal "xkob $args with DISPLAY='$display'" "$status:$(head -1 "$WORK/err")" \
                        "2:kob: unknown option '--bogus'" ;;
            esac
            [ "$args" = --bogus ] || [ ! -s "$WORK/err" ] || fail "xkob $args: $(cat "$WORK/err")"
        done
    done
    return 0
}

# The program, its menu entry and its icon, as cmake --install puts them.
case_installed() {
    local prefix=$WORK/prefix
    cmake --install "$(dirname "$XKOB")" --prefix "$prefix" > "$WORK/install.log" || fail "cmake --install failed"
    [ -x "$prefix/bin/xkob" ] || fail "bin/xkob not installed"
    [ -f "$prefix/share/icons/hicolor/32x32/apps/xkob.png" ] || fail "the icon is not installed"
    [ -f "$prefix/share/icons/hicolor/scalable/apps/xkob.svg" ] || fail "the scalable icon is not installed"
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
