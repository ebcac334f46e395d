#!/usr/bin/env python3
# Runs the editor in a real terminal (tmux, 80 x 25) on the demo image and saves: a new
# power-on message, F2, the farewell line and the rebuilt file on disk; the editor killed at
# each step of the save (held there by strace); a second editor in the same directory.
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import json

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import (FAREWELL, TERM_TYPE, Pane, check, choose_entry, cut, demo_directory, end_line,  # noqa: E402
                         program_arguments, program_ended, program_process, scratch_directory,
                         start_on_demo, summary, wait_for)

IMAGE_MESSAGE = "KorVax6 demo board - ZarelBIOS 6.0"
NEW_MESSAGE = "Saved in a real terminal"
IN_USE = "korvax.tmp is in use by another KorVax6 in this directory !"
HOLD_MICROSECONDS = 30_000_000  # how long strace holds the chosen call: far past the kill

KORVAX = ""
MAKE_DEMO = ""
DUMP = ""


def read(path):
    with open(path, "rb") as f:
        return f.read()


def fresh_directory(scratch, label):
    return demo_directory(MAKE_DEMO, scratch, label)


def dump(path):
    """korvax6-dump's JSON for an image, or None when it does not load."""
    scratch = tempfile.mkdtemp(prefix="korvax-save-dump-")
    try:
        done = subprocess.run([DUMP, path], capture_output=True, text=True, timeout=60, cwd=scratch)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    if done.returncode != 0:
        return None
    return json.loads(done.stdout)


def editor_open(pane):
    return cut(pane, 13, 11, 12) == "BIOS Message"


def type_new_message(pane):
    """The message editor from the main list: the old text rubbed out, the new one entered."""
    choose_entry(pane, 1)
    if not pane.wait(lambda: editor_open(pane), "the message editor"):
        return False
    pane.send("End")
    for _ in range(len(IMAGE_MESSAGE)):
        pane.send("BSpace")
    pane.send("-l", NEW_MESSAGE)
    if not pane.wait(lambda: cut(pane, 13, 12, len(NEW_MESSAGE)) == NEW_MESSAGE, "the new message typed"):
        return False
    pane.send("Enter")
    return pane.wait(lambda: not editor_open(pane), "the message editor closed")


def start_and_edit(pane, directory):
    return start_on_demo(pane, directory, KORVAX) and type_new_message(pane)


def saved_image_is_rebuilt(directory, old_image, label):
    """The image on disk is the rebuilt one: it loads with the new message and the old
    layout around the new module (bios.rom's archive and its checksum byte), the boot block
    untouched; BACKUP.BIN is the old image."""
    image = os.path.join(directory, "DEMO.BIN")
    new = dump(image)
    old = dump(os.path.join(directory, "BACKUP.BIN"))
    if not check(new is not None and old is not None, f"{label}: the saved image and the backup load"):
        return
    check(read(os.path.join(directory, "BACKUP.BIN")) == old_image, f"{label}: BACKUP.BIN is the old image")
    check(new["message"] == NEW_MESSAGE, f"{label}: the saved image holds the new message", new["message"])
    check(old["message"] == IMAGE_MESSAGE, f"{label}: the backup holds the old message", old["message"])
    for key in ("module_offset", "others_length", "boot_block_offset", "boot_block_length", "size_kind"):
        check(new["image_layout"][key] == old["image_layout"][key], f"{label}: the layout's {key} is kept")
    archive = read(os.path.join(directory, "bios.rom"))
    n = new["image_layout"]["module_span"] - 1
    saved = read(image)
    check(saved[:n] == archive[:n], f"{label}: the module is bios.rom's archive")
    check(saved[n] == sum(archive[:n]) % 256, f"{label}: the checksum byte follows it")
    others = old["image_layout"]["others_length"]
    old_span = old["image_layout"]["module_span"]
    check(saved[n + 1:n + 1 + others] == old_image[old_span:old_span + others],
          f"{label}: the other modules follow unchanged")
    boot = new["image_layout"]["boot_block_offset"]
    check(all(b == 0xFF for b in saved[n + 1 + others:boot]), f"{label}: 0xFF up to the boot block")
    check(saved[boot:] == old_image[boot:], f"{label}: the boot block is untouched")
    check(new["record_count"] == old["record_count"], f"{label}: the same setup items")


def save_with_f2(scratch):
    """Change the message, F2: the program ends with the farewell line, the file is rebuilt."""
    directory = fresh_directory(scratch, "f2")
    old_image = read(os.path.join(directory, "DEMO.BIN"))
    pane = Pane()
    try:
        if not start_and_edit(pane, directory):
            return None
        pane.send("F2")
        screen = program_ended(pane, "F2", 0)
        if screen is not None:
            check(FAREWELL in screen, "F2: the farewell line", screen)
    finally:
        pane.close()
    saved_image_is_rebuilt(directory, old_image, "F2")
    check(not os.path.exists(os.path.join(directory, "korvax.tmp")), "F2: korvax.tmp deleted at the end")
    return read(os.path.join(directory, "DEMO.BIN"))


def temporary_files(directory):
    """The save's temporary files left in the directory (korvax plus six characters)."""
    return [n for n in os.listdir(directory) if n.startswith("korvax") and n != "korvax.tmp"]


# Where the save is held while it is killed: strace, attached once the edit is made, holds
# one call of the save (counted from F2) and the editor is killed while it waits there.
# The calls of a plain save of a 128 KB image, in order: the backup's temporary file synced
# (fsync 1), renamed to BACKUP.BIN (rename 1), the directory synced (fsync 2); original.bin
# written, bios.rom renamed into place by the compressor (rename 2); the new image's
# temporary file synced (fsync 3), verified, renamed over the image (rename 3).
KILL_POINTS = [
    # (label, strace inject rule, the image afterwards, BACKUP.BIN afterwards, what else shows the step)
    ("the backup being made", "fsync:delay_enter={hold}:when=1", "old", "none", "backup copy"),
    ("the backup in place", "rename:delay_exit={hold}:when=1", "old", "old", "no archive"),
    ("original.bin written, bios.rom not yet in place", "rename:delay_enter={hold}:when=2", "old", "old",
     "no archive"),
    ("the new image written, not yet on disk", "fsync:delay_enter={hold}:when=3", "old", "old", "image copy"),
    ("the new image verified, not yet renamed", "rename:delay_enter={hold}:when=3", "old", "old", "image copy"),
    ("the new image just renamed over the old one", "rename:delay_exit={hold}:when=3", "new", "old", ""),
]


def held_step_shows(directory, evidence, old_image):
    size = len(old_image)
    copies = [n for n in temporary_files(directory) if os.path.getsize(os.path.join(directory, n)) == size]
    if evidence == "backup copy":
        return bool(copies)
    if evidence == "no archive":
        return not os.path.exists(os.path.join(directory, "bios.rom"))
    if evidence == "image copy":
        return bool(copies) and os.path.exists(os.path.join(directory, "bios.rom"))
    return True


def killed_end(pane):
    """The exit code on the END line after a kill: the screen is not cleared then, so the
    line ends in what the editor left on it."""
    for line in pane.text().split("\n"):
        m = re.match(r"^END rc=(\d+) ", line)
        if m:
            return int(m.group(1))
    return None


def attach_strace(pid, rule, log):
    """strace attached to the editor with the hold rule; answers the process once attached."""
    syscall = rule.split(":", 1)[0]
    tracer = subprocess.Popen(["strace", "-p", str(pid), "-o", log, "-e", f"trace={syscall}",
                               "-e", f"inject={rule.format(hold=HOLD_MICROSECONDS)}"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    line = tracer.stderr.readline()
    if "attached" not in line:
        tracer.kill()
        tracer.wait()
        return None, line
    return tracer, line


def kill_at(scratch, label, rule, image_after, backup_after, evidence, complete_new):
    directory = fresh_directory(scratch, "kill")
    old_image = read(os.path.join(directory, "DEMO.BIN"))
    pane = Pane()
    tracer = None
    try:
        if not start_and_edit(pane, directory):
            return
        pid = program_process(pane)
        if not check(pid is not None, f"kill at {label}: the editor's process"):
            return
        tracer, line = attach_strace(pid, rule, os.path.join(scratch, "strace.log"))
        if not check(tracer is not None, f"kill at {label}: strace attached", line):
            return
        pane.send("F2")
        time.sleep(2.0)  # the save runs to the held call and waits there
        check(end_line(pane) is None, f"kill at {label}: the editor is held in the save")
        os.kill(pid, signal.SIGKILL)
        # A killed tracee is only reaped once its tracer lets go of it: strace goes too.
        time.sleep(0.3)
        tracer.kill()
        tracer.wait()
        tracer = None
        pane.wait(lambda: killed_end(pane) == 137, f"kill at {label}: the editor ended by SIGKILL")
        check(held_step_shows(directory, evidence, old_image), f"kill at {label}: the save stood at that step",
              str(sorted(os.listdir(directory))))
    finally:
        if tracer is not None:
            tracer.kill()
            tracer.wait()
        pane.close()
    image = read(os.path.join(directory, "DEMO.BIN"))
    state = "old" if image == old_image else ("new" if image == complete_new else f"neither ({len(image)} bytes)")
    check(state == image_after, f"kill at {label}: the image is the {image_after} one, whole", state)
    backup = os.path.join(directory, "BACKUP.BIN")
    if backup_after == "none":
        check(not os.path.exists(backup), f"kill at {label}: no BACKUP.BIN yet (never a cut one)")
    else:
        check(os.path.exists(backup) and read(backup) == old_image, f"kill at {label}: BACKUP.BIN is whole")


def kills(scratch, complete_new):
    if shutil.which("strace") is None:
        check(False, "strace is installed for the kill tests (./test.sh installs it)")
        return
    for label, rule, image_after, backup_after, evidence in KILL_POINTS:
        kill_at(scratch, label, rule, image_after, backup_after, evidence, complete_new)


def two_editors(scratch):
    """A second editor in the same directory is refused and leaves the first one's files."""
    directory = fresh_directory(scratch, "two")
    first, second = Pane(), Pane()
    try:
        first.type_line(f"clear; cd {directory} && run env TERM={TERM_TYPE} {KORVAX}")
        if not wait_for(first, "DEMO.BIN", "the first editor's LOAD list"):
            return
        store = os.path.join(directory, "korvax.tmp")
        size = os.path.getsize(store)
        second.type_line(f"clear; cd {directory} && run env TERM={TERM_TYPE} {KORVAX}")
        if second.wait(lambda: end_line(second) is not None, "second editor: its end"):
            rc, _ = end_line(second)
            check(rc == 1, "second editor: exit code 1", f"got {rc}")
            check(IN_USE in second.text(), "second editor: the refusal line", second.text())
        check(os.path.exists(store) and os.path.getsize(store) == size, "the first editor's korvax.tmp is intact")
        first.send("Enter")
        if wait_for(first, "SIZE = 1M", "the first editor loads"):
            first.send_hex("01")
            program_ended(first, "first editor", 0)
    finally:
        first.close()
        second.close()


def main():
    global KORVAX, MAKE_DEMO, DUMP
    KORVAX, MAKE_DEMO, DUMP = program_arguments("usage: save_e2e.py KORVAX6 MAKE_DEMO_IMAGE KORVAX6_DUMP", 3)
    with scratch_directory("korvax-save-e2e-") as scratch:
        print("== save with F2")
        complete_new = save_with_f2(scratch)
        if complete_new is not None:
            print("== kills during the save")
            kills(scratch, complete_new)
        print("== two editors in one directory")
        two_editors(scratch)
    return summary()


if __name__ == "__main__":
    sys.exit(main())
