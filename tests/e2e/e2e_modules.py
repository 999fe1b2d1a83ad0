"""The window, the iCalendar export and the calendar publish are modules the program loads only for the
starts that need them: the list, the other exports and imports, --help and --version map none of Qt Gui,
Qt Widgets, Qt Network or libical; a module that is missing ends the start with one plain line and a
failure, never a crash, and leaves the commands that need no module working. The window in turn maps
the network module (Qt Network, libical) only after it has painted, for the release check: without the
check it maps none of them at all."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

from e2e_common import copy_program, fail, stop_process, wait_for, window_ids, write_data

FIXTURE = ["1,妈妈的生日,1960,5,20,1,1960-5-20,2013-5-1", "3,Festival,2000,12,25,1,2000-12-25,2013-12-25"]
HEAVY = ("libQt6Gui", "libQt6Widgets", "libQt6Network", "libical", "libfontconfig", "libfreetype")


def start(folder, *args):
    env = dict(os.environ, HOME=folder, XDG_RUNTIME_DIR=folder, XDG_CONFIG_HOME=os.path.join(folder, "config"),
               XDG_DATA_HOME=os.path.join(folder, "share"), LANG="zh_CN.UTF-8", LD_DEBUG="files")
    done = subprocess.run([os.path.join(folder, "memvela"), *args], cwd=folder, env=env,
                          capture_output=True, timeout=60)
    loaded = {line.split("file=", 1)[1].split()[0] for line in done.stderr.decode(errors="replace").splitlines()
              if "file=" in line and ("needed by" in line or "dynamically loaded" in line)}
    said = [line for line in done.stderr.decode(errors="replace").splitlines() if "file=" not in line
            and not line.lstrip().split(":", 1)[0].isdigit()]
    if done.returncode < 0:
        fail(f"memvela {' '.join(args)} ended by signal {-done.returncode}")
    return done.returncode, loaded, said, done.stdout.decode(errors="replace")


def heavy(loaded):
    return sorted(lib for lib in loaded if lib.startswith(HEAVY))


def loaded_by_window(folder, check_release):
    """The libraries a window start maps until a moment after its window shows."""
    config = os.path.join(folder, "config", "Memvela")
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "Memvela.ini"), "w", encoding="utf-8") as f:
        f.write(f"[设置]\nCheckRelease={1 if check_release else 0}\n")
    env = dict(os.environ, HOME=folder, XDG_RUNTIME_DIR=folder, XDG_CONFIG_HOME=os.path.join(folder, "config"),
               XDG_DATA_HOME=os.path.join(folder, "share"), LANG="zh_CN.UTF-8", LD_DEBUG="files")
    env.pop("QT_QPA_PLATFORM", None)
    log = os.path.join(folder, "ld.log")

    def loaded():
        with open(log, "rb") as f:
            lines = f.read().decode(errors="replace").splitlines()
        return {os.path.basename(line.split("file=", 1)[1].split()[0]) for line in lines
                if "file=" in line and ("needed by" in line or "dynamically loaded" in line)}

    with open(log, "wb") as err:
        proc = subprocess.Popen([os.path.join(folder, "memvela")], cwd=folder, env=env, stderr=err)
        try:
            wait_for("the main window", lambda: window_ids("^Memvela V1\\.0$"))
            if check_release:
                wait_for("the network module", lambda: {"libmemvela-net.so", "libQt6Network.so.6"} <= loaded())
            else:
                time.sleep(1.5)  # well past the first paint
        finally:
            stop_process(proc)
    return loaded()


whole = tempfile.mkdtemp(prefix="memvela-modules-")
bare = tempfile.mkdtemp(prefix="memvela-modules-")
try:
    copy_program(sys.argv[1], whole)
    shutil.copy(sys.argv[1], os.path.join(bare, "memvela"))
    for folder in (whole, bare):
        write_data(os.path.join(folder, "数据.txt"), FIXTURE)

    for args in (["--list"], ["--list", "--days", "400"], ["--export-csv", "-"], ["--help"], ["--version"]):
        code, loaded, _, _ = start(whole, *args)
        if code != 0 or heavy(loaded) or any("libmemvela-" in lib for lib in loaded):
            fail(f"memvela {' '.join(args)}: exit {code}, loaded {heavy(loaded)} {sorted(loaded)}")
    code, loaded, _, out = start(whole, "--export-ics", "-")
    if code != 0 or "BEGIN:VCALENDAR" not in out:
        fail(f"--export-ics from its module: exit {code}")
    if not any(lib.startswith("libical") for lib in loaded) or heavy(loaded) != sorted(
            lib for lib in loaded if lib.startswith("libical")):
        fail(f"--export-ics loads libical and nothing of the window or the network: {heavy(loaded)}")

    # The window: Qt Network and libical come with the network module, after the first paint.
    loaded = loaded_by_window(whole, check_release=False)
    if "libmemvela-window.so" not in loaded or any(lib.startswith(("libQt6Network", "libical", "libmemvela-net"))
                                                   for lib in loaded):
        fail(f"a window without the release check maps the network: {heavy(loaded)} {sorted(loaded)}")
    # The release check reads the page through the network module (waited for, up to a timeout).
    loaded_by_window(whole, check_release=True)

    # Without the modules: the list still works, each of the others says which file it lacks.
    code, _, said, out = start(bare, "--list")
    if code != 0 or "妈妈的生日" not in out:
        fail(f"--list without modules: exit {code}, {said}")
    for args, module in ((["--export-ics", "-"], "libmemvela-ics.so"),
                         (["--publish-caldav", "https://127.0.0.1:9/"], "libmemvela-caldav.so"),
                         ([], "libmemvela-window.so")):
        code, _, said, _ = start(bare, *args)
        if code == 0 or len(said) != 1 or module not in said[0]:
            fail(f"memvela {' '.join(args)} without {module}: exit {code}, said {said}")
    print("modules: loaded only where needed, the window's network after its paint, missing ones refused "
          "in one line")
finally:
    shutil.rmtree(whole, ignore_errors=True)
    shutil.rmtree(bare, ignore_errors=True)
