#!/usr/bin/env python3
# Runs the editor in a real terminal (tmux, 80 x 25) in hostile working directories: links,
# hard links and FIFOs at its work files' names, an image swapped for a FIFO, a full disk.
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import (FAREWELL, TERM_TYPE, Pane, check, ended, fixture_directory,  # noqa: E402
                         program_arguments, scratch_directory, shows, summary, wait_for)

STORE_FAILURE = "Can't open file korvax.tmp !"

KORVAX = ""
IMAGES = ""
SCRATCH = ""
VICTIM_BYTES = b"the user's own file\n"


def new_victim(label):
    """A file of the user's outside the working directory, which a planted link names."""
    elsewhere = tempfile.mkdtemp(prefix=label + "-elsewhere-", dir=SCRATCH)
    victim = os.path.join(elsewhere, "victim.dat")
    with open(victim, "wb") as f:
        f.write(VICTIM_BYTES)
    return victim


def victim_untouched(victim, label):
    with open(victim, "rb") as f:
        check(f.read() == VICTIM_BYTES, f"{label}: the file behind the link is unchanged")
    nowhere = os.path.join(os.path.dirname(victim), "nowhere")
    check(not os.path.lexists(nowhere), f"{label}: no file made at a dangling link's target")


# What can be planted at a work file's name, and how the refusal names it.
PLANTS = (
    ("symbolic link", lambda at, victim: os.symlink(victim, at), "is a symbolic link"),
    ("dangling link", lambda at, victim: os.symlink(os.path.join(os.path.dirname(victim), "nowhere"), at),
     "is a symbolic link"),
    ("hard link", lambda at, victim: os.link(victim, at), "has more than one link"),
    ("FIFO", lambda at, victim: os.mkfifo(at), "is not a regular file"),
)


def new_directory(label, files=()):
    return fixture_directory(IMAGES, SCRATCH, label, files)


def start(pane, directory, command=None):
    # The screen is cleared first, so that the end line of an earlier run is not taken for
    # the end of this one (the runs refused before the screen end at once).
    pane.type_line("clear")
    pane.wait(lambda: "END rc=" not in pane.text(), "the cleared screen")
    pane.type_line(f"cd {directory} && run {command or f'env TERM={TERM_TYPE} ' + KORVAX}")


# ---- the cases (each in a terminal of its own, so that a run that hangs fails only itself) --

def load_work_file_planted(pane, work_file, kind, plant, reason, label):
    """original.bin and 2MBIOS.BIN: the load is refused with a message box before anything
    is written, the LOAD list comes back, and the user can go on (here: Esc ends)."""
    d = new_directory("load", [("IMG.BIN", kind)])
    victim = new_victim("load")
    plant(os.path.join(d, work_file), victim)
    start(pane, d)
    if not pane.wait(lambda: shows(pane, "-Abort"), f"{label}: the LOAD list"):
        return
    # A link to a regular file at 2MBIOS.BIN is listed too (before IMG.BIN).
    if "IMG.BIN" not in pane.row_text(5):
        pane.send("Down")
        pane.wait(lambda: getattr(pane.cell(33, 6), "bg", None) == 3, f"{label}: IMG.BIN highlighted")
    pane.send("Enter")
    text = f"!! Work file {work_file} {reason} !!"
    if not wait_for(pane, text, f"{label}: refusal message, not a hang in LOADING"):
        victim_untouched(victim, label)
        return
    check("MESSAGE" in pane.text(), f"{label}: in the MESSAGE box")
    pane.send("Space")
    pane.wait(lambda: not shows(pane, text) and "─LOAD─" in pane.row_text(4), f"{label}: the LOAD list again")
    pane.send("Escape")
    ended(pane, label, 0, (FAREWELL,))
    victim_untouched(victim, label)
    check(os.path.lexists(os.path.join(d, work_file)), f"{label}: the planted entry left as it was")
    check(not os.path.exists(os.path.join(d, "korvax.tmp")), f"{label}: korvax.tmp deleted")


def store_planted(pane, plant, label):
    """korvax.tmp is made before the screen: what is planted there ends the run at once
    with the store's message and a failure code, instead of a hang or a write through."""
    d = new_directory("store", [("IMG.BIN", "image128")])
    victim = new_victim("store")
    at = os.path.join(d, "korvax.tmp")
    plant(at, victim)
    start(pane, d)
    ended(pane, label, 1, (STORE_FAILURE,), absent=(FAREWELL,))
    victim_untouched(victim, label)
    check(os.path.lexists(at), f"{label}: the planted entry left as it was")


def image_swapped_for_a_fifo(pane, label):
    """The listed image becomes a FIFO before Enter: the load ends with the loader's open
    error and exit code 1, never waiting on the FIFO."""
    d = new_directory("swap", [("A.BIN", "image128")])
    start(pane, d)
    if not pane.wait(lambda: "A.BIN" in pane.row_text(5), f"{label}: the LOAD list with A.BIN"):
        return
    image = os.path.join(d, "A.BIN")
    os.remove(image)
    os.mkfifo(image)
    pane.send("Enter")
    ended(pane, label, 1, (f"File {image} open error !", FAREWELL))
    check(not os.path.exists(os.path.join(d, "original.bin")), f"{label}: nothing extracted")
    check(not os.path.exists(os.path.join(d, "korvax.tmp")), f"{label}: korvax.tmp deleted")


def full_disk(pane, label):
    """A disk that takes 102,400 bytes of the store's 224,640: the editor does not run on a
    store cut short; it ends with the store's message, a failure code and no store left."""
    d = new_directory("full", [("IMG.BIN", "image128")])
    start(pane, d, f"sh -c \"trap '' XFSZ; ulimit -f 200; exec env TERM={TERM_TYPE} {KORVAX}\"")
    ended(pane, label, 1, (STORE_FAILURE,), absent=(FAREWELL,))
    check(not os.path.exists(os.path.join(d, "korvax.tmp")), f"{label}: no store left")


def cases():
    """(label, run) for every case: run takes the case's own terminal."""
    table = []
    for work_file, kind in (("original.bin", "image128"), ("2MBIOS.BIN", "image256")):
        for what, plant, reason in PLANTS:
            label = f"{work_file} as a {what}"
            table.append((label, lambda pane, w=work_file, k=kind, p=plant, r=reason, l=label:
                          load_work_file_planted(pane, w, k, p, r, l)))
    for what, plant, _ in PLANTS:
        label = f"korvax.tmp as a {what}"
        table.append((label, lambda pane, p=plant, l=label: store_planted(pane, p, l)))
    table.append(("image swapped for a FIFO", lambda pane: image_swapped_for_a_fifo(pane, "image swapped for a FIFO")))
    table.append(("korvax.tmp on a full disk", lambda pane: full_disk(pane, "korvax.tmp on a full disk")))
    return table


def main():
    global KORVAX, IMAGES, SCRATCH
    KORVAX, IMAGES = program_arguments("usage: work_files_e2e.py KORVAX6 APP_E2E_IMAGES", 2)
    with scratch_directory("korvax-work-files-e2e-") as SCRATCH:
        for label, run in cases():
            print(f"== {label}")
            pane = Pane()
            try:
                run(pane)
            finally:
                pane.close()
    return summary()


if __name__ == "__main__":
    sys.exit(main())
