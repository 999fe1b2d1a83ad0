"""Drives the real program under an X server with xdotool: start it from a folder of its own, find its
windows, click and type, read the data file back."""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time


def run(*args, check=True):
    return subprocess.run(args, check=check, capture_output=True, text=True).stdout.strip()


def wait_for(what, probe, timeout=20.0):
    end = time.time() + timeout
    while time.time() < end:
        value = probe()
        if value:
            return value
        time.sleep(0.1)
    sys.exit(f"timed out waiting for {what}")


def window_ids(name_regex):
    # xdotool's own name search misses UTF-8 titles; match the names here instead.
    out = run("xdotool", "search", "--onlyvisible", "--name", ".", check=False)
    found = []
    for w in out.split():
        name = subprocess.run(["xdotool", "getwindowname", w], capture_output=True).stdout
        if re.search(name_regex, name.decode("utf-8", "replace").strip()):
            found.append(w)
    return found


def stop_process(proc):
    """Asks a process to end, and kills it when it has not within ten seconds."""
    proc.terminate()
    try:
        proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def copy_program(exe, folder):
    """The program and the modules it loads from beside it (the window, the iCalendar export, the
    calendar publish)."""
    shutil.copy(exe, os.path.join(folder, "memvela"))
    for module in glob.glob(os.path.join(os.path.dirname(exe), "libmemvela-*.so")):
        shutil.copy(module, folder)


class Program:
    """The program copied into a fresh folder, with its own settings, lock and data file. With
    installed=True it runs where it lies instead, from a fresh home whose per-user folders hold all it
    keeps."""

    def __init__(self, exe, data_lines=None, installed=False, args=(), settings=None):
        self.dir = tempfile.mkdtemp(prefix="memvela-e2e-")
        self.args = list(args)
        if installed:
            self.exe = exe
            self.data = os.path.join(self.dir, ".local", "share", "Memvela", "数据.txt")
        else:
            self.exe = os.path.join(self.dir, "memvela")
            copy_program(exe, self.dir)
            self.data = os.path.join(self.dir, "数据.txt")
        if data_lines is not None:
            write_data(self.data, data_lines)
        if settings:
            folder = os.path.join(self.dir, "config", "Memvela")
            os.makedirs(folder)
            with open(os.path.join(folder, "Memvela.ini"), "w", encoding="utf-8") as f:
                f.write("[设置]\n" + "".join(f"{k}={v}\n" for k, v in settings.items()))
        self.env = dict(os.environ)
        self.env.update(HOME=self.dir, XDG_RUNTIME_DIR=self.dir, LANG="zh_CN.UTF-8")
        if installed:
            for name in ("XDG_CONFIG_HOME", "XDG_DATA_HOME"):
                self.env.pop(name, None)
        else:
            self.env.update(XDG_CONFIG_HOME=os.path.join(self.dir, "config"))
        self.env.pop("QT_QPA_PLATFORM", None)
        self.start()

    def start(self):
        self.proc = subprocess.Popen([self.exe] + self.args, cwd=self.dir, env=self.env)
        self.main = wait_for("the main window", lambda: window_ids("^Memvela V1\\.0$"))[0]
        time.sleep(0.5)  # the first layout and paint

    def stop(self):
        stop_process(self.proc)

    def geometry(self, window):
        return self.rectangle(window)[:2]

    def rectangle(self, window):
        """Left, top, width and height of a window's inner area on the screen. xwininfo, because
        xdotool counts a window manager's frame twice in the position."""
        out = run("xwininfo", "-id", window)
        g = dict(line.strip().split(":", 1) for line in out.splitlines() if ":" in line)
        return tuple(int(g[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))

    def click(self, x, y, modifiers=None, window=None, double=False):
        wx, wy = self.geometry(window or self.main)
        run("xdotool", "mousemove", "--sync", str(wx + x), str(wy + y))
        if modifiers:
            run("xdotool", "keydown", modifiers)
        run("xdotool", "click", "--repeat", "2" if double else "1", "--delay", "80", "1")
        if modifiers:
            run("xdotool", "keyup", modifiers)
        time.sleep(0.3)

    def focus(self, window):
        run("xdotool", "windowfocus", "--sync", window, check=False)
        time.sleep(0.2)

    def key(self, *keys):
        run("xdotool", "key", "--delay", "60", *keys)
        time.sleep(0.2)

    def type(self, text):
        run("xdotool", "type", "--delay", "60", text)
        time.sleep(0.3)

    def close(self):
        self.stop()
        shutil.rmtree(self.dir, ignore_errors=True)


def write_data(path, lines):
    with open(path, "wb") as f:
        f.write("".join(line + "\r\n" for line in lines).encode("gbk"))


def read_data(path):
    with open(path, "rb") as f:
        text = f.read().decode("gbk")
    assert text.endswith("\r\n") or text == "", repr(text[-20:])
    return text.split("\r\n")[:-1]


def fail(message):
    sys.exit("FAIL: " + message)


ADD_BUTTON = (16, 12)
# Editor controls, pixels inside the dialog.
LUNAR_OPTION = (280, 104)
YEAR_FIELD = (66, 104)
OK_BUTTON = (226, 160)


def add_lunar_entry(program, name, digits):
    """Opens a fresh editor with ＋ and confirms a lunar entry of the kind it starts with; the year, month
    and day fields pass the focus on by themselves, so the date is typed as one run of digits."""
    program.click(*ADD_BUTTON)
    editor = wait_for("the editor", lambda: window_ids("^添加生日$"))[0]
    program.focus(editor)
    program.type(name)
    program.click(*LUNAR_OPTION, window=editor)
    program.click(*YEAR_FIELD, window=editor)
    program.type(digits)
    program.click(*OK_BUTTON, window=editor)

    def closed():
        # An entry that is in the list already (synced from another computer) is said so in a box.
        for box in window_ids("^Memvela$"):
            program.focus(box)
            program.key("Return")
        return not window_ids("^添加生日$")
    wait_for("the editor to close", closed)


class WindowManager:
    """A real window manager on the X server, for what only one decides: mapping, frames, placement."""

    def __init__(self):
        self.proc = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for("the window manager", lambda: run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False)
                 .find("window id") >= 0)

    def close(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)


def frame_extents(window):
    """Left, right, top and bottom of the frame the window manager put around a window."""
    out = run("xprop", "-id", window, "_NET_FRAME_EXTENTS", check=False)
    numbers = re.findall(r"\d+", out.split("=", 1)[1]) if "=" in out else []
    return tuple(int(n) for n in numbers) if len(numbers) == 4 else (0, 0, 0, 0)

