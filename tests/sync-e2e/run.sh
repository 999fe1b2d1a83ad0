#!/usr/bin/env bash
# Runs the two-computer check against the built program under a private X server, bounded in time.
set -euo pipefail
exe=$(realpath "$1")
cd "$(dirname "$0")"
exec timeout --kill-after=10 300 xvfb-run -a -s '-screen 0 1024x768x24 -noreset' python3 two_computers.py "$exe"
