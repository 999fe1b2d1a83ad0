"""Twice the scale on an 800x600 screen with a 13-point system font, under a window manager: the main
window's frame starts on the screen, and the settings dialog comes up whole on it. MEMVELA_SHOTS, when
set, names a folder for screenshots of both."""
import os
import subprocess
import sys
import tempfile
import time

from e2e_common import Program, WindowManager, fail, frame_extents, run, wait_for, window_ids

SCREEN = (800, 600)
SETTINGS_BUTTON = (511, 32)  # ※ at twice its size, grown 1.3 times with the 13-point font


def private_screen():
    """An X server of the size under test, whatever screen the runner gave."""
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24",
                               "-nolisten", "tcp", "-noreset"], pass_fds=(write,), stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as f:
        number = f.readline().strip()
    if not number:
        fail("no X server")
    os.environ["DISPLAY"] = ":" + number
    return server


def outer(window, program):
    x, y, width, height = program.rectangle(window)
    left, right, top, bottom = frame_extents(window)
    return x - left, y - top, x + width + right, y + height + bottom


def shot(name):
    folder = os.environ.get("MEMVELA_SHOTS")
    if folder:
        run("import", "-window", "root", os.path.join(folder, name))


server = private_screen()
fonts = tempfile.mkdtemp(prefix="memvela-font-")
# The desktop's own font setting, as Qt's KDE theme reads it: a large font, as users with poor sight set.
with open(os.path.join(fonts, "kdeglobals"), "w", encoding="utf-8") as f:
    f.write("[General]\nfont=Noto Sans CJK SC,13,-1,5,50,0,0,0,0,0\n")
os.environ.update(QT_SCALE_FACTOR="2", XDG_CURRENT_DESKTOP="KDE", KDE_SESSION_VERSION="5",
                  XDG_CONFIG_DIRS=fonts)
wm = WindowManager()
failed = []
try:
    program = Program(sys.argv[1])  # a first start: the festivals, the place it picks itself
    try:
        time.sleep(0.5)  # a second fit follows the first paint
        left, top, right, bottom = outer(program.main, program)
        if left < 0 or top < 0 or right > SCREEN[0] or bottom > SCREEN[1]:
            failed.append(f"main window off the screen: {left},{top} to {right},{bottom}")
        shot("main.png")

        program.click(*SETTINGS_BUTTON)
        dialog = wait_for("the settings dialog", lambda: window_ids("^Memvela设置$"))[0]
        time.sleep(0.5)
        left, top, right, bottom = outer(dialog, program)
        if left < 0 or top < 0 or right > SCREEN[0] or bottom > SCREEN[1]:
            failed.append(f"settings dialog off the screen: {left},{top} to {right},{bottom}")
        shot("settings.png")
        program.focus(dialog)
        program.key("Escape")
        wait_for("the dialog to close on Esc", lambda: not window_ids("^Memvela设置$"))
    finally:
        program.close()
finally:
    wm.close()
    server.terminate()
    server.wait()
for message in failed:
    print("FAIL: " + message)
print(f"e2e scaled: {2 - len(failed)} passed, {len(failed)} failed")
sys.exit(1 if failed else 0)
