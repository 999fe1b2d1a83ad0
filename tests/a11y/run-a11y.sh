#!/usr/bin/env bash
# Runs the accessibility check under a private X server and a private session bus; the bus starts the
# accessibility bus (at-spi-bus-launcher) when the program or the check first asks for it.
set -euo pipefail
exe=$(realpath "$1")
script=$(realpath "$2")
cd "$(dirname "$0")"
export PYTHONPATH="$(pwd)/../e2e${PYTHONPATH:+:$PYTHONPATH}"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 NO_AT_BRIDGE=0
# Qt looks for the accessibility bus on the session bus only; a stray address would send it elsewhere.
unset AT_SPI_BUS_ADDRESS
exec timeout -k 10 150 xvfb-run -a -s '-screen 0 1024x768x24 -noreset' \
    dbus-run-session -- /usr/bin/python3 "$script" "$exe"
