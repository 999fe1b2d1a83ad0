#!/usr/bin/env bash
# Start-up to the first shown window under Xvfb, median wall time and peak memory over several runs,
# for the program (on the seven seed entries) beside the smallest Qt window, measured the same way.
set -euo pipefail
build=${1:-build-bench}
runs=${RUNS:-15}
exec xvfb-run -a -s '-screen 0 1024x768x24 -noreset' python3 - "$build" "$runs" <<'PY'
import os, shutil, statistics, subprocess, sys, tempfile, time

build, runs = sys.argv[1], int(sys.argv[2])

def visible(title):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title],
                         capture_output=True, text=True).stdout
    return bool(out.strip())

def measure(cmd, title, folder):
    env = dict(os.environ, HOME=folder, XDG_CONFIG_HOME=folder, XDG_RUNTIME_DIR=folder, LANG="zh_CN.UTF-8")
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, cwd=folder, env=env)
    while not visible(title):
        if time.perf_counter() - start > 30:
            raise SystemExit("no window from " + cmd[0])
        time.sleep(0.002)
    elapsed = time.perf_counter() - start
    time.sleep(0.3)  # let it settle, so the peak includes the first paints
    proc.terminate()
    _, _, usage = os.wait4(proc.pid, 0)
    return elapsed, usage.ru_maxrss / 1024.0

build = os.path.abspath(build)
folder = tempfile.mkdtemp()
shutil.copy(os.path.join(build, "memvela"), folder)
program = os.path.join(folder, "memvela")
minimal = os.path.join(build, "bench", "minimal_window")
measure([program], "^Memvela V1", folder)  # first start writes the seed file; not counted
results = {}
for name, cmd, title in (("memvela", [program], "^Memvela V1"),
                         ("minimal Qt window", [minimal], "^MinimalQt$"),
                         ("  ... with a label", [minimal, "--text"], "^MinimalQt$")):
    times, peaks = [], []
    for _ in range(runs):
        t, m = measure(cmd, title, folder)
        times.append(t); peaks.append(m)
    results[name] = (statistics.median(times) * 1000, max(peaks))
    print(f"{name:18s} median {results[name][0]:7.1f} ms   peak {results[name][1]:6.1f} MiB   ({runs} runs)")
(pt, pm), (mt, mm) = results["memvela"], results["minimal Qt window"]
print(f"ratio of times {pt / mt:.2f} (target <= 1.3), extra memory {pm - mm:.1f} MiB (target <= 15)")
lt, lm = results["  ... with a label"]
print(f"against the window with a label: ratio of times {pt / lt:.2f}, extra memory {pm - lm:.1f} MiB")
shutil.rmtree(folder, ignore_errors=True)
PY
