#!/usr/bin/env bash
# Runs the two-computer check against the built program under a private X server, bounded in time.
set -euo pipefail
exe=$(realpath "$1")
cd "$(dirname "$0")"
limit=$((420 + 150 * (${MEMVELA_SYNC_ROUNDS:-1} - 1)))
exec timeout --kill-after=10 "$limit" xvfb-run -a -s '-screen 0 1600x1400x24 -noreset' python3 two_computers.py "$exe"
