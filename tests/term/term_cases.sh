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
    # The caret blinks as a window's does: a blinking underline (DECSCUSR 3).
    stream_has $'\033[3 q' || fail "no blinking underline cursor asked for"
}

# ARGUMENT: a terminal type (or what the user says beside one), with the
# colours it must show for the dump (green on black) and for the status
# line (bright white on black).
case_colours() {
    local dump status said='' none=''
    case "$ARGUMENT" in
        truecolor | 24bit)
            # A 256-colour type, and the terminal saying it shows exact colours:
            # kob writes them itself, black as black.
            said="COLORTERM=$ARGUMENT"
            ARGUMENT=$PANE_TERM
            dump=$'\033\\[38;2;0;144;0m\033\\[48;2;0;0;0m 41 42'
            status=$'\033\\[1m\033\\[38;2;254;254;254m --RO--' ;;
        rgb)
            # A 256-colour type whose entry has the RGB capability.
            command -v tic > /dev/null || exit 77
            printf '%s\n' 'kob-rgb|tmux that shows exact colours,' "  use=$PANE_TERM, RGB," > "$WORK/rgb.src"
            tic -x -o "$WORK/terminfo" "$WORK/rgb.src" || fail "tic failed"
            ARGUMENT=kob-rgb
            dump=$'\033\\[38;2;0;144;0m\033\\[48;2;0;0;0m 41 42'
            status=$'\033\\[1m\033\\[38;2;254;254;254m --RO--' ;;
        no_color)
            # The terminal's own colours; inverse and bold keep the modes apart,
            # whatever else the terminal says.
            said="NO_COLOR=1 COLORTERM=truecolor"
            ARGUMENT=$PANE_TERM
            none=$'\033\\[[34]8[;:]'
            dump=$'\033\\[7mA\033\\[0m'
            status=$'\033\\[1m --RO--' ;;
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
    sed -i "1i unset COLORTERM NO_COLOR; export TERMINFO_DIRS=$WORK/terminfo: TERM=$ARGUMENT $said" "$WORK/run.sh"
    start_pane
    wait_until "the status line" row_is 24 "$STATUS_OF_ABC"
    local looks
    looks=$(tm capture-pane -p -e -t "$PANE")
    grep -q "$dump" <<< "$looks" || fail "dump colours: $(head -1 <<< "$looks" | cat -v)"
    grep -q "$status" <<< "$looks" || fail "status line colours: $(tail -1 <<< "$looks" | cat -v)"
    if [ -n "$none" ] && grep -q "$none" <<< "$looks"; then
        fail "colours where none were wanted: $(head -1 <<< "$looks" | cat -v)"
    fi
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

# A resized terminal keeps some of what it showed, but the editor's window
# is erased to its background before it is painted again: a cell that the
# editor leaves alone at the new size shows a blank, not the old picture.
case_resize_erases() {
    : > "$WORK/empty.bin"
    write_runner -r "$WORK/empty.bin"
    start_pane
    wait_until "the empty file's rows" row_is 0 "~"
    # At 1 x 1 the one cell is the status line's, which shows none of it.
    tm resize-window -t "$PANE" -x 1 -y 1
    wait_until "the one cell erased" row_is 0 ""
    # At 3 x 2 the status line has two cells: the start of its marks, never
    # the end of a cut line.
    tm resize-window -t "$PANE" -x 3 -y 2
    wait_until "the status line's first two characters" row_is 1 " -"
    row_is 0 "" || fail "row 0 at 3 x 2: '$(row 0)'"
}

# Under a file-size limit (ulimit -f) a byte typed past it cannot be written:
# the write fails with error 27 on the bottom row, as any failed write does,
# and the editor goes on; the system's default for the limit would end it.
written_at_10() {
    row_contains 24 "[11/4096]" || row_is 24 "^ journal unavailable: 27"
}

case_file_size_limit() {
    local file="$WORK/big.bin"
    head -c 4096 /dev/zero | tr '\0' A > "$file"
    cp "$file" "$WORK/expected.bin"
    write_runner "$file"
    sed -i "1i ulimit -f 1" "$WORK/run.sh"
    start_pane
    wait_until "the status line" row_contains 24 "[0/4096]"
    tm send-keys -t "$PANE" : w Enter : 3 0 0 0 Enter
    wait_until "the jump" row_contains 24 "[3000/4096]"
    tm send-keys -t "$PANE" i 4 2 Right
    wait_until "the failed write" row_is 24 "^ERROR 27: Failed to write file $file"
    tm send-keys -t "$PANE" Escape : 1 0 Enter i 4 2 Right
    # The build's journal, once larger than the limit, cannot take the
    # record of that byte: that is said once, and the byte is written all
    # the same.
    wait_until "the write at 10" written_at_10
    if row_is 24 "^ journal unavailable: 27"; then tm send-keys -t "$PANE" Escape; fi
    wait_until "the jump to 10" row_contains 24 "[11/4096]"
    tm send-keys -t "$PANE" Escape Z Z
    wait_for_kob_end
    expect_exit_status 0
    printf B | dd of="$WORK/expected.bin" bs=1 seek=10 conv=notrunc status=none
    cmp "$file" "$WORK/expected.bin" || fail "the file holds other bytes than the one written at 10"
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

# Sends the signal and waits for kob to be gone; prints how long it took.
# The bound here is generous, the figure printed is the one to look at.
end_kob_with() {  # signal, what kob was doing
    local pid started waited
    pid=$(cat "$WORK/pid")
    started=$(date +%s%N)
    kill -s "$1" "$pid"
    while kill -0 "$pid" 2> /dev/null; do
        waited=$((($(date +%s%N) - started) / 1000000))
        ((waited < 5000)) || fail "kob still running 5 s after SIG$1 $2"
    done
    echo "ended $((($(date +%s%N) - started) / 1000000)) ms after SIG$1 $2"
}

# ARGUMENT: the signal, then what kob is doing when it comes: waiting for a
# key, holding a typed value not yet written, searching a 1 TiB file (read
# whole: see start_kob_without_holes_on), or
# listing a folder of 100,000 entries. kob ends at once, gives the terminal
# back and writes nothing.
case_end_request() {
    local signal=${ARGUMENT%-*} doing=${ARGUMENT#*-} file=$ABC
    case $doing in
        search)
            file="$WORK/big.bin"
            truncate -s 1T "$file" 2> /dev/null || exit 77 ;;
        list)
            seq -f "$WORK/entry-%06g" 1 100000 | xargs touch ;;
    esac
    cp "$ABC" "$WORK/before.bin"
    case $doing in
        typed) start_kob_on "$file" ;;
        search) start_kob_without_holes_on -r "$file" ;;
        *) start_kob_on -r "$file" ;;
    esac
    wait_until "the status line" row_contains 24 "[0/"
    case $doing in
        typed)
            tm send-keys -t "$PANE" : w Enter i 7
            wait_until "overwrite mode" row_contains 24 "--OVERWRITE--"
            tm send-keys -t "$PANE" E
            wait_until "the typed value" row_starts_with 0 " 7E 42" ;;
        search)
            tm send-keys -t "$PANE" / M R K Enter
            wait_until "the search running" row_contains 24 "Searching" ;;
        list)
            tm send-keys -t "$PANE" : l s Enter
            sleep 0.05 ;;
    esac
    end_kob_with "$signal" "while $doing"
    wait_for_kob_end
    expect_terminal_restored
    cmp -s "$ABC" "$WORK/before.bin" || fail "the file changed"
}

# A terminal that takes no more output (its window frozen, its connection
# stalled: here the tmux server is stopped, and kob is made to draw its
# whole screen again and again by resize signals) must not keep an end
# request from ending kob. It dies of the request, with the terminal's modes
# put back; the screen bytes the terminal would not take are left out.
case_end_request_frozen() {
    start_on_abc
    local server pid i
    server=$(tm display -p '#{pid}')
    pid=$(cat "$WORK/pid")
    kill -STOP "$server"
    for ((i = 0; i < 100; i++)); do
        kill -WINCH "$pid"
        sleep 0.005
    done
    end_kob_with TERM "while the terminal reads nothing"
    kill -CONT "$server"
    wait_for_kob_end
    expect_exit_status 143
    cmp -s "$WORK/stty.before" "$WORK/stty.after" ||
        fail "terminal modes changed: $(diff "$WORK/stty.before" "$WORK/stty.after")"
}

# Another program changes the file while kob shows its bytes 950 to 999.
# ARGUMENT: truncated (to 500 bytes), grown (by 500 bytes), replaced (a
# rename puts another file at its name), hardlinked (the same, the file kob
# opened keeping a second name), relinked (the name is a symbolic link,
# pointed at another file) or removed. A byte typed at 950 and one at 400
# are written only inside the file's present size and only while the name
# still leads to the file kob opened; the size never changes, each refusal
# is shown with its code, and a refused value leaves the dump at once.
case_changed_while_open() {
    local file="$WORK/data.bin" other="$WORK/other.bin" kept="$WORK/kept.bin"
    cp "$ABC" "$other"
    if [ "$ARGUMENT" = relinked ]; then
        cp "$ABC" "$kept"
        ln -s kept.bin "$file"
    else
        cp "$ABC" "$file"
    fi
    start_kob_on "$file"
    wait_until "the status line" row_contains 24 "[0/1000]"
    tm send-keys -t "$PANE" : 9 5 0 Enter
    wait_until "the jump" row_contains 24 "[950/1000]"
    tm send-keys -t "$PANE" : w Enter
    wait_until "writing switched on" row_contains 24 "Writing is ON"
    case $ARGUMENT in
        truncated) truncate -s 500 "$file" ;;
        grown) head -c 500 /dev/zero >> "$file" ;;
        replaced) mv "$other" "$file" ;;
        hardlinked)
            ln "$file" "$kept"
            mv "$other" "$file" ;;
        relinked) ln -sfn other.bin "$file" ;;
        removed) rm "$file" ;;
    esac
    local at950="^ERROR 116: $file was removed or replaced, not written" at400="^ERROR 116: "
    case $ARGUMENT in
        truncated) at950="^ERROR 27: " at400="[401/1000]" ;;
        grown) at950="[951/1000]" at400="[401/1000]" ;;
    esac
    tm send-keys -t "$PANE" i 7 E Right
    wait_until "the byte at 950: $at950" row_contains 24 "$at950"
    case $at950 in
        ^ERROR*) screen | head -24 | grep -q ' 7E' && { show_state; fail "the refused value is still shown"; } ;;
    esac
    tm send-keys -t "$PANE" Escape : 4 0 0 Enter i 7 E Right
    wait_until "the byte at 400: $at400" row_contains 24 "$at400"
    tm send-keys -t "$PANE" Escape Z Z
    wait_for_kob_end
    expect_exit_status 0
    local expected="$WORK/expected.bin"
    cp "$ABC" "$expected"
    case $ARGUMENT in
        truncated)
            truncate -s 500 "$expected"
            printf '\176' | dd of="$expected" bs=1 seek=400 conv=notrunc status=none ;;
        grown)
            head -c 500 /dev/zero >> "$expected"
            printf '\176' | dd of="$expected" bs=1 seek=950 conv=notrunc status=none
            printf '\176' | dd of="$expected" bs=1 seek=400 conv=notrunc status=none ;;
        removed)
            [ -e "$file" ] && fail "a file was made at the removed file's name"
            return ;;
    esac
    cmp "$file" "$expected" || fail "the file is not as expected: $(cmp -l "$file" "$expected" | head -3)"
    if [ -e "$kept" ]; then
        cmp "$kept" "$ABC" || fail "the file kob opened took a byte under its other name"
    fi
}

# kob holds the file it shows open for reading only, so that a program it
# shows can still be run; ":w" opens it for writing as well (the program is
# then busy), and ":r" closes that again.
access_modes() {  # the access modes (0 read, 1 write, 2 both) of kob's descriptors of $1
    local pid fd
    pid=$(cat "$WORK/pid")
    for fd in /proc/"$pid"/fd/*; do
        [ "$(readlink "$fd")" = "$1" ] || continue
        awk '/^flags:/ { print substr($2, length($2)) % 4 }' /proc/"$pid"/fdinfo/"${fd##*/}"
    done | sort | tr '\n' ' '
}

case_write_descriptor() {
    local program="$WORK/program"
    cp /bin/true "$program"
    start_kob_on "$program"
    wait_until "the status line" row_contains 24 "[0/"
    expect_equal "descriptors while writing is off" "$(access_modes "$program")" "0 "
    "$program" || fail "the program kob shows cannot be run"
    tm send-keys -t "$PANE" : w Enter
    wait_until "writing switched on" row_contains 24 "Writing is ON"
    expect_equal "descriptors while writing is on" "$(access_modes "$program")" "0 2 "
    "$program" 2>/dev/null && fail "the program ran while kob could write it"
    tm send-keys -t "$PANE" : r Enter
    wait_until "writing switched off" row_contains 24 "Writing is OFF"
    expect_equal "descriptors once writing is off again" "$(access_modes "$program")" "0 "
    "$program" || fail "the program cannot be run once writing is off again"
    tm send-keys -t "$PANE" Z Z
    wait_for_kob_end
    expect_exit_status 0
}

# A storm of sizes on every screen, with keys in between: 1,000 sizes in
# all (random ones with a fixed seed, and 1 x 1, 2 x 2, 5 columns, 1 row
# and back among them), 200 on each of the intro, the help, the file list,
# the dump and the search, all sent by tmux at a brisk pace. Afterwards kob
# still draws the dump right on 80 x 25, quits on ZZ with status 0 (a
# sanitizer finding would end it otherwise) and leaves the file as it was.
storm_lines() {  # key groups to send after each size, separated by commas
    local keys i w h
    IFS=, read -r -a keys <<< "$1"
    for ((i = 0; i < 200; i++)); do
        case $((i % 25)) in
            0) w=1 h=1 ;;
            1) w=2 h=2 ;;
            2) w=5 h=$((1 + RANDOM % 60)) ;;
            3) w=$((1 + RANDOM % 200)) h=1 ;;
            4) w=80 h=25 ;;
            *) w=$((1 + RANDOM % 200)) h=$((1 + RANDOM % 60)) ;;
        esac
        echo "resize-window -t $PANE -x $w -y $h"
        echo "send-keys -t $PANE ${keys[i % ${#keys[@]}]}"
        # A moment for kob to take each size: without it tmux is so much
        # faster that kob would see only the last of many.
        echo "run-shell -d 0.004"
    done
}

# Between the screens: a size that shows them, and time to take it, so that
# the keys that change the screen act on what a user would see.
storm_settle() {
    echo "resize-window -t $PANE -x 80 -y 25"
    echo "run-shell -d 0.1"
}

case_resize_storm() {
    RANDOM=2026
    cp "$ABC" "$WORK/before.bin"
    start_kob_on -r
    wait_until "the intro" row_contains 0 "kob"
    {
        storm_lines "j,x"
        storm_settle
        echo "send-keys -t $PANE : h Enter"
        storm_lines "j : h Enter"
        storm_settle
        echo "send-keys -t $PANE Escape : l s Enter"
        storm_lines "Down,Right,PgDn,Up,Left,PgUp"
        storm_settle
        echo "send-keys -t $PANE a b c . Enter"
        storm_lines "j,l,PgDn,k,h,PgUp,Home,Right,Left"
        storm_settle
        echo "send-keys -t $PANE /"
        storm_lines "4,1,BSpace,Right,4"
        storm_settle
        # The storm's end, which a repaint keeps: the cursor on an address
        # that the search screen never shows and the storm is unlikely to
        # stop on.
        echo "send-keys -t $PANE Escape : 1 2 3 Enter"
    } > "$WORK/storm.tmux"
    local started=$SECONDS
    tm source-file "$WORK/storm.tmux" || fail "tmux could not run the storm"
    wait_until "the end of the storm" row_contains 24 "[123/1000]"
    echo "storm of 1000 sizes taken in $((SECONDS - started)) s"
    tm send-keys -t "$PANE" Home
    wait_until "the first row" row_starts_with 0 " 41 42 43"
    wait_until "the status line" row_contains 24 "[0/1000] [065,0x41,ASC]"
    tm send-keys -t "$PANE" Z Z
    wait_for_kob_end
    expect_exit_status 0
    expect_terminal_restored
    cmp -s "$ABC" "$WORK/before.bin" || fail "the file changed"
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

# Names holding control bytes (C0, DEL and the C1 CSI), invalid UTF-8 and a
# format, each opened in turn: none of their bytes reaches the terminal as
# it is, in the locale given as ARGUMENT, and the dump beside them stays
# whole.
case_hostile_bytes() {
    local names=($'a\001\002\007\010\177\233[2Jb.bin' $'\377\376\303(\355\240\200.bin' '%s%n%x.bin') name
    for name in "${names[@]}"; do
        rm -f "$WORK/done" "$WORK/pid" "$WORK/stream" "$WORK/go"
        tmux_end "$SOCKET"
        cp "$ABC" "$WORK/$name"
        write_runner -r "$name"
        sed -i "1i export LC_ALL=$ARGUMENT" "$WORK/run.sh"
        start_pane
        wait_until "the status line" row_contains 24 " --RO-- [0.00%] [0/1000]"
        row_starts_with 0 " 41 42 43" || fail "the dump was disturbed"
        tm send-keys -t "$PANE" Z Z
        wait_for_kob_end
        local raw
        for raw in $'\001\002\007' $'\177\233' $'\302\233' $'\377\376' $'\355\240\200'; do
            stream_has "$raw" && fail "bytes $(printf %q "$raw") of the name reached the terminal"
        done
        stream_has '%s%n%x.bin' || [ "$name" != '%s%n%x.bin' ] || fail "the name with a format is not shown as it is"
    done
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
    tmux_on "$OUTER_SOCKET" /dev/null new-session -d -x 80 -y 25 \
        "env -u TMUX tmux -u -L $SOCKET attach -t $PANE" || fail "no client could attach"
    wait_until "the cursor to show with focus" cursor_is 1 1,24
    expect_equal "command line after the report" "$(row 24)" ":"
    tm send-keys -t "$PANE" Escape
    wait_until "the status line after Escape" row_is 24 "$STATUS_OF_ABC"
    row_starts_with 0 " 41 42 43" || fail "the dump was disturbed"
}

# The window title: on terminals that keep a stack of titles kob pushes the
# user's title, sets its own and pops the user's back on the way out; on any
# other it leaves the title alone. The type alone decides, so kob is not
# told that it runs inside tmux. ARGUMENT: the terminal type, then "set" or
# "none". A type ncurses lacks here is made with tic from the pane's own.
case_title() {
    local type=${ARGUMENT%:*} expected=${ARGUMENT#*:}
    if ! infocmp "$type" > /dev/null 2>&1; then
        command -v tic > /dev/null || exit 77
        printf '%s\n' "$type|a terminal of the $type family, as the pane," "  use=$PANE_TERM," > "$WORK/$type.src"
        tic -x -o "$WORK/terminfo" "$WORK/$type.src" || fail "tic failed"
    fi
    write_runner -r "$ABC"
    sed -i "1i unset TMUX; export TERMINFO_DIRS=$WORK/terminfo: TERM=$type" "$WORK/run.sh"
    start_pane
    wait_until "the status line" row_is 24 "$STATUS_OF_ABC"
    if [ "$expected" = set ]; then
        expect_equal "title while kob runs" "$(pane_value pane_title)" "$TITLE"
        stream_has $'\033[22;0t' || fail "the user's title was not pushed"
    else
        expect_equal "title while kob runs" "$(pane_value pane_title)" "$SHELL_TITLE"
        stream_has $'\033]2;kob' && fail "a title was set on $type"
        stream_has $'\033[22;0t' && fail "a title was pushed on $type"
    fi
    tm send-keys -t "$PANE" Z Z
    wait_for_kob_end
    expect_exit_status 0
    # Not every one of these types has an alternate screen to leave.
    expect_equal "title after kob" "$(pane_value pane_title)" "$SHELL_TITLE"
    expect_output_undone
}

# The state of the screen that a suspend must bring back: the rows (for a
# running search, those above its progress line) and the cursor.
screen_state() {
    local rows
    rows=$(screen)
    [ "$1" = search ] && rows=$(head -24 <<< "$rows")
    echo "$rows"
    echo "cursor $(pane_value cursor_flag) $(pane_value cursor_x),$(pane_value cursor_y)"
}

# Polled briskly, so that the time it takes is worth printing.
wait_for_screen_state() {  # where, the state
    local deadline=$((SECONDS + TIMEOUT))
    until [ "$(screen_state "$1")" = "$2" ]; do
        ((SECONDS < deadline)) || fail "timed out waiting for the screen after fg: wanted
$2"
        sleep 0.005
    done
}

# kob suspended: the shell has the terminal, and kob has undone everything
# it had switched on, as it does on the way out.
expect_suspended() {
    wait_until "the shell to report kob stopped" shell_says_stopped
    ps -o stat= -p "$(cat "$WORK/pid")" | grep -q T || fail "kob is not stopped"
    expect_equal "alternate screen while stopped" "$(pane_value alternate_on)" 0
    expect_equal "cursor visible while stopped" "$(pane_value cursor_flag)" 1
    expect_equal "title while stopped" "$(pane_value pane_title)" "$SHELL_TITLE"
    expect_equal "cursor keys mode while stopped" "$(pane_value keypad_cursor_flag)" 0
    expect_output_undone
}

# Suspending and `fg`. ARGUMENT: the way (ctrlz: the key; TSTP, TTIN, TTOU:
# the signal from outside), then where kob is: at the dump, in overwrite
# mode's hex part, in the file list, typing a search pattern, typing a
# command line, holding a typed value, or searching a 1 TiB file for a
# pattern it does not hold. After `fg` the whole screen is back as it was,
# whatever is being typed goes on, and a search goes on where it was.
# "resized": at the dump, with the terminal resized while kob is stopped,
# which only the shell is told of.
case_suspend() {
    local way=${ARGUMENT%-*} where=${ARGUMENT#*-} file="$WORK/data.bin" progress=""
    cp "$ABC" "$file"
    if [ "$where" = search ]; then
        file="$WORK/big.bin"
        truncate -s 1T "$file" 2> /dev/null || exit 77
    fi
    start_shell_pane
    # The search must still run when the stop comes: it reads the holes.
    if [ "$where" = search ]; then run_kob_in_shell_without_holes "$file"; else run_kob_in_shell "$file"; fi
    wait_until "the status line" row_contains 24 "[0/"
    case $where in
        dump | resized)
            tm send-keys -t "$PANE" l l
            wait_until "the cursor on byte 2" row_contains 24 "[2/1000]" ;;
        hex | typed)
            tm send-keys -t "$PANE" : w Enter i
            wait_until "overwrite mode" row_contains 24 "--OVERWRITE--"
            if [ "$where" = typed ]; then
                tm send-keys -t "$PANE" 7
                wait_until "the typed digit" row_starts_with 0 " 07 42"
            fi ;;
        list)
            tm send-keys -t "$PANE" : l s Enter Right
            wait_until "the file list on abc.bin" row_is 24 "$WORK/abc.bin" ;;
        pattern)
            tm send-keys -t "$PANE" / C D
            wait_until "the search screen" row_is 24 "SEARCH: Expected input text values, [#chrs: 2]" ;;
        command)
            tm send-keys -t "$PANE" : 1 2
            wait_until "the command line" row_is 24 ":12" ;;
        search)
            tm send-keys -t "$PANE" / M R K Enter
            wait_until "the search running" row_contains 24 "Searching" ;;
    esac
    local before
    before=$(screen_state "$where")
    [ "$where" = search ] && progress=$(row 24)
    if [ "$way" = ctrlz ]; then
        tm send-keys -t "$PANE" C-z
    else
        kill -s "$way" "$(cat "$WORK/pid")"
    fi
    expect_suspended
    if [ "$where" = resized ]; then
        tm resize-window -t "$PANE" -x 60 -y 15
        tm send-keys -t "$PANE" f g Enter
        wait_until "the dump at 60 x 15" row_contains 14 "[2/1000]"
        (($(row 0 | wc -c) <= 61)) || fail "row 0 is wider than 60 columns: $(row 0)"
        where=dump
    else
        local started
        started=$(date +%s%N)
        tm send-keys -t "$PANE" f g Enter
        wait_for_screen_state "$where" "$before"
        echo "screen repainted $((($(date +%s%N) - started) / 1000000)) ms after fg was typed"
    fi
    expect_equal "alternate screen after fg" "$(pane_value alternate_on)" 1
    expect_equal "title after fg" "$(pane_value pane_title)" "$TITLE"
    case $where in
        dump)
            tm send-keys -t "$PANE" l
            wait_until "the next byte" row_contains "$(($(pane_value pane_height) - 1))" "[3/1000]" ;;
        hex | typed)
            if [ "$where" = hex ]; then tm send-keys -t "$PANE" 7; fi
            tm send-keys -t "$PANE" E Right
            wait_until "the byte written" row_contains 24 "[1/1000]"
            tm send-keys -t "$PANE" Escape ;;
        list)
            tm send-keys -t "$PANE" Enter
            wait_until "the file opened from the list" row_contains 24 "[0/1000] [065,0x41,ASC] [$WORK/abc.bin]" ;;
        pattern)
            tm send-keys -t "$PANE" Enter
            wait_until "the match" row_contains 24 "[2/1000]" ;;
        command)
            tm send-keys -t "$PANE" 3 Enter
            wait_until "the jump to 123" row_contains 24 "[123/1000]" ;;
        search)
            wait_until "the search going on" eval '[ "$(row 24)" != "$progress" ] && row_contains 24 Searching'
            tm send-keys -t "$PANE" Escape
            wait_until "the search stopped" row_contains 24 "SEARCH CANCELLED..." ;;
    esac
    tm send-keys -t "$PANE" Z Z
    wait_for_kob_in_shell_end
    expect_exit_status 0
    expect_output_undone
    if [ "$where" = hex ] || [ "$where" = typed ]; then
        cp "$ABC" "$WORK/expected.bin"
        printf '\176' | dd of="$WORK/expected.bin" bs=1 conv=notrunc status=none
        cmp "$file" "$WORK/expected.bin" || fail "the file does not hold 7E at 0: $(cmp -l "$file" "$WORK/expected.bin")"
    fi
}

# Where Ctrl-Z means something it keeps its meaning: the value 0x1A typed in
# overwrite mode's text part, a character of the command line, the key that
# leaves the help screen and the usage screen. kob never stops.
case_ctrl_z_kept() {
    cp "$ABC" "$WORK/data.bin"
    start_shell_pane
    run_kob_in_shell "$WORK/data.bin"
    wait_until "the status line" row_contains 24 "[0/1000]"
    local i per_row
    # The text part stands after two or more blanks.
    per_row=$(row 0 | sed 's/  .*//' | grep -o ' [0-9A-F][0-9A-F]' | wc -l)
    for ((i = 0; i < per_row; i++)); do tm send-keys -t "$PANE" Right; done
    tm send-keys -t "$PANE" : w Enter i C-z
    wait_until "0x1A typed in the text part" row_starts_with 0 " 1A 42"
    tm send-keys -t "$PANE" Escape : C-z
    wait_until "Ctrl-Z on the command line" eval '[ "$(row 24)" != ":" ] && row_starts_with 24 ":"'
    tm send-keys -t "$PANE" Escape : h Enter
    wait_until "the help screen" eval '! row_contains 24 "[0/1000]"'
    tm send-keys -t "$PANE" C-z
    wait_until "the dump after the help" row_contains 24 "[0/1000]"
    tm send-keys -t "$PANE" Z Z
    wait_for_kob_in_shell_end
    expect_exit_status 0
    run_kob_in_shell -h
    wait_until "the usage screen" eval 'screen | grep -q "Hexadecimal Long File Tool"'
    tm send-keys -t "$PANE" C-z
    wait_for_kob_in_shell_end
    expect_exit_status 0
    shell_says_stopped && fail "kob was stopped"
    expect_equal "alternate screens entered" "$(stream_count $'\033[?1049h')" 2
    cmp -s "$WORK/data.bin" "$ABC" || fail "the file changed"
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
            "  hpa@, vpa@, cuf@, cub@, cuf1@, cub1@, cud1@, cud@, cuu1@, cuu@, home@, use=$PANE_TERM," > "$WORK/bare.src"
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

# A line down at the bottom and a line up at the top scroll the dump: by
# the terminal's own scroll where it has one (TYPE:region, a scroll region;
# TYPE:lines, lines deleted and inserted, cheaper where both are there),
# drawn again where it has neither (TYPE:none); the status line stays, and
# the pane is the headless build's screen after every key. TYPE may be one
# made here from the pane's own: noregion (no scroll region) or noscroll
# (neither way).
case_scrolls_at_the_edge() {
    local type=${ARGUMENT%%:*} way=${ARGUMENT#*:} headless
    headless="$(dirname "$KOB")/kob-headless"
    [ -x "$headless" ] || fail "no $headless"
    local removed=""
    case $type in
    noregion) removed="csr@," ;;
    noscroll) removed="csr@, dl@, dl1@, il@, il1@," ;;
    esac
    if [ -n "$removed" ]; then
        command -v tic > /dev/null || exit 77
        printf '%s\n' "kob-$type|tmux without some of its ways to scroll," "  $removed use=$PANE_TERM," > "$WORK/$type.src"
        tic -x -o "$WORK/terminfo" "$WORK/$type.src" || fail "tic failed"
        type=kob-$type
    fi
    write_runner -r "$ABC"
    sed -i "1i export TERMINFO_DIRS=$WORK/terminfo: TERM=$type" "$WORK/run.sh"
    start_pane
    wait_until "the status line" row_is 24 "$STATUS_OF_ABC"
    local down23 up23 i
    for ((i = 0; i < 23; i++)); do down23+="Down "; up23+="Up "; done
    # tmux keys | the same keys in the headless script (jumps stand in for
    # the page keys, which not every terminal type has)
    local steps=("$down23|<Down*23>" "Down|<Down>" "Down|<Down>" "Down|<Down>" "$up23|<Up*23>" "Up|<Up>"
        "Up|<Up>" ": 6 0 0 Enter|:600<Enter>" ": 9 9 9 Enter|:999<Enter>" "Up|<Up>" "Down|<Down>")
    local script="" step keys
    for step in "${steps[@]}"; do
        keys=${step%%|*}
        script+=${step#*|}
        # shellcheck disable=SC2086
        tm send-keys -t "$PANE" $keys
        expect_dump "$("$headless" --keys "$script" -- -r "$ABC")"
        wait_until "the screen after $script" shows_expected
    done
    # The rows above the status line (24 of the pane's 25) are what moved.
    local region=$'\e[1;24r' deleted=$'\e[M' inserted=$'\e[L'
    case $way in
    region) stream_has "$region" || fail "no scroll region was set" ;;
    lines) stream_has "$deleted" && stream_has "$inserted" || fail "no lines were deleted and inserted" ;;
    none) ! stream_has "$region" && ! stream_has "$deleted" || fail "a terminal without a way to scroll was scrolled" ;;
    *) fail "unknown way $way" ;;
    esac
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

# A search through a 1 TiB sparse file read whole runs for minutes; Escape
# stops it at once and leaves the cursor where it was.
case_search_escape() {
    local big="$WORK/big.bin"
    truncate -s 1T "$big" 2> /dev/null || exit 77
    start_kob_without_holes_on -r "$big"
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

# Compare mode, "kob a.bin b.bin", on a grid of ARGUMENT (WxH): the pane
# against the headless build after each key (the first screen, ']' landing,
# 'w', '[' and a resize), a difference bright, Ctrl-Z and fg bringing both
# dumps back, and ZZ leaving the terminal as it was.
compare_state_is() {  # headless script
    expect_dump "$(cd "$WORK" && "$HEADLESS" --size "$(pane_value pane_width)x$(pane_value pane_height)" \
        --keys "$1" a.bin b.bin)"
    shows_expected
}

case_compare() {
    local width=${ARGUMENT%x*} height=${ARGUMENT#*x} script="" step keys
    HEADLESS="$(dirname "$KOB")/kob-headless"
    [ -x "$HEADLESS" ] || fail "no $HEADLESS"
    cp "$ABC" "$WORK/a.bin"
    head -c 990 "$ABC" > "$WORK/b.bin"
    printf 'Z' | dd of="$WORK/b.bin" bs=1 seek=5 conv=notrunc status=none
    printf 'z' | dd of="$WORK/b.bin" bs=1 seek=700 conv=notrunc status=none
    start_shell_pane
    tm resize-window -t "$PANE" -x "$width" -y "$height"
    run_kob_in_shell a.bin b.bin
    wait_until "the first screen" compare_state_is ""
    # The differing byte, 'F' against 'Z', bold in the bright colour; the
    # one before it in the dump's own.
    local first
    first=$(tm capture-pane -p -e -t "$PANE" | sed -n 1p)
    grep -q $'\033\\[1m\033\\[[0-9;]*m46' <<< "$first" ||
        fail "byte 5 is not bright: ${first//$'\033'/ESC}"
    grep -q $'\033\\[1m\033\\[[0-9;]*m45' <<< "$first" && fail "byte 4 is bright: ${first//$'\033'/ESC}"
    for step in "]|]" "]|]" "w|w" "[|[" "resize 60x15|<resize 60x15>" "]|]" "w|w"; do
        keys=${step%%|*}
        script+=${step#*|}
        if [[ $keys == resize* ]]; then
            tm resize-window -t "$PANE" -x 60 -y 15
        else
            tm send-keys -t "$PANE" "$keys"
        fi
        wait_until "the screen after $script" compare_state_is "$script"
    done
    local before
    before=$(screen_state dump)
    tm send-keys -t "$PANE" C-z
    expect_suspended
    tm send-keys -t "$PANE" f g Enter
    wait_for_screen_state dump "$before"
    tm send-keys -t "$PANE" Z Z
    wait_for_kob_in_shell_end
    expect_exit_status 0
    expect_equal "alternate screen after kob" "$(pane_value alternate_on)" 0
    expect_equal "cursor visible after kob" "$(pane_value cursor_flag)" 1
    expect_output_undone
    cmp -s "$ABC" "$WORK/a.bin" || fail "a.bin was changed"
}

# A terminal that cannot place the cursor or clear the screen would show one
# stale line while the user edits blind: kob refuses it as it refuses an
# unknown one, with one line on stderr and status 1, and sends the terminal
# nothing. ARGUMENT: dumb, or the pane's own type without cup or clear.
case_unusable_terminal() {
    local type=$ARGUMENT
    if [ "$type" != dumb ]; then
        command -v tic > /dev/null || exit 77
        printf '%s\n' "kob-$type|the pane's terminal without ${type#no}," "  use=$PANE_TERM, ${type#no}@," \
            > "$WORK/$type.src"
        tic -x -o "$WORK/terminfo" "$WORK/$type.src" || fail "tic failed"
        type=kob-$type
    fi
    write_runner -r "$ABC"
    sed -i "1i export TERMINFO_DIRS=$WORK/terminfo: TERM=$type" "$WORK/run.sh"
    sed -i 's|^sh -c .*|& 2> err|' "$WORK/run.sh"
    start_pane
    wait_for_kob_end
    expect_exit_status 1
    expect_equal "lines on stderr" "$(wc -l < "$WORK/err")" 1
    grep -q "^kob: cannot use this terminal" "$WORK/err" || fail "message: $(cat "$WORK/err")"
    stream_has $'\033[?1049h' && fail "the alternate screen was switched on"
    expect_equal "alternate screen" "$(pane_value alternate_on)" 0
}

# A resize while a line is typed draws it again with the caret after it:
# the command line (what follows is typed on and carried out), the search
# pattern and the file list's command line.
case_typing_resize() {
    start_on_abc
    tm send-keys -t "$PANE" : 1 2
    wait_until "the command line" row_is 24 ":12"
    tm resize-window -t "$PANE" -x 60 -y 15
    wait_until "the command line after the resize" row_is 14 ":12"
    wait_until "the caret after the command" cursor_is 1 3,14
    tm send-keys -t "$PANE" 3 Enter
    wait_until "the jump to 123" row_contains 14 "[123/1000]"
    local search="SEARCH: Expected input text values, [#chrs: 2]"
    tm send-keys -t "$PANE" / a b
    wait_until "the search screen" row_is 14 "$search"
    tm resize-window -t "$PANE" -x 80 -y 25
    wait_until "the search screen after the resize" row_is 24 "$search"
    wait_until "the caret after the pattern" cursor_is 1 62,0
    tm send-keys -t "$PANE" Escape : l s Enter : c d Space x
    wait_until "the file list's command line" row_is 24 ":cd x"
    tm resize-window -t "$PANE" -x 60 -y 15
    wait_until "the file list's command line after the resize" row_is 14 ":cd x"
    wait_until "the caret after it" cursor_is 1 5,14
}

# Options count wherever they stand; "--" ends them. ARGUMENT: after_file
# (the file name, then -r) or double_dash (a file named -r, after --).
case_options() {
    case "$ARGUMENT" in
        after_file)
            start_kob_on "$ABC" -r
            wait_until "the read-only status line" row_is 24 "$STATUS_OF_ABC" ;;
        double_dash)
            cp "$ABC" "$WORK/-r"
            start_kob_on -- -r
            wait_until "the status line of -r" row_is 24 "  [0.00%] [0/1000] [065,0x41,ASC] [-r]" ;;
        *) fail "no such options case $ARGUMENT" ;;
    esac
    tm send-keys -t "$PANE" Z Z
    wait_for_kob_end
    expect_exit_status 0
}

# -h draws the usage screen on a terminal and waits for a key; where
# standard input or output is not one, the text is printed instead and the
# program ends at once. ARGUMENT: terminal, stdin or stdout.
USAGE_TEXT='Hexadecimal Long File Tool
usage: kob [option(s)] [file]
options:
    -h, --help................Displays this message.
    -r, --read-only...........Open buffers in read only modus.
    --version.................Prints the version and ends.
    --changes [file]..........Lists the bytes written (of file, or all).
    --revert file.............Puts back bytes (--session N, --last N).
    --changes --prune days....Drops records older than days.
compare: kob [option(s)] file1 file2 ('"']'"' and '"'['"' step through the differences)
commands and keys beyond the help screen (:h; man kob has them all):
    :i<enter>.................Shows or hides the values at the cursor.
    End.......................Goes to the last byte of the file.
    Tab.......................Goes between the hex and the text cell of a byte.
    Ctrl-U....................Empties the search pattern.'
case_usage() {
    case "$ARGUMENT" in
        terminal)
            start_kob_on --help
            wait_until "the usage screen" row_is 1 "usage: kob [option(s)] [file]"
            expect_equal "alternate screen" "$(pane_value alternate_on)" 1
            tm send-keys -t "$PANE" x
            wait_for_kob_end
            expect_exit_status 0 ;;
        stdin)
            "$KOB" -h < /dev/null > "$WORK/out" 2> "$WORK/err"
            expect_equal "exit status" "$?" 0
            expect_equal "the usage printed" "$(cat "$WORK/out")" "$USAGE_TEXT"
            [ -s "$WORK/err" ] && fail "message: $(cat "$WORK/err")" ;;
        stdout)
            # Standard input a terminal, standard output a pipe: kob --help | less.
            write_runner --help
            sed -i 's#^sh -c .*#& | cat > out 2> err#' "$WORK/run.sh"
            start_pane
            wait_until "kob to end" file_exists "$WORK/done"
            expect_equal "the usage printed" "$(cat "$WORK/out")" "$USAGE_TEXT"
            stream_has $'\033[?1049h' && fail "the alternate screen was switched on" ;;
        *) fail "no such usage case $ARGUMENT" ;;
    esac
    true
}

# A command line kob cannot follow is told on standard error, status 2,
# before the terminal is touched.
case_bad_command_line() {
    local args expected
    for args in "--bogus $ABC" "$ABC $ABC $ABC"; do
        case "$args" in
            --bogus*) expected="kob: unknown option '--bogus'" ;;
            *) expected="kob: two files at most" ;;
        esac
        # shellcheck disable=SC2086
        "$KOB" $args < /dev/null > "$WORK/out" 2> "$WORK/err"
        expect_equal "exit status of kob $args" "$?" 2
        expect_equal "message of kob $args" "$(head -1 "$WORK/err")" "$expected"
        grep -q -- "--help" "$WORK/err" || fail "no pointer to --help: $(cat "$WORK/err")"
        [ -s "$WORK/out" ] && fail "output on stdout: $(cat -v "$WORK/out")"
    done
    start_kob_on --bogus
    wait_for_kob_end
    expect_exit_status 2
    stream_has $'\033[?1049h' && fail "the alternate screen was switched on"
    true
}

# tools/run started from another folder opens a file named relative to
# that folder, and the file list starts there. ARGUMENT: "tools:SOURCE".
case_run_from_elsewhere() {
    local source=${ARGUMENT#tools:}
    mkdir "$WORK/elsewhere"
    cp "$ABC" "$WORK/elsewhere/here.bin"
    # The runner's kob is tools/run, started in the other folder.
    KOB=$source/tools/run write_runner -r here.bin
    sed -i "s#^sh -c \(.*\) pid $(printf %q "$source/tools/run") \(.*\)#(cd elsewhere \&\& sh -c \1 ../pid bash $(printf %q "$source/tools/run") \2)#" \
        "$WORK/run.sh"
    start_pane
    wait_until "the status line of here.bin" row_is 24 " --RO-- [0.00%] [0/1000] [065,0x41,ASC] [here.bin]"
    tm send-keys -t "$PANE" : l s Enter
    wait_until "the file list" eval "screen | grep -q 'here.bin'"
    screen | grep -q "$WORK/elsewhere" || fail "the file list is not in the folder run was started from: $(screen)"
    tm send-keys -t "$PANE" Escape Z Z
    wait_for_kob_end
    expect_exit_status 0
}

# --version prints "kob VERSION" and ends, without a terminal and, in one,
# without taking over the screen. ARGUMENT: the version.
case_version() {
    "$KOB" --version < /dev/null > "$WORK/out" 2> "$WORK/err"
    expect_equal "exit status without a terminal" "$?" 0
    expect_equal "printed without a terminal" "$(cat "$WORK/out")" "kob $ARGUMENT"
    [ -s "$WORK/err" ] && fail "message: $(cat "$WORK/err")"
    start_kob_on "$ABC" --version
    wait_for_kob_end
    expect_exit_status 0
    wait_until "the shell's output after kob" eval "screen | grep -q '^AFTER-MARK$'"
    screen | grep -A1 '^BEFORE-MARK$' | grep -qx "kob $ARGUMENT" || fail "the version is not shown"
    stream_has $'\033[?1049h' && fail "the alternate screen was switched on"
    expect_equal "alternate screen" "$(pane_value alternate_on)" 0
}

"case_$CASE"
echo "PASS: $CASE $ARGUMENT"
