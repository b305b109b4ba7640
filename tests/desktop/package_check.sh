#!/usr/bin/env bash
# Builds the Debian package from the build folder, unpacks it into a private root and checks
# that it holds the program and its desktop files, that every library the program links is
# provided by a package it depends on, and that lintian finds no error in it.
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
         usr/share/man/man1/qvclient.1.gz; do
    if [ ! -e "$root/$f" ]; then
        echo "missing in the package: /$f" >&2
        fail=1
    fi
done

# Every linked library must come from a package named in Depends.
depends="$(dpkg-deb -f "$deb" Depends)"
echo "depends: $depends"
names=" $(echo "$depends" | tr ',|' '\n\n' | sed -e 's/(.*)//' -e 's/[[:space:]]//g' | tr '\n' ' ') "
ldconfig -p >"$work/ldcache"
for soname in $(readelf -d "$root/usr/bin/qvclient" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    path="$(awk -v s="$soname" '$1 == s { print $NF; exit }' "$work/ldcache")"
    [ -n "$path" ] || { echo "library not found on this system: $soname" >&2; fail=1; continue; }
    owner="$( (dpkg -S "$(readlink -f "$path")" || dpkg -S "$path" || true) 2>/dev/null |
        sed -n '1s/:.*//p')"
    case "$names" in
        *" $owner "*) echo "  $soname <- $owner" ;;
        *) echo "linked library $soname comes from $owner, which Depends does not name" >&2; fail=1 ;;
    esac
done

if command -v lintian >/dev/null 2>&1; then
    # Errors fail the check; warnings are printed for the packager.
    if ! lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1; then
        :
    fi
    cat "$work/lintian.log"
    if grep -q '^E: ' "$work/lintian.log"; then
        echo "lintian reports errors" >&2
        fail=1
    fi
fi
exit "$fail"
