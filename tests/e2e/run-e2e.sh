#!/usr/bin/env bash
# Runs one end-to-end script against the built program under a private X server.
set -euo pipefail
exe=$1
script=$2
cd "$(dirname "$0")"
exec xvfb-run -a -s '-screen 0 1024x768x24 -noreset' python3 "$script" "$exe"
