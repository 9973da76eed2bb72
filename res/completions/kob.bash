# bash completion for kob, kob-headless and xkob: options, then file names.
# Installed as completions/kob, completions/kob-headless and
# completions/xkob, the names bash-completion looks for.

_kob() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    local options='-h --help -r --read-only --version --changes --revert --prune --session --last' values='--prune --session --last' i
    case ${COMP_WORDS[0]##*/} in
        xkob)
            options+=' --font --device-help'
            values+=' --font' ;;
        kob-headless)
            options+=' --size --keys --script --dump-each --dump-flushes --dump-file --fail --journal-folder --device-help'
            values+=' --size --keys --script --dump-file --fail --journal-folder' ;;
    esac
    COMPREPLY=()
    # A device option's value is no file name, nor anything we can list.
    if [[ " $values " == *" $prev "* ]]; then
        [[ $prev == --script || $prev == --dump-file ]] && COMPREPLY=($(compgen -f -- "$cur"))
        [[ $prev == --journal-folder ]] && COMPREPLY=($(compgen -d -- "$cur"))
        return 0
    fi
    for ((i = 1; i < COMP_CWORD; i++)); do
        if [[ ${COMP_WORDS[i]} == -- ]]; then
            compopt -o filenames 2> /dev/null
            COMPREPLY=($(compgen -f -- "$cur"))
            return 0
        fi
    done
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options --" -- "$cur"))
    else
        compopt -o filenames 2> /dev/null
        COMPREPLY=($(compgen -f -- "$cur"))
    fi
    return 0
}
complete -F _kob kob kob-headless xkob
