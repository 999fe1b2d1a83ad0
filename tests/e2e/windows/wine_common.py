"""What the Wine checks share: the environment, the registry, the Windows-side probe (wineprobe.exe, built
by scripts/test-windows) and a real console. WINEPREFIX, DISPLAY and MEMVELA_WINEPROBE come from
scripts/test-windows."""
import fcntl
import os
import pty
import re
import select
import struct
import subprocess
import termios
import time

RUN_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"
# What Wine cannot show is named in the output with this prefix, and kept out of the verdict.
NOT_SHOWN = "not shown by Wine:"


def wine_env():
    env = dict(os.environ)
    env.update(LANG="zh_CN.UTF-8", LC_ALL="zh_CN.UTF-8", WINEDEBUG="-all")
    env.pop("QT_QPA_PLATFORM", None)
    return env


def user_folder(*parts):
    """A folder under the prefix's user profile (drive C:), as a Linux path."""
    users = os.path.join(os.environ["WINEPREFIX"], "drive_c", "users")
    user = next(u for u in sorted(os.listdir(users)) if u != "Public")
    return os.path.join(users, user, *parts)


def windows_path(path):
    return subprocess.run(["winepath", "-w", path], env=wine_env(), capture_output=True, text=True,
                          check=True).stdout.strip()


def reg_values(key):
    """The values under a registry key as {name: (type, data)}, or None when the key is missing."""
    out = subprocess.run(["wine", "reg", "query", key], env=wine_env(), capture_output=True)
    if out.returncode != 0:
        return None
    values = {}
    for line in out.stdout.decode("utf-8", "replace").splitlines():
        parts = re.split(r"\s{4}", line.strip(), maxsplit=2)
        if len(parts) >= 2 and parts[1].startswith("REG_"):
            values[parts[0]] = (parts[1], parts[2] if len(parts) > 2 else "")
    return values


def reg_set(key, value, data):
    """A string value; value None sets the key's default."""
    name = ["/ve"] if value is None else ["/v", value]
    subprocess.run(["wine", "reg", "add", key, *name, "/d", data, "/f"], env=wine_env(), check=True,
                   capture_output=True)


def reg_set_dword(key, value, data):
    subprocess.run(["wine", "reg", "add", key, "/v", value, "/t", "REG_DWORD", "/d", str(data), "/f"],
                   env=wine_env(), check=True, capture_output=True)


def probe(*args, desktop=None, timeout=60):
    """wineprobe.exe's lines, each a dict of its key=value fields (a line without "=" as its first
    field under "kind"). In the Wine virtual desktop named DESKTOP when given: windows are seen only
    from inside their own desktop."""
    command = ["wine", os.environ["MEMVELA_WINEPROBE"], *([f"@{desktop}"] if desktop else []), *args]
    out = subprocess.run(command, env=wine_env(), stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)
    lines = []
    for line in out.stdout.decode("utf-8", "replace").splitlines():
        fields = {}
        for i, part in enumerate(line.split("\t")):
            if "=" in part:
                key, value = part.split("=", 1)
                fields.setdefault(key, value)
            elif i == 0:
                fields["kind"] = part
        if fields:
            lines.append(fields)
    return lines


ESCAPES = re.compile(r"\x1b\[[0-9;?]*[ -/]*[@-~]|\x1b\][^\x07\x1b]*(\x07|\x1b\\)|\x1b[=>()][0-9A-Za-z]?")
# Wine's console host draws a run of blanks as a move of the cursor to the right.
CURSOR_RIGHT = re.compile(r"\x1b\[(\d*)C")


def in_console(command, cwd=None, timeout=90, columns=80):
    """Runs a cmd.exe command line in a console of its own (a terminal COLUMNS wide, which Wine's console
    host serves as a Windows console of that width): no pipe, so a window program has to attach to it
    to print. Returns the exit code and what the console showed, without the terminal's control
    sequences."""
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, columns, 0, 0))
    proc = subprocess.Popen(["wine", "cmd", "/c", command], env=wine_env(), cwd=cwd, stdin=slave, stdout=slave,
                            stderr=slave, close_fds=True)
    os.close(slave)
    chunks = []
    end = time.time() + timeout
    while time.time() < end:
        ready, _, _ = select.select([master], [], [], 0.2)
        if ready:
            try:
                data = os.read(master, 65536)
            except OSError:  # the terminal closed with the last process on it
                break
            if not data:
                break
            chunks.append(data)
        elif proc.poll() is not None:
            break
    os.close(master)
    try:
        code = proc.wait(timeout=max(1.0, end - time.time()))
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        raise
    text = b"".join(chunks).decode("utf-8", "replace")
    text = CURSOR_RIGHT.sub(lambda m: " " * int(m.group(1) or 1), text)
    text = ESCAPES.sub("", text).replace("\r", "")
    return code, text
