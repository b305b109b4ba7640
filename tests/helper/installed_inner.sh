#!/usr/bin/env bash
# The part of installed_check.sh that runs in its own mount, network and process namespaces:
# makes the throwaway root, installs the package there and plays the users' steps.
#   installed_inner.sh WORK DEB BUILD_DIR SOURCE_DIR
set -euo pipefail
work="$1"
deb="$2"
build="$3"
source="$4"

# The throwaway root: whatever is written lands in a memory-backed upper layer.
mkdir -p "$work/layers" "$work/root"
mount -t tmpfs tmpfs "$work/layers"
mkdir -p "$work/layers/upper" "$work/layers/work"
mount -t overlay overlay \
    -o "lowerdir=/,upperdir=$work/layers/upper,workdir=$work/layers/work" "$work/root"
root="$work/root"
mount -t proc proc "$root/proc"
mount -t sysfs sysfs "$root/sys"
mount -t tmpfs tmpfs "$root/run"
mount -t tmpfs tmpfs "$root/tmp"
mount -t tmpfs tmpfs "$root/dev"
for node in null zero random urandom tty; do
    touch "$root/dev/$node"
    mount --bind "/dev/$node" "$root/dev/$node"
done
mkdir -p "$root/dev/net" "$root/dev/pts"
touch "$root/dev/net/tun"
mount --bind /dev/net/tun "$root/dev/net/tun"
touch "$root/dev/ppp" # pppd's device, for the stand-in pppd
cp "$deb" "$root/root/qvclient.deb"

# The stand-in pppd in place of the system's, with its records in /run/fake-pppd.
cp "$source/tests/platform/fake_pppd.sh" "$root/usr/sbin/pppd.stand-in"
cat >"$root/usr/sbin/pppd" <<'SH'
#!/bin/sh
FAKE_PPPD_DIR=/run/fake-pppd exec /usr/sbin/pppd.stand-in "$@"
SH
chmod 755 "$root/usr/sbin/pppd" "$root/usr/sbin/pppd.stand-in"

# The test's client goes into the root: the build folder may lie below a folder the root
# covers with one of its own (/tmp, /run).
cp "$build/tests/helper/helper_probe" "$root/usr/local/bin/qv-helper-probe"
chmod 755 "$root/usr/local/bin/qv-helper-probe"

exec chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
    PROBE=/usr/local/bin/qv-helper-probe bash -s <<'INNER'
set -euo pipefail
fail() { echo "FAILED: $*" >&2; exit 1; }

# The dialers' test network: a local network with its default gateway, and ppp7 standing for
# the tunnel's interface.
ip link set lo up
ip link add veth0 type veth peer name veth1
ip addr add 192.168.50.2/24 dev veth0
ip link set veth0 up
ip link set veth1 up
ip route add default via 192.168.50.1 dev veth0
ip tuntap add dev ppp7 mode tun
ip addr add 10.1.2.3 peer 10.1.2.1 dev ppp7
ip link set ppp7 up
rm -f /etc/resolv.conf
echo "nameserver 192.168.50.1" >/etc/resolv.conf
mkdir -p /run/fake-pppd
cat >/run/fake-pppd/script <<'SCRIPT'
require nodetach
require file
log Using interface ppp7
log Connect: ppp7 <--> /dev/pts/3
log CHAP authentication succeeded
log local  IP address 10.1.2.3
log remote IP address 10.1.2.1
hold
SCRIPT

dpkg -i /root/qvclient.deb >/root/dpkg.log 2>&1 || { cat /root/dpkg.log; fail "the package did not install"; }
getent group qvnet >/dev/null || fail "the package made no group qvnet"
useradd --create-home --groups qvnet alice
useradd --create-home bob

mkdir -p /run/dbus
dbus-daemon --system --fork
/usr/lib/polkit-1/polkitd --no-debug >/run/polkitd.log 2>&1 &
polkit_up() { grep -q '^org.freedesktop.PolicyKit1 ' <<<"$(busctl --system list 2>/dev/null)"; }
for _ in $(seq 100); do
    polkit_up && break
    sleep 0.1
done
polkit_up || fail "polkitd did not come up"

as() { # as USER COMMAND...: runs the command as that user, in its home, in this process
    local user="$1"
    shift
    exec setpriv --reuid "$user" --regid "$user" --init-groups env HOME="/home/$user" "$@"
}
# Starts alice's probe in the background, talking through two pipes: its pid in probe_pid.
start_probe() {
    rm -f /run/probe-in /run/probe-out
    mkfifo /run/probe-in /run/probe-out
    (as alice "$PROBE" 203.0.113.9 </run/probe-in >/run/probe-out) &
    probe_pid=$!
    exec 7>/run/probe-in 8</run/probe-out
}
own_routes() { ip -4 route show table main proto 176; }

# A user outside the group is refused, and nothing starts.
out="$( (as bob "$PROBE" 203.0.113.9 </dev/null) || true)"
[ "$out" = "refused 616" ] || fail "bob was not refused: $out"
[ ! -e /run/fake-pppd/pid ] || fail "pppd started for bob"

# A user in the group dials through the helper the bus starts, sees the tunnel's routes and
# DNS server, hangs up and sees them gone.
start_probe
line=""
read -r -t 20 line <&8 || true
[ "$line" = "up" ] || fail "alice's dial did not come up: $line"
# (Lists are read whole before they are searched: grep -q would end the listing early, which
# pipefail takes for a failure.)
routes="$(own_routes)"
grep -q '^0.0.0.0/1 dev ppp7' <<<"$routes" || fail "no tunnel route: $routes"
grep -q '^203.0.113.9 via 192.168.50.1 dev veth0' <<<"$routes" || fail "no server route: $routes"
grep -q '^198.51.100.7 via 192.168.50.1 dev veth0' <<<"$routes" || fail "no bypass route: $routes"
grep -q 'nameserver 10.1.2.53' /etc/resolv.conf || fail "no tunnel DNS server"
processes="$(ps -eo args)"
grep -q '^/usr/libexec/qvnetd' <<<"$processes" || fail "the bus did not start the helper"
! pgrep -f pptp-user-7 >/dev/null || fail "the PPTP user name is on a command line"
grep -q 'user "pptp-user-7"' /run/fake-pppd/options || fail "the PPTP user name is not in the options"
echo >&7
line=""
read -r -t 20 line <&8 || true
[ "$line" = "down" ] || fail "alice's hang-up failed: $line"
wait "$probe_pid" || true
exec 7>&- 8<&-
for _ in $(seq 100); do
    [ -z "$(own_routes)" ] && [ "$(cat /etc/resolv.conf)" = "nameserver 192.168.50.1" ] && break
    sleep 0.1
done
[ -z "$(own_routes)" ] || fail "routes left after hang-up: $(own_routes)"
[ "$(cat /etc/resolv.conf)" = "nameserver 192.168.50.1" ] || fail "DNS left: $(cat /etc/resolv.conf)"

# A client killed outright leaves nothing behind.
rm -f /run/fake-pppd/pid
start_probe
line=""
read -r -t 20 line <&8 || true
[ "$line" = "up" ] || fail "alice's second dial did not come up: $line"
pppd="$(cat /run/fake-pppd/pid)"
kill -9 "$probe_pid"
wait "$probe_pid" || true
exec 7>&- 8<&-
for _ in $(seq 100); do
    [ -z "$(own_routes)" ] && ! kill -0 "$pppd" 2>/dev/null &&
        [ "$(cat /etc/resolv.conf)" = "nameserver 192.168.50.1" ] && break
    sleep 0.1
done
[ -z "$(own_routes)" ] || fail "routes left after kill -9: $(own_routes)"
! kill -0 "$pppd" 2>/dev/null || fail "pppd left after kill -9"
[ "$(cat /etc/resolv.conf)" = "nameserver 192.168.50.1" ] || fail "DNS left after kill -9"
echo "installed helper: all steps passed"
INNER
