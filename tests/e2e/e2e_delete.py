"""Start on a fixture file, check the fresh next dates, select two rows (click, ctrl-click), press "－",
answer the question, and check that exactly those two entries left the file; then Ctrl+Z brings them
back, in the file too."""
import datetime
import sys
import time

from e2e_common import Program, fail, read_data, wait_for, window_ids

FIXTURE = [
    "1,妈妈生日,1960,3,8,1,1960-3-8,2013-3-8",
    "1,爸爸生日,1958,8,15,0,1958-9-27,2013-9-19",
    "2,结婚纪念日,2010,10,1,1,2010-10-1,2013-10-1",
    "3,春节,2000,1,1,0,2000-2-5,2014-1-31",
    "3,圣诞节,2000,12,25,1,2000-12-25,2013-12-25",
    "10,在一起,2012,5,20,1,2012-5-20,2012-5-20",
]

# Layout of the window in pixels: the list's first row and the row height, the "－" button.
FIRST_ROW_Y, ROW_HEIGHT, ROW_X = 62, 23, 60
DELETE_BUTTON = (40, 12)

program = Program(sys.argv[1], FIXTURE)
try:
    today = datetime.date.today()
    before = wait_for("the refreshed file", lambda: read_data(program.data) if read_data(program.data) != FIXTURE else None)
    countdown = [line for line in before if not line.startswith("10,")]
    for line in countdown:
        y, m, d = map(int, line.split(",")[7].split("-"))
        if not 0 <= (datetime.date(y, m, d) - today).days <= 400:
            fail("stale next date after start: " + line)
    if len(before) != len(FIXTURE):
        fail(f"lines lost at start: {before}")

    # Rows 0 and 2 of the list are the first and third countdown lines of the saved file.
    program.click(ROW_X, FIRST_ROW_Y)
    program.click(ROW_X, FIRST_ROW_Y + 2 * ROW_HEIGHT, modifiers="ctrl")
    program.click(*DELETE_BUTTON)
    box = wait_for("the question", lambda: window_ids("^Memvela$"))[0]
    program.focus(box)
    program.key("Return")  # 否 is the default button: nothing goes
    time.sleep(0.5)
    if read_data(program.data) != before:
        fail("Enter at the question deleted")
    program.focus(program.main)
    program.key("Delete")  # the list kept the focus; Delete asks as "－" does
    box = wait_for("the question", lambda: window_ids("^Memvela$"))[0]
    program.focus(box)
    program.key("y")  # 是
    expected = [line for line in before if line not in (countdown[0], countdown[2])]
    after = wait_for("the saved file", lambda: read_data(program.data) if read_data(program.data) != before else None)
    if after != expected:
        fail(f"expected {expected}, got {after}")
    program.focus(program.main)
    program.key("ctrl+z")
    back = wait_for("the entries back", lambda: read_data(program.data) if read_data(program.data) != after else None)
    if sorted(back) != sorted(before):
        fail(f"undo: expected {before}, got {back}")
    print("e2e delete: 1 passed, 0 failed")
finally:
    program.close()
