"""The program in a Wayland session, under a headless compositor this test starts (weston with XWayland):
it goes through XWayland on its own, where the stored placement is taken and pinning keeps the window
below the others; with QT_QPA_PLATFORM=wayland it runs natively and leaves the stored settings intact.
With the main window's test program as a second argument, runs its native Wayland case there too.
Exits 77 (skipped) when no compositor can be started here."""
import ctypes
import ctypes.util
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from e2e_common import Program, fail, run, wait_for, window_ids  # noqa: E402

SKIP = 77
PLACE = {"Left": "3000", "Top": "2400", "Width": "4395", "Height": "5055"}  # twips: 200,160 pixels


def skip(reason):
    print(f"skipped: {reason}")
    sys.exit(SKIP)


class Compositor:
    """weston on its headless back end with XWayland, in a process group of its own so that the X
    server and helpers it starts end with it."""

    def __init__(self, runtime_dir):
        if not shutil.which("weston") or not shutil.which("Xwayland"):
            skip("weston or Xwayland is not installed")
        # XWayland listens in the usual X socket folder; a machine without an X server may lack it.
        try:
            os.makedirs("/tmp/.X11-unix", mode=0o1777, exist_ok=True)
        except OSError as e:
            skip(f"no X socket folder: {e}")
        self.socket = f"wayland-uix-{os.getpid()}"
        self.log_path = os.path.join(runtime_dir, "weston.log")
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime_dir)
        for name in ("WAYLAND_DISPLAY", "DISPLAY", "WAYLAND_SOCKET"):
            env.pop(name, None)
        with open(self.log_path, "w") as log:
            self.proc = subprocess.Popen(
                ["weston", "--backend=headless-backend.so", "--xwayland", f"--socket={self.socket}",
                 "--width=1024", "--height=768", "--idle-time=0", "--no-config"],
                env=env, stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        self.display = None
        end = time.time() + 20
        while time.time() < end and self.proc.poll() is None:
            found = re.search(r"xserver listening on display (:\d+)", self.log())
            if found and os.path.exists(os.path.join(runtime_dir, self.socket)):
                self.display = found.group(1)
                break
            time.sleep(0.1)
        if not self.display:
            tail = self.log().strip().splitlines()[-3:]
            self.close()
            skip("the compositor did not start: " + " / ".join(tail))

    def log(self):
        with open(self.log_path, errors="replace") as f:
            return f.read()

    def close(self):
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGTERM)
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()


def ask_to_close(window):
    """WM_DELETE_WINDOW, as a window manager's close button sends it."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(Event)]
    display = x11.XOpenDisplay(None)
    if not display:
        fail("cannot open the X display to close the window")
    event = Event()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = int(window)
    event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    x11.XSendEvent(display, int(window), 0, 0, ctypes.byref(event))
    x11.XFlush(display)
    x11.XCloseDisplay(display)


def below(window):
    return "_NET_WM_STATE_BELOW" in run("xprop", "-id", window, "_NET_WM_STATE", check=False)


def settings_of(program):
    with open(os.path.join(program.dir, "config", "Memvela", "Memvela.ini"), encoding="utf-8") as f:
        return dict(line.strip().split("=", 1) for line in f if "=" in line)


def wait_end(program):
    try:
        program.proc.wait(timeout=15)
    except subprocess.TimeoutExpired:
        fail("the program did not end when its window was closed")


exe = os.path.abspath(sys.argv[1])
runtime = tempfile.mkdtemp(prefix="memvela-wayland-")
os.chmod(runtime, 0o700)
compositor = Compositor(runtime)
passed = 0
try:
    # As a Wayland session sets them; Qt alone would then run natively.
    os.environ.update(WAYLAND_DISPLAY=os.path.join(runtime, compositor.socket), DISPLAY=compositor.display,
                      XDG_SESSION_TYPE="wayland")
    os.environ.pop("QT_QPA_PLATFORM", None)

    # No platform chosen: through XWayland, placed where it was and pinned below the others.
    program = Program(exe, [], settings=dict(PLACE, chkDing="1"))
    try:
        # Where the window goes is the compositor's call (weston places X windows itself); the program
        # asks for the stored place.
        hints = run("xprop", "-id", program.main, "WM_NORMAL_HINTS", check=False)
        asked = re.search(r"user specified location: (-?\d+), (-?\d+)", hints)
        if not asked or abs(int(asked.group(1)) - 200) > 2 or abs(int(asked.group(2)) - 160) > 2:
            fail(f"stored place not asked for under XWayland: {hints}")
        x, y, _, _ = program.rectangle(program.main)
        # Pinned at start as stored. Whether the window then stays below the others is up to the
        # compositor's window manager: checked where it says it can (weston's cannot, and a headless
        # session has no pointer to click the button with).
        if "_NET_WM_STATE_BELOW" in run("xprop", "-root", "_NET_SUPPORTED", check=False) and not below(program.main):
            fail("the pinned window is not kept below the others")
        ask_to_close(program.main)
        wait_end(program)
        # Kept on closing: the place the window really had (its frame's corner), and the pin.
        stored = settings_of(program)
        left, top = int(stored.get("Left", "-1")) / 15, int(stored.get("Top", "-1")) / 15
        if stored.get("chkDing") != "1" or not (x - 60 <= left <= x and y - 80 <= top <= y):
            fail(f"the settings after closing a window at {x},{y}: {stored}")
        passed += 1
    finally:
        program.close()

    # Natively: Qt's Wayland client says what it sends; the window is up once its first frame is.
    # A session's end (SIGTERM) closes it as its menu would; the stored place is not overwritten.
    program = Program.__new__(Program)
    program.dir = tempfile.mkdtemp(prefix="memvela-e2e-")
    folder = os.path.join(program.dir, "config", "Memvela")
    os.makedirs(folder)
    with open(os.path.join(folder, "Memvela.ini"), "w", encoding="utf-8") as f:
        f.write("[设置]\n" + "".join(f"{k}={v}\n" for k, v in dict(PLACE, chkDing="1").items()))
    env = dict(os.environ, HOME=program.dir, XDG_RUNTIME_DIR=runtime, LANG="zh_CN.UTF-8",
               XDG_CONFIG_HOME=os.path.join(program.dir, "config"), QT_QPA_PLATFORM="wayland",
               WAYLAND_DEBUG="client")
    protocol_log = os.path.join(program.dir, "protocol.log")
    with open(protocol_log, "w") as log:
        program.proc = subprocess.Popen([exe, "--data", os.path.join(program.dir, "数据.txt")],
                                        cwd=program.dir, env=env, stdout=subprocess.DEVNULL, stderr=log)
    try:
        def shown():
            with open(protocol_log, errors="replace") as f:
                text = f.read()
            title = text.find('set_title("Memvela V1.0")')
            return title >= 0 and text.find(".attach(wl_buffer", title) >= 0
        wait_for("the native window's first frame", shown, timeout=30)
        if program.proc.poll() is not None:
            fail(f"the program ended at start natively: {program.proc.returncode}")
        time.sleep(0.5)
        program.proc.send_signal(signal.SIGTERM)
        wait_end(program)
        if program.proc.returncode != 0:
            fail(f"the program did not end well natively: {program.proc.returncode}")
        stored = settings_of(program)
        for key, value in dict(PLACE, chkDing="1").items():
            if key in ("Left", "Top", "chkDing") and stored.get(key) != value:
                fail(f"{key} became {stored.get(key)} under native Wayland (was {value}): {stored}")
        if int(stored.get("Width", "0")) < 1000 or int(stored.get("Height", "0")) < 1000:
            fail(f"the size stored natively is no size: {stored}")
        passed += 1
    finally:
        if program.proc.poll() is None:
            program.proc.kill()
            program.proc.wait()
        shutil.rmtree(program.dir, ignore_errors=True)
    # The window's own view of native Wayland: the pin disabled with its reason, the place kept.
    if len(sys.argv) > 2:
        env = dict(os.environ, QT_QPA_PLATFORM="wayland", XDG_RUNTIME_DIR=runtime)
        env.pop("WAYLAND_DEBUG", None)
        result = subprocess.run([os.path.abspath(sys.argv[2]),
                                 "--gtest_filter=MainWindowTest.NativeWaylandDisablesThePinAndKeepsTheStoredPlace"],
                                env=env, capture_output=True, text=True, timeout=120)
        if result.returncode != 0 or "[  PASSED  ] 1 test" not in result.stdout or "SKIPPED" in result.stdout:
            fail("the window under native Wayland:\n" + result.stdout[-3000:] + result.stderr[-2000:])
        passed += 1
finally:
    compositor.close()
    shutil.rmtree(runtime, ignore_errors=True)
print(f"wayland session: {passed} passed, 0 failed")
