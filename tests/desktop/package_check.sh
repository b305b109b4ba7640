#!/usr/bin/env bash
# Builds the Debian package from the build folder, unpacks it into a private root and checks
# that it holds the program, its desktop files and the network helper with its bus, systemd and
# polkit files; that the unit and the bus start the helper where the package puts it; that the
# postinst creates the helper's group; that every library either program links is provided by a
# package it depends on; and that lintian finds neither an error nor a warning in it.
#   package_check.sh BUILD_DIR
set -euo pipefail
build="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || {
    cat "$work/cpack.log" >&2
    exit 1
}
deb="$(ls "$work"/out/qvclient_*.deb)"
echo "package: $(basename "$deb")"

root="$work/root"
dpkg-deb -x "$deb" "$root"
fail=0
for f in usr/bin/qvclient \
         usr/share/applications/net.qivora.QvClient.desktop \
         usr/share/metainfo/net.qivora.QvClient.metainfo.xml \
         usr/share/icons/hicolor/scalable/apps/qvclient.svg \
         usr/share/icons/hicolor/48x48/apps/qvclient.png \
         usr/share/icons/hicolor/256x256/apps/qvclient.png \
         usr/share/doc/qvclient/copyright \
         usr/share/doc/qvclient/changelog.gz \
         usr/share/man/man1/qvclient.1.gz \
         usr/libexec/qvnetd \
         usr/share/dbus-1/system.d/org.qvclient.NetHelper1.conf \
         usr/share/dbus-1/system-services/org.qvclient.NetHelper1.service \
         usr/lib/systemd/system/qvnetd.service \
         usr/share/polkit-1/actions/org.qvclient.nethelper.policy \
         usr/share/polkit-1/rules.d/org.qvclient.nethelper.rules \
         usr/share/man/man8/qvnetd.8.gz; do
    if [ ! -e "$root/$f" ]; then
        echo "missing in the package: /$f" >&2
        fail=1
    fi
done

# The unit and the bus's activation file start the helper at the place the package puts it.
for f in usr/lib/systemd/system/qvnetd.service \
         usr/share/dbus-1/system-services/org.qvclient.NetHelper1.service; do
    [ -e "$root/$f" ] || continue
    grep -Eq '^(ExecStart|Exec)=/usr/libexec/qvnetd$' "$root/$f" || {
        echo "/$f does not start /usr/libexec/qvnetd" >&2
        fail=1
    }
done
[ -x "$root/usr/libexec/qvnetd" ] || { echo "/usr/libexec/qvnetd is not executable" >&2; fail=1; }

# The postinst creates the system group qvnet once, with stand-ins for the system's commands
# that record what they are asked.
dpkg-deb -e "$deb" "$work/control"
stubs="$work/stubs"
mkdir -p "$stubs"
for tool in addgroup systemctl; do
    printf '#!/bin/sh\necho "%s $*" >>"%s/calls"\n' "$tool" "$work" >"$stubs/$tool"
done
# getent answers as the group file given in GROUPS_KNOWN.
printf '#!/bin/sh\n[ "$1" = group ] && grep -q "^$2:" "$GROUPS_KNOWN"\n' >"$stubs/getent"
chmod +x "$stubs"/*
run_postinst() {
    : >"$work/calls"
    GROUPS_KNOWN="$1" PATH="$stubs:$PATH" sh "$work/control/postinst" configure ||
        { echo "postinst configure failed" >&2; fail=1; }
}
if [ ! -x "$work/control/postinst" ]; then
    echo "the package has no executable postinst" >&2
    fail=1
else
    printf 'root:x:0:\n' >"$work/groups"
    run_postinst "$work/groups"
    grep -qx 'addgroup --quiet --system qvnet' "$work/calls" || {
        echo "postinst did not create the system group qvnet:" >&2
        cat "$work/calls" >&2
        fail=1
    }
    printf 'root:x:0:\nqvnet:x:120:\n' >"$work/groups"
    run_postinst "$work/groups"
    if grep -q '^addgroup' "$work/calls"; then
        echo "postinst adds the group qvnet again when it exists" >&2
        fail=1
    fi
fi

# Every linked library must come from a package named in Depends.
depends="$(dpkg-deb -f "$deb" Depends)"
echo "depends: $depends"
names=" $(echo "$depends" | tr ',|' '\n\n' | sed -e 's/(.*)//' -e 's/[[:space:]]//g' | tr '\n' ' ') "
ldconfig -p >"$work/ldcache"
needed="$(for program in usr/bin/qvclient usr/libexec/qvnetd; do
    [ -e "$root/$program" ] && readelf -d "$root/$program"
done | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort -u)"
for soname in $needed; do
    path="$(awk -v s="$soname" '$1 == s { print $NF; exit }' "$work/ldcache")"
    [ -n "$path" ] || { echo "library not found on this system: $soname" >&2; fail=1; continue; }
    owner="$( (dpkg -S "$(readlink -f "$path")" || dpkg -S "$path" || true) 2>/dev/null |
        sed -n '1s/:.*//p')"
    case "$names" in
        *" $owner "*) echo "  $soname <- $owner" ;;
        *) echo "linked library $soname comes from $owner, which Depends does not name" >&2; fail=1 ;;
    esac
done

# lintian comes with scripts/setup. Errors and warnings fail the check; notes are printed.
if ! command -v lintian >/dev/null 2>&1; then
    echo "lintian is not installed (scripts/setup installs it)" >&2
    fail=1
else
    lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || true
    cat "$work/lintian.log"
    if grep -Eq '^[EW]: ' "$work/lintian.log"; then
        echo "lintian reports errors or warnings" >&2
        fail=1
    else
        echo "lintian: no errors, no warnings"
    fi
fi
exit "$fail"
