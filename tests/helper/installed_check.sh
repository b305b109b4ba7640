#!/usr/bin/env bash
# The network helper as the Debian package installs it. Builds the package, installs it into a
# throwaway root (an overlay over the machine's root, in mount, network and process namespaces
# of its own), starts the system bus with the installed policy and polkitd with the installed
# actions and rules, and then, as normal users made inside that root, with a stand-in pppd:
# a user outside the group qvnet is refused; a user in it dials through the bus-started helper,
# sees the tunnel's routes and DNS server applied, hangs up and sees them gone; a client killed
# with SIGKILL leaves nothing. The machine's own files are compared before and after.
#   installed_check.sh BUILD_DIR SOURCE_DIR        (as root; exit 77 = skipped)
set -euo pipefail
build="$1"
source="$2"

skip() {
    echo "skipped: $*"
    [ "${QV_NO_SKIPS:-}" = "1" ] && exit 1
    exit 77
}
[ "$(id -u)" -eq 0 ] || skip "needs root: it installs a package into a throwaway root"
for tool in cpack dpkg unshare dbus-daemon /usr/lib/polkit-1/polkitd useradd setpriv; do
    command -v "$tool" >/dev/null || skip "$tool is missing"
done
[ -x "$build/tests/helper/helper_probe" ] || { echo "no helper_probe in $build" >&2; exit 1; }

work="$(mktemp -d /var/tmp/qv-installed-XXXXXX)"
trap 'rm -rf "$work"' EXIT

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || {
    cat "$work/cpack.log" >&2
    exit 1
}
deb="$(ls "$work"/out/qvclient_*.deb)"

watched=(/etc/passwd /etc/group /etc/shadow /etc/resolv.conf /usr/share/polkit-1/actions)
state() {
    for f in "${watched[@]}"; do
        if [ -d "$f" ]; then ls -la "$f"; elif [ -e "$f" ]; then sha256sum "$f"; else echo "no $f"; fi
    done
    ip -4 route show table main
}
before="$(state)"

status=0
unshare --mount --net --pid --fork --mount-proc --propagation private \
    bash "$source/tests/helper/installed_inner.sh" "$work" "$deb" "$build" "$source" || status=$?

after="$(state)"
if [ "$before" != "$after" ]; then
    echo "the machine's own files or routes changed:" >&2
    diff <(echo "$before") <(echo "$after") >&2 || true
    status=1
fi
exit "$status"
