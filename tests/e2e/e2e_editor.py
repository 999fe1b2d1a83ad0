"""Add a lunar birthday through a fresh editor, typed with xdotool; then double-click a row, rename it,
and check the saved lines each time."""
import sys
import time

from e2e_common import OK_BUTTON, Program, add_lunar_entry, fail, read_data, wait_for, window_ids

FIXTURE = [
    "3,Festival,2000,12,25,1,2000-12-25,2013-12-25",
    "10,Together,2012,5,20,1,2012-5-20,2012-5-20",
]

FIRST_ROW = (60, 62)


def changed_from(program, old):
    lines = read_data(program.data)
    return lines if lines != old else None


program = Program(sys.argv[1], FIXTURE)
try:
    before = wait_for("the refreshed file", lambda: changed_from(program, FIXTURE))

    # Add: name, kind stays 生日, lunar 1950-8-15 (the mid-autumn day of 1950 fell on 1950-9-26).
    add_lunar_entry(program, "Grandma", "1950815")
    after_add = wait_for("the saved file", lambda: changed_from(program, before))
    added = [line for line in after_add if line.startswith("1,Grandma,")]
    if len(added) != 1 or added[0].split(",")[:7] != ["1", "Grandma", "1950", "8", "15", "0", "1950-9-26"]:
        fail(f"added line wrong: {after_add}")
    if len(after_add) != len(before) + 1:
        fail(f"expected one more line: {after_add}")

    # Modify: the first row is the first countdown line; its name is selected when the editor opens.
    first = after_add[0]
    program.click(*FIRST_ROW, double=True)
    editor = wait_for("the editor in modify mode", lambda: window_ids("^修改"))[0]
    program.focus(editor)
    program.type("Renamed")
    program.click(*OK_BUTTON, window=editor)
    wait_for("the editor to close", lambda: not window_ids("^修改"))
    after_modify = wait_for("the saved file", lambda: changed_from(program, after_add))
    fields = first.split(",")
    fields[1] = "Renamed"
    if ",".join(fields) not in after_modify or first in after_modify or len(after_modify) != len(after_add):
        fail(f"modify wrong: {first} -> {after_modify}")
    print("e2e editor: 1 passed, 0 failed")
finally:
    program.close()
