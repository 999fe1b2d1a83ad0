#!/usr/bin/env python3
"""memvela.exe from the Windows folder, run by Wine under an X server with a window manager: the window
comes up with its Chinese texts drawn, the seed file lands in %APPDATA%\\Memvela in GBK, an entry added
in the editor is saved, the settings box writes and removes the quoted Run value (and takes an old
unquoted one as on), a second start brings the first window back, --version prints to the console, and
a data file beside the program is the one --list reads. Then what only Windows code does: a click on
the footer opens the release page through the shell (a stand-in browser registered for http and https
writes down the address); --help, --version and --list in a real console, which the program attaches
to, and the console's code page given back; a save onto a read-only file and an export onto a folder
say why in Chinese; 钉在桌面 makes the window a child of the desktop window "Program Manager" (Wine has
none: a stand-in plays it), under every other window, and unpinning makes it a top-level window again.
Usage: e2e_wine.py DIST_FOLDER [SCREENSHOT_PNG]   (WINEPREFIX and DISPLAY set by scripts/test-windows)"""
import os
import re
import shutil
import subprocess
import sys
import time
import unicodedata

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from e2e_common import (Program, WindowManager, add_lunar_entry, fail, frame_extents, read_data, run,
                        wait_for, window_ids, write_data)
from wine_common import NOT_SHOWN, RUN_KEY, in_console, probe, reg_set, user_folder, windows_path, wine_env

HERE = os.path.dirname(os.path.abspath(__file__))
REFERENCE = os.path.join(HERE, "settings-reference.png")
WIN_EXE = r"C:\Program Files\Memvela\memvela.exe"
SET_BUTTON = (196, 12)
AUTOSTART_BOX = (40, 46)  # the caption of 开机后自动启动Memvela, inside the dialog
PIN_BUTTON = (150, 12)    # 钉在桌面
FOOTER = (138, 328)
# The main window's inner size at its first start (its design size in twips, 15 to a pixel).
MAIN_CLIENT = (4395 // 15, 5055 // 15)
# Share of the settings dialog's pixels that may differ from the reference: anti-aliasing, not glyphs
# turned into boxes, which changes several times as many.
TOLERANCE = 0.01


def above(a, b):
    """Whether window a is stacked above window b."""
    out = run("xprop", "-root", "_NET_CLIENT_LIST_STACKING")
    order = [int(w, 16) for w in out.split("#", 1)[1].replace(",", " ").split()] if "#" in out else []
    return int(a) in order and int(b) in order and order.index(int(a)) > order.index(int(b))


def display_columns(line):
    return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in line)


def run_value():
    """The Memvela value under the Run key, or None."""
    out = subprocess.run(["wine", "reg", "query", RUN_KEY, "/v", "Memvela"], env=wine_env(),
                         capture_output=True)
    text = out.stdout.decode("utf-8", "replace")
    for line in text.splitlines():
        parts = line.strip().split(None, 2)
        if len(parts) == 3 and parts[0] == "Memvela" and parts[1] == "REG_SZ":
            return parts[2]
    return None


class WineProgram(Program):
    """The program installed in the Wine prefix's Program Files, run by Wine; what the Linux helpers do
    with windows (click, type, focus) works the same on Wine's."""

    def __init__(self, dist):
        prefix = os.environ["WINEPREFIX"]
        self.folder = os.path.join(prefix, "drive_c", "Program Files", "Memvela")
        shutil.rmtree(self.folder, ignore_errors=True)
        shutil.copytree(dist, self.folder)
        users = os.path.join(prefix, "drive_c", "users")
        user = next(u for u in os.listdir(users) if u != "Public")
        self.data = os.path.join(users, user, "AppData", "Roaming", "Memvela", "数据.txt")
        self.env = wine_env()
        self.args = []
        self.start()

    def start(self):
        started = time.time()
        self.proc = subprocess.Popen(["wine", WIN_EXE], env=self.env, cwd=self.folder,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.main = wait_for("the main window", lambda: window_ids("^Memvela V1\\.0$"), timeout=90)[0]
        print(f"window up {time.time() - started:.1f} s after the start")
        time.sleep(1.0)

    def geometry(self, window):
        """The main window and the editor are tool windows, whose frame Wine draws itself inside the X
        window, with no frame from the window manager: their inner area starts below that caption. Its
        size comes from the main window, whose inner size is known: the frame is as wide on the left as
        at the bottom."""
        x, y, w, h = self.rectangle(window)
        if frame_extents(window) != (0, 0, 0, 0):
            return x, y
        _, _, main_w, main_h = self.rectangle(self.main)
        border = (main_w - MAIN_CLIENT[0]) // 2
        return x + border, y + main_h - MAIN_CLIENT[1] - border

    def stop(self):
        subprocess.run(["wineserver", "-k"], env=self.env)
        self.proc.wait(timeout=30)


def screenshot(window, path, with_frame):
    x, y, w, h = Program.rectangle(None, window)
    if with_frame:
        left, right, top, bottom = frame_extents(window)
        x, y, w, h = x - left, y - top, w + left + right, h + top + bottom
    run("import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage", path)


def differing_share(path, reference):
    out = subprocess.run(["compare", "-metric", "AE", "-fuzz", "15%", path, reference, "null:"],
                         capture_output=True, text=True)
    size = subprocess.run(["identify", "-format", "%w %h", reference], capture_output=True, text=True)
    w, h = (int(n) for n in size.stdout.split())
    try:
        return float(out.stderr.split()[0]) / (w * h)
    except (ValueError, IndexError):
        return 1.0  # different sizes: nothing to compare


def check_settings(program, screenshot_dir):
    program.click(*SET_BUTTON)
    dialog = wait_for("the settings dialog", lambda: window_ids("^Memvela设置$"))[0]
    time.sleep(0.5)
    shot = os.path.join(screenshot_dir, "settings.png")
    screenshot(dialog, shot, with_frame=False)
    # Without a reference there is nothing to compare with: this run makes it, goes on with the other
    # checks and fails at the end, so that a person looks at it before any run can pass.
    new_reference = not os.path.exists(REFERENCE)
    if new_reference:
        shutil.copy(shot, REFERENCE)
        print(f"no reference for the settings dialog yet: wrote {REFERENCE}")
    else:
        share = differing_share(shot, REFERENCE)
        print(f"settings dialog: {share:.2%} of the pixels differ from the reference")
        if share > TOLERANCE:
            fail(f"the settings dialog looks different from the reference ({share:.2%}): {shot}")

    program.click(*AUTOSTART_BOX, window=dialog)
    value = wait_for("the Run value", run_value)
    if value != f'"{WIN_EXE}"':
        fail(f"Run value {value!r}, expected the quoted path")
    program.click(*AUTOSTART_BOX, window=dialog)
    wait_for("the Run value to go", lambda: run_value() is None)
    program.focus(dialog)
    program.key("Escape")
    wait_for("the dialog to close", lambda: not window_ids("^Memvela设置$"))

    # A value written before the quoting still reads as on: opening the dialog rewrites it quoted.
    subprocess.run(["wine", "reg", "add", RUN_KEY, "/v", "Memvela", "/d", WIN_EXE, "/f"], env=wine_env(),
                   check=True, capture_output=True)
    program.click(*SET_BUTTON)
    dialog = wait_for("the settings dialog", lambda: window_ids("^Memvela设置$"))[0]
    wait_for("the value rewritten quoted", lambda: run_value() == f'"{WIN_EXE}"')
    program.click(*AUTOSTART_BOX, window=dialog)
    wait_for("the Run value to go", lambda: run_value() is None)
    program.focus(dialog)
    program.key("Escape")
    wait_for("the dialog to close", lambda: not window_ids("^Memvela设置$"))
    return new_reference


def check_footer(program):
    """The footer opens the release page with the shell's "open", which goes to the browser registered
    for the address's scheme: here a stand-in that writes the address down."""
    log = os.path.join(os.environ["MEMVELA_SHOTS"], "browser.log")
    browser = f'"{windows_path(os.environ["MEMVELA_WINEPROBE"])}" browser "{windows_path(log)}" "%1"'
    for scheme in ("http", "https"):
        reg_set(rf"HKCR\{scheme}\shell\open\command", None, browser)
    program.click(*FOOTER)
    opened = wait_for("the release page opened", lambda: os.path.exists(log) and open(log, encoding="utf-8")
                      .read().splitlines(), timeout=30)
    expected = os.environ.get("MEMVELA_RELEASE_URL")
    if opened != [expected]:
        fail(f"the footer opened {opened}, expected [{expected!r}]")


def check_console(program):
    """In a console of their own the options print there, Chinese and all, and the console's code page
    is as it was afterwards."""
    code, text = in_console("memvela.exe --version & chcp", cwd=program.folder)
    if "Memvela 1.0" not in text or not re.search(r"\b936\b", text):
        fail(f"--version in a console (exit code {code}) showed {text!r}")
    # The help is wrapped to the console's width, a narrow one too, and its lines stay whole there.
    for columns in (80, 60):
        code, text = in_console("memvela.exe --help", cwd=program.folder, columns=columns)
        if code != 0 or "用法：memvela [选项]" not in text or "--import-vcf" not in text:
            fail(f"--help in a console {columns} wide (exit code {code}) showed {text!r}")
        lines = text.splitlines()
        widest = max(display_columns(line.rstrip()) for line in lines)
        if widest >= columns or not any(line.startswith("  --list") for line in lines):
            fail(f"--help in a console {columns} wide has lines {widest} wide or broken: {text!r}")
    code, text = in_console("memvela.exe --list", cwd=program.folder)
    if code != 0 or "春节" not in text:
        fail(f"--list in a console (exit code {code}) showed {text!r}")


def check_error_texts(program):
    """The reason a save fails comes from the Windows error code, said in Chinese."""
    folder = user_folder("错误原因")
    os.makedirs(folder, exist_ok=True)
    other = os.path.join(folder, "另一份.txt")
    write_data(other, ["3,导入的节,2000,7,1,1,2000-7-1,2000-7-1"])
    table = os.path.join(folder, "导出.csv")
    code, text = in_console(f"memvela.exe --data {windows_path(other)} --export-csv {windows_path(table)}",
                            cwd=program.folder)
    if code != 0 or not os.path.exists(table):
        fail(f"the export for the import ended with {code}: {text!r}")

    locked = os.path.join(folder, "只读.txt")
    write_data(locked, ["3,只读的节,2000,6,1,1,2000-6-1,2000-6-1"])
    subprocess.run(["wine", "attrib", "+r", windows_path(locked)], env=wine_env(), capture_output=True,
                   check=True)
    before = open(locked, "rb").read()
    code, text = in_console(f"memvela.exe --data {windows_path(locked)} --import-csv {windows_path(table)}",
                            cwd=program.folder)
    print(f"import into a read-only data file: exit code {code}, {text.strip()!r}")
    if code == 0 or "没有访问权限" not in text or open(locked, "rb").read() != before:
        fail(f"an import into a read-only data file (exit code {code}) said {text!r}")

    code, text = in_console(f"memvela.exe --data {windows_path(other)} --export-csv {windows_path(folder)}",
                            cwd=program.folder)
    print(f"export onto a folder: exit code {code}, {text.strip()!r}")
    if code == 0 or "这是一个文件夹，不是文件" not in text:
        fail(f"an export onto a folder (exit code {code}) said {text!r}")


def pinned_state(title="Memvela V1.0"):
    found = probe("window", title)
    if not found or found[0].get("found") != "1":
        fail(f"the probe sees no window {title!r}: {found}")
    return found[0], (found[1] if len(found) > 1 else {})


def click_screen(x, y):
    run("xdotool", "mousemove", "--sync", str(x), str(y))
    run("xdotool", "click", "--delay", "80", "1")
    time.sleep(0.5)


def check_pinned(program):
    """钉在桌面 on Windows: a child of the desktop's "Program Manager" window, so under every window;
    unpinned, a top-level window again."""
    window, _ = pinned_state()
    if window["child"] != "0":
        fail(f"the window starts as a child: {window}")
    if probe("find", "Program Manager")[0].get("found") != "1":
        print(f'{NOT_SHOWN} a desktop window "Program Manager" (Wine draws the desktop as the X root): '
              "pinning finds none and leaves the window where it is; a stand-in window plays it")
        program.click(*PIN_BUTTON)
        window, _ = pinned_state()
        if window["child"] != "0" or window["visible"] != "1":
            fail(f"pinned without a desktop window, the window changed: {window}")
        program.click(*PIN_BUTTON)
    desktop = subprocess.Popen(["wine", os.environ["MEMVELA_WINEPROBE"], "desktop"], env=wine_env(),
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        if desktop.stdout.readline().strip() != b"ready":
            fail("the stand-in desktop window did not come up")
        program.click(*PIN_BUTTON)
        window, parent = wait_for("the window pinned", lambda: (lambda w: w if w[0]["child"] == "1" else None)(
            pinned_state()))
        if parent.get("title") != "Program Manager" or window["visible"] != "1":
            fail(f"pinned, the window is {window} under {parent}")
        # The desktop window settles at the bottom as it does on Windows, whatever came up after it.
        end = time.time() + 10
        while int(window["place"]) != int(window["visible_top"]) - 1 and time.time() < end:
            time.sleep(0.2)
            window, parent = pinned_state()
        if int(window["place"]) != int(window["visible_top"]) - 1:
            fail(f"pinned, the window is not under every other window: {window}")
        print(f"pinned: a child of {parent['class']} \"{parent['title']}\", place {window['place']} of "
              f"{window['visible_top']} from the top")
        # The button is where it was on the screen: the stand-in covers the screen from its corner.
        x, y = (int(n) for n in window["client"].split(","))
        click_screen(x + PIN_BUTTON[0], y + PIN_BUTTON[1])
        window, _ = wait_for("the window unpinned", lambda: (lambda w: w if w[0]["child"] == "0" else None)(
            pinned_state()))
        if window["visible"] != "1":
            fail(f"unpinned, the window is {window}")
    finally:
        desktop.kill()
        desktop.wait()


def main():
    dist = os.path.abspath(sys.argv[1])
    screenshot_path = sys.argv[2] if len(sys.argv) > 2 else None
    shots = os.environ.get("MEMVELA_SHOTS", "/tmp")
    wm = WindowManager()
    program = WineProgram(dist)
    cover = None
    try:
        if os.path.exists(os.path.join(program.folder, "数据.txt")):
            fail("the program folder holds a data file")
        seed = wait_for("the seed file", lambda: os.path.exists(program.data) and read_data(program.data))
        # The common festivals, their names in GBK.
        if len(seed) != 14 or not any(line.startswith("3,春节,") for line in seed):
            fail(f"seed file unexpected: {seed}")
        if screenshot_path:
            screenshot(program.main, screenshot_path, with_frame=True)

        new_reference = check_settings(program, shots)

        add_lunar_entry(program, "Wine", "1950815")
        saved = wait_for("the added entry", lambda: [l for l in read_data(program.data) if ",Wine," in l])
        if not saved[0].startswith("1,Wine,1950,8,15,0,"):
            fail(f"added line wrong: {saved}")

        # A tool window has no minimise button on Windows: the first window is covered by another one.
        cover = subprocess.Popen(["xmessage", "-geometry", "1024x768+0+0", "a window over everything"])
        cover_id = wait_for("the covering window", lambda: window_ids("^xmessage$"))[0]
        wait_for("the cover on top", lambda: above(cover_id, program.main))
        # The second start says the program already runs, and once that is read, ends and brings the
        # first window back.
        second = subprocess.Popen(["wine", WIN_EXE], env=wine_env(), cwd=program.folder,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        box = wait_for("the second start's message", lambda: window_ids("^Memvela$"), timeout=90)[0]
        program.focus(box)
        program.key("Return")
        if second.wait(timeout=30) != 0:
            fail(f"the second start ended with {second.returncode}")
        wait_for("the first window in front", lambda: above(program.main, cover_id))
        if len(window_ids("^Memvela V1\\.0$")) != 1:
            fail("a second window came up")

        version = subprocess.run(["wine", WIN_EXE, "--version"], env=wine_env(), capture_output=True,
                                 timeout=90)
        if b"Memvela 1.0" not in version.stdout:
            fail(f"--version printed {version.stdout!r} {version.stderr[-300:]!r}")

        # A data file beside the program is the one it uses (a portable copy), read as GBK.
        beside = os.path.join(program.folder, "数据.txt")
        write_data(beside, ["3,随身节日,2000,6,1,1,2000-6-1,2000-6-1"])
        listed = subprocess.run(["wine", WIN_EXE, "--list"], env=wine_env(), capture_output=True, timeout=90)
        os.remove(beside)
        text = listed.stdout.decode("utf-8", "replace")
        if "随身节日" not in text or "春节" in text:
            fail(f"--list with a data file beside the program printed {text!r}")

        check_footer(program)
        check_console(program)
        check_error_texts(program)
        # Nothing over the desktop but the window itself: the pinned window is clicked where it shows.
        cover.terminate()
        cover.wait()
        cover = None
        check_pinned(program)
    finally:
        if cover:
            cover.terminate()
            cover.wait()
        program.stop()
        wm.close()
    if new_reference:
        fail(f"every other check passed; look at {REFERENCE}: with its Chinese texts drawn (no boxes), keep "
             "it in the tree and run again")
    print("PASS")


if __name__ == "__main__":
    main()
