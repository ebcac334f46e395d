#!/usr/bin/env python3
# Runs the editor in a real terminal (tmux, 80 x 25) on the demo image and opens every settings
# editor from the main screen through its menu: one value changed, Esc, the box opened again.
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import (Pane, check, choose_entry, cut, demo_directory, program_arguments,  # noqa: E402
                         quit_without_saving, scratch_directory, shows, start_on_demo, summary,
                         wait_for)

KORVAX = ""
MAKE_DEMO = ""


def box_open(pane, x, y, title):
    return cut(pane, x, y, len(title)) == title


def open_box(pane, x, y, title, label):
    pane.send("Enter")
    return pane.wait(lambda: box_open(pane, x, y, title), f"{label}: the {title!r} box")


def leave_box(pane, x, y, title, label):
    pane.send("Escape")
    return pane.wait(lambda: not box_open(pane, x, y, title), f"{label}: the {title!r} box closed")


def edit_and_reopen(pane, box, label, edit, read, expected):
    """Opens `box` (x, y, title) with Enter, makes `edit`, leaves with Esc, opens it again and
    checks that `read` shows `expected`; leaves it again."""
    x, y, title = box
    if not open_box(pane, x, y, title, label):
        return
    before = read(pane)
    edit(pane)
    pane.wait(lambda: read(pane) == expected, f"{label}: the changed value shown")
    leave_box(pane, x, y, title, label)
    if open_box(pane, x, y, title, f"{label} again"):
        got = read(pane)
        check(got == expected and got != before, f"{label}: kept after Esc ({before!r} -> {expected!r})", repr(got))
        leave_box(pane, x, y, title, f"{label} again")


def keys(*names):
    def send(pane):
        for name in names:
            pane.send(name)
    return send


def text(*args):
    def send(pane):
        pane.send("-l", *args)
    return send


def settings_editors(pane):
    # BIOS OPTION menu: BIOS Timing, BIOS Option, Install Option.
    choose_entry(pane, 2)
    if wait_for(pane, " BIOS OPTION ", "the BIOS OPTION menu"):
        edit_and_reopen(pane, (21, 7, "BIOS Timing"), "timing table",
                        lambda p: (p.send("Down"), p.send("-l", "1a2b")), lambda p: cut(p, 48, 9, 4), "1A2B")
        pane.send("Down")
        edit_and_reopen(pane, (10, 7, "Change BIOS Options"), "BIOS options",
                        keys("Down", "Down", "Down", "-"), lambda p: cut(p, 38, 11, 2), "99")
        pane.send("Down")
        edit_and_reopen(pane, (21, 10, "Change Install Options"), "install options",
                        text("+"), lambda p: cut(p, 52, 11, 8), "Disabled")
        pane.send("Escape")
        pane.wait(lambda: not shows(pane, " BIOS OPTION "), "the BIOS OPTION menu closed")

    # Chipset/OEM menu: Register Default, Auto Table, PM Table; Enter flips the first cell.
    choose_entry(pane, 3)
    if wait_for(pane, " Chipset/OEM ", "the Chipset/OEM menu"):
        first_cell = lambda p: cut(p, 22, 6, 8)  # noqa: E731
        edit_and_reopen(pane, (16, 4, "Register Default"), "register defaults", keys("Enter"), first_cell,
                        "10010010")
        pane.send("Down")
        edit_and_reopen(pane, (16, 4, "Auto Table"), "auto table", keys("Enter"), first_cell, "11XXXXXX")
        pane.send("Down")
        edit_and_reopen(pane, (16, 4, "PM Table"), "PM table", keys("Enter"), first_cell, "10000001")
        pane.send("Escape")
        pane.wait(lambda: not shows(pane, " Chipset/OEM "), "the Chipset/OEM menu closed")

    # CPU menu: the Cyrix registers; "7" over the first value's high digit.
    choose_entry(pane, 4)
    if pane.wait(lambda: box_open(pane, 36, 12, " CPU "), "the CPU menu"):
        edit_and_reopen(pane, (16, 4, "Cyrix CPU"), "Cyrix registers", text("7"), lambda p: cut(p, 27, 6, 2), "72")
        pane.send("Escape")
        pane.wait(lambda: not box_open(pane, 36, 12, " CPU "), "the CPU menu closed")

    # The Tool menu reaches the same boxes and shows the kept values.
    pane.send_hex("1b", "74")
    wait_for(pane, "TOOL", "the Tool menu")
    pane.send("c")
    if pane.wait(lambda: box_open(pane, 16, 4, "Cyrix CPU"), "Tool, C: the Cyrix box"):
        check(cut(pane, 16, 5, 44) == "INDEX      C0   C1   C2   C3   E8   E9   EB ", "Cyrix INDEX row",
              pane.row_text(5))
        check(cut(pane, 27, 6, 2) == "72", "Tool, C shows the changed value", pane.row_text(6))
        leave_box(pane, 16, 4, "Cyrix CPU", "Tool, C")
    pane.send_hex("1b", "74")
    wait_for(pane, "TOOL", "the Tool menu")
    pane.send("t")
    if pane.wait(lambda: box_open(pane, 21, 7, "BIOS Timing"), "Tool, T: the timing box"):
        check(cut(pane, 48, 9, 4) == "1A2B", "Tool, T shows the changed count", pane.row_text(9))
        cell = pane.cell(48, 8)
        check(cell is not None and cell.bg == 1, "the cursor cell on PC background 4 (ANSI red)", repr(cell))
        leave_box(pane, 21, 7, "BIOS Timing", "Tool, T")
    check(shows(pane, "ENTER-Accept"), "the main hint is back", pane.row_text(25))

    # Leave without saving: Alt+X, Y.
    quit_without_saving(pane)


def main():
    global KORVAX, MAKE_DEMO
    KORVAX, MAKE_DEMO = program_arguments("usage: editors_e2e.py KORVAX6 MAKE_DEMO_IMAGE", 2)
    with scratch_directory("korvax-editors-e2e-") as scratch:
        directory = demo_directory(MAKE_DEMO, scratch, "editors")
        image = os.path.join(directory, "DEMO.BIN")
        with open(image, "rb") as f:
            made = f.read()
        pane = Pane()
        try:
            if start_on_demo(pane, directory, KORVAX):
                settings_editors(pane)
        finally:
            pane.close()
        # The edits live in the F000 image only: without a save the image file is as it was made.
        with open(image, "rb") as f:
            check(f.read() == made, "the image file is unchanged without a save")
        check(not os.path.exists(os.path.join(directory, "BACKUP.BIN")), "no save happened")
    return summary()


if __name__ == "__main__":
    sys.exit(main())
