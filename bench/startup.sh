#!/usr/bin/env bash
# Start-up to the first shown window under Xvfb, median wall time and peak memory over several runs:
# the program on an empty data file, on the seven seed entries and on 100,000 entries, beside the
# smallest Qt window and the same window showing one Chinese label, all measured the same way.
# Then the table of instructions (callgrind), a figure the shared machine's load does not move, each row
# against its reference in the same run: the window to its first painted frame on the first-start file,
# 10,000 and 100,000 entries, beside the window with a label; `--list` on the first-start file beside a
# QCoreApplication that prints a line; `--list --days 30` on 1,000 entries and `--list` on 10,000 and
# 100,000 beside `remind -n` on the same yearly dates. RUNS=0 measures only the table, CALLGRIND=0 skips it.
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
    env = dict(os.environ, HOME=folder, XDG_CONFIG_HOME=folder, XDG_RUNTIME_DIR=folder,
               XDG_DATA_HOME=os.path.join(folder, ".local", "share"), LANG="zh_CN.UTF-8")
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
minimal = os.path.join(build, "bench", "tools", "minimal_window")
minimal_core = os.path.join(build, "bench", "tools", "minimal_core")

def copy_program(folder):
    # The program and the modules it loads from beside it.
    shutil.copy(program_src, folder)
    for module in glob.glob(os.path.join(build, "libmemvela-*.so")):
        shutil.copy(module, folder)

def folder_with(data):
    folder = tempfile.mkdtemp()
    copy_program(folder)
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
    env = dict(os.environ, HOME=folder, XDG_CONFIG_HOME=folder, XDG_RUNTIME_DIR=folder,
               XDG_DATA_HOME=os.path.join(folder, ".local", "share"), LANG="zh_CN.UTF-8")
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

def instructions_to_exit(cmd, folder):
    # A command-line run: every instruction up to its exit.
    env = dict(os.environ, HOME=folder, XDG_CONFIG_HOME=folder, XDG_RUNTIME_DIR=folder,
               XDG_DATA_HOME=os.path.join(folder, ".local", "share"), LANG="zh_CN.UTF-8")
    out = os.path.join(folder, "callgrind.cli")
    if os.path.exists(out):
        os.remove(out)
    done = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out,
                           "--dump-instr=no"] + cmd, cwd=folder, env=env,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if done.returncode != 0:
        raise SystemExit(f"{' '.join(cmd)} ended with {done.returncode} under callgrind")
    for line in open(out):
        if line.startswith("totals:") or line.startswith("summary:"):
            return int(line.split()[1])
    raise SystemExit("no totals from callgrind for " + cmd[0])

def remind_file(path, n):
    # The same yearly dates as big_data_file, one REM line each, for `remind -n` (which has no lunar
    # calendar: a lunar entry's month and day are taken as they stand, the work per line is the same).
    months = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]
    names = ["妈妈的生日", "结婚纪念日", "中秋节", "除夕", "小明生日", "Anniversary"]
    with open(path, "w", encoding="utf-8") as f:
        for i in range(n):
            lunar = i % 10 != 9 and i % 2 == 0
            month = 1 + i % 12
            day = min(1 + (i // 12) % (30 if lunar else 28), 28)
            f.write(f"REM {day} {months[month - 1]} MSG {names[i % 6]}{i}\n")

def sized_folder(n):
    folder = tempfile.mkdtemp()
    copy_program(folder)
    big_data_file(os.path.join(folder, "数据.txt"), n)
    remind_file(os.path.join(folder, "reminders.rem"), n)
    # The first start writes the fresh next dates; not counted.
    measure([os.path.join(folder, "memvela")], "^Memvela V1", folder)
    return folder

if callgrind:
    # Each row of the table against its reference, every figure from this one run.
    seed = folders["seed"]
    seed_file = os.path.join(seed, ".local", "share", "Memvela", "数据.txt")
    seed_entries = sum(1 for line in open(seed_file, "rb") if line.strip())
    sized = {n: sized_folder(n) for n in (1000, 10000, 100000)}
    memvela_in = lambda folder: os.path.join(folder, "memvela")
    label = instructions([minimal, "--text"], "^MinimalQt$", seed)
    core = instructions_to_exit([minimal_core], seed)
    remind = {n: instructions_to_exit(["remind", "-n", os.path.join(sized[n], "reminders.rem")], sized[n])
              for n in sized}
    rows = [
        ("window start, first-start file", instructions([memvela_in(seed)], "^Memvela V1", seed),
         "a window with one Chinese label", label, 1.15),
        ("window start, 10,000 entries", instructions([memvela_in(sized[10000])], "^Memvela V1", sized[10000]),
         "same label window", label, 1.4),
        ("window start, 100,000 entries",
         instructions([memvela_in(sized[100000])], "^Memvela V1", sized[100000]),
         "same label window", label, 3.0),
        (f"--list, {seed_entries} entries", instructions_to_exit([memvela_in(seed), "--list"], seed),
         "a QCoreApplication printing a line", core, 1.2),
        ("--list --days 30, 1,000 entries",
         instructions_to_exit([memvela_in(sized[1000]), "--list", "--days", "30"], sized[1000]),
         "remind -n, same dates", remind[1000], 1.0),
        ("--list, 10,000 entries", instructions_to_exit([memvela_in(sized[10000]), "--list"], sized[10000]),
         "remind -n, same dates", remind[10000], 0.7),
        ("--list, 100,000 entries", instructions_to_exit([memvela_in(sized[100000]), "--list"], sized[100000]),
         "remind -n, same dates", remind[100000], 0.5),
    ]
    print("instructions (callgrind): a window to its first painted frame, a command to its exit")
    print(f"| {'work':33s} | {'Memvela':>9s} | {'reference':44s} | ratio  | goal     |")
    print(f"|{'-' * 35}|{'-' * 11}|{'-' * 46}|--------|----------|")
    for work, ours, what, theirs, goal in rows:
        ratio = ours / theirs
        print(f"| {work:33s} | {ours / 1e6:7.1f} M | {what:34s} {theirs / 1e6:7.1f} M | "
              f"{ratio:5.2f}x | <= {goal:.2f}x |{'' if ratio <= goal else ' over'}")
    for folder in sized.values():
        shutil.rmtree(folder, ignore_errors=True)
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
