"""Under a window manager: stored sizes that come to no pixels (Width=abc, Height=abc) still give a window
that is mapped and usable, and a stored size larger than the screen comes back inside it, frame and all."""
import sys
import time

from e2e_common import Program, WindowManager, fail, frame_extents, run, wait_for, window_ids

SCREEN = (1024, 768)
ADD_BUTTON = (16, 12)

wm = WindowManager()
try:
    program = Program(sys.argv[1], [], settings={"Width": "abc", "Height": "abc", "Left": "1500", "Top": "1500"})
    try:
        x, y, width, height = program.rectangle(program.main)
        if width < 200 or height < 100:
            fail(f"window too small to use: {width}x{height}")
        if abs(x - 100) > 10 or not 100 <= y <= 140:  # the frame's corner goes where it was stored
            fail(f"stored place not taken: {x},{y} (the settings were not read?)")
        program.click(*ADD_BUTTON)
        wait_for("the editor", lambda: window_ids("^添加生日$"))
    finally:
        program.close()

    program = Program(sys.argv[1], [], settings={"Width": "30000", "Height": "30000", "Left": "9000", "Top": "3000"})
    try:
        time.sleep(0.5)  # a second fit follows the first paint
        x, y, width, height = program.rectangle(program.main)
        left, right, top, bottom = frame_extents(program.main)
        if x - left < 0 or y - top < 0 or x + width + right > SCREEN[0] or y + height + bottom > SCREEN[1]:
            fail(f"window sticks out of the screen: {x},{y} {width}x{height}, frame {left},{right},{top},{bottom}")
    finally:
        program.close()
    print("e2e placement: 2 passed, 0 failed")
finally:
    wm.close()
