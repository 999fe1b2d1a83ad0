"""A second start under a window manager: the pinned window, covered by another, comes to the front and
takes the focus; when the user turns to the other window it goes back under it."""
import os
import subprocess
import sys
import time

from e2e_common import Program, fail, run, wait_for, window_ids

FIXTURE = ["3,Festival,2000,12,25,1,2000-12-25,2013-12-25"]
PIN_TOGGLE = (150, 12)


def stacking():
    out = run("xprop", "-root", "_NET_CLIENT_LIST_STACKING")
    return [int(w, 16) for w in out.split("#", 1)[1].replace(",", " ").split()] if "#" in out else []


def above(a, b):
    order = stacking()
    return int(a) in order and int(b) in order and order.index(int(a)) > order.index(int(b))


def below_state(window):
    return "_NET_WM_STATE_BELOW" in run("xprop", "-id", window, "_NET_WM_STATE", check=False)


def active():
    return run("xdotool", "getactivewindow", check=False)


wm = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
cover = None
program = None
try:
    wait_for("the window manager", lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in run("xprop", "-root"))
    program = Program(sys.argv[1], FIXTURE)
    # Clicks relative to the window itself: under a reparenting window manager the harness's screen
    # positions are off by the title bar.
    run("xdotool", "mousemove", "--sync", "--window", program.main, *map(str, PIN_TOGGLE), "click", "1")
    # Pinning makes a new native window.
    program.main = wait_for("the pinned window",
                            lambda: [w for w in window_ids("^Memvela V1\\.0$") if below_state(w)])[0]

    cover = subprocess.Popen(["xmessage", "-geometry", "1024x768+0+0", "a window over everything"])
    cover_id = wait_for("the covering window", lambda: window_ids("^xmessage$"))[0]
    wait_for("the cover on top", lambda: above(cover_id, program.main))

    second = subprocess.Popen([program.exe], cwd=program.dir, env=program.env)
    box = wait_for("the second start's message", lambda: window_ids("^Memvela$"))[0]
    program.focus(box)
    program.key("Return")
    if second.wait(timeout=10) != 0:
        fail("the second start did not end well")
    wait_for("the window in front", lambda: above(program.main, cover_id) and not below_state(program.main))
    wait_for("the window to hold the focus", lambda: active() == program.main)
    time.sleep(0.5)
    if below_state(program.main) or not above(program.main, cover_id):
        fail("the window did not stay in front")

    # The user turns to the other window: the pinned window returns under it.
    run("xdotool", "mousemove", "--sync", "20", "700", "click", "1")
    wait_for("the window back on the desktop", lambda: below_state(program.main) and above(cover_id, program.main))
    print("e2e instance: 1 passed, 0 failed")
finally:
    if cover:
        cover.kill()
    if program:
        program.close()
    wm.terminate()
