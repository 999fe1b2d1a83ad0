#!/usr/bin/env python3
"""The tray under Wine: with an entry due today, memvela.exe puts its icon into the tray and the
reminder into the tray's balloon, and the icon's tooltip names what is due. It runs in a Wine virtual
desktop with Wine's shell, whose taskbar holds the tray and shows balloons as Windows' does (without the
shell, and on a bare X server, Wine's tray is a loose window that shows no balloon at all); the probe
reads the tooltips' texts from inside that desktop.
Usage: e2e_tray.py DIST_FOLDER   (run by scripts/test-windows after e2e_wine.py)"""
import datetime
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from e2e_common import WindowManager, fail, run, wait_for, window_ids, write_data
from wine_common import probe, reg_set_dword, user_folder, windows_path, wine_env

DESKTOP = "memvela-tray"
SIZE = (1000, 700)
ENTRY = "托盘里的节"


def tip(text, seconds):
    """The first visible tooltip whose text (newlines as \\n) holds TEXT within SECONDS; the probe
    polls inside the desktop itself, as a balloon shows for ten seconds only."""
    found = probe("tip", text, str(seconds), desktop=DESKTOP, timeout=seconds + 60)
    shown = [t for t in found if t.get("visible") == "1" and text in t.get("text", "")]
    if not shown:
        fail(f"no tooltip with {text!r} in the tray; the tooltips there: {found}")
    return shown[0]


def main():
    dist = os.path.abspath(sys.argv[1])
    shots = os.environ.get("MEMVELA_SHOTS", "/tmp")
    folder = user_folder("托盘检查")
    os.makedirs(folder, exist_ok=True)
    data = os.path.join(folder, "数据.txt")
    today = datetime.date.today()
    day = f"{today.year}-{today.month}-{today.day}"
    write_data(data, [f"3,{ENTRY},2000,{today.month},{today.day},1,2000-{today.month}-{today.day},{day}"])
    # A reminder shown once today (an earlier check's festival) would not be shown again.
    settings = user_folder("AppData", "Roaming", "Memvela", "Memvela.ini")
    if os.path.exists(settings):
        os.remove(settings)
    # Wine's shell (the taskbar, and with it balloons) runs only in a desktop that asks for it.
    reg_set_dword(rf"HKCU\Software\Wine\Explorer\Desktops\{DESKTOP}", "EnableShell", 1)
    wm = WindowManager()
    program = subprocess.Popen(["wine", "explorer", f"/desktop={DESKTOP},{SIZE[0]}x{SIZE[1]}",
                                windows_path(os.path.join(dist, "memvela.exe")), "--data", windows_path(data)],
                               env=wine_env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        # A Wine process started before its desktop is there would make one, which would hold the
        # probe's output open as long as it runs.
        desktop = wait_for("the virtual desktop", lambda: window_ids(f"^{DESKTOP} - "), timeout=60)[0]
        # A probe that looks into the desktop before its shell is up keeps seeing it without one.
        wait_for("the tray in the desktop",
                 lambda: (probe("tray", desktop=DESKTOP) or [{}])[0].get("found") == "1", timeout=60)
        balloon = tip(ENTRY, 90)
        print(f"balloon in the tray: {balloon['text']!r}")
        run("import", "-window", "root", os.path.join(shots, "balloon.png"))
        # The icon is the only one in the tray, at the right end of the taskbar at the desktop's bottom.
        out = run("xwininfo", "-id", desktop)
        g = dict(line.strip().split(":", 1) for line in out.splitlines() if ":" in line)
        x, y, w, h = (int(g[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))
        run("xdotool", "mousemove", str(x + w - 30), str(y + h - 10))
        time.sleep(0.3)
        run("xdotool", "mousemove", str(x + w - 12), str(y + h - 10))
        tooltip = tip("Memvela\\n", 30)
        print(f"the icon's tooltip: {tooltip['text']!r}")
        if ENTRY not in tooltip["text"]:
            fail(f"the tooltip does not name what is due: {tooltip['text']!r}")
        run("import", "-window", "root", os.path.join(shots, "tooltip.png"))
    finally:
        subprocess.run(["wineserver", "-k"], env=wine_env())
        program.wait(timeout=30)
        wm.close()
    print("PASS")


if __name__ == "__main__":
    main()
