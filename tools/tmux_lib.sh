# The one way the shell scripts drive programs in tmux (the terminal tests,
# tools/screenshot, bench/terminal): a private server on a socket of its
# own, so that runs side by side never meet each other nor a user's tmux,
# started from a configuration written here, and ended with the socket file
# it leaves behind. Sourced; it defines functions only.

# A 256-colour terminal type that every ncurses knows, for the panes.
tmux_pane_term() {
    if infocmp tmux-256color > /dev/null 2>&1; then echo tmux-256color; else echo screen-256color; fi
}

# A configuration for a private server: the pane's terminal type, no status
# line (the pane is the whole window) and no history (a capture is what the
# pane shows, and a taller window pulls back no old rows); then the extra
# option lines given.
tmux_write_conf() {  # file, [terminal type], extra option lines
    local file=$1 term=${2:-$(tmux_pane_term)} line
    shift 2 || shift
    {
        echo "set -g default-terminal $term"
        echo "set -g status off"
        echo "set -g history-limit 0"
        for line in "$@"; do echo "$line"; done
    } > "$file"
}

# tmux on a private server; the configuration counts when the server starts.
tmux_on() {  # socket, configuration file, tmux arguments
    local socket=$1 conf=$2
    shift 2
    tmux -u -L "$socket" -f "$conf" "$@"
}

# A server that ends leaves its socket file behind; it goes too.
tmux_end() {  # socket
    tmux -L "$1" kill-server > /dev/null 2>&1
    rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$1"
}
