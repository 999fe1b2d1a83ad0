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

# The scripts go beside the prefix: a checkout under root's home is out of nobody's reach.
mkdir "$work/scripts" "$work/e2e"
cp "$here/installed_e2e.py" "$work/scripts/"
cp "$here/../e2e/e2e_common.py" "$work/e2e/"
chmod -R a+rX "$work/scripts" "$work/e2e"
run=()
if [ "$(id -u)" -eq 0 ]; then
    run=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
(cd /tmp && "${run[@]}" xvfb-run -a -s '-screen 0 1024x768x24 -noreset' \
    python3 "$work/scripts/installed_e2e.py" "$prefix/bin/memvela")

after=$(cd "$prefix" && find . -printf '%p %s %T@\n' | sort)
if [ "$before" != "$after" ]; then
    echo "FAIL: the program changed its install prefix"
    diff <(echo "$before") <(echo "$after") || true
    exit 1
fi
echo "read-only prefix check passed"
