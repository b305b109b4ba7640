#!/usr/bin/env bash
# Stands in for pppd in the dialer's tests. It records how it was started (arguments, the
# options file named by "file" as "options", the password read from the passwordfd descriptor,
# its process id) into $FAKE_PPPD_DIR and then plays $FAKE_PPPD_DIR/script, one command a line
# (the options in an options file count as arguments):
#   log TEXT      write TEXT as a log line to the logfd descriptor
#   wait NAME     wait until the file $FAKE_PPPD_DIR/NAME exists
#   ignore-term   ignore SIGTERM from here on
#   ip-down       on SIGTERM, take a moment for pppd's own ip-down work, then record it in
#                 $FAKE_PPPD_DIR/ip-down and end
#   require WORD  end with status 2 (bad options), as pppd would, unless WORD is an argument
#   pty           run the pty command through sh -c, as pppd does
#   pty-background  the same without waiting for it, its input held open; it is ended when
#                 the fake ends
#   check-password WORD  end with status 19 (authentication failed) after pppd's log line,
#                 unless the password read is WORD (as the peer's check would)
#   hold          stay running until a signal ends it
#   exit N        end with status N
set -u
dir="${FAKE_PPPD_DIR:?}"
logfd=""
passwordfd=""
pty=""
options=""
args=("$@")
for ((i = 0; i < ${#args[@]}; i++)); do
    case "${args[$i]}" in
        logfd) logfd="${args[$((i + 1))]}" ;;
        passwordfd) passwordfd="${args[$((i + 1))]}" ;;
        pty) pty="${args[$((i + 1))]}" ;;
        file) options="${args[$((i + 1))]}" ;;
    esac
done
if [ -n "$options" ]; then
    cp "$options" "$dir/options"
    # Lines of the options file: a name, and maybe a quoted value (escapes are left as they are).
    while IFS= read -r line; do
        [ "${line:0:1}" = "#" ] && continue
        name="${line%% *}"
        args+=("$name")
        if [ "$name" != "$line" ]; then
            value="${line#* \"}"
            value="${value%\"}"
            args+=("$value")
            case "$name" in
                logfd) logfd="$value" ;;
                passwordfd) passwordfd="$value" ;;
            esac
        fi
    done < "$options"
fi
printf '%s\0' "$@" > "$dir/args"
echo $$ > "$dir/pid"
if [ -n "$passwordfd" ]; then
    cat <&"$passwordfd" > "$dir/password"
fi
while IFS= read -r line || [ -n "$line" ]; do
    command="${line%% *}"
    rest="${line#* }"
    case "$command" in
        log) printf '%s\n' "$rest" >&"$logfd" ;;
        wait) while [ ! -e "$dir/$rest" ]; do sleep 0.01; done ;;
        ignore-term) trap '' TERM ;;
        ip-down) trap 'sleep 0.1; : > "$dir/ip-down"; exit 5' TERM ;;
        require)
            found=0
            for a in "${args[@]}"; do [ "$a" = "$rest" ] && found=1; done
            if [ "$found" -eq 0 ]; then
                printf 'missing option %s\n' "$rest" >&"$logfd"
                exit 2
            fi
            ;;
        pty) sh -c "$pty" ;;
        pty-background)
            # The pty's input stays open, as pppd's side of the pty would; pptp then ends this
            # "pppd" with SIGTERM when its call ends, as it does the real one.
            trap 'pkill -P $$ 2>/dev/null' EXIT
            trap 'exit 5' TERM
            sleep 86400 | sh -c "$pty" >/dev/null &
            ;;
        check-password)
            if [ "$(cat "$dir/password")" != "$rest" ]; then
                printf 'CHAP authentication failed\n' >&"$logfd"
                exit 19
            fi
            ;;
        hold) while :; do sleep 0.05; done ;;
        exit) exit "$rest" ;;
    esac
done < "$dir/script"
exit 0
