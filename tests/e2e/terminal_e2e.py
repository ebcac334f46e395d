#!/usr/bin/env python3
# Runs the toolkit demo in a real terminal (tmux, 80 x 25) and checks what it shows and gets:
# glyphs, PC colours, monochrome, key codes, mouse, the error stream, and every way it ends.
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import (SKIP, TERM_TYPE, WAIT_SECONDS, Cell, Pane, check,  # noqa: E402
                         program_ended, program_process, summary, tmux_missing)
from e2e_support import mouse_click as support_click  # noqa: E402

SANITIZED = False  # the demo is built with the address and undefined-behaviour sanitizers


def start_demo(pane, demo, env=f"TERM={TERM_TYPE}"):
    pane.type_line(f"clear; run env {env} {demo}")
    return pane.wait(lambda: "KEYS 0000" in pane.text(), f"demo start ({env})")


def terminal_is_back(pane, label, expect_rc, expect_text=()):
    screen = program_ended(pane, label, expect_rc)
    if screen is None:
        return
    check("E2E$" in screen.split("END rc=")[-1], f"{label}: shell prompt after the exit")
    for t in expect_text:
        check(t in screen, f"{label}: shows {t!r}", screen)


# ---- the scenarios ------------------------------------------------------------------------

def colours_and_glyphs(pane):
    c = pane.cell
    glyphs = {(4, 3): "┌", (36, 3): "┐", (4, 12): "└", (36, 12): "┘", (5, 3): "─", (4, 4): "│",
              (1, 1): "░", (42, 3): "┌", (80, 25): "#"}
    for (x, y), g in glyphs.items():
        cell = c(x, y)
        check(cell is not None and cell.ch == g, f"glyph {g} at ({x},{y})", repr(cell))
    row7 = pane.row_text(7)
    check("┌─┐ ╔═╗ ░▒▓ ↑↓→← ►▲▼ ◘" in row7, "code page 437 glyphs as Unicode", row7)

    desktop = c(1, 1)
    check(desktop.fg == 4 and desktop.bg == 7, "desktop: blue shade on light grey (PC 1 on 7)",
          repr(desktop))
    frame = c(4, 3)
    check(frame.fg == 15 and frame.bg == 4 and not frame.bold,
          "window frame: bright white on blue (PC 15 on 1)", repr(frame))
    title = c(7, 3)
    check(title.ch == "D" and title.fg == 11, "window title: yellow (PC 14)", repr(title))
    inside = c(5, 5)
    check(inside.bg == 4, "window inside: blue background", repr(inside))
    for x, y in ((5, 13), (20, 13), (37, 13), (37, 4), (37, 12)):
        cell = c(x, y)
        check(cell.ch == "░" and cell.bg == 0 and cell.fg == 4,
              f"shadow at ({x},{y}): black background, the desktop's glyph kept", repr(cell))
    edge = c(4, 13)
    check(edge.bg == 7, "no shadow left of the window", repr(edge))
    hot = c(44, 5)
    check(hot.ch == "S" and hot.fg == 1 and hot.bg == 7, "menu hot key: red (PC 4) on light grey",
          repr(hot))
    bar_hot = c(44, 4)
    check(bar_hot.ch == "L" and bar_hot.fg == 9 and bar_hot.bg == 0,
          "menu bar: hot key light red (PC 12) on black", repr(bar_hot))
    bar_text = c(45, 4)
    check(bar_text.ch == "o" and bar_text.fg == 15 and bar_text.bg == 0,
          "menu bar: bright white on black", repr(bar_text))

    # The list (42,11)-(70,19): frame, scroll bar in column 69, counter from column 61.
    for (x, y), g in {(42, 11): "┌", (70, 19): "┘", (69, 12): "▲", (69, 13): "◘",
                      (69, 18): "▼"}.items():
        cell = c(x, y)
        check(cell is not None and cell.ch == g, f"list glyph {g} at ({x},{y})", repr(cell))
    for y in (12, 13, 14, 18):
        cell = c(69, y)
        check(cell.bg == 0 and cell.fg == 15, f"list scroll bar at row {y}: white on black",
              repr(cell))
    check("001/004" in pane.row_text(19)[60:68], "list counter 001/004 in the bottom frame",
          pane.row_text(19))
    check(pane.row_text(12)[43:54] == "first entry", "first list entry on the first row",
          pane.row_text(12))
    on_bar = c(44, 12)
    check(on_bar.fg == 11 and on_bar.bg == 3, "list bar: yellow on brown (PC 14 on 6)",
          repr(on_bar))
    off_bar = c(44, 13)
    check(off_bar.ch == "s" and off_bar.fg == 15 and off_bar.bg == 4,
          "list entry off the bar: white on blue (PC 15 on 1)", repr(off_bar))
    blink = c(76, 22)
    check(blink.ch == "!" and blink.blink and blink.fg == 11 and blink.bg == 1,
          "blink bit: blinking yellow on red (PC 0xCE)", repr(blink))
    check("video mode 3, prefers monochrome no" in pane.row_text(22), "colour display reported")
    check(pane.flags("#{cursor_flag}") == "0", "hidden cursor while the demo runs")


def key_codes(pane):
    cases = [
        ("Esc f", ["-H", "1b", "66"], "00 21"),
        ("Esc F", ["-H", "1b", "46"], "00 21"),
        ("Esc x", ["-H", "1b", "78"], "00 2D"),
        ("Esc 1", ["-H", "1b", "31"], "00 78"),
        ("Esc [A", ["-H", "1b", "5b", "41"], "00 48"),
        ("Esc OA", ["-H", "1b", "4f", "41"], "00 48"),
        ("Esc OP", ["-H", "1b", "4f", "50"], "00 3B"),
        ("Esc [1;3C", ["-H", "1b", "5b", "31", "3b", "33", "43"], "00 9D"),
        ("Esc [5~", ["-H", "1b", "5b", "35", "7e"], "00 49"),
        ("Esc [3~", ["-H", "1b", "5b", "33", "7e"], "00 53"),
        ("Esc [H", ["-H", "1b", "5b", "48"], "00 47"),
        ("Ctrl+A", ["-H", "01"], "01"),
        ("lone Esc", ["-H", "1b"], "1B"),
        ("CR", ["-H", "0d"], "0D"),
        ("LF", ["-H", "0a"], "0D"),
        ("DEL", ["-H", "7f"], "08"),
        ("Tab", ["-H", "09"], "09"),
        ("a", ["-H", "61"], "61"),
        ("UTF-8 e-acute", ["-H", "c3", "a9"], "82"),
        ("tmux Up", ["Up"], "00 48"),
        ("tmux F4", ["F4"], "00 3E"),
        ("tmux PageDown", ["NPage"], "00 51"),
        ("tmux M-Right", ["M-Right"], "00 9D"),
        ("tmux M-h", ["M-h"], "00 23"),
        ("tmux BSpace", ["BSpace"], "08"),
        # Several keys in one burst, none lost between the key-waiting test and the reads.
        ("Esc f, Esc [A, b, F1", ["-H", "1b", "66", "1b", "5b", "41", "62", "1b", "4f", "50"],
         "00 21 00 48 62 00 3B"),
    ]
    for n, (name, keys, expected) in enumerate(cases, start=1):
        pane.send(*keys)
        label = f"KEYS {n:04d}: "
        if pane.wait(lambda: label in pane.text(), f"key burst {n} ({name})"):
            line = pane.row_text(24)
            got = line.split(label, 1)[1].strip()
            check(got == expected, f"key {name} gives {expected}", f"got {got!r}")
    return len(cases)


def mouse_click(pane):
    check("MOUSE: present" in pane.row_text(23), "mouse reported present")
    # A left press and release at column 11, row 6.
    support_click(pane, 11, 6)
    pane.wait(lambda: "left releases 1 at 80,40" in pane.row_text(23), "mouse release at (11,6)")


def resize_repaints(pane, bursts):
    pane.tmux("resize-window", "-t", "e2e", "-x", "100", "-y", "30")
    pane.wait(lambda: pane.flags("#{pane_width}") == "100", "pane resized")
    pane.tmux("resize-window", "-t", "e2e", "-x", "80", "-y", "25")
    pane.wait(lambda: pane.flags("#{pane_width}x#{pane_height}") == "80x25", "pane size back")
    pane.wait(lambda: (pane.cell(4, 3) or Cell("", (None,) * 5)).ch == "┌", "repaint after resize")
    check(f"KEYS {bursts:04d}" in pane.row_text(24), "a resize gives no key to the program",
          pane.row_text(24))
    pane.send("-H", "62")
    pane.wait(lambda: f"KEYS {bursts + 1:04d}: 62" in pane.row_text(24), "keys after a resize")
    return bursts + 1


def cursor_shapes(pane, bursts, log):
    """Normal and insert cursor: shown at the console cursor, with the cursor-style sequence."""
    def output_since(start):
        with open(log, "rb") as f:
            f.seek(start)
            return f.read()

    steps = [("normal cursor", "6e", "1", (9, 4), b"\x1b[4 q"),
             ("insert cursor", "69", "1", (11, 5), b"\x1b[2 q"),
             ("hidden cursor", "68", "0", None, None)]
    for label, key, visible, position, style in steps:
        start = os.path.getsize(log)
        pane.send("-H", "18", key)
        bursts += 1
        pane.wait(lambda: f"KEYS {bursts:04d}" in pane.row_text(24), f"{label}: key")
        expected = visible if position is None else f"{visible} {position[0]} {position[1]}"
        fmt = "#{cursor_flag}" if position is None else "#{cursor_flag} #{cursor_x} #{cursor_y}"
        if pane.wait(lambda: pane.flags(fmt) == expected, f"{label}: {expected} (visible x y)"):
            check(True, f"{label}: visible {visible}" + (f" at {position}" if position else ""))
        if style is not None and pane.wait(lambda: style in output_since(start), f"{label}: style"):
            check(True, f"{label}: cursor-style sequence {style!r} sent")
    return bursts


def error_stream(pane, bursts):
    pane.send("-H", "18", "77")  # Ctrl+X w: a line on standard error
    pane.wait(lambda: f"KEYS {bursts + 1:04d}" in pane.row_text(24), "error text written")
    time.sleep(0.2)
    screen = pane.text()
    check("error stream" not in screen and pane.row_text(1).startswith("░░░"),
          "error text does not garble the full screen", screen)


def colour_run(demo):
    pane = Pane()
    scratch = tempfile.mkdtemp(prefix="korvax-e2e-")
    log = os.path.join(scratch, "output")
    try:
        open(log, "wb").close()
        pane.tmux("pipe-pane", "-t", "e2e", "-o", f"cat >> {log}")
        if not start_demo(pane, demo):
            return
        colours_and_glyphs(pane)
        bursts = key_codes(pane)
        mouse_click(pane)
        bursts = resize_repaints(pane, bursts)
        bursts = cursor_shapes(pane, bursts, log)
        error_stream(pane, bursts)
        pane.send("-H", "18", "71")  # Ctrl+X q
        terminal_is_back(pane, "normal exit", 0,
                         ("toolkit demo: normal exit", "toolkit demo: text on the error stream"))
    finally:
        pane.close()
        shutil.rmtree(scratch, ignore_errors=True)


def monochrome_runs(demo):
    pane = Pane()
    try:
        for env, why, term in (("TERM=xterm-256color NO_COLOR=1", "NO_COLOR", "xterm-256color"),
                               ("TERM=xterm-mono", "xterm-mono", "xterm-mono")):
            # Blink shows only where the terminal description has it (xterm-mono has not).
            can_blink = subprocess.run(["tput", "-T", term, "blink"], capture_output=True).returncode == 0
            if not start_demo(pane, demo, env):
                continue
            rows = pane.rows()
            coloured = [(x + 1, y + 1) for y, r in enumerate(rows[:25]) for x, cell in enumerate(r)
                        if cell.fg is not None or cell.bg is not None]
            check(not coloured, f"{why}: no colours at all", f"coloured cells {coloured[:5]}")
            desktop = pane.cell(1, 1)
            check(desktop.ch == "░" and desktop.reverse and not desktop.bold,
                  f"{why}: desktop (background 7) in reverse video", repr(desktop))
            frame = pane.cell(4, 3)
            check(frame.ch == "┌" and frame.bold and not frame.reverse,
                  f"{why}: window frame in the monochrome colours (bold, no reverse)", repr(frame))
            blink = pane.cell(76, 22)
            check(blink.ch == "!" and blink.blink == can_blink and blink.reverse and blink.bold,
                  f"{why}: blinking bright cell on a background as blink, reverse, bold", repr(blink))
            check("video mode 7, prefers monochrome yes" in pane.row_text(22),
                  f"{why}: video mode 7 and the early answer agree", pane.row_text(22))
            pane.send("-H", "1b", "66")
            if pane.wait(lambda: "KEYS 0001: 00 21" in pane.row_text(24), f"{why}: Esc f"):
                check(True, f"{why}: Esc f gives 00 21")
            # xterm-mono does not describe Alt+Right: the sequence is decoded by the backend.
            pane.send("-H", "1b", "5b", "31", "3b", "33", "43")
            if pane.wait(lambda: "KEYS 0002: 00 9D" in pane.row_text(24), f"{why}: Esc [1;3C"):
                check(True, f"{why}: Esc [1;3C gives 00 9D")
            pane.send("-H", "18", "71")
            terminal_is_back(pane, f"{why} exit", 0, ("toolkit demo: normal exit",))
    finally:
        pane.close()


def eight_colour_run(demo):
    pane = Pane()
    try:
        if not start_demo(pane, demo, "TERM=xterm"):
            return
        frame = pane.cell(4, 3)
        check(frame.ch == "┌" and frame.fg == 7 and frame.bold and frame.bg == 4,
              "8 colours: bright white frame as bold white on blue", repr(frame))
        title = pane.cell(7, 3)
        check(title.fg == 3 and title.bold, "8 colours: yellow title as bold brown", repr(title))
        desktop = pane.cell(1, 1)
        check(desktop.fg == 4 and desktop.bg == 7 and not desktop.bold,
              "8 colours: desktop blue on light grey", repr(desktop))
        grey = pane.cell(4, 25)
        check(grey.ch == "-" and grey.fg == 7 and grey.bg == 0 and not grey.bold,
              "8 colours: light grey on black set explicitly, not the terminal's own colours",
              repr(grey))
        pane.send("-H", "18", "71")
        terminal_is_back(pane, "8-colour exit", 0)
    finally:
        pane.close()


def ascii_run(demo):
    pane = Pane()
    try:
        if not start_demo(pane, demo, "TERM=xterm-256color LANG=C LC_ALL=C"):
            return
        for (x, y), g in {(4, 3): "+", (5, 3): "-", (4, 4): "|", (1, 1): ".", (36, 12): "+"}.items():
            cell = pane.cell(x, y)
            check(cell is not None and cell.ch == g, f"C locale: ASCII stand-in {g!r} at ({x},{y})",
                  repr(cell))
        frame = pane.cell(4, 3)
        check(frame.fg == 15 and frame.bg == 4, "C locale: colours as in UTF-8", repr(frame))
        pane.send("-H", "18", "71")
        terminal_is_back(pane, "C locale exit", 0)
    finally:
        pane.close()


def exit_paths(demo):
    pane = Pane()
    try:
        cases = [
            ("codec exit", ["-H", "18", "63"], 1, ("toolkit demo: codec failure",)),
            ("exit without clean-up", ["-H", "18", "65"], 3, ()),
            ("SIGTERM", ["-H", "18", "74"], 143, ()),
            ("SIGHUP", signal.SIGHUP, 129, ()),
            ("SIGQUIT", signal.SIGQUIT, 131, ()),
            # Under the sanitizers their handler reports the crash (exit code 1) once the
            # terminal is back.
            ("SIGSEGV", signal.SIGSEGV, 1 if SANITIZED else 139,
             ("AddressSanitizer",) if SANITIZED else ()),
        ]
        for label, how, rc, texts in cases:
            if not start_demo(pane, demo):
                continue
            if isinstance(how, list):
                pane.send(*how)
            else:
                pid = program_process(pane)
                if not check(pid is not None, f"{label}: demo process found"):
                    continue
                os.kill(pid, how)
            terminal_is_back(pane, label, rc, texts)
        # Ctrl+C through the terminal: the shell drops the rest of its command line when its
        # job dies of SIGINT, so the status and the tty modes are asked for afterwards.
        if start_demo(pane, demo):
            pane.send("C-c")
            pane.wait(lambda: pane.text().rstrip().endswith("E2E$"), "Ctrl+C: shell prompt")
            pane.type_line('rc=$?; [ "$(stty -g)" = "$s0" ] && st=same || st=changed; '
                           'echo "END rc=$rc stty=$st"')
            terminal_is_back(pane, "Ctrl+C", 130)
    finally:
        pane.close()


def process_state(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except OSError:
        return None  # gone


def hang_up_ignored(demo):
    """The window closes while hang-ups are ignored: the demo ends instead of spinning."""
    pane = Pane()
    try:
        pane.type_line(f"clear; run bash -c \"trap '' HUP; exec env TERM={TERM_TYPE} {demo}\"")
        if not pane.wait(lambda: "KEYS 0000" in pane.text(), "demo start (hang-ups ignored)"):
            return
        pid = program_process(pane)
        if not check(pid is not None, "hang-up ignored: demo process found"):
            return
        pane.tmux("kill-server")
        gone = lambda: process_state(pid) in (None, "Z")
        deadline = time.monotonic() + WAIT_SECONDS
        while not gone() and time.monotonic() < deadline:
            time.sleep(0.05)
        check(gone(), "hang-up ignored: the demo ends when its terminal is gone",
              f"process {pid} state {process_state(pid)}")
    finally:
        pane.close()


def start_failures(demo):
    pane = Pane(70, 20)
    try:
        pane.type_line(f"clear; run env TERM={TERM_TYPE} {demo}")
        terminal_is_back(pane, "terminal too small", 0,
                         ("Video function can't install !",
                          "KorVax6 needs a terminal of at least 80 x 25 characters."))
        pane.tmux("resize-window", "-t", "e2e", "-x", "80", "-y", "25")
        pane.wait(lambda: pane.flags("#{pane_width}x#{pane_height}") == "80x25", "pane at 80 x 25")
        pane.clear()
        pane.type_line(f"clear; run env TERM=no-such-terminal {demo}")
        terminal_is_back(pane, "unknown terminal type", 0,
                         ("Video function can't install !", 'this terminal (TERM="no-such-terminal")'))
    finally:
        pane.close()
    result = subprocess.run([demo], stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=20)
    check("Video function can't install !" in result.stdout and "terminal" in result.stdout,
          "no terminal: start failure with its reason", result.stdout + result.stderr)
    check("\x1b" not in result.stdout, "no terminal: nothing but the message on the output")


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in ("plain", "sanitized"):
        print("usage: terminal_e2e.py TOOLKIT_DEMO plain|sanitized")
        return 2
    if tmux_missing():
        return SKIP
    demo = os.path.abspath(sys.argv[1])
    global SANITIZED
    SANITIZED = sys.argv[2] == "sanitized"
    for scenario in (colour_run, monochrome_runs, eight_colour_run, ascii_run, exit_paths,
                     hang_up_ignored, start_failures):
        print(f"== {scenario.__name__}")
        scenario(demo)
    return summary()


if __name__ == "__main__":
    sys.exit(main())
