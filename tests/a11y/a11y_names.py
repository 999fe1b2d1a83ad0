"""The program as a screen reader meets it, read through AT-SPI: the main window is a frame, every
control that takes the focus in it, in the editor and in the settings dialog has a name, and the list
has a name and a header for each column it shows (none for the hidden key)."""
import sys
import time

try:
    import pyatspi
except ImportError:
    print("pyatspi missing: skipped")
    sys.exit(77)

from e2e_common import Program, fail, wait_for, window_ids

FIXTURE = [
    "1,妈妈生日,1960,3,8,1,1960-3-8,2013-3-8",
    "3,春节,2000,1,1,0,2000-2-5,2014-1-31",
    "10,在一起,2012,5,20,1,2012-5-20,2012-5-20",
]
SETTINGS_BUTTON = (196, 12)
CELL_ROLES = {pyatspi.ROLE_TABLE_CELL, pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_TREE_ITEM,
              pyatspi.ROLE_TABLE_COLUMN_HEADER, pyatspi.ROLE_COLUMN_HEADER}


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            continue
    return None


def walk(node, depth=0):
    yield node, depth
    if depth > 30:
        return
    for child in node:
        if child is not None:
            yield from walk(child, depth + 1)


def describe(node):
    try:
        return f"{node.getRoleName()} '{node.name}' ({node.description})"
    except Exception as e:  # a control that went away while it was read
        return f"<gone: {e}>"


def window_named(app, title):
    for window in app:
        if window is not None and window.name == title:
            return window
    return None


def check_window(app, title, problems):
    window = wait_for(f"the window {title} in the accessibility tree", lambda: window_named(app, title))
    seen = 0
    for node, _ in walk(window):
        if node.getRole() in CELL_ROLES:
            continue
        states = node.getState()
        if not (states.contains(pyatspi.STATE_FOCUSABLE) and states.contains(pyatspi.STATE_SHOWING)):
            continue
        seen += 1
        if not (node.name or "").strip():
            problems.append(f"{title}: focusable {describe(node)} has no name")
    if seen == 0:
        problems.append(f"{title}: no focusable control found")
    return window


def names_of(window):
    return {node.name for node, _ in walk(window) if node.name}


program = Program(sys.argv[1], FIXTURE)
problems = []
try:
    app = wait_for("the program on the accessibility bus", lambda: application(program.proc.pid), timeout=30)

    main = check_window(app, "Memvela V1.0", problems)
    if main.getRole() != pyatspi.ROLE_FRAME:
        problems.append(f"main window's role is {main.getRoleName()}, not frame")
    for wanted in ("添加", "删除", "设置", "钉在桌面"):
        if wanted not in names_of(main):
            problems.append(f"main window: no control named {wanted}")
    tables = [n for n, _ in walk(main) if n.getRole() in (pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TREE)]
    if len(tables) != 1:
        problems.append(f"expected one list, found {len(tables)}")
    else:
        table = tables[0]
        if not table.name.strip():
            problems.append("the list has no name")
        t = table.queryTable()
        headers = []
        for c in range(t.nColumns):
            header = t.getColumnHeader(c)
            headers.append(header.name if header is not None else t.getColumnDescription(c))
        if not headers or any(not (h or "").strip() for h in headers):
            problems.append(f"list columns without a header: {headers}")
        cells = [t.getAccessibleAt(r, c) for r in range(t.nRows) for c in range(t.nColumns)]
        keys = [cell.name for cell in cells if cell is not None and cell.name.strip().isdigit()]
        if keys:
            problems.append(f"the list shows key cells {keys}")

    # The editor: Ctrl+N from the list.
    program.focus(program.main)
    program.key("ctrl+n")
    editor_title = "添加生日"
    wait_for("the editor", lambda: window_ids("^" + editor_title + "$"))
    editor = check_window(app, editor_title, problems)
    for wanted in ("名称", "类型", "年", "月", "日", "公历", "农历", "确认", "取消"):
        if wanted not in names_of(editor):
            problems.append(f"editor: no control named {wanted}")
    program.key("Escape")
    wait_for("the editor to close", lambda: not window_ids("^" + editor_title + "$"))

    program.click(*SETTINGS_BUTTON)
    settings_id = wait_for("the settings dialog", lambda: window_ids("^Memvela设置$"))[0]
    check_window(app, "Memvela设置", problems)
    program.focus(settings_id)
    program.key("Escape")

    for p in problems:
        print("FAIL:", p)
    if problems:
        sys.exit(1)
    print("a11y names: 1 passed, 0 failed")
finally:
    program.close()
