#!/usr/bin/env bash
# Installs the build into a temporary prefix, makes the prefix read-only, and runs the installed program
# under a private X server (installed_e2e.py). As root, whom file modes do not stop, the program runs as
# nobody so that the prefix is truly out of its reach; either way the prefix must come out unchanged.
set -euo pipefail
build=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
chmod 755 "$work"
prefix="$work/prefix"

cmake --install "$build" --prefix "$prefix" >/dev/null
chmod -R a-w "$prefix"
before=$(cd "$prefix" && find . -printf '%p %s %T@\n' | sort)

run=()
if [ "$(id -u)" -eq 0 ]; then
    run=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
"${run[@]}" xvfb-run -a -s '-screen 0 1024x768x24 -noreset' \
    python3 "$here/installed_e2e.py" "$prefix/bin/memvela"

after=$(cd "$prefix" && find . -printf '%p %s %T@\n' | sort)
if [ "$before" != "$after" ]; then
    echo "FAIL: the program changed its install prefix"
    diff <(echo "$before") <(echo "$after") || true
    exit 1
fi
echo "read-only prefix check passed"
