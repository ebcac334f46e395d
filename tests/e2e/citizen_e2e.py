#!/usr/bin/env python3
# Runs the editor in a real terminal (tmux) as a terminal program: the command line, the
# exit code of every way to end, stop signals, the cursor under multiplexers, Ctrl+L, a
# terminal shrunk and grown, the mouse capture, and what the LOAD list offers and refuses.
import os
import shutil
import signal
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import ended as support_ended  # noqa: E402
from e2e_support import (FAREWELL, TERM_TYPE, check, choose_entry, end_line,  # noqa: E402
                         demo_directory, fixture_directory, mouse_mode, program_arguments, program_process,
                         run_in_panes, scratch_directory, shows, summary, wait_for)

KORVAX = ""
IMAGES = ""
MAKE_DEMO = ""
SCRATCH = ""

SIZE_REFUSAL = "!! Not a 128, 256 or 512 KB image !!"
SHRUNK_NOTICE = "Enlarge the terminal to at least 80 x 25 characters."
WORK_FILES = ("original.bin", "2MBIOS.BIN", "bios.rom", "BACKUP.BIN", "TEMP.BIN")
MOUSE_OFF = "0 0 0"

# How each run ended, for the table printed at the end: (way to end, expected, got).
endings = []


def new_directory(label, files=()):
    """A scratch directory holding the given (name, kind) images; kind "demo" is DEMO.BIN."""
    if any(kind == "demo" for _, kind in files):
        directory = demo_directory(MAKE_DEMO, SCRATCH, label)
        for name, kind in files:
            if kind != "demo":
                subprocess.run([IMAGES, directory, name, kind], check=True, timeout=60)
        return directory
    return fixture_directory(IMAGES, SCRATCH, label, files)


def start(pane, directory, arguments="", term=None, redirect=""):
    """Starts the editor in `directory` with `arguments`; the pane is cleared first so that
    the end line of an earlier run cannot pass for this one's."""
    pane.clear()
    command = f"env TERM={term or TERM_TYPE} {KORVAX} {arguments}"
    if redirect:
        # Inside the run, so that its END line still reaches the pane.
        command = f"sh -c 'exec {command} {redirect}'"
    pane.type_line(f"cd {directory} && run {command}")


def started(pane, what="the editor's first dialog"):
    return pane.wait(lambda: shows(pane, "-Abort"), what)


def ended(pane, label, rc, texts=(), absent=()):
    """The editor ended with `rc`, the terminal as it was (modes, normal screen, visible
    cursor, no keypad or mouse mode), `texts` shown; the ending joins the table."""
    screen = support_ended(pane, label, rc, texts, absent)
    endings.append((label, rc, end_line(pane)[0] if screen is not None else None))
    return screen


def store_gone(directory, label):
    check(not os.path.exists(os.path.join(directory, "korvax.tmp")), f"{label}: korvax.tmp is gone")


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def load_first(pane, label, size="1M"):
    """Enter on the LOAD list's entry; waits until the main screen stands whole."""
    pane.send("Enter")
    return pane.wait(lambda: f"SIZE = {size}" in pane.row_text(2) and on_main_screen(pane) and
                     "LOADING" not in pane.text(), f"{label}: the image loaded")


def on_main_screen(pane):
    return "SIZE = " in pane.row_text(2) and pane.row_text(5)[1:8] == "│ File "


# ---- the scenarios ------------------------------------------------------------------------

def visible_cursor(pane):
    """Under tmux and GNU screen the insert cursor of the text fields is visible."""
    for term in ("tmux-256color", "screen-256color"):
        d = new_directory(f"cursor-{term}", [("DEMO.BIN", "demo")])
        start(pane, d, term=term)
        if not started(pane, f"{term}: the LOAD list"):
            continue
        pane.send("Tab")
        wait_for(pane, "Change Working Directory", f"{term}: the directory dialog")
        pane.wait(lambda: pane.flags("#{cursor_flag}") == "1", f"{term}: directory dialog cursor")
        check(pane.flags("#{cursor_flag}") == "1", f"{term}: the cursor shows in the directory dialog")
        pane.send("Enter")  # the same directory and mask: back to the list
        pane.wait(lambda: "─LOAD─" in pane.row_text(4), f"{term}: the LOAD list again")
        load_first(pane, term)
        choose_entry(pane, 1)
        pane.wait(lambda: pane.row_text(11)[12:24] == "BIOS Message", f"{term}: the message editor")
        pane.wait(lambda: pane.flags("#{cursor_flag}") == "1", f"{term}: message editor cursor")
        check(pane.flags("#{cursor_flag}") == "1", f"{term}: the cursor shows in the message editor")
        pane.send("Insert")  # overwrite mode: the normal cursor, visible too
        pane.wait(lambda: pane.flags("#{cursor_flag}") == "1", f"{term}: overwrite cursor")
        check(pane.flags("#{cursor_flag}") == "1", f"{term}: the cursor shows after Ins")
        pane.send("Escape")
        pane.wait(lambda: pane.row_text(11)[12:24] != "BIOS Message", f"{term}: the editor closed")
        pane.send("C-a")
        ended(pane, f"{term}: Ctrl+A", 0, texts=(FAREWELL,))


def exit_codes(pane):
    """Every way to end, each with its code: the normal ends 0, the fatal ones 1."""
    def alt(letter):
        pane.send_hex("1b", f"{ord(letter):02x}")

    def quit_box(opening):
        def keys():
            opening()
            wait_for(pane, "Abort and Quit ? (Y/N)", "the QUIT box")
            pane.send("y")
        return keys

    def file_exit():
        alt("f")
        wait_for(pane, "Save as", "the File menu")
        pane.send("x")  # Exit ends at once, without the QUIT box

    loaded = [("DEMO.BIN", "demo")]
    cases = [
        # label, images, arguments, load first, keys, code, texts
        ("Esc in the LOAD list", loaded, False, lambda: pane.send("Escape"), 0, (FAREWELL,)),
        ("Esc in the directory dialog", [], False, lambda: pane.send("Escape"), 0, (FAREWELL,)),
        ("QUIT box after Esc, Y", loaded, True, quit_box(lambda: pane.send("Escape")), 0, (FAREWELL,)),
        ("QUIT box after Alt+X, Y", loaded, True, quit_box(lambda: alt("x")), 0, (FAREWELL,)),
        ("File Exit", loaded, True, file_exit, 0, (FAREWELL,)),
        ("Ctrl+A", loaded, True, lambda: pane.send("C-a"), 0, (FAREWELL,)),
        ("Boot Block not found", [("N.BIN", "no_boot_block")], False, lambda: pane.send("Enter"), 1,
         ("Boot Block not found !",)),
        ("Header sum error", [("H.BIN", "bad_header_sum")], False, lambda: pane.send("Enter"), 1,
         ("Header sum error",)),
    ]
    for label, images, load, keys, rc, texts in cases:
        d = new_directory("exit", images)
        start(pane, d)
        if not started(pane, f"{label}: the first dialog"):
            continue
        if load and not load_first(pane, label):
            continue
        keys()
        ended(pane, label, rc, texts=texts)
        store_gone(d, label)

    # Ends before the screen: a terminal that cannot hold it.
    d = new_directory("dumb", [("DEMO.BIN", "demo")])
    start(pane, d, term="dumb")
    ended(pane, "Video function can't install (TERM=dumb)", 1, texts=("Video function can't install !",),
          absent=(FAREWELL,))
    store_gone(d, "TERM=dumb")


def stop_signals(pane):
    """SIGINT, SIGTERM and SIGHUP: the terminal comes back, korvax.tmp goes, and the editor
    ends with the signal's own status (128 + its number)."""
    for sig, where in ((signal.SIGINT, "main screen"), (signal.SIGTERM, "main screen"),
                       (signal.SIGHUP, "main screen"), (signal.SIGTERM, "LOAD list")):
        label = f"{sig.name} on the {where}"
        d = new_directory("signal", [("DEMO.BIN", "demo")])
        start(pane, d)
        if not started(pane, f"{label}: the LOAD list"):
            continue
        if where == "main screen" and not load_first(pane, label):
            continue
        check(os.path.exists(os.path.join(d, "korvax.tmp")), f"{label}: korvax.tmp while running")
        pid = program_process(pane)
        if not check(pid is not None, f"{label}: the editor's process found"):
            continue
        os.kill(pid, sig)
        if sig == signal.SIGINT:
            # The shell drops the rest of its command line when its job dies of SIGINT: the
            # status and the tty modes are asked for afterwards.
            pane.wait(lambda: pane.text().rstrip().endswith("E2E$"), f"{label}: shell prompt")
            pane.type_line('rc=$?; [ "$(stty -g)" = "$s0" ] && st=same || st=changed; '
                           'echo "END rc=$rc stty=$st"')
        ended(pane, label, 128 + sig.value, absent=(FAREWELL,))
        store_gone(d, label)


def command_line(pane):
    """korvax6 IMAGE, --help, --version, wrong arguments."""
    top = new_directory("args")
    sub = os.path.join(top, "roms")
    os.mkdir(sub)
    for name, kind in (("A.BIN", "image128"), ("B.BIN", "image256"), ("ODD.BIN", "odd100000")):
        subprocess.run([IMAGES, sub, name, kind], check=True, timeout=60)

    # IMAGE: loaded at once from its directory, which becomes the working directory.
    start(pane, top, "roms/B.BIN")
    if wait_for(pane, "SIZE = 2M", "korvax6 roms/B.BIN: loaded without the LOAD list"):
        check("B.BIN" in pane.row_text(2) and on_main_screen(pane), "korvax6 IMAGE: B.BIN on the main screen",
              pane.text())
        check("─LOAD─" not in pane.text(), "korvax6 IMAGE: no LOAD list")
        check(os.path.getsize(os.path.join(sub, "original.bin")) == 0x20000 and
              os.path.exists(os.path.join(sub, "2MBIOS.BIN")), "korvax6 IMAGE: work files in the image's directory")
        check(not os.path.exists(os.path.join(top, "original.bin")), "korvax6 IMAGE: none in the start directory")
        check(os.path.exists(os.path.join(top, "korvax.tmp")), "korvax6 IMAGE: korvax.tmp in the start directory")
        pane.send("F3")
        pane.wait(lambda: "─LOAD─" in pane.row_text(4) and "A.BIN" in pane.text(),
                  "korvax6 IMAGE: F3 lists the image's directory")
        pane.send("Enter")
        wait_for(pane, "SIZE = 1M", "korvax6 IMAGE: A.BIN loaded after F3")
    pane.send("C-a")
    ended(pane, "korvax6 IMAGE, Ctrl+A", 0, texts=(FAREWELL,))
    store_gone(top, "korvax6 IMAGE")

    # A refused IMAGE: its message, then the LOAD list of its directory.
    start(pane, top, f"{sub}/ODD.BIN")
    if wait_for(pane, SIZE_REFUSAL, "korvax6 ODD.BIN: the size refusal"):
        pane.send("Space")
        pane.wait(lambda: "─LOAD─" in pane.row_text(4) and "B.BIN" in pane.text() and SIZE_REFUSAL not in pane.text(),
                  "korvax6 ODD.BIN: the LOAD list of its directory")
        pane.send("Down")
        pane.send("Enter")
        wait_for(pane, "SIZE = 2M", "korvax6 ODD.BIN: B.BIN chosen from the list")
    pane.send("C-a")
    ended(pane, "refused IMAGE, then Ctrl+A", 0, texts=(FAREWELL,))

    # The lines that end before the screen: what goes to which stream, and the code.
    out, err = os.path.join(top, "out.txt"), os.path.join(top, "err.txt")
    cases = [
        ("--help", 0, "usage: korvax6 [--help | --version | IMAGE]", ""),
        ("--version", 0, "KorVax6 Beta 2.0 (02/09)\n", ""),
        ("--bogus", 64, "", "korvax6: unknown option --bogus\nusage: korvax6"),
        ("roms/A.BIN roms/B.BIN", 64, "", "korvax6: only one image can be given\nusage: korvax6"),
        ("NOPE.BIN", 1, "", "korvax6: NOPE.BIN: No such file or directory"),
        ("roms", 1, "", "korvax6: roms: is a directory"),
    ]
    for arguments, rc, stdout_start, stderr_start in cases:
        label = f"korvax6 {arguments}"
        start(pane, top, arguments, redirect=f">{out} 2>{err}")
        ended(pane, label, rc, absent=(FAREWELL,))
        got_out, got_err = read(out), read(err)
        check(got_out.startswith(stdout_start) and (stdout_start or not got_out),
              f"{label}: standard output", repr(got_out))
        check(got_err.startswith(stderr_start) and (stderr_start or not got_err),
              f"{label}: standard error", repr(got_err))
        check("\x1b" not in got_out + got_err, f"{label}: no terminal strings in the output")
        store_gone(top, label)


def repaint(pane):
    """Text another program writes into the terminal goes with Ctrl+L."""
    d = new_directory("repaint", [("DEMO.BIN", "demo")])
    start(pane, d)
    if not started(pane) or not load_first(pane, "Ctrl+L"):
        pane.send("C-a")
        return
    garbage = "GARBAGE-FROM-ANOTHER-PROGRAM"
    with open(pane.flags("#{pane_tty}"), "w") as tty:
        tty.write(f"\x1b[8;10H{garbage}\x1b[20;40H{garbage}")
    wait_for(pane, garbage, "the garbage on the screen")
    pane.send("C-l")
    pane.wait(lambda: garbage not in pane.text(), "Ctrl+L: the garbage gone")
    check(on_main_screen(pane) and "Save or load ZarelBIOS" in pane.text(),
          "Ctrl+L: the main screen whole again", pane.text())
    pane.send("Down")
    wait_for(pane, "Change ZarelBIOS default message", "Ctrl+L: keys work on")
    pane.send("C-a")
    ended(pane, "after Ctrl+L", 0, texts=(FAREWELL,))


def shrink_and_grow(pane):
    """Below 80 x 25 one line asks for more room; grown again, the screen is whole."""
    d = new_directory("resize", [("DEMO.BIN", "demo")])
    start(pane, d)
    if not started(pane) or not load_first(pane, "resize"):
        pane.send("C-a")
        return
    for width, height in ((60, 25), (80, 20), (40, 10)):
        pane.tmux("resize-window", "-t", "e2e", "-x", str(width), "-y", str(height))
        label = f"{width} x {height}"
        pane.wait(lambda: pane.flags("#{pane_width}x#{pane_height}") == f"{width}x{height}", f"pane at {label}")
        wait_for(pane, SHRUNK_NOTICE[:width], f"{label}: the notice")
        check("┌" not in pane.text() and "░" not in pane.text(), f"{label}: no cut-off screen", pane.text())
        pane.tmux("resize-window", "-t", "e2e", "-x", "80", "-y", "25")
        pane.wait(lambda: pane.flags("#{pane_width}x#{pane_height}") == "80x25", "pane at 80 x 25")
        pane.wait(lambda: on_main_screen(pane) and SHRUNK_NOTICE not in pane.text(),
                  f"{label}: the whole screen after growing")
        check(pane.row_text(25).startswith(" ↑↓→←-Move Cursor") and "Save or load ZarelBIOS" in pane.text(),
              f"{label}: hint line and panel back", pane.text())
    # A key pressed while the terminal is small still counts, and shows once it grows.
    pane.tmux("resize-window", "-t", "e2e", "-x", "60", "-y", "20")
    wait_for(pane, SHRUNK_NOTICE[:60], "small again: the notice")
    pane.send("Down")
    pane.tmux("resize-window", "-t", "e2e", "-x", "80", "-y", "25")
    wait_for(pane, "Change ZarelBIOS default message", "the key pressed while small, shown after growing")
    pane.send("C-a")
    ended(pane, "after the resizes", 0, texts=(FAREWELL,))


def mouse_capture(pane):
    """The terminal reports the mouse only while the LOAD list is open."""
    d = new_directory("mouse", [("DEMO.BIN", "demo"), ("B.BIN", "image256")])
    start(pane, d)
    if not started(pane):
        return
    pane.wait(lambda: mouse_mode(pane) != MOUSE_OFF, "the LOAD list captures the mouse")
    check(mouse_mode(pane) != MOUSE_OFF, "LOAD list: mouse reporting on", mouse_mode(pane))
    pane.send("Tab")
    wait_for(pane, "Change Working Directory", "the directory dialog")
    pane.wait(lambda: mouse_mode(pane) == MOUSE_OFF, "the directory dialog releases the mouse")
    check(mouse_mode(pane) == MOUSE_OFF, "directory dialog: mouse reporting off", mouse_mode(pane))
    pane.send("Enter")
    pane.wait(lambda: "─LOAD─" in pane.row_text(4) and mouse_mode(pane) != MOUSE_OFF,
              "the LOAD list again, the mouse captured again")
    pane.send("Down")
    load_first(pane, "mouse", "1M")
    pane.wait(lambda: mouse_mode(pane) == MOUSE_OFF, "the main screen releases the mouse")
    check(mouse_mode(pane) == MOUSE_OFF, "main screen: mouse reporting off (text selection works)",
          mouse_mode(pane))
    pane.send_hex("1b", "66")  # Alt+F: the File menu
    wait_for(pane, "Save as", "the File menu")
    check(mouse_mode(pane) == MOUSE_OFF, "File menu: mouse reporting off", mouse_mode(pane))
    pane.send("Escape")
    pane.wait(lambda: "Save as" not in pane.text(), "the File menu closed")
    choose_entry(pane, 6)
    wait_for(pane, "BIOS Information", "the information box")
    check(mouse_mode(pane) == MOUSE_OFF, "information box: mouse reporting off", mouse_mode(pane))
    pane.send("Escape")
    pane.wait(lambda: "BIOS Information" not in pane.text(), "the information box closed")
    pane.send("F3")
    pane.wait(lambda: "─LOAD─" in pane.row_text(4) and mouse_mode(pane) != MOUSE_OFF,
              "F3: the LOAD list captures the mouse again")
    pane.send("Enter")
    wait_for(pane, "SIZE = 2M", "B.BIN loaded after F3")
    pane.wait(lambda: mouse_mode(pane) == MOUSE_OFF, "released again after the load")
    check(mouse_mode(pane) == MOUSE_OFF, "main screen after F3: mouse reporting off", mouse_mode(pane))
    pane.send("C-a")
    ended(pane, "after the mouse checks", 0, texts=(FAREWELL,))


def work_files_not_offered(pane):
    """The program's work files stand in the directory as images but are never listed."""
    d = new_directory("workfiles", [("DEMO.BIN", "demo"), ("USER.BIN", "image128")])
    demo = os.path.join(d, "DEMO.BIN")
    for name in WORK_FILES:
        shutil.copyfile(demo, os.path.join(d, name))
    start(pane, d)
    if not started(pane):
        return
    listed = lambda: [line[32:45].strip() for line in pane.text().split("\n")[4:21]]  # noqa: E731
    pane.wait(lambda: "USER.BIN" in pane.text(), "the LOAD list")
    check("002" in pane.row_text(22) and "001/002" in pane.row_text(22), "*.BIN: two entries",
          pane.row_text(22))
    for name in WORK_FILES + ("korvax.tmp",):
        check(name not in pane.text(), f"*.BIN: {name} not offered", pane.text())
    # Every name: the mask *.* in the directory dialog.
    pane.send("Tab")
    wait_for(pane, "Change Working Directory", "the directory dialog")
    pane.send(*(["BSpace"] * 80))
    pane.tmux("send-keys", "-t", "e2e", "-l", f"{d}/*.*")
    pane.send("Enter")
    pane.wait(lambda: "─LOAD─" in pane.row_text(4) and "USER.BIN" in pane.text(), "the LOAD list of *.*")
    check("001/002" in pane.row_text(22), "*.*: still two entries", f"{pane.row_text(22)} {listed()}")
    for name in WORK_FILES + ("korvax.tmp",):
        check(name not in pane.text(), f"*.*: {name} not offered", pane.text())
    pane.send("Escape")
    ended(pane, "Esc in the LOAD list of *.*", 0, texts=(FAREWELL,))


def no_image_size(pane):
    """A file of no image size with a sound module header: a MESSAGE box says why."""
    d = new_directory("size", [("ODD.BIN", "odd100000"), ("Z.BIN", "image128")])
    start(pane, d)
    if not started(pane):
        return
    pane.send("Enter")
    if wait_for(pane, SIZE_REFUSAL, "the size refusal"):
        row = next(i for i, line in enumerate(pane.text().split("\n"), 1) if SIZE_REFUSAL in line)
        check("MESSAGE" in pane.row_text(row - 1), "the refusal in a MESSAGE box", pane.text())
        check("SIZE" not in pane.row_text(2), "nothing loaded", pane.row_text(2))
    pane.send("Space")
    pane.wait(lambda: "─LOAD─" in pane.row_text(4) and SIZE_REFUSAL not in pane.text(), "the LOAD list again")
    pane.send("Down")
    load_first(pane, "Z.BIN after the refusal")
    pane.send("C-a")
    ended(pane, "after the size refusal", 0, texts=(FAREWELL,))


def print_endings():
    print("way to end                                          expected  got")
    for label, rc, got in endings:
        print(f"{label[:50]:<52}{rc:>6}  {'-' if got is None else got:>5}")


def main():
    global KORVAX, IMAGES, MAKE_DEMO, SCRATCH
    KORVAX, IMAGES, MAKE_DEMO = program_arguments(
        "usage: citizen_e2e.py KORVAX6 APP_E2E_IMAGES MAKE_DEMO_IMAGE", 3)
    with scratch_directory("korvax-citizen-e2e-") as SCRATCH:
        run_in_panes((visible_cursor, exit_codes, stop_signals, command_line, repaint,
                      shrink_and_grow, mouse_capture, work_files_not_offered, no_image_size))
    print_endings()
    return summary()


if __name__ == "__main__":
    sys.exit(main())
