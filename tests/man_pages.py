#!/usr/bin/env python3
# The manual pages as cmake --install puts them: every page of docs/ is installed, each one
# renders with `man --warnings -l` without a single warning, `man NAME` finds it, and its
# SEE ALSO names only pages that are installed.
#
# Usage: man_pages.py SOURCE_DIR BUILD_DIR CMAKE
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77  # the exit code that CTest counts as a skipped test

failures = []


def check(condition, what, detail=""):
    print(("ok    " if condition else "FAIL  ") + what + ("" if condition or not detail else f": {detail}"))
    if not condition:
        failures.append(what)


def see_also_names(page):
    """The page names that the SEE ALSO section of a troff source refers to."""
    names, inside = [], False
    with open(page, encoding="utf-8") as f:
        for line in f:
            if line.startswith(".SH"):
                inside = "SEE ALSO" in line
                continue
            if inside:
                m = re.match(r'^\.BR\s+(\S+)\s+\((\d)\)', line)
                if m:
                    names.append((m.group(1).replace("\\-", "-"), m.group(2)))
    return names


def main():
    if len(sys.argv) != 4:
        print("usage: man_pages.py SOURCE_DIR BUILD_DIR CMAKE")
        return 2
    source, build, cmake = sys.argv[1:]
    if shutil.which("man") is None:
        print("SKIPPED: man is not installed, so the pages cannot be rendered (./test.sh installs man-db).")
        return SKIP
    probe = subprocess.run(["man", "--version"], capture_output=True, text=True, timeout=60)
    if probe.returncode != 0 or "minimized" in probe.stdout + probe.stderr:
        print("SKIPPED: this man is a stand-in of a minimized system, not man-db (./test.sh installs man-db).")
        return SKIP
    prefix = tempfile.mkdtemp(prefix="korvax-man-")
    try:
        done = subprocess.run([cmake, "--install", build, "--prefix", prefix], capture_output=True, text=True,
                              timeout=120)
        check(done.returncode == 0, "cmake --install", done.stdout + done.stderr)
        man1 = os.path.join(prefix, "share", "man", "man1")
        installed = sorted(os.path.basename(p) for p in glob.glob(os.path.join(man1, "*.1")))
        written = sorted(os.path.basename(p) for p in glob.glob(os.path.join(source, "docs", "*.1")))
        check(written and installed == written, "every page of docs/ is installed, and only those",
              f"installed {installed}, docs {written}")
        for name in ("korvax6.1", "korvax6-lzh.1", "korvax6-dump.1"):
            check(name in installed, f"{name} installed")
        env = dict(os.environ, MANWIDTH="80", LANG="C.UTF-8", LC_ALL="C.UTF-8", MANPAGER="cat", PAGER="cat")
        for name in installed:
            page = os.path.join(man1, name)
            shown = subprocess.run(["man", "--warnings", "-l", page], capture_output=True, text=True, env=env,
                                   timeout=60)
            check(shown.returncode == 0 and "NAME" in shown.stdout, f"{name}: man -l renders it", shown.stderr)
            check(shown.stderr == "", f"{name}: no warnings", shown.stderr)
            found = subprocess.run(["man", "-M", os.path.join(prefix, "share", "man"), "-w", name[:-2]],
                                   capture_output=True, text=True, env=env, timeout=60)
            check(found.returncode == 0 and found.stdout.strip() == page, f"{name}: man finds it by its name",
                  found.stdout + found.stderr)
            refs = see_also_names(page)
            check(refs, f"{name}: has a SEE ALSO")
            for ref, section in refs:
                check(section == "1" and f"{ref}.1" in installed, f"{name}: SEE ALSO {ref}({section}) is installed")
    finally:
        shutil.rmtree(prefix, ignore_errors=True)
    print(f"{len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
