#!/usr/bin/env bash
# Builds the Debian package into a temporary folder, has lintian judge it (no errors allowed), unpacks it
# into a temporary root and runs the program from there without a display and with an empty home.
set -euo pipefail
build=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/out/memvela_*.deb)
echo "package: $(basename "$deb")"
dpkg-deb -f "$deb" Package Version Section Depends Recommends

lintian --no-tag-display-limit "$deb" >"$work/lintian.log" 2>/dev/null || true
cat "$work/lintian.log"
if grep -q '^E: ' "$work/lintian.log"; then
    echo "FAIL: lintian reports errors"
    exit 1
fi

root="$work/root"
dpkg-deb -x "$deb" "$root"
for path in usr/bin/memvela usr/share/applications/io.github.memvela.Memvela.desktop \
            usr/share/metainfo/io.github.memvela.Memvela.metainfo.xml \
            usr/share/icons/hicolor/scalable/apps/io.github.memvela.Memvela.svg \
            usr/share/icons/hicolor/48x48/apps/io.github.memvela.Memvela.png \
            usr/share/man/man1/memvela.1.gz; do
    [ -e "$root/$path" ] || { echo "FAIL: $path missing from the package"; exit 1; }
done

home="$work/home"
mkdir "$home"
version=$(env -i HOME="$home" PATH=/usr/bin:/bin "$root/usr/bin/memvela" --version)
[ "$version" = "Memvela 1.0" ] || { echo "FAIL: --version said '$version'"; exit 1; }
env -i HOME="$home" PATH=/usr/bin:/bin "$root/usr/bin/memvela" --help | grep -q -- '--data' ||
    { echo "FAIL: --help"; exit 1; }
set +e
env -i HOME="$home" PATH=/usr/bin:/bin "$root/usr/bin/memvela" --no-such-option 2>"$work/err"
status=$?
set -e
# The fault's line, then the pointer to --help (English: no locale here).
[ $status -eq 2 ] && [ "$(wc -l <"$work/err")" -eq 2 ] &&
    [ "$(tail -n 1 "$work/err")" = "Run 'memvela --help' for usage." ] ||
    { echo "FAIL: unknown option gave $status: $(cat "$work/err")"; exit 1; }
[ -z "$(ls -A "$home")" ] || { echo "FAIL: the program wrote into HOME: $(ls -A "$home")"; exit 1; }

# The modules lie in the program's private folder, not executable, and are found from the program's own
# folder: the iCalendar export runs from the unpacked root as from /usr.
modules=$(cd "$root" && find usr/lib -name 'libmemvela-*.so' | sort)
[ "$(echo "$modules" | wc -w)" -eq 4 ] && ! echo "$modules" | grep -qv '^usr/lib/\(.*/\)\?memvela/libmemvela-' ||
    { echo "FAIL: the modules are not in the private folder: $modules"; exit 1; }
for module in $modules; do
    [ "$(stat -c %a "$root/$module")" = 644 ] || { echo "FAIL: $module has mode $(stat -c %a "$root/$module")"; exit 1; }
done
printf '1,Test,2000,1,2,1,2000-1-2,2013-1-2\r\n' >"$work/data.txt"
env -i HOME="$home" PATH=/usr/bin:/bin "$root/usr/bin/memvela" --data "$work/data.txt" --export-ics - \
    2>/dev/null | grep -q '^BEGIN:VCALENDAR' || { echo "FAIL: --export-ics found no module"; exit 1; }
echo "package check passed"
