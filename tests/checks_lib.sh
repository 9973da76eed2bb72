# What the shell tests of the programs share: a failure that says what was
# on show, and waits that give up after TIMEOUT seconds. The sourcing script
# sets TIMEOUT and POLL (seconds between looks) and defines show_state,
# which prints what a reader of the failure needs to see beside it.

fail() {
    echo "FAIL: $*" >&2
    show_state >&2
    exit 1
}

expect_equal() {  # what, actual, expected
    [ "$2" = "$3" ] || fail "$1: got '$2', expected '$3'"
}

wait_until() {  # what, then a command that succeeds once the wait is over
    local what=$1
    shift
    local deadline=$((SECONDS + TIMEOUT))
    until "$@"; do
        ((SECONDS < deadline)) || fail "timed out waiting for $what"
        sleep "$POLL"
    done
}
