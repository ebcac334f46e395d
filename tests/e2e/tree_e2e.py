#!/usr/bin/env python3
# Runs the editor in a real terminal (tmux, 80 x 25) on the demo image, moves, marks, Ins, Del,
# Alt+E in the structure tree and F2; the saved image, read by korvax6-dump and lhasa, has those.
import json
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import (Pane, check, choose_entry, cut, demo_directory, ended, program_arguments,  # noqa: E402
                         scratch_directory, shows, start_on_demo, summary, wait_for)

KORVAX = ""
MAKE_DEMO = ""
DUMP = ""

# The demo tree has four columns of width 18: column 1's text starts at 23, column 2's at 42.
COLUMN_1 = 23
NEW_NAME = "Drive One"
BSG = "Boot Sector Guar"  # Boot Sector Guard as the tree shows it


def cursor_text(pane, length):
    """The text under the cursor bar (background PC 6, ANSI 3) on the tree's rows."""
    rows = pane.rows()
    for y in range(5, 22):
        row = rows[y - 1] if y - 1 < len(rows) else []
        for x in range(4, min(77, len(row) + 1)):
            if row[x - 1].bg == 3:
                return "".join(cell.ch for cell in row[x - 1:x - 1 + length])
    return None


def wait_cursor(pane, text, what):
    return pane.wait(lambda: cursor_text(pane, len(text)) == text, what)


def row_of(pane, text, x):
    for y in range(5, 22):
        if cut(pane, x, y, len(text)) == text:
            return y
    return None


def edit_tree(pane):
    choose_entry(pane, 5)
    if not wait_for(pane, " Setup Screen Structure Tree ", "the tree window"):
        return False
    check(shows(pane, "SPACE-Mark") and shows(pane, "*-Prev Locate"), "the tree hint", pane.row_text(25))
    check(cut(pane, 4, 5, 4) == "Main" and cut(pane, COLUMN_1, 5, 4) == "Date", "Main and its first child Date",
          pane.row_text(5))
    wait_cursor(pane, "Main", "the cursor on Main")
    # Up and Left at the top of the tree leave the cursor on Main: Right then reaches Date.
    pane.send("Up")
    pane.send("Left")
    pane.send("Right")
    wait_cursor(pane, "Date", "Up, Left at the top, then Right: the cursor on Date")
    pane.send("Space")
    pane.send("Down")
    wait_cursor(pane, "Time", "Down: the cursor on Time")
    pane.send("Space")
    # Marked items are drawn in colour 15 (bright white).
    date = pane.cell(COLUMN_1, 5)
    check(date is not None and date.fg == 15, "Date drawn as marked", repr(date))
    pane.send("Down")
    wait_cursor(pane, "Primary Master", "Down: the cursor on Primary Master")
    # Alt+E: the name edit, within the name's 14 characters.
    pane.send_hex("1b", "65")
    if wait_for(pane, "Edit", "the name edit box"):
        pane.send(*(["BSpace"] * 14))
        pane.send("-l", NEW_NAME)
        pane.send("Enter")
    wait_cursor(pane, NEW_NAME, "the renamed item under the cursor")
    # Down through Main's page into the Advanced page (names cut at w - 2 = 16 characters).
    for _ in range(20):
        if cursor_text(pane, 16) == BSG:
            break
        before = cursor_text(pane, 16)
        pane.send("Down")
        pane.wait(lambda: cursor_text(pane, 16) != before, "Down moves the cursor")
    if not check(cursor_text(pane, 16) == BSG, "Down: the cursor on Boot Sector Guard"):
        return False
    pane.send("Insert")
    pane.wait(lambda: row_of(pane, "Time", COLUMN_1) is not None and
              row_of(pane, BSG, COLUMN_1) == row_of(pane, "Time", COLUMN_1) + 1,
              "Ins: Date and Time stand just above Boot Sector Guard")
    check(row_of(pane, "Date", COLUMN_1) is not None and
          row_of(pane, "Date", COLUMN_1) + 1 == row_of(pane, "Time", COLUMN_1), "Date above Time")
    wait_cursor(pane, BSG, "the cursor still on Boot Sector Guard")
    pane.send("DC")  # Del
    # A disabled item is drawn in colour 0 (black); the bar leaves it when the cursor moves.
    pane.send("Up")
    y = row_of(pane, BSG, COLUMN_1)
    pane.wait(lambda: y is not None and pane.cell(COLUMN_1, y) is not None and pane.cell(COLUMN_1, y).fg == 0,
              "Del: Boot Sector Guard drawn disabled")
    pane.send("F2")
    return True


def dump(image):
    out = subprocess.run([DUMP, image], check=True, timeout=60, capture_output=True, text=True).stdout
    return json.loads(out)


def system_module(image, scratch, label):
    """The decompressed system module of `image` as lhasa prints it."""
    layout = dump(image)["image_layout"]
    with open(image, "rb") as f:
        data = f.read()
    archive = os.path.join(scratch, label + ".lzh")
    with open(archive, "wb") as f:
        f.write(data[layout["module_offset"]:layout["module_offset"] + layout["module_span"]])
    return subprocess.run(["lhasa", "-pq", archive], check=True, timeout=60, capture_output=True).stdout


def check_saved(image, made, scratch):
    original = os.path.join(scratch, "MADE.BIN")
    with open(original, "wb") as f:
        f.write(made)
    old_dump, new_dump = dump(original), dump(image)
    before = {i["entry_offset"]: i for i in old_dump["items"] if i["group"] != 254}
    after = {i["entry_offset"]: i for i in new_dump["items"] if i["group"] != 254}
    if not check(sorted(before) == sorted(after), "the same items after the save"):
        return
    old_by_name = {i["name"].rstrip(): i for i in before.values()}
    by_name = {i["name"].rstrip(): i for i in after.values()}
    guard = by_name.get("Boot Sector Guard", {})
    advanced = old_by_name["Boot Sector Guard"]["group"]
    date, time = by_name.get("Date", {}), by_name.get("Time", {})
    check(date.get("group") == advanced and time.get("group") == advanced,
          "Date and Time saved in the Advanced page's group")
    check(date.get("order", -9) + 1 == time.get("order") and time.get("order", -9) + 1 == guard.get("order"),
          "Date and Time saved in order just before Boot Sector Guard",
          f"{date.get('order')} {time.get('order')} {guard.get('order')}")
    check(guard.get("flags") == old_by_name["Boot Sector Guard"]["flags"] | 0x0008, "Boot Sector Guard saved disabled")
    renamed = by_name.get(NEW_NAME, {})
    check(renamed.get("name") == NEW_NAME.ljust(14) and renamed.get("entry_offset") ==
          old_by_name["Primary Master"]["entry_offset"], "the new name saved in its room, padded with blanks")
    # The tree of the saved image: Date and Time above Boot Sector Guard, which is disabled.
    cells = {}
    index_of = {i["index"]: i for i in new_dump["items"]}
    for cell in new_dump["tree_grid"]:
        cells[index_of[cell["item"]]["name"].rstrip()] = cell
    g = cells.get("Boot Sector Guard", {})
    check(g.get("status") == 8 and cells.get("Time", {}).get("row") == g.get("row", -9) - 1 and
          cells.get("Date", {}).get("row") == g.get("row", -9) - 2, "the saved tree as the editor showed it")
    # Every other field the same: only Date's and Time's groups, the renumbered orders, one
    # flag word and one name differ.
    unexpected = []
    for offset, old in before.items():
        new = after[offset]
        name = old["name"].rstrip()
        for field in old:
            if field in ("order", "parent", "level", "child_count", "index"):
                continue
            if (field == "group" and name in ("Date", "Time")) or (field == "flags" and name == "Boot Sector Guard") \
                    or (field == "name" and name == "Primary Master"):
                continue
            if old[field] != new[field]:
                unexpected.append(f"{name}: {field} {old[field]!r} -> {new[field]!r}")
    check(not unexpected, "every other field of the items as it was", "; ".join(unexpected[:10]))
    # The module bytes: the F000 image (at 0x10000 of the module) differs from the made one
    # only in those tree words, that flag word and the name's room.
    if not check(shutil.which("lhasa") is not None, "lhasa is installed"):
        return
    old_module = system_module(original, scratch, "old")
    new_module = system_module(image, scratch, "new")
    if not check(len(old_module) == len(new_module), "the module keeps its length"):
        return
    allowed = set()
    for offset, old in before.items():
        new = after[offset]
        if (old["group"], old["order"]) != (new["group"], new["order"]):
            allowed.update({0x10000 + offset + 17, 0x10000 + offset + 18})
        if old["flags"] != new["flags"]:
            allowed.update({0x10000 + offset, 0x10000 + offset + 1})
        if old["name"] != new["name"]:
            allowed.update(0x10000 + old["name_offset"] + k for k in range(old["name_length"]))
    differing = {k for k in range(len(old_module)) if old_module[k] != new_module[k]}
    check(differing and differing <= allowed, "module bytes changed only at tree words, a flag word and the name",
          f"{sorted(differing - allowed)[:10]}")
    renumbered = sorted(o["name"].rstrip() for k, o in before.items()
                        if o["order"] != after[k]["order"] and o["name"].rstrip() not in ("Date", "Time"))
    print(f"orders renumbered: {renumbered}")


def main():
    global KORVAX, MAKE_DEMO, DUMP
    KORVAX, MAKE_DEMO, DUMP = program_arguments("usage: tree_e2e.py KORVAX6 MAKE_DEMO_IMAGE KORVAX6_DUMP", 3)
    with scratch_directory("korvax-tree-e2e-") as scratch:
        directory = demo_directory(MAKE_DEMO, scratch, "tree")
        image = os.path.join(directory, "DEMO.BIN")
        with open(image, "rb") as f:
            made = f.read()
        pane = Pane()
        edited = False
        try:
            if start_on_demo(pane, directory, KORVAX) and edit_tree(pane):
                edited = True
                ended(pane, "F2 in the tree", 0)
        finally:
            pane.close()
        if edited:
            check_saved(image, made, scratch)
    return summary()


if __name__ == "__main__":
    sys.exit(main())
