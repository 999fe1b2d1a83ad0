#!/usr/bin/env python3
"""The installer under Wine: the file carries the program's icon and version details; its pages come up in
Chinese (the welcome page is the screenshot); a silent install with both options puts every file of
the program's folder into %LOCALAPPDATA%\\Programs\\Memvela, the Start-menu and desktop shortcuts, the
uninstall key with its values and the quoted Run value; the installed program starts from there with its
window; an install over it while it runs is refused, silently or with a message that says why, and
changes nothing; a later install keeps the options; the uninstaller's last page says that the data stay;
the silent uninstall removes the program, the shortcuts, the key and the Run value, and leaves the user's
data and what the user put into the program's folder.
Usage: e2e_installer.py SETUP_EXE DIST_FOLDER [SCREENSHOT_PNG]   (run by scripts/test-windows)"""
import ntpath
import os
import re
import struct
import subprocess
import tempfile
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from e2e_common import WindowManager, fail, frame_extents, read_data, run, wait_for, window_ids
from wine_common import RUN_KEY, probe, reg_values, user_folder, windows_path, wine_env

UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Memvela"
CAPTION = "^Memvela 安装$"
UNINSTALL_CAPTION = "^Memvela 卸载$"


def files_under(folder):
    found = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            found[os.path.relpath(path, folder)] = os.path.getsize(path)
    return found


def shortcut_target(lnk):
    """Whether a shell link names the installed program (its path is stored as text, ANSI or UTF-16)."""
    with open(lnk, "rb") as f:
        data = f.read().lower()
    return b"memvela.exe" in data or "memvela.exe".encode("utf-16-le") in data


def wine(*args, timeout=120):
    return subprocess.run(["wine", *args], env=wine_env(), capture_output=True, timeout=timeout).returncode


def screenshot_window(window, path):
    out = run("xwininfo", "-id", window)
    g = dict(line.strip().split(":", 1) for line in out.splitlines() if ":" in line)
    x, y, w, h = (int(g[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))
    left, right, top, bottom = frame_extents(window)
    crop = ["-crop", f"{w + left + right}x{h + top + bottom}+{x - left}+{y - top}", "+repage"]
    # A page's controls exist before they are all drawn: the picture is taken once it stops changing.
    last = None
    for _ in range(50):
        picture = subprocess.run(["import", "-window", "root", *crop, "rgb:-"], capture_output=True,
                                 check=True).stdout
        if picture == last:
            break
        last = picture
        time.sleep(0.2)
    run("import", "-window", "root", *crop, path)


def scene():
    """What is on the screen and running, for a failure that would otherwise say only what is missing."""
    names = []
    for w in run("xdotool", "search", "--name", ".", check=False).split():
        name = subprocess.run(["xdotool", "getwindowname", w], capture_output=True).stdout
        state = subprocess.run(["xwininfo", "-id", w], capture_output=True, text=True).stdout
        mapped = re.search(r"Map State: (\w+)", state)
        names.append(f"{name.decode('utf-8', 'replace').strip()!r} {mapped.group(1) if mapped else '?'}")
    processes = subprocess.run(["ps", "-eo", "pid,stat,etimes,args"], capture_output=True, text=True).stdout
    wine_lines = [line for line in processes.splitlines() if ".exe" in line.lower() or "wineserver" in line]
    shot = os.path.join(os.environ.get("MEMVELA_SHOTS", "/tmp"), f"missing-window-{int(time.time())}.png")
    subprocess.run(["import", "-window", "root", shot], capture_output=True)
    return f"windows: {names}; Windows processes: {wine_lines}; screen: {shot}"


def start(*args, cwd=None):
    """A Windows program started as a user would; what Wine reports as errors for it is kept for a failure."""
    log = tempfile.TemporaryFile()
    env = dict(wine_env(), WINEDEBUG="err+all")
    proc = subprocess.Popen(["wine", *args], env=env, cwd=cwd, stdout=subprocess.DEVNULL, stderr=log)
    proc.log = log
    return proc


def wait_window(what, caption, proc, timeout=90, stays=False):
    """The windows whose title matches CAPTION, once there; on a timeout, or when a program that STAYS
    (does not hand over to a copy of itself) has ended first, what the screen and the processes held
    and what Wine said, rather than only what was missing."""
    end = time.time() + timeout
    while True:
        found = window_ids(caption)
        if found:
            return found
        ended = stays and proc.poll() is not None
        if ended or time.time() > end:
            proc.log.seek(0)
            said = proc.log.read().decode("utf-8", "replace")[-3000:]
            fail(f"{'no' if ended else 'timed out waiting for'} {what}"
                 f"{f' before it ended with {proc.returncode}' if ended else ''}; {scene()}; "
                 f"its exit code {proc.poll()}; Wine said {said!r}")
        time.sleep(0.1)


def check_file_details(setup):
    """The installer file carries the program's icon, every size of it, and its version details."""
    icon_file = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "dist", "windows",
                             "memvela.ico")
    with open(icon_file, "rb") as f:
        icon = f.read()
    with open(setup, "rb") as f:
        exe = f.read()
    for i in range(struct.unpack_from("<H", icon, 4)[0]):
        width, _, _, _, _, _, size, offset = struct.unpack_from("<BBBBHHII", icon, 6 + 16 * i)
        if icon[offset:offset + size] not in exe:
            fail(f"the installer lacks the program's icon of {width or 256} pixels")
    for key, value in (("ProductName", "Memvela"), ("ProductVersion", "1.0"),
                       ("CompanyName", "The Memvela developers")):
        # In the version resource a value follows its key after padding to four bytes.
        pattern = re.escape(key.encode("utf-16-le")) + b"(?:\0\0)+" + re.escape(f"{value}\0".encode("utf-16-le"))
        if not re.search(pattern, exe):
            fail(f"the installer's version details lack {key} {value}")


def texts(title):
    return "\n".join(c.get("text", "") for c in probe("texts", title))


def page_after(title, before="", saying=None, timeout=30):
    """The texts of the page (or message box) that followed BEFORE's, once it is up: one SAYING that
    when given. Keys go to a page only once it is there."""
    def shown():
        now = texts(title)
        return now if now and now != before and (saying is None or saying in now) else None
    return wait_for(f"the page after {before[:40]!r}" + (f" saying {saying!r}" if saying else ""), shown,
                    timeout=timeout)


def check_refused_while_running(setup):
    """Installed through its pages while the program runs, the installer says so and lets the user
    quit it first or cancel."""
    proc = start(setup)
    window = wait_window("the installer's window", CAPTION, proc)[0]
    run("xdotool", "windowfocus", "--sync", window, check=False)
    said = page_after("Memvela 安装")
    for _ in range(2):  # 欢迎 -> 选择组件 -> 选择安装位置
        run("xdotool", "key", "Return")
        said = page_after("Memvela 安装", said)
    run("xdotool", "key", "Return")  # 安装
    said = wait_for("the message that the program runs", lambda: (lambda t: t if "正在运行" in t else None)(
        texts("Memvela 安装")), timeout=30)
    if "Memvela 正在运行" not in said or "重试" not in said:
        fail(f"the installer said {said!r} while the program runs")
    code = None
    for attempt in range(3):
        if attempt:
            # The message can come up without the keyboard's focus: give it the focus and ask again (the
            # installer's own window is disabled under it, so a key there does nothing).
            for w in reversed(window_ids(CAPTION)):
                run("xdotool", "windowfocus", "--sync", w, check=False)
                run("xdotool", "key", "Escape")
        else:
            run("xdotool", "key", "Escape")  # 取消
        try:
            code = proc.wait(timeout=15)
            break
        except subprocess.TimeoutExpired:
            continue
    if code is None:
        proc.kill()
        fail("the installer did not end when the running program's message was cancelled")
    if code != 2:
        fail(f"the installer cancelled over the running program ended with {code}")


def check_uninstall_pages(uninstaller, data_folder):
    """Through its pages, the uninstaller's last page says that the data stay, and where."""
    proc = start(uninstaller)
    window = wait_window("the uninstaller's window", UNINSTALL_CAPTION, proc)[0]
    run("xdotool", "windowfocus", "--sync", window, check=False)
    page_after("Memvela 卸载")
    run("xdotool", "key", "Return")  # 卸载
    said = wait_for("the uninstaller's last page", lambda: (lambda t: t if "Memvela 已卸载" in t else None)(
        texts("Memvela 卸载")), timeout=60)
    if "你的数据没有删除" not in said or data_folder not in said:
        fail(f"the uninstaller's last page says {said!r}")
    run("xdotool", "key", "Return")  # 完成
    wait_for("the uninstaller to close", lambda: not window_ids(UNINSTALL_CAPTION), timeout=30)


def check_pages(setup, folder, shots, screenshot_path):
    """Started as a user would, the installer speaks Chinese; cancelled, it leaves nothing behind."""
    proc = start(setup)
    window = wait_window("the installer's window", CAPTION, proc)[0]
    run("xdotool", "windowfocus", "--sync", window, check=False)
    welcome = page_after("Memvela 安装", saying="欢迎使用")
    screenshot_window(window, os.path.join(shots, "installer-welcome.png"))
    if screenshot_path:
        screenshot_window(window, screenshot_path)
    run("xdotool", "key", "Return")  # 欢迎 -> 选择组件
    said = page_after("Memvela 安装", welcome, saying="选择组件")
    screenshot_window(window, os.path.join(shots, "installer-components.png"))
    if "所需空间" not in said:
        fail(f"the components page says {said!r}")
    run("xdotool", "key", "Escape")  # 取消, then 是 in the question
    page_after("Memvela 安装", said)
    run("xdotool", "key", "Return")
    try:
        proc.wait(timeout=30)
    except subprocess.TimeoutExpired:
        proc.kill()
        fail("the installer did not end when cancelled")
    if os.path.exists(os.path.join(folder, "memvela.exe")):
        fail("a cancelled install left the program behind")


def main():
    setup = os.path.abspath(sys.argv[1])
    dist = os.path.abspath(sys.argv[2])
    screenshot_path = sys.argv[3] if len(sys.argv) > 3 else None
    shots = os.environ.get("MEMVELA_SHOTS", "/tmp")
    folder = user_folder("AppData", "Local", "Programs", "Memvela")
    exe = os.path.join(folder, "memvela.exe")
    win_exe = windows_path(exe)
    start_menu = user_folder("AppData", "Roaming", "Microsoft", "Windows", "Start Menu", "Programs",
                             "Memvela.lnk")
    desktop = user_folder("Desktop", "Memvela.lnk")
    data = user_folder("AppData", "Roaming", "Memvela", "数据.txt")
    wm = WindowManager()
    program = None
    try:
        check_file_details(setup)
        check_pages(setup, folder, shots, screenshot_path)

        code = wine(setup, "/S", "/DESKTOP", "/AUTOSTART")
        if code != 0:
            fail(f"the silent install ended with {code}")
        shipped = files_under(dist)
        installed = wait_for("the installed files", lambda: (lambda f: f if set(shipped) <= set(f) else None)(
            files_under(folder)))
        wrong = [name for name, size in shipped.items() if installed[name] != size]
        if wrong or set(installed) - set(shipped) != {"uninstall.exe"}:
            fail(f"installed files differ from the program's folder: sizes {wrong}, besides "
                 f"{sorted(set(installed) - set(shipped))}")
        for lnk in (start_menu, desktop):
            if not os.path.exists(lnk) or not shortcut_target(lnk):
                fail(f"no shortcut to the program at {lnk}")
        values = wait_for("the uninstall key", lambda: reg_values(UNINSTALL_KEY))
        expected = {
            "DisplayName": "Memvela",
            "DisplayVersion": "1.0",
            "Publisher": "The Memvela developers",
            "DisplayIcon": f"{win_exe},0",
            "InstallLocation": ntpath.dirname(win_exe),
            "UninstallString": f'"{ntpath.dirname(win_exe)}\\uninstall.exe"',
            "QuietUninstallString": f'"{ntpath.dirname(win_exe)}\\uninstall.exe" /S',
        }
        for name, text in expected.items():
            if values.get(name, (None, None))[1] != text:
                fail(f"uninstall value {name} is {values.get(name)}, expected {text!r}")
        size_kb = int(values.get("EstimatedSize", ("", "0"))[1], 16)
        folder_kb = sum(installed.values()) // 1024
        if not 0.9 * folder_kb <= size_kb <= 1.1 * folder_kb + 64:
            fail(f"EstimatedSize {size_kb} KB, the folder holds {folder_kb} KB")
        print(f"installed: {len(installed)} files, {folder_kb} KB; uninstall key: {sorted(values)}")
        run_value = (reg_values(RUN_KEY) or {}).get("Memvela", (None, None))[1]
        if run_value != f'"{win_exe}"':
            fail(f"Run value {run_value!r}, expected the quoted installed path")

        # Started from where it was installed, with its data in the roaming profile.
        program = start(win_exe, cwd=folder)
        wait_window("the installed program's window", "^Memvela V1\\.0$", program, stays=True)
        main_window = window_ids("^Memvela V1\\.0$")[0]
        seed = wait_for("the seed file", lambda: os.path.exists(data) and read_data(data))
        if os.path.exists(os.path.join(folder, "数据.txt")):
            fail("the installed program wrote its data into its own folder")

        # Replacing the program while it runs would fail half-way: the installer says so and stops.
        before = os.stat(exe).st_mtime_ns
        code = wine(setup, "/S")
        if code != 2 or os.stat(exe).st_mtime_ns != before:
            fail(f"an install over the running program ended with {code} and "
                 f"{'changed' if os.stat(exe).st_mtime_ns != before else 'kept'} the program file")
        check_refused_while_running(setup)
        if os.stat(exe).st_mtime_ns != before:
            fail("the installer cancelled over the running program changed the program file")
        run("xdotool", "windowfocus", "--sync", main_window, check=False)
        run("xdotool", "key", "alt+F4")
        try:
            program.wait(timeout=30)
        except subprocess.TimeoutExpired:
            fail("the installed program did not end on Alt+F4")
        program = None

        # Installed over while not running: it goes through, and the options chosen before stay.
        time.sleep(1.0)
        code = wine(setup, "/S")
        if code != 0 or not os.path.exists(desktop) or "Memvela" not in (reg_values(RUN_KEY) or {}):
            fail(f"the install over an earlier one ended with {code} or dropped an option")

        # Through its pages the uninstaller tells where the data stay; installed again, the silent way.
        check_uninstall_pages(windows_path(os.path.join(folder, "uninstall.exe")),
                              windows_path(os.path.dirname(data)))
        wait_for("the uninstall", lambda: not os.path.exists(exe) and reg_values(UNINSTALL_KEY) is None)
        code = wine(setup, "/S", "/DESKTOP", "/AUTOSTART")
        if code != 0:
            fail(f"the install after an uninstall ended with {code}")
        wait_for("the program installed again", lambda: os.path.exists(exe) and reg_values(UNINSTALL_KEY))

        mine = os.path.join(folder, "我的笔记.txt")
        with open(mine, "w", encoding="utf-8") as f:
            f.write("kept\n")
        uninstaller = windows_path(os.path.join(folder, "uninstall.exe"))
        wine(uninstaller, "/S")  # it runs on from a copy of itself and returns at once
        wait_for("the uninstall", lambda: not os.path.exists(exe) and reg_values(UNINSTALL_KEY) is None
                 and not os.path.exists(os.path.join(folder, "uninstall.exe")), timeout=60)
        left = files_under(folder)
        if left != {"我的笔记.txt": os.path.getsize(mine)}:
            fail(f"after the uninstall the folder holds {sorted(left)}")
        for lnk in (start_menu, desktop):
            if os.path.exists(lnk):
                fail(f"the uninstall left {lnk}")
        if "Memvela" in (reg_values(RUN_KEY) or {}):
            fail("the uninstall left the Run value")
        if read_data(data) != seed or not os.path.exists(os.path.join(os.path.dirname(data), "Memvela.ini")):
            fail("the uninstall touched the user's data")
    finally:
        if program:
            subprocess.run(["wineserver", "-k"], env=wine_env())
        wm.close()
    print("PASS")


if __name__ == "__main__":
    main()
