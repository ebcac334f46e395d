#!/usr/bin/env python3
# Runs the editor in a real terminal (tmux, 80 x 25) on the demo image: the power-on message
# editor and the BIOS information box, which shows the image's message until a save.
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import (Pane, check, choose_entry, cut, demo_directory, program_arguments,  # noqa: E402
                         quit_without_saving, scratch_directory, shows, start_on_demo, summary,
                         wait_for)

IMAGE_MESSAGE = "KorVax6 demo board - ZarelBIOS 6.0"

KORVAX = ""
MAKE_DEMO = ""


def wait_gone(pane, text, what):
    return pane.wait(lambda: not shows(pane, text), what)


def open_information(pane, label):
    choose_entry(pane, 6)
    return wait_for(pane, "BIOS Information", f"{label}: the information box")


def open_editor(pane, label):
    choose_entry(pane, 1)
    return pane.wait(lambda: editor_open(pane), f"{label}: the message editor")


def editor_open(pane):
    return cut(pane, 13, 11, 12) == "BIOS Message"


def editor_closed(pane, label):
    return pane.wait(lambda: not editor_open(pane), f"{label}: the message editor closed")


def field_text(pane):
    return cut(pane, 13, 12, 56).rstrip()


def close_information(pane, label):
    pane.send("Escape")
    return wait_gone(pane, "BIOS Information", f"{label}: the information box closed")


def close_editor(pane, label):
    pane.send("Escape")
    return editor_closed(pane, label)


def information_box(pane):
    if not open_information(pane, "information"):
        return
    labels = ["BIOS Version :", "Information  :", "BIOS Message :", "BIOS ID      :",
              "Item amount  :", "Group used   :"]
    for row, label in enumerate(labels, start=12):
        check(cut(pane, 13, row, 14) == label, f"label {label!r} at column 13, row {row}",
              pane.row_text(row))
    check(cut(pane, 28, 12, 34) == "ZarelBIOS firmware v6.0 demo board", "version text from column 28",
          pane.row_text(12))
    check(cut(pane, 28, 14, len(IMAGE_MESSAGE)) == IMAGE_MESSAGE, "the image's message on row 14",
          pane.row_text(14))
    check(cut(pane, 28, 15, 14) == "ZB60-DEMO-0042", "BIOS ID on row 15", pane.row_text(15))
    check(cut(pane, 28, 16, 4) == "112 ", "item amount 112 on row 16", pane.row_text(16))
    check(cut(pane, 28, 17, 42) == "00,01,02,03,04,05,06,10,11,12,13,14,15,16,",
          "14 groups on row 17 from column 28", pane.row_text(17))
    check(cut(pane, 28, 18, 7) == "17,18, ", "the rest of the groups on row 18", pane.row_text(18))
    value = pane.cell(28, 16)
    check(value is not None and value.fg == 4 and value.bg == 7,
          "item amount in PC colour 1 on 7 (ANSI blue on grey)", repr(value))
    label = pane.cell(13, 12)
    check(label is not None and label.fg in (0, None) and label.bg == 7, "labels black on grey",
          repr(label))
    # One key closes the box, an extended one too.
    pane.send("Down")
    wait_gone(pane, "BIOS Information", "information box closed by Down")
    check(shows(pane, "SIZE = 1M"), "back on the main screen")


def message_edit(pane):
    if not open_editor(pane, "first open"):
        return
    check(field_text(pane) == IMAGE_MESSAGE, "the field starts with the image's message", field_text(pane))
    # Esc after typing keeps the message.
    pane.send("-l", " and more")
    pane.wait(lambda: field_text(pane) == IMAGE_MESSAGE + " and more", "typed text in the field")
    close_editor(pane, "Esc")
    if open_editor(pane, "after Esc"):
        check(field_text(pane) == IMAGE_MESSAGE, "Esc kept the message", field_text(pane))
        # Enter on an emptied field keeps it too.
        pane.send("End")
        for _ in range(len(IMAGE_MESSAGE)):
            pane.send("BSpace")
        pane.wait(lambda: field_text(pane) == "", "field emptied")
        pane.send("Enter")
        editor_closed(pane, "Enter")
    if open_editor(pane, "after an empty Enter"):
        check(field_text(pane) == IMAGE_MESSAGE, "Enter on an empty field kept the message", field_text(pane))
        # A new message of 60 characters: the field takes 56.
        pane.send("End")
        for _ in range(len(IMAGE_MESSAGE)):
            pane.send("BSpace")
        typed = "New power-on message typed in a real terminal, 60 chars.."
        typed = (typed + "x" * 60)[:60]
        pane.send("-l", typed)
        pane.wait(lambda: len(field_text(pane)) == 56, "a full field")
        pane.send("Enter")
        editor_closed(pane, "Enter")
    if open_editor(pane, "after the new message"):
        got = field_text(pane)
        check(len(got) == 56 and got[:55] == typed[:55], "the new message, 56 characters", repr(got))
        close_editor(pane, "Esc")
    # The information box shows the image's message until a save.
    if open_information(pane, "after the edit"):
        check(cut(pane, 28, 14, len(IMAGE_MESSAGE) + 1) == IMAGE_MESSAGE + " ",
              "the information box still shows the image's message", pane.row_text(14))
        close_information(pane, "Esc")
    # The Tool menu's BIOS Message opens the same editor with the edited copy.
    pane.send_hex("1b", "74")
    wait_for(pane, "TOOL", "the Tool menu")
    pane.send("m")
    if pane.wait(lambda: editor_open(pane), "the editor from Tool, M"):
        check(field_text(pane)[:55] == typed[:55], "Tool, M shows the edited message", field_text(pane))
        close_editor(pane, "Esc")
    # Leave without saving: Alt+X, Y.
    quit_without_saving(pane)


def run_scenario(scenario, scratch):
    directory = demo_directory(MAKE_DEMO, scratch, scenario.__name__)
    print(f"== {scenario.__name__}")
    pane = Pane()
    try:
        if start_on_demo(pane, directory, KORVAX):
            scenario(pane)
    finally:
        pane.close()
    # Nothing is saved without a save: the image file is as it was made.
    check(not os.path.exists(os.path.join(directory, "BACKUP.BIN")), f"{scenario.__name__}: no save happened")


def main():
    global KORVAX, MAKE_DEMO
    KORVAX, MAKE_DEMO = program_arguments("usage: app_message_e2e.py KORVAX6 MAKE_DEMO_IMAGE", 2)
    with scratch_directory("korvax-message-e2e-") as scratch:
        for scenario in (information_box, message_edit):
            run_scenario(scenario, scratch)
    return summary()


if __name__ == "__main__":
    sys.exit(main())
