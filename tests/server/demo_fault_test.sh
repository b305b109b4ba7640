#!/usr/bin/env bash
# scripts/demo-fault against a service started as scripts/demo starts it: in the machine's own
# network, and (as root) in a network of its own, where nothing outside can reach its loopback
# address directly.
#   demo_fault_test.sh QVSERVICE SOURCE-FOLDER
set -uo pipefail
service_binary="$1"
source_folder="$2"
fault="$source_folder/scripts/demo-fault"
work="$(mktemp -d)"
failures=0
service_pid=""

cleanup() {
    [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null && wait "$service_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

# Runs a command in the service's network.
inside() {
    if [ "$(readlink "/proc/$service_pid/ns/net")" != "$(readlink /proc/self/ns/net)" ]; then
        nsenter "--net=/proc/$service_pid/ns/net" -- "$@"
    else
        "$@"
    fi
}

status_of() { # PORT PATH [DATA]
    local args=(--silent --max-time 5 --noproxy '*' --output /dev/null --write-out '%{http_code}')
    [ $# -ge 3 ] && args+=(--data "$3")
    inside curl "${args[@]}" "http://$address:$1$2" || true
}

body_of() { # PORT PATH DATA
    inside curl --silent --max-time 5 --noproxy '*' --data "$3" "http://$address:$1$2" || true
}

# Starts the service with the demo's arguments, in its own network when asked.
start_service() { # own-network(0|1)
    local data="$work/data-$1"
    mkdir -p "$data"
    local command=("$service_binary" --db "$data/service.db" --seed "$source_folder/server/demo.seed"
        --log "$data/requests.log" --listen "$address:8006" --listen "$address:8005"
        --admin "$address:8009")
    if [ "$1" = 1 ]; then
        unshare --net -- bash -c 'ip link set lo up && exec "$@"' _ "${command[@]}" \
            2>"$data/service.err" &
    else
        "${command[@]}" 2>"$data/service.err" &
    fi
    service_pid=$!
    echo "$service_pid" >"$data/service.pid" # as scripts/demo does
    export QV_DEMO_DATA="$data" QV_DEMO_ADDRESS="$address"
    for _ in $(seq 100); do
        # The pid is that of the service itself once unshare has executed it.
        if [ "$(status_of 8009 /admin/health)" = 200 ]; then
            return 0
        fi
        sleep 0.1
    done
    echo "the service did not start:" >&2
    cat "$data/service.err" >&2
    return 1
}

stop_service() {
    kill "$service_pid" 2>/dev/null
    wait "$service_pid" 2>/dev/null
    service_pid=""
}

check_switches() { # label
    local net="/sysadmin/useradmin/netcheckqv85.php"
    local date="/sysadmin/useradmin/datecheckqv85.php"
    "$fault" check refuse >/dev/null || fail "$1: check refuse"
    [ "$(status_of 8006 "$net")" = 000 ] || fail "$1: the check host still answers"
    [ "$(status_of 8005 "$net")" = 200 ] || fail "$1: the fallback host went down too"
    "$fault" all body:expire datecheck >/dev/null || fail "$1: body fault"
    [ "$(body_of 8005 "$date" 'UserID=demo&Upassword=demo123')" = expire ] ||
        fail "$1: the expiry check is not answered 'expire'"
    "$fault" clear >/dev/null || fail "$1: clear"
    [ "$(status_of 8006 "$net")" = 200 ] || fail "$1: the check host did not come back"
    [ "$(body_of 8005 "$date" 'UserID=demo&Upassword=demo123')" != expire ] ||
        fail "$1: the body fault was not cleared"
    # Mistakes are refused with a message, not taken silently.
    "$fault" all explode 2>/dev/null && fail "$1: a bad fault was accepted"
    "$fault" somewhere refuse 2>/dev/null && fail "$1: a bad listener was accepted"
}

# In the machine's network, on a loopback address of its own.
address="127.$((70 + $$ % 50)).$(($$ / 256 % 256)).$(($$ % 250 + 2))"
if start_service 0; then
    check_switches "machine network"
    stop_service
else
    fail "machine network: start"
fi

# Nothing running: a clear message.
QV_DEMO_DATA="$work/none" "$fault" clear 2>"$work/err" && fail "no service: succeeded"
grep -q "not running" "$work/err" || fail "no service: no clear message"

# In a network of its own, as the demo runs as root.
if [ "$(id -u)" -eq 0 ] && unshare --net true 2>/dev/null; then
    address=127.0.0.1
    if start_service 1; then
        # Really out of reach from here.
        if curl --silent --max-time 2 --noproxy '*' "http://127.0.0.1:8009/admin/health" \
            2>/dev/null | grep -q ok && [ "$(readlink "/proc/$service_pid/ns/net")" = "$(readlink /proc/self/ns/net)" ]; then
            fail "own network: the service is not in a network of its own"
        fi
        check_switches "own network"
        stop_service
    else
        fail "own network: start"
    fi
else
    echo "not root: the own-network half is skipped"
fi

[ "$failures" -eq 0 ] && echo "demo-fault: all checks passed"
exit $((failures == 0 ? 0 : 1))
