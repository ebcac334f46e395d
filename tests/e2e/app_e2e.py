#!/usr/bin/env python3
# Runs the editor in a real terminal (tmux, 80 x 25) on fixture images in scratch working
# directories: the LOAD list, each size kind, the main screen's keys, refusals and exits.
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import (FAREWELL, TERM_TYPE, Pane, check, ended, fixture_directory, mouse_click,  # noqa: E402
                         program_arguments, program_process, scratch_directory, shows,
                         run_in_panes, summary, wait_for)

UNDER_CONSTRUCTION = "!! Function under construction !!"

KORVAX = ""
IMAGES = ""
SCRATCH = ""


def make(directory, name, kind):
    subprocess.run([IMAGES, directory, name, kind], check=True, timeout=60)


def new_directory(label, files=()):
    """A scratch working directory holding the given (name, kind) images."""
    return fixture_directory(IMAGES, SCRATCH, label, files)


def start(pane, directory, env=f"TERM={TERM_TYPE}"):
    """Starts the editor in `directory` and waits for its LOAD list or directory dialog."""
    pane.type_line(f"clear; cd {directory} && run env {env} {KORVAX}")
    return pane.wait(lambda: shows(pane, "-Abort"), "the editor's first dialog")


def alt(pane, letter):
    pane.send_hex("1b", f"{ord(letter):02x}")


def load_first_entry(pane, name, label):
    pane.send("Enter")
    return wait_for(pane, f"SIZE = {label}", f"{name} loaded") and \
        check(name in pane.row_text(2), f"{name} on row 2", pane.row_text(2))


def sanitized_build():
    """A build with the address sanitizer maps far more memory than the editor uses."""
    with open(KORVAX, "rb") as f:
        return b"__asan_init" in f.read()


def peak_memory_below_16mb(pane, label):
    if sanitized_build():
        print(f"note  {label}: peak memory not measured in a sanitized build")
        return
    pid = program_process(pane)
    peak = None
    try:
        with open(f"/proc/{pid}/comm") as f:
            name = f.read().strip()
        check(name == "korvax6", f"{label}: the editor's process measured", name)
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    peak = int(line.split()[1])
    except (OSError, TypeError):
        pass
    check(peak is not None and peak < 16 * 1024, f"{label}: peak resident memory under 16 MB",
          f"VmHWM = {peak} kB")
    if peak is not None:
        print(f"note  {label}: peak resident memory {peak} kB")


def no_work_file_left(directory, label):
    check(not os.path.exists(os.path.join(directory, "korvax.tmp")),
          f"{label}: korvax.tmp deleted at the end")


# ---- the scenarios ------------------------------------------------------------------------

def load_list_of_both_cases(pane):
    d = new_directory("list", [("A.BIN", "image128"), ("b.bin", "small"), ("c.txt", "small")])
    start(pane, d)
    check(pane.row_text(4)[32:36] == "LOAD", "LOAD box titled LOAD", pane.row_text(4))
    check(pane.row_text(5)[32:37] == "A.BIN", "A.BIN first in the list", pane.row_text(5))
    check(pane.row_text(6)[32:37] == "b.bin", "b.bin listed too", pane.row_text(6))
    check("c.txt" not in pane.text(), "c.txt not listed")
    check("001/002" in pane.row_text(22), "counter 001/002", pane.row_text(22))
    grey = pane.cell(5, 2)
    check(grey is not None and grey.ch == "F" and grey.fg == 8, "menu bar greyed while choosing",
          repr(grey))
    pane.send("Escape")
    ended(pane, "Esc in the LOAD list", 0)
    no_work_file_left(d, "Esc in the LOAD list")


def size_kinds(pane):
    for kind, label in (("image128", "1M"), ("image256", "2M"), ("image256_noflag", "2M"),
                        ("image512", "4M")):
        d = new_directory(kind, [("IMG.BIN", kind)])
        start(pane, d)
        if not load_first_entry(pane, "IMG.BIN", label):
            pane.send("C-a")
            ended(pane, kind, 0)
            continue
        row = pane.row_text(2)
        check(row[55:62] == "IMG.BIN" and row[69:78] == f"SIZE = {label}",
              f"{kind}: name at column 56, size at 70", row)
        name, size = pane.cell(56, 2), pane.cell(70, 2)
        check(name.fg == 4 and name.bg == 7, f"{kind}: name in blue (PC 1) on light grey", repr(name))
        check(size.fg == 0 and size.bg == 7, f"{kind}: SIZE in black (PC 0) on light grey",
              repr(size))
        window = os.path.join(d, "2MBIOS.BIN")
        if kind == "image128":
            check(not os.path.exists(window), f"{kind}: no 2MBIOS.BIN")
        else:
            check(os.path.exists(window) and os.path.getsize(window) == 0x20000,
                  f"{kind}: 2MBIOS.BIN of 128 KB")
        check(os.path.getsize(os.path.join(d, "original.bin")) == 0x20000, f"{kind}: original.bin")
        peak_memory_below_16mb(pane, kind)
        pane.send("C-a")
        ended(pane, f"{kind}: Ctrl+A", 0, absent=("Abort and Quit",))
        no_work_file_left(d, kind)


def main_screen_keys(pane):
    d = new_directory("keys", [("A.BIN", "image128"), ("B.BIN", "image256")])
    start(pane, d)
    load_first_entry(pane, "A.BIN", "1M")
    check(pane.row_text(5)[30:40] == " Function:", "page 0 in the panel", pane.row_text(5))

    pane.send("Down")
    wait_for(pane, "Change ZarelBIOS default message", "page 1 after Down")
    pane.send("End")
    wait_for(pane, "Plug in Zarel Software utilities", "page 7 after End")
    pane.send("Home")
    wait_for(pane, "Save or load ZarelBIOS version 6.0", "page 0 after Home")

    alt(pane, "t")
    wait_for(pane, "Install Option", "Tool menu")
    pane.send("i")
    wait_for(pane, "Change Install Options", "Alt+T then I: the install options box")
    check("BIOS Information" not in pane.text(), "Alt+T then I: not the BIOS information box")
    pane.send("Escape")
    pane.wait(lambda: not shows(pane, "Change Install Options"), "install options box closed")

    alt(pane, "h")
    wait_for(pane, "Help content", "Help menu")
    pane.send("H")
    # H is the code of Up: the highlight wraps from "Help content" to "About".
    pane.wait(lambda: getattr(pane.cell(28, 5), "bg", None) == 0, "upper-case H moves to About")
    check(" Help Content " not in pane.text(), "upper-case H does not open the help box")
    pane.send("h")
    wait_for(pane, " Help Content ", "lower-case h opens the help box")
    pane.send("Escape")
    pane.wait(lambda: not shows(pane, " Help Content "), "help box closed")

    pane.send("Escape")
    wait_for(pane, "Abort and Quit ? (Y/N)", "QUIT box after Esc")
    pane.send("n")
    pane.wait(lambda: not shows(pane, "Abort and Quit"), "QUIT box closed after N")
    check(pane.row_text(5)[1:8] == "│ File ", "still on the main screen after Esc, N",
          pane.row_text(5))

    pane.send("F1")
    wait_for(pane, " Help Content ", "F1 opens the help box")
    pane.send("End")
    wait_for(pane, "every effort to improve it.", "End shows the help text's last line")
    pane.send("Escape")
    pane.wait(lambda: not shows(pane, " Help Content "), "help box closed")

    pane.send("F3")
    pane.wait(lambda: "─LOAD─" in pane.row_text(4) and "B.BIN" in pane.text(), "F3 opens the LOAD list")
    # original.bin now stands in the directory, and the mask matches names in either case,
    # but a work file is never offered.
    check("original.bin" not in pane.text() and "001/002" in pane.row_text(22),
          "F3: the LOAD list leaves out original.bin", pane.text())
    pane.send("Down")
    pane.send("Enter")
    wait_for(pane, "SIZE = 2M", "F3 reloads another image")
    check("B.BIN" in pane.row_text(2), "B.BIN on row 2 after F3", pane.row_text(2))
    check("Save or load ZarelBIOS" in pane.text(), "page 0 after the reload")

    alt(pane, "x")
    wait_for(pane, "Abort and Quit ? (Y/N)", "QUIT box after Alt+X")
    pane.send("y")
    ended(pane, "Alt+X then Y", 0)
    no_work_file_left(d, "Alt+X then Y")


def mouse_choice(pane):
    d = new_directory("mouse", [("A.BIN", "image128"), ("B.BIN", "image256")])
    start(pane, d)
    mouse_click(pane, 34, 6)
    pane.wait(lambda: getattr(pane.cell(34, 6), "bg", None) == 3, "one click highlights B.BIN")
    check("SIZE" not in pane.row_text(2), "one click does not load")
    mouse_click(pane, 34, 6)
    wait_for(pane, "SIZE = 2M", "a second click on B.BIN loads it")
    check("B.BIN" in pane.row_text(2), "B.BIN on row 2 after two clicks", pane.row_text(2))
    pane.send("C-a")
    ended(pane, "after the mouse choice", 0)


def monochrome_display(pane):
    d = new_directory("mono", [("M.BIN", "image128")])
    start(pane, d, env=f"TERM={TERM_TYPE} NO_COLOR=1")
    load_first_entry(pane, "M.BIN", "1M")
    inside = pane.cell(3, 6)
    check(inside is not None and not inside.reverse and inside.bg in (None, 0),
          "NO_COLOR: the main list takes the monochrome colours (black inside)", repr(inside))
    bar = pane.cell(4, 5)
    check(bar is not None and bar.reverse, "NO_COLOR: the highlighted entry in reverse video",
          repr(bar))
    pane.send("C-a")
    ended(pane, "monochrome run", 0)


def refusals(pane):
    d = new_directory("odd", [("A.BIN", "odd200000"), ("B.BIN", "image256")])
    start(pane, d)
    pane.send("Enter")
    wait_for(pane, "!! Not a 128, 256 or 512 KB image !!", "the 200,000-byte file's message")
    check("MESSAGE" in pane.text() and "SIZE" not in pane.row_text(2),
          "200,000-byte file: a MESSAGE box, nothing loaded", pane.text())
    pane.send("Space")
    pane.wait(lambda: "001/002" in pane.row_text(22) and "!!" not in pane.text(),
              "LOAD list again after the 200,000-byte file")
    pane.send("Down")
    pane.send("Enter")
    wait_for(pane, "SIZE = 2M", "the 256 KB image after the refused one")
    pane.send("C-a")
    ended(pane, "after a refused file", 0)

    for name, kind, text in (("OLD.BIN", "old_version", "!! BIOS version not 6.0 !!"),
                             ("Z.BIN", "not_compressed", "!! Not compressed Zarel binary code !!")):
        d = new_directory(kind, [(name, kind)])
        start(pane, d)
        pane.send("Enter")
        wait_for(pane, text, f"{kind}: message")
        pane.send("Space")
        pane.wait(lambda: not shows(pane, text) and "─LOAD─" in pane.row_text(4),
                  f"{kind}: the LOAD list again")
        pane.send("Escape")
        ended(pane, f"{kind}: Esc after the refusal", 0)


def fatal_exits(pane):
    d = new_directory("noboot", [("N.BIN", "no_boot_block")])
    start(pane, d)
    pane.send("Enter")
    ended(pane, "no boot block", 1, texts=("Boot Block not found !", FAREWELL))
    no_work_file_left(d, "no boot block")

    d = new_directory("badsum", [("H.BIN", "bad_header_sum")])
    start(pane, d)
    pane.send("Enter")
    ended(pane, "header sum error", 1, texts=("Header sum error",))
    no_work_file_left(d, "header sum error")

    d = new_directory("badtable", [("T.BIN", "bad_table")])
    start(pane, d)
    pane.send("Enter")
    ended(pane, "bad table", 1, texts=("Bad table",))
    no_work_file_left(d, "bad table")


def codec_exit_from_another_directory(pane):
    # The image lies in a subdirectory chosen in the directory dialog; the codec's exit
    # (code 1, no clean-up step) must still remove the store file of the start directory.
    d = new_directory("codec")
    roms = os.path.join(d, "roms")
    os.mkdir(roms)
    make(roms, "H.BIN", "bad_header_sum")
    start(pane, d)
    wait_for(pane, "Change Working Directory", "the directory dialog")
    pane.send(*(["BSpace"] * 80))
    pane.tmux("send-keys", "-t", "e2e", "-l", "roms")
    pane.send("Enter")
    pane.wait(lambda: "H.BIN" in pane.text() and "─LOAD─" in pane.row_text(4), "the LOAD list of roms")
    pane.send("Enter")
    ended(pane, "header sum error in roms", 1, texts=("Header sum error",))
    no_work_file_left(d, "header sum error in roms (start directory)")
    no_work_file_left(roms, "header sum error in roms (working directory)")


def empty_directory(pane):
    d = new_directory("empty")
    start(pane, d)
    check(shows(pane, "Change Working Directory"), "no image: the directory dialog opens")
    check(d in pane.text(), "the dialog starts with the current directory", pane.text())
    pane.send("Escape")
    ended(pane, "Esc in the directory dialog", 0)


def too_small(_pane):
    pane = Pane(width=70, height=20)
    try:
        d = new_directory("small", [("S.BIN", "image128")])
        pane.type_line(f"clear; cd {d} && run env TERM={TERM_TYPE} {KORVAX}")
        ended(pane, "terminal of 70 x 20", 1, texts=("Video function can't install !", "80 x 25"),
              absent=(FAREWELL,))
        no_work_file_left(d, "terminal of 70 x 20")
    finally:
        pane.close()


def terminal_without_cursor_addressing(pane):
    """TERM=dumb cannot place the cursor: refused at once, the terminal as it was."""
    d = new_directory("dumb", [("D.BIN", "image128")])
    pane.type_line(f"clear; cd {d} && run env TERM=dumb {KORVAX}")
    ended(pane, "TERM=dumb", 1, texts=("Video function can't install !", 'TERM="dumb"'),
          absent=(FAREWELL, "KorVax6 Beta"))
    no_work_file_left(d, "TERM=dumb")


def main():
    global KORVAX, IMAGES, SCRATCH
    KORVAX, IMAGES = program_arguments("usage: app_e2e.py KORVAX6 APP_E2E_IMAGES", 2)
    with scratch_directory("korvax-app-e2e-") as SCRATCH:
        run_in_panes((load_list_of_both_cases, size_kinds, main_screen_keys, mouse_choice,
                      monochrome_display, refusals, fatal_exits, codec_exit_from_another_directory,
                      empty_directory, too_small, terminal_without_cursor_addressing))
    return summary()


if __name__ == "__main__":
    sys.exit(main())
