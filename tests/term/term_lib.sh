# Helpers for the real-terminal tests of kob: every test gets its own tmux
# server (its own socket, so tests run side by side and never touch a user's
# tmux), a pane that runs a small script around kob, and waits on what the
# pane shows. Sourced by term_cases.sh.

WORK=$(mktemp -d "${TMPDIR:-/tmp}/kt.XXXXXX")
SOCKET="kobterm-$$-$RANDOM"
PANE=kob
OUTER_SOCKET=""
TIMEOUT=${KOB_TERM_TIMEOUT:-30}
POLL=0.1
export LC_ALL=C.UTF-8
SHELL_TITLE=shell-title
. "$(dirname "${BASH_SOURCE[0]}")/../checks_lib.sh"
. "$(dirname "${BASH_SOURCE[0]}")/../../tools/tmux_lib.sh"
PANE_TERM=$(tmux_pane_term)

tm() {
    tmux_on "$SOCKET" "$WORK/tmux.conf" "$@"
}

cleanup() {
    tmux_end "$SOCKET"
    [ -n "$OUTER_SOCKET" ] && tmux_end "$OUTER_SOCKET"
    rm -rf "$WORK"
}
trap cleanup EXIT

screen() {
    tm capture-pane -p -t "$PANE"
}

# Row n (from 0) as shown, trailing blanks dropped by tmux.
row() {
    screen | sed -n "$(($1 + 1))p"
}

pane_value() {
    tm display -p -t "$PANE" "#{$1}"
}

show_state() {
    echo "--- pane:"
    screen
}

row_is() {
    [ "$(row "$1")" = "$2" ]
}

row_starts_with() {
    case "$(row "$1")" in "$2"*) return 0 ;; *) return 1 ;; esac
}

row_contains() {
    case "$(row "$1")" in *"$2"*) return 0 ;; *) return 1 ;; esac
}

pane_value_is() {
    [ "$(pane_value "$1")" = "$2" ]
}

file_exists() {
    [ -e "$1" ]
}

# Everything the programs in the pane sent to the terminal, as raw bytes.
stream_has() {
    grep -qaF -- "$1" "$WORK/stream"
}

stream_count() {
    grep -oaF -- "$1" "$WORK/stream" | wc -l
}

# 1000 bytes "ABC...ZABC...".
make_abc_file() {
    local alphabet=ABCDEFGHIJKLMNOPQRSTUVWXYZ text="" i
    for ((i = 0; i < 1000; i++)); do text+=${alphabet:i % 26:1}; done
    printf '%s' "$text" > "$1"
}

write_tmux_conf() {  # extra option lines
    tmux_write_conf "$WORK/tmux.conf" "$PANE_TERM" "$@"
}

# The pane's script: mark the screen, save the terminal modes, run kob with
# the given arguments (its process id in pid), then record its exit status
# and the modes it left behind, and stay so the screen can be looked at.
write_runner() {
    {
        printf 'cd %q || exit 1\n' "$WORK"
        echo 'while [ ! -e go ]; do sleep 0.05; done'
        echo "printf '\\033]2;%s\\007' $SHELL_TITLE"
        echo "printf 'BEFORE-MARK\\n'"
        echo 'stty -a > stty.before'
        printf 'sh -c %q pid' 'echo $$ > "$0"; exec "$@"'
        printf ' %q' "$KOB" "$@"
        echo
        echo 'echo $? > rc'
        echo 'stty -a > stty.after'
        echo 'touch done'
        echo "printf 'AFTER-MARK\\n'"
        echo 'exec sleep 3600'
    } > "$WORK/run.sh"
}

# Starts the pane on run.sh, which waits for the pipe of everything the
# pane is sent to be in place before it runs anything.
launch_runner() {
    [ -e "$WORK/tmux.conf" ] || write_tmux_conf
    tm new-session -d -x 80 -y 25 -s "$PANE" "bash $(printf %q "$WORK/run.sh")" ||
        fail "tmux did not start"
    tm pipe-pane -o -t "$PANE" "cat >> $(printf %q "$WORK/stream")"
    touch "$WORK/go"
}

start_pane() {
    launch_runner
    wait_until "kob to start" file_exists "$WORK/pid"
}

# The same, on a file system that cannot tell where a file's holes are
# (no_holes.cpp): a search through a sparse file reads its zeros.
start_kob_without_holes_on() {  # kob arguments
    local preload
    preload=$(no_holes_preload) || fail "no hole-hiding library beside $KOB"
    write_runner "$@"
    sed -i "1i export LD_PRELOAD=$(printf %q "$preload")" "$WORK/run.sh"
    start_pane
}

# The LD_PRELOAD that hides the holes (the sanitizers' run-time first, when
# kob has it).
no_holes_preload() {
    local preload asan
    preload="$(dirname "$KOB")/libkob-no-holes.so"
    [ -e "$preload" ] || return 1
    asan=$(ldd "$KOB" | awk '/libasan/ { print $3 }')
    [ -z "$asan" ] || preload="$asan:$preload"
    echo "$preload"
}

start_kob_on() {  # kob arguments
    write_runner "$@"
    start_pane
}

wait_for_kob_end() {
    wait_until "kob to end" file_exists "$WORK/done"
}

# What every way out must leave: the shell's own screen, the same terminal
# modes as before, a visible cursor of the default shape, no focus reports.
expect_terminal_restored() {
    expect_equal "alternate screen after kob" "$(pane_value alternate_on)" 0
    expect_equal "cursor visible after kob" "$(pane_value cursor_flag)" 1
    expect_equal "title after kob" "$(pane_value pane_title)" "$SHELL_TITLE"
    expect_equal "cursor keys mode after kob" "$(pane_value keypad_cursor_flag)" 0
    screen | grep -q '^BEFORE-MARK$' || fail "the screen before kob is not back"
    wait_until "the shell's output after kob" eval "screen | grep -q '^AFTER-MARK$'"
    local before after
    before=$(terminal_modes "$WORK/stty.before")
    after=$(terminal_modes "$WORK/stty.after")
    [ "$before" = "$after" ] || fail "terminal modes changed: $(diff <(echo "$before") <(echo "$after"))"
    expect_output_undone
}

# What stty reports, less the window's size: tmux sets that on the pty when
# its own loop gets round to a resize, so after a storm of sizes it may
# still be on its way when the runner reads it, and kob never sets it.
terminal_modes() {  # file of stty -a
    sed -E 's/rows [0-9]+; columns [0-9]+; //' "$1"
}

# The byte offset of the last occurrence of a sequence in the raw output, -1
# when it never occurs.
last_offset() {
    local at
    at=$(grep -boaF -- "$1" "$WORK/stream" | tail -1 | cut -d: -f1)
    echo "${at:--1}"
}

expect_switched_off() {  # what, the sequence that switches it on, the one that switches it off
    local on off
    on=$(last_offset "$2")
    off=$(last_offset "$3")
    ((on < off || on == -1)) || fail "$1 still on at the end of the output (last on at byte $on, off at $off)"
}

# Read from the raw output, whatever the pane made of it: every mode that
# kob switched on was switched off after it was last switched on, and a
# title it set was taken off the terminal's title stack again.
expect_output_undone() {
    expect_switched_off "the alternate screen" $'\033[?1049h' $'\033[?1049l'
    expect_switched_off "focus reporting" $'\033[?1004h' $'\033[?1004l'
    expect_switched_off "the cursor shape" $'\033[3 q' $'\033[0 q'
    expect_switched_off "the cursor keys mode" $'\033[?1h' $'\033[?1l'
    expect_switched_off "the title kob set" $'\033]2;kob' $'\033[23;0t'
    expect_equal "titles pushed and popped" "$(stream_count $'\033[23;0t')" "$(stream_count $'\033[22;0t')"
}

expect_exit_status() {
    expect_equal "exit status of kob" "$(cat "$WORK/rc")" "$1"
}

# A pane with an interactive shell, for job control: kob runs as a job of
# its own, which Ctrl-Z stops and `fg` brings back as it does for a user.
SHELL_PROMPT='$ '
start_shell_pane() {
    {
        printf 'cd %q || exit 1\n' "$WORK"
        echo 'while [ ! -e go ]; do sleep 0.05; done'
        echo "printf '\\033]2;%s\\007' $SHELL_TITLE"
        echo "export PS1='$SHELL_PROMPT' HISTFILE=/dev/null"
        echo 'exec bash --norc --noprofile -i'
    } > "$WORK/run.sh"
    launch_runner
    wait_until "the shell's prompt" row_is 0 "${SHELL_PROMPT% }"
}

# Types the command that runs kob with the given arguments (its process id
# in pid) as the job itself, so that a stop signal for kob alone stops the
# job.
run_kob_in_shell() {  # kob arguments
    rm -f "$WORK/pid" "$WORK/rc"
    {
        echo 'echo $$ > pid'
        [ -z "${KOB_SHELL_PRELOAD:-}" ] || printf 'export LD_PRELOAD=%q\n' "$KOB_SHELL_PRELOAD"
        printf 'exec'
        printf ' %q' "$KOB" "$@"
        echo
    } > "$WORK/kob.sh"
    tm send-keys -t "$PANE" "clear; bash kob.sh" Enter
    wait_until "kob to start" file_exists "$WORK/pid"
}

# The same, on a file system that cannot tell where a file's holes are.
run_kob_in_shell_without_holes() {  # kob arguments
    local preload
    preload=$(no_holes_preload) || fail "no hole-hiding library beside $KOB"
    KOB_SHELL_PRELOAD=$preload run_kob_in_shell "$@"
}

kob_is_gone() {
    ! kill -0 "$(cat "$WORK/pid")" 2> /dev/null
}

# Once kob has ended the shell is asked for its status (after a stop and
# fg, the status of the job), which lands in rc.
wait_for_kob_in_shell_end() {
    wait_until "kob to end" kob_is_gone
    tm send-keys -t "$PANE" "echo \$? > rc" Enter
    wait_until "the shell to record kob's status" eval '[ -s "$WORK/rc" ]'
}

shell_says_stopped() {
    screen | grep -q 'Stopped'
}
