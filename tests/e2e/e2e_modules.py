"""The window, the iCalendar export and the calendar publish are modules the program loads only for the
starts that need them: the list, the other exports and imports, --help and --version map none of Qt Gui,
Qt Widgets, Qt Network or libical; a module that is missing ends the start with one plain line and a
failure, never a crash, and leaves the commands that need no module working."""
import os
import shutil
import subprocess
import sys
import tempfile

from e2e_common import copy_program, fail, write_data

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
    print("modules: loaded only where needed, missing ones refused in one line")
finally:
    shutil.rmtree(whole, ignore_errors=True)
    shutil.rmtree(bare, ignore_errors=True)
