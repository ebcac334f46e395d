# What the end-to-end scripts share: one tmux server with a shell in an 80 x 25 pane, its
# screen read back with colours, the checks and their tally, the waits, and the end of a run.
import contextlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77  # the exit code that CTest counts as a skipped test
FAREWELL = "Thanks for using KorVax6 Beta 2.0"  # the editor's farewell line
WAIT_SECONDS = 10.0  # upper bound of every wait; the waits poll and end as soon as they can
# The terminal type the programs run under where the type is not what a test is about; each
# suite runs under xterm-256color and again under tmux-256color (KORVAX_E2E_TERM).
TERM_TYPE = os.environ.get("KORVAX_E2E_TERM", "xterm-256color")

failures = []


def check(condition, what, detail=""):
    if condition:
        print(f"ok    {what}")
    else:
        print(f"FAIL  {what}" + (f": {detail}" if detail else ""))
        failures.append(what)
    return condition


# ---- reading the screen with its colours -------------------------------------------------

class Cell:
    __slots__ = ("ch", "fg", "bg", "bold", "blink", "reverse")

    def __init__(self, ch, state):
        self.ch = ch
        self.fg, self.bg, self.bold, self.blink, self.reverse = state

    def __repr__(self):
        return (f"Cell({self.ch!r} fg={self.fg} bg={self.bg} bold={self.bold} "
                f"blink={self.blink} reverse={self.reverse})")


def apply_sgr(params, state):
    fg, bg, bold, blink, reverse = state
    codes = [int(p) if p else 0 for p in params.split(";")] if params else [0]
    i = 0
    while i < len(codes):
        c = codes[i]
        if c == 0:
            fg, bg, bold, blink, reverse = None, None, False, False, False
        elif c == 1:
            bold = True
        elif c == 22:
            bold = False
        elif c in (5, 6):
            blink = True
        elif c == 25:
            blink = False
        elif c == 7:
            reverse = True
        elif c == 27:
            reverse = False
        elif 30 <= c <= 37:
            fg = c - 30
        elif 90 <= c <= 97:
            fg = c - 90 + 8
        elif c == 39:
            fg = None
        elif 40 <= c <= 47:
            bg = c - 40
        elif 100 <= c <= 107:
            bg = c - 100 + 8
        elif c == 49:
            bg = None
        elif c in (38, 48) and i + 1 < len(codes):
            if codes[i + 1] == 5 and i + 2 < len(codes):
                if c == 38:
                    fg = codes[i + 2]
                else:
                    bg = codes[i + 2]
                i += 2
            elif codes[i + 1] == 2:
                i += 4
        i += 1
    return (fg, bg, bold, blink, reverse)


SEQUENCE = re.compile(r"\x1b\[([0-9;]*)([A-Za-z])|\x1b\][^\x07\x1b]*(?:\x07|\x1b\\)|\x1b.")


def parse_styled(text):
    """Rows of cells from `capture-pane -p -e`; the SGR state runs on across rows."""
    state = (None, None, False, False, False)
    rows = []
    for line in text.split("\n"):
        cells = []
        pos = 0
        while pos < len(line):
            m = SEQUENCE.match(line, pos)
            if m:
                if m.group(2) == "m":
                    state = apply_sgr(m.group(1), state)
                pos = m.end()
                continue
            cells.append(Cell(line[pos], state))
            pos += 1
        rows.append(cells)
    return rows


# ---- one tmux server with a shell in an 80 x 25 pane ------------------------------------

class Pane:
    serial = 0

    def __init__(self, width=80, height=25):
        Pane.serial += 1
        self.socket = f"korvax-e2e-{os.getpid()}-{Pane.serial}"
        self.env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        self.env.pop("TMUX", None)
        self.env.pop("NO_COLOR", None)
        self.width, self.height = width, height
        self.tmux("new-session", "-d", "-x", str(width), "-y", str(height), "-s", "e2e",
                  "env PS1='E2E$ ' bash --norc --noprofile -i")
        self.tmux("set-option", "-g", "status", "off")
        self.wait(lambda: self.flags("#{pane_width}x#{pane_height}") == f"{width}x{height}",
                  "pane size")
        self.wait(lambda: "E2E$" in self.text(), "shell prompt")
        # run CMD...: the command, then its exit code and whether the tty modes came back.
        self.type_line('run() { s0=$(stty -g); "$@"; rc=$?; '
                       '[ "$(stty -g)" = "$s0" ] && st=same || st=changed; '
                       'echo "END rc=$rc stty=$st"; }')

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", *args],
                              capture_output=True, text=True, env=self.env, timeout=20)

    def close(self):
        socket_path = self.tmux("display-message", "-p", "#{socket_path}").stdout.strip()
        self.tmux("kill-server")
        if socket_path.endswith(self.socket) and os.path.exists(socket_path):
            os.unlink(socket_path)

    def text(self):
        return self.tmux("capture-pane", "-p", "-t", "e2e").stdout

    def rows(self):
        return parse_styled(self.tmux("capture-pane", "-p", "-e", "-t", "e2e").stdout)

    def flags(self, fmt):
        return self.tmux("display-message", "-p", "-t", "e2e", fmt).stdout.strip()

    def send_hex(self, *hex_bytes):
        self.tmux("send-keys", "-t", "e2e", "-H", *hex_bytes)

    def send(self, *keys):
        self.tmux("send-keys", "-t", "e2e", *keys)

    def type_line(self, line):
        self.tmux("send-keys", "-t", "e2e", "-l", line)
        self.tmux("send-keys", "-t", "e2e", "Enter")

    def clear(self):
        """Clears the pane and waits until the END line of an earlier run is gone, so that it
        cannot pass for the end of the next run."""
        self.type_line("clear")
        return self.wait(lambda: "END rc=" not in self.text(), "the pane cleared")

    def wait(self, predicate, what, seconds=WAIT_SECONDS):
        deadline = time.monotonic() + seconds
        while True:
            if predicate():
                return True
            if time.monotonic() > deadline:
                check(False, f"waiting for {what}", "timed out; screen:\n" + self.text())
                return False
            time.sleep(0.03)

    def cell(self, x, y):
        """The cell at column x, row y (both 1-based), or None where the capture ends."""
        rows = self.rows()
        if y - 1 >= len(rows) or x - 1 >= len(rows[y - 1]):
            return None
        return rows[y - 1][x - 1]

    def row_text(self, y):
        lines = self.text().split("\n")
        return lines[y - 1] if y - 1 < len(lines) else ""


def mouse_click(pane, x, y, button=0):
    """A press and release of `button` (0 left) at column x, row y (1-based), encoded as the
    program asked the terminal to report it: SGR (1006) where it switched that on, else the
    classic X10 bytes (tmux-256color describes only those)."""
    if pane.flags("#{mouse_sgr_flag}") == "1":
        report = f"\x1b[<{button};{x};{y}M\x1b[<{button};{x};{y}m".encode()
    else:
        report = bytes([0x1b, 0x5b, 0x4d, 32 + button, 32 + x, 32 + y,
                        0x1b, 0x5b, 0x4d, 32 + 3, 32 + x, 32 + y])
    pane.send_hex(*[f"{b:02x}" for b in report])


def mouse_mode(pane):
    """The terminal's mouse reporting as the program left it: "0 0 0" when it is off
    (any-event, button-event and standard tracking)."""
    return pane.flags("#{mouse_any_flag} #{mouse_button_flag} #{mouse_standard_flag}")


def end_line(pane):
    for line in pane.text().split("\n"):
        m = re.match(r"^END rc=(\d+) stty=(\w+)$", line.strip())
        if m:
            return int(m.group(1)), m.group(2)
    return None


def shows(pane, text):
    return text in pane.text()


def wait_for(pane, text, what=None):
    return pane.wait(lambda: shows(pane, text), what or repr(text))


def program_ended(pane, label, expect_rc):
    """Waits for the program under test to end; checks its exit code and that the terminal
    is as it was (modes, normal screen, cursor, no full screen left). Answers the screen
    text, or None when the program did not end."""
    ended = None

    def program_has_ended():
        nonlocal ended
        ended = end_line(pane)
        return ended is not None

    if not pane.wait(program_has_ended, f"{label}: end of the program"):
        return None
    rc, stty = ended
    check(rc == expect_rc, f"{label}: exit code {expect_rc}", f"got {rc}")
    check(stty == "same", f"{label}: terminal modes as before (stty)")
    flags = pane.flags("#{alternate_on} #{cursor_flag} #{keypad_cursor_flag} #{mouse_any_flag}")
    check(flags == "0 1 0 0", f"{label}: normal screen, visible cursor, no keypad or mouse mode",
          f"alternate cursor keypad mouse = {flags}")
    screen = pane.text()
    check("┌" not in screen and "░" not in screen, f"{label}: the full screen is gone", screen)
    return screen


def program_process(pane):
    """The process id of the program under test: the child of the pane's shell (env replaces
    itself by it)."""
    shell = pane.flags("#{pane_pid}")
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if fields[1] == shell:
            return int(entry)
    return None


def tmux_missing():
    """True (with the reason printed) when tmux is not installed; the script then answers SKIP."""
    if shutil.which("tmux") is not None:
        return False
    print("SKIPPED: tmux is not installed, so the terminal tests cannot run (./test.sh installs it).")
    return True


def summary():
    """Prints the number of failed checks; answers the script's exit code."""
    print(f"{len(failures)} failure(s)")
    return 1 if failures else 0


def program_arguments(usage, count):
    """The script's `count` arguments (programs under test) as absolute paths; ends the script
    with 2 after a wrong call and with SKIP when tmux is missing."""
    if len(sys.argv) != count + 1:
        print(usage)
        sys.exit(2)
    if tmux_missing():
        sys.exit(SKIP)
    return [os.path.abspath(a) for a in sys.argv[1:]]


@contextlib.contextmanager
def scratch_directory(prefix):
    """A fresh directory for the run's working directories, removed afterwards."""
    directory = tempfile.mkdtemp(prefix=prefix)
    try:
        yield directory
    finally:
        shutil.rmtree(directory, ignore_errors=True)


# ---- the editor on fixture images -----------------------------------------------------------

def fixture_directory(images_tool, scratch, label, files=()):
    """A fresh working directory in `scratch` holding the (name, kind) images that
    `images_tool` (app_e2e_images DIRECTORY NAME KIND) makes."""
    directory = tempfile.mkdtemp(prefix=label + "-", dir=scratch)
    for name, kind in files:
        subprocess.run([images_tool, directory, name, kind], check=True, timeout=60)
    return directory


def demo_directory(make_demo, scratch, label):
    """A fresh working directory in `scratch` holding DEMO.BIN, made by `make_demo`."""
    directory = tempfile.mkdtemp(prefix=label + "-", dir=scratch)
    subprocess.run([make_demo, directory], check=True, timeout=60, stdout=subprocess.DEVNULL)
    return directory


def run_in_panes(scenarios):
    """Runs each scenario in a terminal of its own, so that one that hangs fails only itself."""
    for scenario in scenarios:
        print(f"== {scenario.__name__}")
        pane = Pane()
        try:
            scenario(pane)
        finally:
            pane.close()


def ended(pane, label, rc, texts=(FAREWELL,), absent=()):
    """The editor has ended with `rc`, the terminal is as it was, `texts` are shown and
    `absent` are not; answers the screen (None when the program did not end)."""
    screen = program_ended(pane, label, rc)
    if screen is None:
        return None
    for t in texts:
        check(t in screen, f"{label}: shows {t!r}", screen)
    for t in absent:
        check(t not in screen, f"{label}: does not show {t!r}", screen)
    return screen


# ---- the editor on the demo image ---------------------------------------------------------

def cut(pane, x, y, length):
    """`length` characters of row y from column x (both 1-based)."""
    return pane.row_text(y)[x - 1:x - 1 + length]


def start_on_demo(pane, directory, korvax):
    """Starts the editor `korvax` in `directory` (made by make-demo-image) and loads DEMO.BIN."""
    pane.type_line(f"clear; cd {directory} && run env TERM={TERM_TYPE} {korvax}")
    if not wait_for(pane, "DEMO.BIN", "the LOAD list with DEMO.BIN"):
        return False
    pane.send("Enter")
    return wait_for(pane, "SIZE = 1M", "DEMO.BIN loaded")


def choose_entry(pane, downs):
    """Enter on main-list entry `downs` (0 File ... 6 Display BIOS Message, 7 Plug in Utility)."""
    pane.send("Home")
    for _ in range(downs):
        pane.send("Down")
    pane.send("Enter")


def quit_without_saving(pane):
    """Alt+X, Y: the editor ends with exit code 0, the terminal as it was, the farewell line."""
    pane.send_hex("1b", "78")
    wait_for(pane, "Abort and Quit", "the QUIT box")
    pane.send("y")
    if pane.wait(lambda: end_line(pane) is not None, "the end of the editor"):
        rc, stty = end_line(pane)
        check(rc == 0 and stty == "same", "exit code 0, terminal modes restored", f"rc={rc} stty={stty}")
        check(shows(pane, FAREWELL), "the farewell line")
