#!/usr/bin/env bash
# Start-up to the first shown window under Xvfb, median wall time and peak memory over several runs:
# the program on an empty data file, on the seven seed entries and on 100,000 entries, beside the
# smallest Qt window and the same window showing one Chinese label, all measured the same way.
# Then the instructions (callgrind) up to the first painted window, on the seed entries beside the
# window with a label: a figure the shared machine's load does not move. RUNS=0 measures only that,
# CALLGRIND=0 skips it.
set -euo pipefail
build=${1:-build-bench}
runs=${RUNS:-15}
entries=${ENTRIES:-100000}
callgrind=${CALLGRIND:-1}
exec xvfb-run -a -s '-screen 0 1024x768x24 -noreset' python3 - "$build" "$runs" "$entries" "$callgrind" <<'PY'
import glob, os, shutil, statistics, subprocess, sys, tempfile, time

build, runs, entries, callgrind = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4] == "1"

def visible(title):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title],
                         capture_output=True, text=True).stdout
    return bool(out.strip())

def measure(cmd, title, folder):
    env = dict(os.environ, HOME=folder, XDG_CONFIG_HOME=folder, XDG_RUNTIME_DIR=folder, LANG="zh_CN.UTF-8")
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, cwd=folder, env=env)
    while not visible(title):
        if time.perf_counter() - start > 60:
            raise SystemExit("no window from " + cmd[0])
        time.sleep(0.002)
    elapsed = time.perf_counter() - start
    time.sleep(0.3)  # let it settle, so the peak includes the first paints
    proc.terminate()
    _, _, usage = os.wait4(proc.pid, 0)
    return elapsed, usage.ru_maxrss / 1024.0

def big_data_file(path, n):
    # Mixed kinds and calendars, as a long-kept list looks; GBK with CR LF like the program writes.
    names = ["妈妈的生日", "结婚纪念日", "中秋节", "除夕", "小明生日", "Anniversary"]
    lines = []
    for i in range(n):
        count_up = i % 10 == 9
        lunar = not count_up and i % 2 == 0
        month = 1 + i % 12
        day = 1 + (i // 12) % (30 if lunar else 28)
        year = 1950 + i % 70
        date = f"{year}-{month}-{min(day, 28)}"
        kind = 10 if count_up else 1 + i % 3
        lines.append(f"{kind},{names[i % 6]}{i},{year},{month},{day},{0 if lunar else 1},{date},"
                     f"{date if count_up else '2013-5-1'}\r\n")
    with open(path, "wb") as f:
        f.write("".join(lines).encode("gbk"))

build = os.path.abspath(build)
program_src = os.path.join(build, "memvela")
minimal = os.path.join(build, "bench", "minimal_window")

def folder_with(data):
    folder = tempfile.mkdtemp()
    shutil.copy(program_src, folder)
    path = os.path.join(folder, "数据.txt")
    if data == "empty":
        open(path, "wb").close()
    elif data == "big":
        big_data_file(path, entries)
    return folder

folders = {name: folder_with(name) for name in (("seed",) if runs == 0 else ("seed", "empty", "big"))}
for name, folder in folders.items():
    # The first start writes the seed file or the fresh next dates; not counted.
    measure([os.path.join(folder, "memvela")], "^Memvela V1", folder)

def instructions(cmd, title, folder):
    # The first dump comes right after the first backing store flush: the window's first painted frame.
    env = dict(os.environ, HOME=folder, XDG_CONFIG_HOME=folder, XDG_RUNTIME_DIR=folder, LANG="zh_CN.UTF-8")
    out = os.path.join(folder, "callgrind.out")
    for old in glob.glob(out + "*"):
        os.remove(old)
    proc = subprocess.Popen(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out,
                             "--dump-after=QBackingStore::flush*", "--dump-instr=no"] + cmd,
                            cwd=folder, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    start = time.perf_counter()
    first = out + ".1"
    while not os.path.exists(first) or not any(l.startswith("totals:") for l in open(first)):
        if time.perf_counter() - start > 600 or proc.poll() is not None:
            proc.kill()
            raise SystemExit("no painted window from " + cmd[0] + " under callgrind")
        time.sleep(0.2)
    proc.terminate()
    proc.wait()
    for line in open(first):
        if line.startswith("totals:"):
            return int(line.split()[1])

if callgrind:
    cg = {}
    for name, cmd, title, folder in (
            ("memvela", [os.path.join(folders["seed"], "memvela")], "^Memvela V1", folders["seed"]),
            ("window with a label", [minimal, "--text"], "^MinimalQt$", folders["seed"])):
        cg[name] = instructions(cmd, title, folder)
        print(f"{name:20s} {cg[name] / 1e6:7.1f} M instructions to the first painted window (callgrind)")
    print(f"ratio of instructions {cg['memvela'] / cg['window with a label']:.2f} (target <= 1.15)")
    if runs == 0:
        for folder in folders.values():
            shutil.rmtree(folder, ignore_errors=True)
        sys.exit(0)

results = {}
big_name = f"memvela {entries // 1000}k"
for name, cmd, title, folder in (
        ("memvela", [os.path.join(folders["seed"], "memvela")], "^Memvela V1", folders["seed"]),
        ("memvela empty", [os.path.join(folders["empty"], "memvela")], "^Memvela V1", folders["empty"]),
        (big_name, [os.path.join(folders["big"], "memvela")], "^Memvela V1", folders["big"]),
        ("minimal Qt window", [minimal], "^MinimalQt$", folders["seed"]),
        ("  ... with a label", [minimal, "--text"], "^MinimalQt$", folders["seed"])):
    times, peaks = [], []
    for _ in range(runs):
        t, m = measure(cmd, title, folder)
        times.append(t); peaks.append(m)
    results[name] = (statistics.median(times) * 1000, max(peaks))
    print(f"{name:18s} median {results[name][0]:7.1f} ms   peak {results[name][1]:6.1f} MiB   ({runs} runs)")

big_mtime = os.stat(os.path.join(folders["big"], "数据.txt")).st_mtime_ns
measure([os.path.join(folders["big"], "memvela")], "^Memvela V1", folders["big"])
rewritten = os.stat(os.path.join(folders["big"], "数据.txt")).st_mtime_ns != big_mtime

(pt, pm), (mt, mm) = results["memvela"], results["minimal Qt window"]
print(f"ratio of times {pt / mt:.2f} (target <= 1.3), extra memory {pm - mm:.1f} MiB (target <= 15)")
lt, lm = results["  ... with a label"]
print(f"against the window with a label: ratio of times {pt / lt:.2f} (target <= 1.15), "
      f"extra memory {pm - lm:.1f} MiB")
(et, em), (bt, bm) = results["memvela empty"], results[big_name]
print(f"{entries} entries against an empty start: ratio of times {bt / et:.2f} (target <= 2), "
      f"extra peak {(bm - em) * 1048576 / entries:.0f} bytes per entry (target <= 250), "
      f"file rewritten at an unchanged start: {'yes' if rewritten else 'no'}")
for folder in folders.values():
    shutil.rmtree(folder, ignore_errors=True)
PY
