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
# The pane's own terminal type: a 256-colour one that every ncurses knows.
PANE_TERM=tmux-256color
infocmp "$PANE_TERM" > /dev/null 2>&1 || PANE_TERM=screen-256color
export LC_ALL=C.UTF-8
SHELL_TITLE=shell-title
. "$(dirname "${BASH_SOURCE[0]}")/../checks_lib.sh"

tm() {
    tmux -u -L "$SOCKET" -f "$WORK/tmux.conf" "$@"
}

# A server that ends leaves its socket file behind; it goes too.
kill_server() {  # socket name
    tmux -L "$1" kill-server > /dev/null 2>&1
    rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$1"
}

cleanup() {
    kill_server "$SOCKET"
    [ -n "$OUTER_SOCKET" ] && kill_server "$OUTER_SOCKET"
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
    {
        echo "set -g default-terminal $PANE_TERM"
        echo "set -g status off"
        echo "set -g history-limit 0"
        for line in "$@"; do echo "$line"; done
    } > "$WORK/tmux.conf"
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

# Starts the pane on the runner; the pipe is in place before kob writes.
start_pane() {
    [ -e "$WORK/tmux.conf" ] || write_tmux_conf
    tm new-session -d -x 80 -y 25 -s "$PANE" "bash $(printf %q "$WORK/run.sh")" ||
        fail "tmux did not start"
    tm pipe-pane -o -t "$PANE" "cat >> $(printf %q "$WORK/stream")"
    touch "$WORK/go"
    wait_until "kob to start" file_exists "$WORK/pid"
}

# The same, on a file system that cannot tell where a file's holes are
# (no_holes.cpp): a search through a sparse file reads its zeros.
start_kob_without_holes_on() {  # kob arguments
    local preload asan
    preload="$(dirname "$KOB")/libkob-no-holes.so"
    [ -e "$preload" ] || fail "no $preload"
    asan=$(ldd "$KOB" | awk '/libasan/ { print $3 }')
    [ -z "$asan" ] || preload="$asan:$preload"
    write_runner "$@"
    sed -i "1i export LD_PRELOAD=$(printf %q "$preload")" "$WORK/run.sh"
    start_pane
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
    cmp -s "$WORK/stty.before" "$WORK/stty.after" ||
        fail "terminal modes changed: $(diff "$WORK/stty.before" "$WORK/stty.after")"
    if stream_has $'\033[3 q'; then
        stream_has $'\033[0 q' || fail "the cursor shape was not restored"
    fi
    expect_equal "focus reports switched off" "$(stream_count $'\033[?1004l')" \
        "$(stream_count $'\033[?1004h')"
}

expect_exit_status() {
    expect_equal "exit status of kob" "$(cat "$WORK/rc")" "$1"
}
