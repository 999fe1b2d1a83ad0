"""Two computers on one machine: two Syncthing instances on 127.0.0.1, each with its own home and
synced folder, and two Memvela windows under the X server, each with --data in its own folder. An entry
added in window A shows in window B; with the folder paused on both sides, X is added in A and Y in B,
and after the resume both windows and both files hold X and Y, with the conflict copy merged and put
away. Loopback only, no discovery, relays or reports; every process is stopped here."""
import datetime
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from e2e_common import add_lunar_entry, fail, read_data, run, stop_process, wait_for, write_data  # noqa: E402

FOLDER_ID = "memvela"
DATA = "数据.txt"
RUN_LIMIT = 240  # seconds for the whole run; only ends a run that hangs


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Syncthing:
    def __init__(self, root, name):
        self.name = name
        self.home = os.path.join(root, name, "syncthing")
        self.folder = os.path.join(root, name, "synced")
        os.makedirs(os.path.join(self.folder, ".stfolder"))
        self.env = dict(os.environ, HOME=os.path.join(root, name), STNODEFAULTFOLDER="1", STNOUPGRADE="1")
        subprocess.run(["syncthing", "generate", "--home", self.home, "--no-default-folder",
                        "--skip-port-probing"], env=self.env, check=True, capture_output=True)
        self.id = subprocess.run(["syncthing", "serve", "--home", self.home, "--device-id"], env=self.env,
                                 check=True, capture_output=True, text=True).stdout.strip()
        self.port = free_port()
        self.gui = free_port()
        self.key = "memvela-e2e-" + name
        self.proc = None

    def configure(self, other):
        device = ('<device id="{id}" name="{name}" compression="metadata"><address>{address}</address>'
                  '</device>')
        config = f"""<configuration version="36">
    <folder id="{FOLDER_ID}" label="Memvela" path="{self.folder}" type="sendreceive" rescanIntervalS="3600"
            fsWatcherEnabled="true" fsWatcherDelayS="1" ignorePerms="false" autoNormalize="true">
        <device id="{self.id}"></device>
        <device id="{other.id}"></device>
        <markerName>.stfolder</markerName>
        <maxConflicts>10</maxConflicts>
        <paused>false</paused>
    </folder>
    {device.format(id=self.id, name=self.name, address="dynamic")}
    {device.format(id=other.id, name=other.name, address=f"tcp://127.0.0.1:{other.port}")}
    <gui enabled="true" tls="false"><address>127.0.0.1:{self.gui}</address><apikey>{self.key}</apikey></gui>
    <options>
        <listenAddress>tcp://127.0.0.1:{self.port}</listenAddress>
        <globalAnnounceEnabled>false</globalAnnounceEnabled>
        <localAnnounceEnabled>false</localAnnounceEnabled>
        <relaysEnabled>false</relaysEnabled>
        <natEnabled>false</natEnabled>
        <urAccepted>-1</urAccepted>
        <autoUpgradeIntervalH>0</autoUpgradeIntervalH>
        <startBrowser>false</startBrowser>
        <crashReportingEnabled>false</crashReportingEnabled>
        <reconnectionIntervalS>1</reconnectionIntervalS>
    </options>
</configuration>
"""
        with open(os.path.join(self.home, "config.xml"), "w", encoding="utf-8") as f:
            f.write(config)

    def start(self):
        self.log = open(os.path.join(self.home, "log.txt"), "w")
        self.proc = subprocess.Popen(["syncthing", "serve", "--home", self.home, "--no-browser", "--no-restart",
                                      "--no-upgrade"], env=self.env, stdout=self.log, stderr=subprocess.STDOUT)
        wait_for(f"syncthing {self.name} to answer", lambda: self.api("GET", "/rest/system/ping"), 30)

    def api(self, method, path, body=None):
        request = urllib.request.Request(f"http://127.0.0.1:{self.gui}{path}", method=method,
                                         headers={"X-API-Key": self.key, "Content-Type": "application/json"},
                                         data=json.dumps(body).encode() if body is not None else None)
        try:
            with urllib.request.urlopen(request, timeout=5) as reply:
                text = reply.read().decode()
                return json.loads(text) if text.strip() else {}
        except OSError:
            return None

    def connected(self, other):
        reply = self.api("GET", "/rest/system/connections") or {}
        return reply.get("connections", {}).get(other.id, {}).get("connected", False)

    def pause(self, paused):
        if self.api("PATCH", f"/rest/config/folders/{FOLDER_ID}", {"paused": paused}) is None:
            fail(f"could not {'pause' if paused else 'resume'} the folder on {self.name}")

    def stop(self):
        if not self.proc:
            return
        self.api("POST", "/rest/system/shutdown")
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.log.close()


class Window:
    """One Memvela window with a home of its own, on the data file in its synced folder."""

    def __init__(self, exe, root, name, data, left_twips):
        self.dir = os.path.join(root, name)
        config = os.path.join(self.dir, "config", "Memvela")
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "Memvela.ini"), "w", encoding="utf-8") as f:
            f.write(f"[设置]\nLeft={left_twips}\nTop=300\nCheckRelease=0\nRemind=0\nTray=0\n")
        runtime = os.path.join(self.dir, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        self.data = data
        self.env = dict(os.environ, HOME=self.dir, XDG_RUNTIME_DIR=runtime, LANG="zh_CN.UTF-8",
                        XDG_CONFIG_HOME=os.path.join(self.dir, "config"),
                        DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/memvela-e2e")
        self.env.pop("QT_QPA_PLATFORM", None)
        self.proc = subprocess.Popen([exe, "--data", data], cwd=self.dir, env=self.env)
        self.main = wait_for(f"window {name}", self.find)
        time.sleep(0.5)

    def find(self):
        out = run("xdotool", "search", "--onlyvisible", "--pid", str(self.proc.pid), check=False)
        for w in out.split():
            if run("xdotool", "getwindowname", w, check=False).startswith("Memvela V"):
                return w
        return None

    # What e2e_common's helpers use.
    def geometry(self, window):
        out = run("xwininfo", "-id", window)
        g = dict(line.strip().split(":", 1) for line in out.splitlines() if ":" in line)
        return int(g["Absolute upper-left X"]), int(g["Absolute upper-left Y"])

    def click(self, x, y, modifiers=None, window=None, double=False):
        wx, wy = self.geometry(window or self.main)
        run("xdotool", "mousemove", "--sync", str(wx + x), str(wy + y))
        run("xdotool", "click", "--repeat", "2" if double else "1", "--delay", "80", "1")
        time.sleep(0.3)

    def focus(self, window):
        run("xdotool", "windowfocus", "--sync", window, check=False)
        time.sleep(0.2)

    def type(self, text):
        run("xdotool", "type", "--delay", "60", text)
        time.sleep(0.3)

    def shown_rows(self):
        """Entries the list shows, counted on a screenshot: in a strip at the left of the name column
        (below the buttons and the header, above the notice line and the footer), runs of pixel rows
        that hold some ink but are no grid line across the strip."""
        png = subprocess.run(["import", "-window", self.main, "png:-"], capture_output=True).stdout
        out = subprocess.run(["convert", "png:-", "-crop", "60x1000+4+50", "+repage", "-gravity", "south",
                              "-chop", "0x45", "-colorspace", "gray", "-threshold", "60%",
                              "-resize", "1x100%!", "-depth", "8", "txt:-"],
                             input=png, capture_output=True).stdout.decode()
        levels = [int(m.group(1), 16) for m in re.finditer(r"#([0-9A-Fa-f]{2})", out)]
        runs = 0
        inked = False
        for level in levels:
            now = 60 < level < 250
            if now and not inked:
                runs += 1
            inked = now
        return runs

    def stop(self):
        stop_process(self.proc)


def names(path):
    try:
        return sorted(line.split(",")[1] for line in read_data(path))
    except (OSError, UnicodeDecodeError, AssertionError, IndexError):
        return None


def leftovers(folder):
    # Syncthing's own partial downloads (".syncthing.….tmp") of a copy put away meanwhile stay behind.
    return [n for n in os.listdir(folder)
            if ("sync-conflict" in n or "conflicted copy" in n) and not n.startswith(".syncthing.")]


def main():
    # A timeout's TERM still stops every process started here.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("terminated"))
    exe = os.path.abspath(sys.argv[1])
    started = time.time()
    root = tempfile.mkdtemp(prefix="memvela-sync-")
    a = Syncthing(root, "a")
    b = Syncthing(root, "b")
    windows = []
    try:
        a.configure(b)
        b.configure(a)
        # Entries whose next dates are current, so that neither window saves at start.
        soon = datetime.date.today() + datetime.timedelta(days=10)
        later = datetime.date.today() + datetime.timedelta(days=40)
        fixture = [f"3,Festival,2000,{soon.month},{soon.day},1,2000-{soon.month}-{soon.day},"
                   f"{soon.year}-{soon.month}-{soon.day}",
                   f"3,Fair,2000,{later.month},{later.day},1,2000-{later.month}-{later.day},"
                   f"{later.year}-{later.month}-{later.day}"]
        write_data(os.path.join(a.folder, DATA), fixture)
        a.start()
        b.start()
        wait_for("the two instances to connect", lambda: a.connected(b) and b.connected(a), 60)
        wait_for("the file on b", lambda: names(os.path.join(b.folder, DATA)) == ["Fair", "Festival"], 60)

        wa = Window(exe, root, "window-a", os.path.join(a.folder, DATA), 150)
        windows.append(wa)
        wb = Window(exe, root, "window-b", os.path.join(b.folder, DATA), 7500)
        windows.append(wb)
        base = wb.shown_rows()
        if wa.shown_rows() != base:
            fail(f"the windows show {wa.shown_rows()} and {base} rows of the same file")

        # An entry added in A shows in B.
        add_lunar_entry(wa, "Walter", "1950815")
        wait_for("Walter in b's file", lambda: "Walter" in (names(wb.data) or []), 60)
        wait_for("Walter in window b", lambda: wb.shown_rows() == base + 1, 10)
        print(f"added in A, shown in B after {time.time() - started:.0f} s of the run")

        # Paused on both sides, X in A and Y in B; then resumed.
        a.pause(True)
        b.pause(True)
        time.sleep(2)
        add_lunar_entry(wa, "Xavier", "1950815")
        wait_for("Xavier in a's file", lambda: "Xavier" in (names(wa.data) or []), 20)
        add_lunar_entry(wb, "Yolanda", "1960815")
        wait_for("Yolanda in b's file", lambda: "Yolanda" in (names(wb.data) or []), 20)
        a.pause(False)
        b.pause(False)

        want = ["Fair", "Festival", "Walter", "Xavier", "Yolanda"]
        for w, s in ((wa, a), (wb, b)):
            wait_for(f"X and Y in {s.name}'s file", lambda: names(w.data) == want, 90)
        wait_for("no conflict copy left", lambda: not leftovers(a.folder) and not leftovers(b.folder), 60)
        for w in (wa, wb):
            wait_for("X and Y in both windows", lambda: w.shown_rows() == base + 3, 10)
        merged = [n for s in (a, b) for n in os.listdir(s.folder) if ".merged-" in n]
        if not merged:
            fail("no conflict copy was merged")
        # Settled: nothing more comes in, nothing is lost.
        time.sleep(3)
        for w in (wa, wb):
            if names(w.data) != want:
                fail(f"entries changed after settling: {names(w.data)}")
        print(f"sync e2e: 1 passed, 0 failed ({time.time() - started:.0f} s; merged copies: {merged})")
    except BaseException:
        # What the screen showed, for the one who reads the failure.
        shot = os.environ.get("MEMVELA_SYNC_SHOT")
        if shot:
            subprocess.run(["import", "-window", "root", shot], check=False)
            for w in windows:
                print(f"window {w.dir}: {w.shown_rows()} rows; file: {names(w.data)}")
                print("  beside it:", sorted(os.listdir(os.path.dirname(w.data))))
        raise
    finally:
        for w in windows:
            w.stop()
        a.stop()
        b.stop()
        if time.time() - started > RUN_LIMIT:
            print(f"warning: the run took {time.time() - started:.0f} s")
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
