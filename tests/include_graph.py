#!/usr/bin/env python3
# The include graph of the subsystem folders: every #include "folder/..." must follow the
# dependency order, and no two units (a header with its source) may include each other.
#
# Usage: include_graph.py ROOT     checks the tree at ROOT; exit 1 with one line per fault
#        include_graph.py --self-test   checks that small faulty trees are caught
import os
import re
import sys
import tempfile

# The folders each subsystem folder may include besides itself. The codec is reached only
# through the image layer; ui and lzh stand side by side above the platform.
ALLOWED = {
    "platform": set(),
    "ui": {"platform"},
    "lzh": {"platform"},
    "image": {"lzh", "ui", "platform"},
    "setup": {"image", "ui", "platform"},
    "editors": {"setup", "image", "ui", "platform"},
    "app": {"editors", "setup", "image", "ui", "platform"},
}
# Folders that may include anything; nothing in a subsystem folder may include them.
FREE = {"fixtures", "tools", "tests", "bench"}
SOURCE_ENDINGS = (".h", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([A-Za-z0-9_]+)/([^"]+)"')


def source_files(root):
    for folder in sorted(set(ALLOWED) | FREE):
        base = os.path.join(root, folder)
        for directory, subdirectories, names in os.walk(base):
            subdirectories.sort()
            for name in sorted(names):
                if name.endswith(SOURCE_ENDINGS):
                    path = os.path.join(directory, name)
                    yield os.path.relpath(path, root).replace(os.sep, "/")


def includes_of(root, path):
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            match = INCLUDE.match(line)
            if match:
                yield number, match.group(1), match.group(1) + "/" + match.group(2)


def unit_of(path):
    # A header and the source of the same name in the same folder are one unit.
    return os.path.splitext(path)[0]


def arrow_faults(root, files):
    faults = []
    for path in files:
        folder = path.split("/", 1)[0]
        if folder in FREE:
            continue
        for number, target_folder, target in includes_of(root, path):
            if target_folder == folder:
                continue
            if target_folder in ALLOWED.get(folder, set()):
                continue
            if target_folder not in ALLOWED and target_folder not in FREE:
                continue  # not a project folder (a system header written with quotes)
            faults.append(f"{path}:{number}: {folder}/ may not include {target}")
    return faults


def unit_graph(root, files):
    existing = set(files)
    graph = {}
    for path in files:
        source = unit_of(path)
        graph.setdefault(source, set())
        for _, _, target in includes_of(root, path):
            if target in existing and unit_of(target) != source:
                graph[source].add(unit_of(target))
    return graph


def circles(graph):
    # Tarjan's strongly connected components, iterative; every component of two or more
    # units is a circle.
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = 0
    for start in sorted(graph):
        if start in index:
            continue
        work = [(start, iter(sorted(graph[start])))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, successors = work[-1]
            advanced = False
            for successor in successors:
                if successor not in index:
                    index[successor] = low[successor] = counter
                    counter += 1
                    stack.append(successor)
                    on_stack.add(successor)
                    work.append((successor, iter(sorted(graph.get(successor, ())))))
                    advanced = True
                    break
                if successor in on_stack:
                    low[node] = min(low[node], index[successor])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    found.append(sorted(component))
    return sorted(found)


def check(root):
    files = list(source_files(root))
    faults = arrow_faults(root, files)
    for component in circles(unit_graph(root, files)):
        faults.append("include circle between " + ", ".join(component))
    return faults


def write_tree(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)


def self_test():
    # (files, the faults expected, by a piece of their text)
    cases = [
        ({"app/a.cpp": '#include "lzh/lzh.h"\n', "lzh/lzh.h": ""}, ["app/ may not include lzh/lzh.h"]),
        ({"ui/b.cpp": '#include "image/x.h"\n', "image/x.h": ""}, ["ui/ may not include image/x.h"]),
        ({"lzh/c.cpp": '  #  include "setup/y.h"\n', "setup/y.h": ""}, ["lzh/ may not include setup/y.h"]),
        ({"image/d.h": '#include "fixtures/f.h"\n', "fixtures/f.h": ""}, ["image/ may not include fixtures/f.h"]),
        # A header and its source are one unit: shell.cpp -> loading.h, loading.cpp -> shell.h.
        ({"app/shell.h": "", "app/shell.cpp": '#include "app/loading.h"\n',
          "app/loading.h": "", "app/loading.cpp": '#include "app/shell.h"\n'},
         ["include circle between app/loading, app/shell"]),
        ({"setup/p.h": '#include "setup/q.h"\n', "setup/q.h": '#include "setup/r.h"\n',
          "setup/r.h": '#include "setup/p.h"\n'}, ["include circle between setup/p, setup/q, setup/r"]),
        # Allowed: downward arrows, a unit including its own header, the free folders.
        ({"app/e.cpp": '#include "app/e.h"\n#include "editors/g.h"\n#include "platform/k.h"\n',
          "app/e.h": "", "editors/g.h": '#include "setup/s.h"\n', "setup/s.h": '#include "image/i.h"\n',
          "image/i.h": '#include "lzh/l.h"\n#include "ui/u.h"\n', "lzh/l.h": "", "ui/u.h": "",
          "platform/k.h": "", "tests/t.cpp": '#include "lzh/l.h"\n#include "app/e.h"\n',
          "tools/z.cpp": '#include "fixtures/f.h"\n', "fixtures/f.h": '#include "lzh/l.h"\n'}, []),
    ]
    failures = 0
    for files, expected in cases:
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, files)
            faults = check(root)
        matched = len(faults) == len(expected) and all(e in f for e, f in zip(sorted(expected), sorted(faults)))
        if not matched:
            failures += 1
            print(f"self-test: {sorted(files)}: expected {expected}, found {faults}")
    if failures:
        return 1
    print(f"self-test: {len(cases)} trees checked")
    return 0


def main():
    if len(sys.argv) == 2 and sys.argv[1] == "--self-test":
        return self_test()
    if len(sys.argv) != 2:
        print("usage: include_graph.py ROOT | --self-test", file=sys.stderr)
        return 2
    root = sys.argv[1]
    faults = check(root)
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print(f"include graph of {root}: no forbidden arrow, no circle")
    return 0


if __name__ == "__main__":
    sys.exit(main())
