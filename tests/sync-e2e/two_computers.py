"""Three computers on one machine: three Syncthing instances on 127.0.0.1, each with its own home and
synced folder, and a Memvela window for each under the X server, each with --data in its own folder and
a home of its own (so a state folder of its own). Each trial counts what every computer's file and window
hold once the sync tool is idle:
  - an entry added in A shows in B and C;
  - with the folder paused everywhere, each window adds one entry; after the resume every computer holds
    all three (the losers' conflict copies are their windows' own versions, and two share a name);
  - with C offline, A deletes an entry and renames another while C adds one: neither comes back;
  - the same entry added on A and, 1.5 s later, on B is one entry;
  - a writer pauses in the middle of rewriting A's file while A's window saves an add: nothing is lost;
  - A's file replaced by a UTF-8 copy, then one add: every name reads right everywhere, in GBK.
MEMVELA_SYNC_ROUNDS repeats the clash and the double add (the long form, `make test-sync-long`); the
windows are tall enough for every row of ten rounds.
Loopback only, no discovery, relays or reports; every process is stopped here."""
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
import threading
import time
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from e2e_common import (OK_BUTTON, add_lunar_entry, fail, read_data, run, stop_process, wait_for,  # noqa: E402
                        window_ids, write_data)

FOLDER_ID = "memvela"
DATA = "数据.txt"
ROUNDS = int(os.environ.get("MEMVELA_SYNC_ROUNDS", "1"))
RUN_LIMIT = 240 + 120 * (ROUNDS - 1)  # seconds for the whole run; only ends a run that hangs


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

    def configure(self, others):
        device = ('<device id="{id}" name="{name}" compression="metadata"><address>{address}</address>'
                  '</device>')
        shares = "".join(f'<device id="{o.id}"></device>' for o in others)
        peers = "".join(device.format(id=o.id, name=o.name, address=f"tcp://127.0.0.1:{o.port}") for o in others)
        config = f"""<configuration version="36">
    <folder id="{FOLDER_ID}" label="Memvela" path="{self.folder}" type="sendreceive" rescanIntervalS="3600"
            fsWatcherEnabled="true" fsWatcherDelayS="1" ignorePerms="false" autoNormalize="true">
        <device id="{self.id}"></device>
        {shares}
        <markerName>.stfolder</markerName>
        <maxConflicts>10</maxConflicts>
        <paused>false</paused>
    </folder>
    {device.format(id=self.id, name=self.name, address="dynamic")}
    {peers}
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

    def idle(self):
        """The folder is scanned and nothing is left to fetch or send."""
        status = self.api("GET", f"/rest/db/status?folder={FOLDER_ID}") or {}
        return status.get("state") == "idle" and status.get("needTotalItems", 1) == 0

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
            # Tall enough that every row of the longest list in the trials is on screen.
            f.write(f"[设置]\nLeft={left_twips}\nTop=300\nHeight=20000\nCheckRelease=0\nRemind=0\nTray=0\n")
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
        out = subprocess.run(["convert", "png:-", "-crop", "60x2000+4+50", "+repage", "-gravity", "south",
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

    def key(self, *keys):
        run("xdotool", "key", "--delay", "80", *keys)
        time.sleep(0.3)

    def select_row(self, row):
        """Selects a row of the list by the keyboard: the first row, then down."""
        self.focus(self.main)
        self.click(*FIRST_ROW)
        self.key("Home", *(["Down"] * row))

    def delete_row(self, row):
        self.select_row(row)
        self.key("Delete")
        question = wait_for("the question", self.others)
        self.focus(question[0])
        self.key("y")  # 是: 否 is the default
        wait_for("the question to close", lambda: not self.others())

    def others(self):
        """This window's other windows on screen (a question, an editor)."""
        out = run("xdotool", "search", "--onlyvisible", "--pid", str(self.proc.pid), check=False)
        return [w for w in out.split() if w != self.main]

    def rename_row(self, row, name):
        self.select_row(row)
        self.key("F2")
        editor = wait_for("the editor", lambda: window_ids("^修改"))[0]
        self.focus(editor)
        self.key("ctrl+a")
        self.type(name)
        self.click(*OK_BUTTON, window=editor)
        wait_for("the editor to close", lambda: not window_ids("^修改"))

    def merged_copies(self):
        folder = os.path.join(self.dir, ".local", "state", "Memvela", "merged")
        return [n for _, _, files in os.walk(folder) for n in files]

    def stop(self):
        stop_process(self.proc)


# The first row of the list, and a place below the last, pixels inside the main window.
FIRST_ROW = (40, 60)
EMPTY_LIST = (40, 1300)


def names(path):
    try:
        return sorted(line.split(",")[1] for line in read_data(path))
    except (OSError, UnicodeDecodeError, AssertionError, IndexError):
        return None


def leftovers(folder):
    # Syncthing's own partial downloads (".syncthing.….tmp") of a copy put away meanwhile stay behind.
    return [n for n in os.listdir(folder)
            if ("sync-conflict" in n or "conflicted copy" in n) and not n.startswith(".syncthing.")]


class Trials:
    """The computers and their windows, and what every one of them holds."""

    def __init__(self, started, syncs, windows):
        self.started = started
        self.syncs = syncs
        self.windows = windows
        self.passed = 0

    def files(self):
        return [names(w.data) for w in self.windows]

    def converged(self, want):
        """Every file holds want, no conflict copy is left, the sync tools are idle and every window shows
        as many rows."""
        if not (all(n == want for n in self.files()) and not any(leftovers(s.folder) for s in self.syncs)
                and all(s.idle() for s in self.syncs)):
            return False
        # A selected row reads as more than one on the screenshot: a click below the rows clears it.
        for w in self.windows:
            w.click(*EMPTY_LIST)
        return all(w.shown_rows() == len(want) for w in self.windows)

    def expect(self, what, want, timeout=120):
        want = sorted(want)
        end = time.time() + timeout
        while time.time() < end:
            if self.converged(want):
                # Idle for a moment more: nothing comes back, nothing goes.
                time.sleep(3)
                if self.converged(want):
                    self.passed += 1
                    print(f"{what}: {len(want)} entries on every computer ({time.time() - self.started:.0f} s)")
                    return
            time.sleep(0.5)
        for w, n in zip(self.windows, self.files()):
            lost = sorted(set(want) - set(n or []))
            extra = sorted(set(n or []) - set(want))
            print(f"  {w.dir}: {w.shown_rows()} rows; lost {lost}, extra {extra}, doubled "
                  f"{sorted(x for x in set(n or []) if (n or []).count(x) > 1)}")
            print("    beside it:", sorted(os.listdir(os.path.dirname(w.data))))
        fail(f"{what}: the computers did not converge on {want}")

    def pause(self, syncs, paused):
        for s in syncs:
            s.pause(paused)
        time.sleep(2)


def paused_writer(path, extra_line, cut):
    """Rewrites the file in place as a slow writer does: all but the end, a pause, then the rest."""
    with open(path, "rb") as f:
        old = f.read()
    whole = old + extra_line.encode("gbk") + b"\r\n"
    with open(path, "r+b") as f:
        f.truncate(0)
        f.write(whole[:len(whole) - cut])
        f.flush()
        time.sleep(1.5)
        f.write(whole[len(whole) - cut:])


def main():
    # A timeout's TERM still stops every process started here.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("terminated"))
    exe = os.path.abspath(sys.argv[1])
    started = time.time()
    root = tempfile.mkdtemp(prefix="memvela-sync-")
    syncs = [Syncthing(root, name) for name in ("a", "b", "c")]
    a, b, c = syncs
    windows = []
    try:
        for s in syncs:
            s.configure([o for o in syncs if o is not s])
        # Entries whose next dates are current, so that no window saves at start.
        today = datetime.date.today()

        def line(kind, name, days):
            d = today + datetime.timedelta(days=days)
            return f"{kind},{name},2000,{d.month},{d.day},1,2000-{d.month}-{d.day},{d.year}-{d.month}-{d.day}"
        fixture = [line(3, "Festival", 10), line(3, "Fair", 40), line(3, "春游", 60)]
        write_data(os.path.join(a.folder, DATA), fixture)
        for s in syncs:
            s.start()
        wait_for("the instances to connect", lambda: all(s.connected(o) for s in syncs for o in syncs if o is not s),
                 60)
        want = ["Fair", "Festival", "春游"]
        for s in (b, c):
            wait_for(f"the file on {s.name}", lambda: names(os.path.join(s.folder, DATA)) == want, 60)

        for s, left in zip(syncs, (150, 8100, 16050)):
            windows.append(Window(exe, root, "window-" + s.name, os.path.join(s.folder, DATA), left))
        wa, wb, wc = windows
        trials = Trials(started, syncs, windows)
        trials.expect("start", want, 30)

        # An entry added in A shows in B and C.
        add_lunar_entry(wa, "Walter", "1950815")
        want.append("Walter")
        trials.expect("added in A", want)

        for r in range(ROUNDS):
            # Paused everywhere, one add on each; then resumed: three versions meet, two copies share a
            # name, and each loser's copy is its own window's version.
            trials.pause(syncs, True)
            added = [f"X{r}a", f"X{r}b", f"X{r}c"]
            for w, n in zip(windows, added):
                add_lunar_entry(w, n, "1950815")
                wait_for(f"{n} in its file", lambda: n in (names(w.data) or []), 20)
            trials.pause(syncs, False)
            want += added
            trials.expect(f"three adding at once, round {r + 1}", want)

            # The same entry on two computers, 1.5 s apart.
            add_lunar_entry(wa, f"Twin{r}", "1960101")
            time.sleep(1.5)
            add_lunar_entry(wb, f"Twin{r}", "1960101")
            want.append(f"Twin{r}")
            trials.expect(f"the same entry added twice, round {r + 1}", want)

        # C offline; A deletes Festival (the first row) and renames Fair (then the first) to Fairground;
        # C adds one.
        trials.pause([c], True)
        wa.delete_row(0)
        wait_for("Festival gone from b's file", lambda: "Festival" not in (names(wb.data) or ["Festival"]), 60)
        wa.rename_row(0, "Fairground")
        wait_for("the rename in b's file", lambda: "Fairground" in (names(wb.data) or []), 60)
        add_lunar_entry(wc, "Chen", "1970101")
        wait_for("Chen in c's file", lambda: "Chen" in (names(wc.data) or []), 20)
        trials.pause([c], False)
        want = [n for n in want if n not in ("Festival", "Fair")] + ["Fairground", "Chen"]
        trials.expect("a deletion and a rename while C was offline", want)

        # A writer rewrites A's file in place and pauses before its last bytes (inside the last field,
        # then at a line end) while A's window saves an add.
        for cut, name, added in ((3, "Writer1", "Paused1"), (2, "Writer2", "Paused2")):
            writer = threading.Thread(target=paused_writer, args=(wa.data, line(1, name, 30), cut))
            writer.start()
            time.sleep(0.3)
            add_lunar_entry(wa, added, "1970202")
            writer.join()
            want += [name, added]
            trials.expect(f"a writer paused {cut} bytes before its end", want)

        # A's file replaced by a UTF-8 copy of itself, then one add in A.
        with open(wa.data, "rb") as f:
            text = f.read().decode("gbk")
        utf8 = os.path.join(a.folder, ".utf8")
        with open(utf8, "wb") as f:
            f.write(text.encode("utf-8"))
        os.rename(utf8, wa.data)
        time.sleep(1)
        add_lunar_entry(wa, "Utf", "1970303")
        want.append("Utf")
        trials.expect("a UTF-8 file, then an add", want)

        copies = sum(len(w.merged_copies()) for w in windows)
        print(f"sync e2e: {trials.passed} passed, 0 failed ({time.time() - started:.0f} s, {ROUNDS} round(s); "
              f"merged copies kept outside the folders: {copies})")
        if copies == 0:
            fail("no conflict copy was merged")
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
        for s in syncs:
            s.stop()
        if time.time() - started > RUN_LIMIT:
            print(f"warning: the run took {time.time() - started:.0f} s")
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
