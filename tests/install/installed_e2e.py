"""The installed program from a read-only prefix, a fresh home: it seeds its file in the per-user data
folder, takes an entry through the editor, and still has it after a restart."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from e2e_common import Program, add_lunar_entry, fail, read_data, run, wait_for  # noqa: E402

NAME_LINE = "1,Grandma,1950,8,15,0,1950-9-26,"


def lines_if(program, test):
    if not os.path.exists(program.data):
        return None
    lines = read_data(program.data)
    return lines if test(lines) else None


program = Program(sys.argv[1], installed=True)
try:
    seeded = wait_for("the seed file in the per-user folder", lambda: lines_if(program, lambda l: len(l) == 14))
    if not any(line.startswith("3,春节,") for line in seeded):
        fail(f"not the seed: {seeded}")
    beside = os.path.join(os.path.dirname(program.exe), "数据.txt")
    if os.path.exists(beside):
        fail("a data file appeared beside the installed program")

    # The desktop matches the window to its launcher entry by class, and shows the window's own icon.
    prefix = os.path.dirname(os.path.dirname(program.exe))
    with open(os.path.join(prefix, "share", "applications", "io.github.memvela.Memvela.desktop"),
              encoding="utf-8") as f:
        wm_class = [line.split("=", 1)[1].strip() for line in f if line.startswith("StartupWMClass=")]
    said = run("xprop", "-id", program.main, "WM_CLASS")
    if not wm_class or f'"{wm_class[0]}"' not in said.split("=", 1)[-1].split(",")[-1]:
        fail(f"window class {said} does not match the entry's {wm_class}")
    # Set once the window has painted: a moment later, which no one sees.
    wait_for("the window's icon",
             lambda: "_NET_WM_ICON(CARDINAL) = " in run("xprop", "-id", program.main, "_NET_WM_ICON"))

    add_lunar_entry(program, "Grandma", "1950815")
    wait_for("the saved entry", lambda: lines_if(program, lambda l: any(x.startswith(NAME_LINE) for x in l)))

    program.stop()
    program.start()
    after = read_data(program.data)
    if sum(line.startswith(NAME_LINE) for line in after) != 1 or len(after) != 15:
        fail(f"entry lost or doubled after the restart: {after}")
    print("installed e2e: 1 passed, 0 failed")
finally:
    program.close()
