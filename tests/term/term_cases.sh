#!/bin/bash
# Real-terminal tests of kob in tmux: term_cases.sh CASE KOB [ARGUMENT]
# Exit status 0 passes, 1 fails, 77 skips (no tmux).
set -u

CASE=$1
KOB=$2
ARGUMENT=${3:-}

command -v tmux > /dev/null || {
    echo "tmux is not installed" >&2
    exit 77
}
. "$(dirname "$0")/term_lib.sh"

ABC="$WORK/abc.bin"
make_abc_file "$ABC"
STATUS_OF_ABC=" --RO-- [0.00%] [0/1000] [065,0x41,ASC] [$ABC]"
TITLE="kob [Hexadecimal File Editor]"

start_on_abc() {
    start_kob_on -r "$ABC"
    wait_until "the status line" row_is 24 "$STATUS_OF_ABC"
}

hex_bytes_in_row() {
    row "$1" | grep -o ' [0-9A-F][0-9A-F]' | wc -l
}

case_first_screen() {
    start_on_abc
    row_starts_with 0 " 41 42 43 44 45 46" || fail "first dump row"
    expect_equal "alternate screen" "$(pane_value alternate_on)" 1
    expect_equal "title" "$(pane_value pane_title)" "$TITLE"
    expect_equal "cursor visible" "$(pane_value cursor_flag)" 1
    expect_equal "cursor on the first byte" "$(pane_value cursor_x),$(pane_value cursor_y)" "1,0"
    stream_has $'\033[4 q' || fail "no underline cursor asked for"
}

# ARGUMENT: a terminal type, with the colours it must show for the dump
# (green on black) and for the status line (bright white on black).
case_colours() {
    local dump status
    case "$ARGUMENT" in
        tmux-256color)
            # The fixed colour cube, which themes leave alone: 16 is black.
            dump=$'\033\\[38;5;28m\033\\[48;5;16m 41 42'
            status=$'\033\\[1m\033\\[38;5;231m --RO--' ;;
        screen)
            dump=$'\033\\[32m\033\\[40m 41 42'
            status=$'\033\\[1m\033\\[37m --RO--' ;;
        vt100)
            # No colours: inverse and bold stand in.
            dump=$'\033\\[7mA\033\\[0m'
            status=$'\033\\[1m --RO--' ;;
        direct)
            # A terminal type of our own whose colour numbers are RGB values.
            command -v tic > /dev/null || exit 77
            printf '%s\n' 'kob-direct|tmux with direct colour,' \
                "  use=$PANE_TERM, RGB, colors#0x1000000, pairs#0x10000," \
                '  setaf=\E[%?%p1%{8}%<%t3%p1%d%e38:2::%p1%{65536}%/%d:%p1%{256}%/%{255}%&%d:%p1%{255}%&%d%;m,' \
                '  setab=\E[%?%p1%{8}%<%t4%p1%d%e48:2::%p1%{65536}%/%d:%p1%{256}%/%{255}%&%d:%p1%{255}%&%d%;m,' \
                > "$WORK/direct.src"
            tic -x -o "$WORK/terminfo" "$WORK/direct.src" || fail "tic failed"
            ARGUMENT=kob-direct
            dump=$'\033\\[38;2;0;144;0m\033\\[48;2;1;1;1m 41 42'
            status=$'\033\\[1m\033\\[38;2;254;254;254m --RO--' ;;
        *) fail "no colours known for $ARGUMENT" ;;
    esac
    write_runner -r "$ABC"
    sed -i "1i export TERMINFO_DIRS=$WORK/terminfo: TERM=$ARGUMENT" "$WORK/run.sh"
    start_pane
    wait_until "the status line" row_is 24 "$STATUS_OF_ABC"
    local looks
    looks=$(tm capture-pane -p -e -t "$PANE")
    grep -q "$dump" <<< "$looks" || fail "dump colours: $(head -1 <<< "$looks" | cat -v)"
    grep -q "$status" <<< "$looks" || fail "status line colours: $(tail -1 <<< "$looks" | cat -v)"
}

case_resize() {
    start_on_abc
    local wide
    wide=$(hex_bytes_in_row 0)
    tm resize-window -t "$PANE" -x 60 -y 15
    wait_until "the status line on row 14" row_contains 14 "RO-- [0.00%] [0/1000]"
    local narrow
    narrow=$(hex_bytes_in_row 0)
    ((narrow < wide)) || fail "60 columns show $narrow bytes a row, 80 showed $wide"
    local longest
    longest=$(screen | awk '{ if (length($0) > n) n = length($0) } END { print n }')
    ((longest <= 60)) || fail "a row of $longest characters in 60 columns"
    tm resize-window -t "$PANE" -x 100 -y 30
    wait_until "the status line on row 29" row_is 29 "$STATUS_OF_ABC"
    (($(hex_bytes_in_row 0) > wide)) || fail "100 columns show no more bytes a row than 80"
    row_starts_with 0 " 41 42 43" || fail "first dump row after growing"
}

case_quit() {
    start_on_abc
    tm send-keys -t "$PANE" Z Z
    wait_for_kob_end
    expect_exit_status 0
    expect_terminal_restored
}

# ARGUMENT: the signal, then kob's exit status; an end request lets the
# editor quit by itself, a crash dies of its signal.
case_signal() {
    local signal=${ARGUMENT%:*} status=${ARGUMENT#*:}
    start_on_abc
    kill -s "$signal" "$(cat "$WORK/pid")"
    wait_for_kob_end
    expect_exit_status "$status"
    expect_terminal_restored
}

# A file name made of escape sequences: a title change, leaving the
# alternate screen, clearing it. ARGUMENT: the locale, then what stands for
# a byte the terminal must not get.
case_hostile_name() {
    local locale=${ARGUMENT%:*} placeholder=${ARGUMENT#*:}
    local name=$'\033]2;pwned\a\033[?1049l\033[2J.bin'
    cp "$ABC" "$WORK/$name"
    write_runner -r "$name"
    sed -i "1i export LC_ALL=$locale" "$WORK/run.sh"
    start_pane
    wait_until "the status line" row_contains 24 " --RO-- [0.00%] [0/1000]"
    local shown="${placeholder}]2;pwned${placeholder}${placeholder}[?1049l${placeholder}[2J.bin"
    row_contains 24 "$shown" || fail "the name is not shown as '$shown'"
    expect_equal "title" "$(pane_value pane_title)" "$TITLE"
    expect_equal "alternate screen" "$(pane_value alternate_on)" 1
    row_starts_with 0 " 41 42 43" || fail "the dump was disturbed"
    stream_has $'\033]2;pwned' && fail "the title sequence reached the terminal"
    stream_has $'\033[?1049l' && fail "a screen switch reached the terminal"
    tm send-keys -t "$PANE" Z Z
    wait_for_kob_end
    expect_exit_status 0
}

cursor_is() {  # visible flag, then column,row
    [ "$(pane_value cursor_flag) $(pane_value cursor_x),$(pane_value cursor_y)" = "$1 $2" ]
}

# Focus reports: a session without a client has no focus, so tmux reports
# focus lost as soon as kob asks for reports; a client attaching brings it
# back. The cursor follows (a terminal that cannot hide it, like the vt100,
# gets it parked in the corner). The second report comes while a command
# line is being typed, where a report leaking out as Escape and characters
# would show. ARGUMENT: the terminal type.
case_focus() {
    write_tmux_conf "set -g focus-events on"
    write_runner -r "$ABC"
    sed -i "1i export TERM=$ARGUMENT" "$WORK/run.sh"
    start_pane
    wait_until "the status line" row_is 24 "$STATUS_OF_ABC"
    if [ "$ARGUMENT" = vt100 ]; then
        wait_until "the cursor to be parked without focus" cursor_is 1 79,24
    else
        wait_until "the cursor to hide without focus" pane_value_is cursor_flag 0
    fi
    tm send-keys -t "$PANE" :
    wait_until "the command line" row_is 24 ":"
    OUTER_SOCKET="$SOCKET-outer"
    tmux -L "$OUTER_SOCKET" -f /dev/null new-session -d -x 80 -y 25 \
        "env -u TMUX tmux -u -L $SOCKET attach -t $PANE" || fail "no client could attach"
    wait_until "the cursor to show with focus" cursor_is 1 1,24
    expect_equal "command line after the report" "$(row 24)" ":"
    tm send-keys -t "$PANE" Escape
    wait_until "the status line after Escape" row_is 24 "$STATUS_OF_ABC"
    row_starts_with 0 " 41 42 43" || fail "the dump was disturbed"
}

# The rows and the cursor the headless build shows after the keys so far,
# for shows_expected.
expect_dump() {  # the headless build's dump
    EXPECTED_ROWS=$(grep '^text ' <<< "$1" | sed -e 's/^text [0-9]* |//' -e 's/|$//' -e 's/\\x5C/\\/g' -e 's/ *$//')
    EXPECTED_CARET=$(sed -n 's/^screen .* caret \([-0-9]*,[-0-9]*\) visible \([01]\).*/\2 \1/p' <<< "$1")
}

# A hidden caret may also be a cursor parked in the corner, where the
# terminal cannot hide it.
shows_expected() {
    [ "$(screen)" = "$EXPECTED_ROWS" ] || return 1
    local place=${EXPECTED_CARET#* }
    [ "${EXPECTED_CARET% *}" = 1 ] && { cursor_is 1 "$place"; return; }
    pane_value_is cursor_flag 0 || cursor_is 1 "$(($(pane_value pane_width) - 1)),$(($(pane_value pane_height) - 1))"
}

# The terminal shows what the editor drew, key after key: the rows and the
# cursor of each step against the headless build's after the same keys.
# ARGUMENT: a terminal type, or "bare", one that can address the cursor
# but has no other motion (no line feed, no backspace, no relative or
# column motions, no home), made with tic.
case_shows_what_was_drawn() {
    local type=$ARGUMENT headless
    headless="$(dirname "$KOB")/kob-headless"
    [ -x "$headless" ] || fail "no $headless"
    if [ "$type" = bare ]; then
        command -v tic > /dev/null || exit 77
        printf '%s\n' 'kob-bare|tmux with the cursor address as its only motion,' \
            "  hpa@, vpa@, cuf@, cub@, cuf1@, cub1@, cud1@, cud@, home@, use=$PANE_TERM," > "$WORK/bare.src"
        tic -x -o "$WORK/terminfo" "$WORK/bare.src" || fail "tic failed"
        type=kob-bare
    fi
    write_runner -r "$ABC"
    sed -i "1i export TERMINFO_DIRS=$WORK/terminfo: TERM=$type" "$WORK/run.sh"
    start_pane
    wait_until "the status line" row_is 24 "$STATUS_OF_ABC"
    # tmux keys | the same keys in the headless script. Jumps stand in for
    # the page keys, which not every terminal type has.
    local steps=(
        "Right|<Right>" "Right|<Right>" "Down|<Down>" "l|l" "h|h" ": 4 5 6 Enter|:456<Enter>"
        ": 9 9 9 Enter|:999<Enter>" "Up|<Up>" "Left|<Left>" ": 0 Enter|:0<Enter>" "k|k" "i|i"
        "Escape|<Esc>" ": x y Enter|:xy<Enter>" "Escape|<Esc>" "/|/" "4 2|42" "Enter|<Enter>" "n|n"
        ": h Enter|:h<Enter>" "Enter|<Enter>" "resize 60x15|<resize 60x15>" "Right|<Right>"
        "resize 100x30|<resize 100x30>" ": 5 0 % Enter|:50%<Enter>")
    local script="" step keys size
    for step in "${steps[@]}"; do
        keys=${step%%|*}
        script+=${step#*|}
        if [[ $keys == resize* ]]; then
            size=${keys#resize }
            tm resize-window -t "$PANE" -x "${size%x*}" -y "${size#*x}"
        else
            # shellcheck disable=SC2086
            tm send-keys -t "$PANE" $keys
        fi
        expect_dump "$("$headless" --keys "$script" -- -r "$ABC")"
        wait_until "the screen after $script" shows_expected
    done
}

# Without a terminal kob says so and ends; it sends nothing to a screen.
case_not_a_terminal() {
    "$KOB" -r "$ABC" < /dev/null > "$WORK/out" 2> "$WORK/err"
    expect_equal "exit status with stdin not a terminal" "$?" 1
    grep -q "must be a terminal" "$WORK/err" || fail "message: $(cat "$WORK/err")"
    [ -s "$WORK/out" ] && fail "output on stdout: $(cat -v "$WORK/out")"
    # Standard input a terminal, standard output a file.
    write_runner -r "$ABC"
    sed -i 's|^sh -c .*|& > out 2> err|' "$WORK/run.sh"
    start_pane
    wait_for_kob_end
    expect_exit_status 1
    grep -q "must be a terminal" "$WORK/err" || fail "message: $(cat "$WORK/err")"
    [ -s "$WORK/out" ] && fail "output on stdout: $(cat -v "$WORK/out")"
    expect_equal "alternate screen" "$(pane_value alternate_on)" 0
}

# A search through a 1 TiB sparse file runs for minutes; Escape stops it at
# once and leaves the cursor where it was.
case_search_escape() {
    local big="$WORK/big.bin"
    truncate -s 1T "$big" 2> /dev/null || exit 77
    start_kob_on -r "$big"
    wait_until "the status line" row_contains 24 "[0/1099511627776]"
    tm send-keys -t "$PANE" / M R K Enter
    wait_until "the search running" row_contains 24 "Searching"
    local started
    started=$(date +%s%N)
    tm send-keys -t "$PANE" Escape
    wait_until "the search stopped" row_contains 24 "SEARCH CANCELLED..."
    echo "stopped $(( ($(date +%s%N) - started) / 1000000 )) ms after Escape was sent"
    tm send-keys -t "$PANE" Right
    wait_until "the cursor back on its way" row_contains 24 "[1/1099511627776]"
}

"case_$CASE"
echo "PASS: $CASE $ARGUMENT"
