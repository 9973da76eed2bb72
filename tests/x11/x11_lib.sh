# Helpers for the window tests of xkob: every test gets its own Xvfb (which
# picks a free display number itself), xkob with its read-back of the cells,
# xdotool for the keys, ImageMagick for the screenshots, and kob-headless to
# say what the cells must show. Sourced by x11_cases.sh.

WORK=$(mktemp -d "${TMPDIR:-/tmp}/kx.XXXXXX")
TIMEOUT=${KOB_X11_TIMEOUT:-30}
POLL=0.05
XVFB_PID=""
XKOB_PID=""
WM_PID=""
WIN=""
CELL_W=0
CELL_H=0
# The input method's compose table follows the locale; no input method server
# of the user's runs on our display.
export LC_ALL=C.UTF-8
unset XMODIFIERS
. "$(dirname "${BASH_SOURCE[0]}")/../checks_lib.sh"

cleanup() {
    [ -n "$XKOB_PID" ] && kill -CONT "$XKOB_PID" 2> /dev/null && kill "$XKOB_PID" 2> /dev/null
    [ -n "$WM_PID" ] && kill "$WM_PID" 2> /dev/null
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2> /dev/null
    wait 2> /dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

skip() {
    echo "SKIP: $*"
    exit 77
}

show_state() {
    if [ -s "$WORK/xkob.err" ]; then
        echo "--- xkob's standard error:"
        cat "$WORK/xkob.err"
    fi
}

start_xvfb() {
    command -v Xvfb > /dev/null || skip "Xvfb is not installed"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3> "$WORK/display" 2> "$WORK/xvfb.log" &
    XVFB_PID=$!
    local deadline=$((SECONDS + 10))
    until grep -q '^[0-9]' "$WORK/display" 2> /dev/null; do
        kill -0 "$XVFB_PID" 2> /dev/null || skip "Xvfb could not start: $(tail -n 1 "$WORK/xvfb.log")"
        ((SECONDS < deadline)) || skip "Xvfb did not start within 10 s"
        sleep 0.05
    done
    export DISPLAY=":$(head -n 1 "$WORK/display")"
    set_dpi 96
}

# What Xft programs read for their font size (xrdb would put it there too).
set_dpi() {
    xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	$1"
}

xkob_running() {
    kill -0 "$XKOB_PID" 2> /dev/null
}

find_window() {
    xkob_running || fail "xkob ended before its window was seen"
    WIN=$(xdotool search --pid "$XKOB_PID" 2> /dev/null | head -n 1)
    [ -n "$WIN" ] && xwininfo -id "$WIN" | grep -q 'Map State: IsViewable'
}

# Runs xkob in FOLDER on the given arguments and waits for its window, which
# may not have the keyboard yet.
launch_xkob_in() {  # folder, xkob arguments
    local folder=$1
    shift
    (cd "$folder" && exec "$XKOB" --dump-file "$WORK/dump" "$@" > "$WORK/xkob.out" 2> "$WORK/xkob.err") &
    XKOB_PID=$!
    wait_until "the window of xkob" find_window
    eval "$(xdotool getwindowgeometry --shell "$WIN")"
    CELL_W=$((WIDTH / 80))
    CELL_H=$((HEIGHT / 25))
}

# Runs xkob in FOLDER and gives it the keyboard (without a window manager
# nobody else does).
start_xkob_in() {  # folder, xkob arguments
    launch_xkob_in "$@"
    xdotool windowfocus --sync "$WIN"
}

stop_xkob() {
    kill "$XKOB_PID"
    wait_for_exit
}

# The exit status of xkob once it has ended.
wait_for_exit() {
    wait_until "xkob to end" eval '! xkob_running'
    wait "$XKOB_PID"
    local status=$?
    XKOB_PID=""
    return $status
}

request_dump() {
    rm -f "$WORK/dump"
    xprop -id "$WIN" -f _KOB_DUMP 8s -set _KOB_DUMP 1
    wait_until "a dump from xkob" test -s "$WORK/dump"
}

# A dump without its label and its count of drawing calls: the window counts
# the runs it drew, the headless build the editor's drawing calls.
cells_of_xkob() {
    sed '1d; s/ draws [0-9]*$//' "$WORK/dump"
}

# The xdotool key names of a script token of kob-headless.
keys_of_token() {
    case "$1" in
        Enter) echo Return ;;
        Esc) echo Escape ;;
        BS) echo BackSpace ;;
        PgUp) echo Prior ;;
        PgDn) echo Next ;;
        Del) echo Delete ;;
        Ins) echo Insert ;;
        lt) echo less ;;
        Tab | Up | Down | Left | Right | Home | End | F1) echo "$1" ;;
        # The characters that the tests type by other keys than their own.
        xE9) echo dead_acute e ;;
        x01) echo ctrl+a ;;
        x15) echo ctrl+u ;;
        alt+* | super+*) echo "$1" ;;
        *) fail "no keys known for <$1>" ;;
    esac
}

# The window pixels for a grid of W x H cells and a few pixels more, which
# belong to no cell.
resize_to() {  # columns, rows
    xdotool windowsize "$WIN" $(($1 * CELL_W + CELL_W - 1)) $(($2 * CELL_H + CELL_H - 1))
}

send_token() {  # token without its brackets
    local name=${1%\**} count=1 keys=() i
    [[ $1 == *\** ]] && count=${1##*\*}
    case "$name" in
        resize\ *)
            local size=${name#resize }
            resize_to "${size%x*}" "${size#*x}"
            return ;;
        focus-out)
            xdotool windowfocus --sync "$(xwininfo -root | awk '/Window id:/ {print $4}')"
            return ;;
        focus-in)
            xdotool windowfocus --sync "$WIN"
            return ;;
        close)
            "$PROBE" close "$WIN"
            return ;;
    esac
    for ((i = 0; i < count; i++)); do keys+=($(keys_of_token "$name")); done
    xdotool key --delay 15 "${keys[@]}"
}

# Types a key script of kob-headless into the window with xdotool.
send_keys() {  # script
    local script=$1 text="" token
    while [ -n "$script" ]; do
        if [ "${script:0:1}" != "<" ]; then
            text+=${script:0:1}
            script=${script:1}
            continue
        fi
        [ -n "$text" ] && xdotool type --delay 15 -- "$text"
        text=""
        token=${script%%>*}
        send_token "${token:1}"
        script=${script#*>}
    done
    [ -n "$text" ] && xdotool type --delay 15 -- "$text"
    return 0
}

# What kob-headless shows after the same script, on the same file in the
# same folder (the file list and the status line show where it is), when the
# editor next waits for a key. The file is put back as it was for the window;
# what the headless run left on disk is kept for comparison.
expect_like_headless() {  # folder, script, kob arguments
    local folder=$1 script=$2
    shift 2
    cp -a "$folder" "$WORK/pristine"
    (cd "$folder" && exec "$HEADLESS" --keys "$script<dump>" -- "$@") > "$WORK/headless.out" ||
        fail "kob-headless failed"
    sed -n '/^dump [0-9]*$/,/^end$/p' "$WORK/headless.out" | sed '1d; s/ draws [0-9]*$//' > "$WORK/expected"
    rm -rf "$WORK/headless-files"
    mv "$folder" "$WORK/headless-files"
    mv "$WORK/pristine" "$folder"
}

# The window's cells, after what it was sent, against the headless grid's.
expect_cells_as_headless() {  # the script, for the message
    request_dump
    cells_of_xkob > "$WORK/actual"
    cmp -s "$WORK/expected" "$WORK/actual" ||
        fail "xkob and kob-headless differ after '$1':$(printf '\n')$(diff "$WORK/expected" "$WORK/actual")"
}

screenshot() {  # file
    import -window "$WIN" "$1"
}

# The colours that a cell's pixels have, one RRGGBB a line.
cell_colours() {  # screenshot, column, row
    convert "$1" -crop "${CELL_W}x${CELL_H}+$(($2 * CELL_W))+$(($3 * CELL_H))" +repage -depth 8 \
        -format '%c' histogram:info:- | grep -o '#[0-9A-F]\{6\}' | tr -d '#' | sort -u
}

# The colours of a rectangle of the window.
area_colours() {  # screenshot, x, y, width, height
    convert "$1" -crop "${4}x${5}+$2+$3" +repage -depth 8 -format '%c' histogram:info:- |
        grep -o '#[0-9A-F]\{6\}' | tr -d '#' | sort -u
}

# The caret's bar: the bottom 2 pixel rows of its cell (the least a bar has),
# all in one colour.
caret_bar_colour() {  # screenshot, column, row
    area_colours "$1" $(($2 * CELL_W)) $((($3 + 1) * CELL_H - 2)) "$CELL_W" 2
}

# How many pixel rows, up from the bottom of the cell, are all the colour.
caret_bar_height() {  # screenshot, column, row, colour
    local rows=0
    while ((rows < CELL_H)) &&
        [ "$(area_colours "$1" $(($2 * CELL_W)) $((($3 + 1) * CELL_H - rows - 1)) "$CELL_W" 1)" = "$4" ]; do
        rows=$((rows + 1))
    done
    echo "$rows"
}

# What fontconfig and Xft give for a pattern, measured by x11-probe:
# FONT_W (the advance), FONT_H (ascent plus descent), FONT_PX (the size in
# pixels), FONT_MONO (1 when every ASCII character has the same advance).
font_metrics() {  # pattern
    local line
    line=$("$PROBE" font "$1") || fail "x11-probe could not measure the font of '$1'"
    read -r _ FONT_W _ ascent _ descent _ FONT_PX _ FONT_MONO _ FONT_FAMILY <<< "$line"
    FONT_H=$((ascent + descent))
}

# A window manager that reparents, as on a desktop: openbox with the tests'
# own configuration, which says whether a new window gets the focus.
start_wm() {  # focus new windows: yes or no
    command -v openbox > /dev/null || skip "openbox is not installed"
    sed "s/FOCUS_NEW/$1/" "$(dirname "${BASH_SOURCE[0]}")/openbox-rc.xml" > "$WORK/rc.xml"
    openbox --config-file "$WORK/rc.xml" > "$WORK/openbox.log" 2>&1 &
    WM_PID=$!
    wait_until "openbox to take the screen" eval 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'
}

# The window manager's frame around the window: FRAME_X, FRAME_Y, FRAME_W,
# FRAME_H on the screen.
frame_geometry() {
    local frame=$WIN parent
    for (( ; ; )); do
        parent=$(xwininfo -id "$frame" -tree | awk '/Parent window id/ {print $4}')
        xwininfo -id "$parent" | grep -q 'the root window' && break
        frame=$parent
    done
    eval "$(xwininfo -id "$frame" | awk '/Absolute upper-left X/ {print "FRAME_X=" $4}
        /Absolute upper-left Y/ {print "FRAME_Y=" $4} /Width:/ {print "FRAME_W=" $2} /Height:/ {print "FRAME_H=" $2}')"
}
