#!/usr/bin/env bash
# Publishing to a CalDAV calendar with --publish-caldav against a Radicale of its own on 127.0.0.1:
# wall time and peak memory of the first publish of ENTRIES entries (a third Gregorian, one yearly event
# each; the rest lunar, an event a year for ten years), of a publish with nothing changed (one listing),
# and of one after a single entry changed. Radicale's own speed dominates the first figure.
set -euo pipefail
build=${1:-build-bench}
entries=${ENTRIES:-100}
program=$(realpath "$build/memvela")
dir=$(mktemp -d)
trap 'kill $radicale 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$dir"' EXIT
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
htpasswd -cbB "$dir/users" bench bench-pass 2>/dev/null
cat > "$dir/config" <<CONF
[server]
hosts = 127.0.0.1:$port
[auth]
type = htpasswd
htpasswd_filename = $dir/users
htpasswd_encryption = bcrypt
[storage]
filesystem_folder = $dir/collections
[rights]
type = owner_only
[logging]
level = warning
CONF
/usr/bin/python3 -m radicale --config "$dir/config" > "$dir/radicale.log" 2>&1 &
radicale=$!
for _ in $(seq 100); do
    (echo > "/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.1
done
/usr/bin/python3 - "$dir/data.txt" "$entries" <<'PY'
import sys
path, n = sys.argv[1], int(sys.argv[2])
lines = []
for i in range(n):
    year, month, day = 1950 + i % 60, 1 + i % 12, 1 + i % 28
    if i % 3 == 0:
        lines.append(f"1,公历{i},{year},{month},{day},1,{year}-{month}-{day},2027-1-1")
    else:
        lines.append(f"1,农历{i},{year},{month},{day},0,1950-1-1,2027-1-1")
open(path, "wb").write(("\r\n".join(lines) + "\r\n").encode("gbk"))
PY
publish() {
    echo bench-pass | XDG_DATA_HOME="$dir/share" XDG_CONFIG_HOME="$dir/config-home" /usr/bin/time -f "%e s, %M KiB peak" \
        "$program" --data "$dir/data.txt" --publish-caldav "http://127.0.0.1:$port/" --user bench --password-stdin
}
echo "entries: $entries"
echo -n "first publish:    "; publish 2>&1 | tr '\n' ' '; echo
echo -n "nothing changed:  "; publish 2>&1 | tr '\n' ' '; echo
/usr/bin/python3 - "$dir/data.txt" <<'PY'
import sys
path = sys.argv[1]
text = open(path, "rb").read().decode("gbk").replace("公历0,", "公历零,", 1)
open(path, "wb").write(text.encode("gbk"))
PY
echo -n "one entry edited: "; publish 2>&1 | tr '\n' ' '; echo
echo "events in the calendar: $(ls "$dir/collections/collection-root/bench/memvela" | wc -l)"
