#!/usr/bin/env python3
"""Checks that every #include of a project file stays inside what its folder may use.

The table of which folder may use which is cmake/layers.txt; CMake links the targets by the
same table. Reads the sources only (no build needed).

An include is judged by the project file it names, however it is written: "mailbox/X.h" and
<mailbox/X.h> alike, and "../X.h" or "./X.h" resolved against the including file's folder.
Headers outside the project pass, but for Qt Widgets, which only the folders that may use the
window layer (platform/ui) include. A header named *Private.h is its folder's own: only files of
that folder include it.

    scripts/check-layers.py [ROOT]     check the tree at ROOT (default: this repository)
    scripts/check-layers.py --self-test  check the checker on small trees of its own
    scripts/check-layers.py --markdown   print the table as Markdown (for the README)
"""

import os
import re
import subprocess
import sys
import tempfile

TABLE = "cmake/layers.txt"
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c")
TEST_TOPS = ("tests", "bench", "fuzz")
INCLUDE = re.compile(r'^\s*#\s*include\s+(?:"([^"]+)"|<([^>]+)>)', re.MULTILINE)
# The folder whose target links Qt Widgets; what may not use it may not include Qt Widgets.
WIDGETS_LAYER = "platform/ui"
QT_INCLUDE_ROOTS = ("/usr/include/x86_64-linux-gnu/qt6", "/usr/include/qt6",
                    "/usr/include/aarch64-linux-gnu/qt6")
# Used when no Qt headers are installed where the check runs.
KNOWN_WIDGET_HEADERS = {
    "QAction", "QApplication", "QCheckBox", "QComboBox", "QDialog", "QFileDialog", "QGridLayout",
    "QGroupBox", "QHBoxLayout", "QHeaderView", "QLabel", "QLineEdit", "QListWidget",
    "QMainWindow", "QMenu", "QMenuBar", "QMessageBox", "QPlainTextEdit", "QProgressBar",
    "QPushButton", "QRadioButton", "QStatusBar", "QStyle", "QTableView", "QToolBar",
    "QVBoxLayout", "QWidget",
}


def widget_headers():
    """The header names of Qt Widgets ("QDialog"), as installed, else the known ones."""
    for root in QT_INCLUDE_ROOTS:
        folder = os.path.join(root, "QtWidgets")
        if os.path.isdir(folder):
            return set(os.listdir(folder)) | KNOWN_WIDGET_HEADERS
    return set(KNOWN_WIDGET_HEADERS)


def is_widgets_header(included, widgets):
    return included.startswith("QtWidgets/") or included in widgets


class Table:
    def __init__(self, text):
        self.uses = {}  # folder -> folders it uses directly
        self.targets = {}  # folder -> CMake target or "-"
        self.order = []
        for number, raw in enumerate(text.splitlines(), 1):
            line = raw.split("#", 1)[0].split()
            if not line:
                continue
            if len(line) < 2:
                raise ValueError(f"{TABLE}:{number}: a row needs a folder and a target")
            folder, target, uses = line[0].rstrip("/"), line[1], line[2:]
            if folder in self.uses:
                raise ValueError(f"{TABLE}:{number}: {folder} has two rows")
            for used in uses:
                if used not in self.uses:
                    raise ValueError(
                        f"{TABLE}:{number}: {folder} uses {used}, which has no row above it")
            self.uses[folder] = uses
            self.targets[folder] = target
            self.order.append(folder)

    def is_test_folder(self, folder):
        return folder.split("/", 1)[0] in TEST_TOPS

    def layers(self):
        return [f for f in self.order if not self.is_test_folder(f)]

    def closure(self, folders):
        """The folders and everything they may use, transitively."""
        seen = set()
        stack = list(folders)
        while stack:
            folder = stack.pop()
            if folder in seen:
                continue
            seen.add(folder)
            stack.extend(self.uses.get(folder, []))
        return seen

    def row_of(self, path, rows):
        best = None
        for folder in rows:
            if path == folder or path.startswith(folder + "/"):
                if best is None or len(folder) > len(best):
                    best = folder
        return best

    def unit_of(self, path):
        """The folder a file belongs to for this check: a row's folder, or for tests, benchmarks
        and fuzz targets TOP/LAYER (tests/message for tests/message/x.cpp); None if none."""
        top = path.split("/", 1)[0]
        if top in TEST_TOPS:
            explicit = self.row_of(path, [f for f in self.order if self.is_test_folder(f)])
            rest = path.split("/", 1)[1] if "/" in path else ""
            layer = self.row_of(rest, self.layers())
            derived = f"{top}/{layer}" if layer else None
            if explicit and (derived is None or len(explicit) >= len(derived)):
                return explicit
            return derived
        return self.row_of(path, self.layers())

    def allowed_for(self, unit):
        """The units a file of unit may include."""
        top = unit.split("/", 1)[0]
        if top not in TEST_TOPS:
            return self.closure([unit])
        layer = unit.split("/", 1)[1] if "/" in unit else ""
        bases = []
        if layer in self.uses:
            bases.append(layer)
        bases.extend(self.uses.get(unit, []))  # the row of the test folder itself, if any
        below = self.closure(bases)
        allowed = set(below)
        allowed.update(f"tests/{folder}" for folder in below)
        allowed.update({"tests/support", unit})
        return allowed


def project_files(root):
    try:
        listed = subprocess.run(
            ["git", "-C", root, "ls-files", "--cached", "--others", "--exclude-standard"],
            check=True, capture_output=True, text=True).stdout.split("\n")
    except (OSError, subprocess.CalledProcessError):
        listed = []
        for folder, _, names in os.walk(root):
            for name in names:
                listed.append(os.path.relpath(os.path.join(folder, name), root))
    return sorted(p for p in listed if p.endswith(SOURCE_SUFFIXES)
                  and os.path.isfile(os.path.join(root, p)))


def resolved(path, included):
    """The project path an include written relative to the including file names."""
    if included.startswith("./") or included.startswith("../"):
        return os.path.normpath(os.path.join(os.path.dirname(path), included))
    return included


def check(root, widgets=None):
    """Returns the list of problems of the tree at root."""
    with open(os.path.join(root, TABLE), encoding="utf-8") as table_file:
        table = Table(table_file.read())
    if widgets is None:
        widgets = widget_headers()
    project_tops = {f.split("/", 1)[0] for f in table.order} | set(TEST_TOPS)
    problems = []
    for path in project_files(root):
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
            includes = INCLUDE.findall(source.read())
        own = table.unit_of(path)
        allowed = None
        for quoted, angled in includes:
            written = quoted or angled
            included = resolved(path, written)
            if included.startswith("../"):
                problems.append(f"{path}: includes {written}, which is outside the project")
                continue
            if (is_widgets_header(written, widgets) and own is not None
                    and WIDGETS_LAYER not in table.allowed_for(own)):
                problems.append(f"{path}: includes {written} of Qt Widgets, but {own} may not "
                                f"use {WIDGETS_LAYER}")
                continue
            if "/" not in included or included.split("/", 1)[0] not in project_tops:
                continue  # beside the file, or not a project folder
            if (os.path.basename(included).endswith("Private.h")
                    and os.path.dirname(included) != os.path.dirname(path)):
                problems.append(f"{path}: includes {written}, which is private to "
                                f"{os.path.dirname(included)}")
                continue
            target = table.unit_of(included)
            if target is None:
                problems.append(f"{path}: includes {included}, which belongs to no folder of "
                                f"{TABLE}")
                continue
            if own is None:
                problems.append(f"{path}: its folder has no row in {TABLE}")
                break
            if target == own:
                continue
            if allowed is None:
                allowed = table.allowed_for(own)
            if target not in allowed:
                problems.append(f"{path}: includes {included}, but {own} may not use {target}")
    return problems


def markdown(root):
    with open(os.path.join(root, TABLE), encoding="utf-8") as table_file:
        table = Table(table_file.read())
    lines = ["| Folder | Target | Uses (and what they use) |", "|---|---|---|"]
    for folder in table.layers():
        uses = ", ".join(f"`{u}`" for u in table.uses[folder]) or "—"
        lines.append(f"| `{folder}/` | `{table.targets[folder]}` | {uses} |")
    return "\n".join(lines)


def self_test():
    table = """
base   velmorant_base
low    velmorant_low    base
platform/ui  velmorant_ui  base
win    velmorant_win    platform/ui
uses_win  velmorant_uses_win  win
left   velmorant_left   low
right  velmorant_right  low
top    velmorant_top    left right
tests/support  -  left
bench/extra    -  top
"""
    cases = [
        # (file, content, problems expected)
        ("left/a.cpp", '#include "left/a.h"\n#include "low/b.h"\n#include "base/c.h"\n', 0),
        ("left/a.cpp", '#include "right/r.h"\n', 1),  # across
        ("low/b.cpp", '#include "top/t.h"\n', 1),  # up
        ("top/t.cpp", '#include "left/a.h"\n#include "right/r.h"\n#include "base/c.h"\n', 0),
        ("left/a.cpp", '#include "a.h"\n#include <vector>\n#include "gtest/gtest.h"\n', 0),
        ("left/a.cpp", '  #  include "right/r.h"\n', 1),
        ("tests/left/t.cpp", '#include "left/a.h"\n#include "tests/low/h.h"\n'
                             '#include "tests/support/s.h"\n', 0),
        ("tests/left/t.cpp", '#include "right/r.h"\n', 1),
        ("tests/left/t.cpp", '#include "tests/right/h.h"\n', 1),
        ("tests/support/s.cpp", '#include "left/a.h"\n', 0),
        ("tests/support/s.cpp", '#include "top/t.h"\n', 1),
        ("bench/extra/b.cpp", '#include "top/t.h"\n', 0),
        ("bench/low/b.cpp", '#include "left/a.h"\n', 1),
        ("fuzz/low/f.cpp", '#include "low/b.h"\n#include "tests/support/s.h"\n', 0),
        ("stray/x.cpp", '#include "low/b.h"\n', 1),  # a folder without a row
        ("left/a.cpp", '#include "nowhere/x.h"\n', 0),  # not a project folder
        # Angle brackets name project files as quotes do; system headers pass.
        ("left/a.cpp", '#include <low/b.h>\n#include <vector>\n#include <QString>\n', 0),
        ("left/a.cpp", '#include <right/r.h>\n', 1),
        ("low/b.cpp", '#  include <top/t.h>\n', 1),
        # Relative paths are resolved against the including file's folder.
        ("left/ui/w.cpp", '#include "../a.h"\n#include "./w.h"\n', 0),
        ("left/a.cpp", '#include "../right/r.h"\n', 1),
        ("low/b.cpp", '#include "./../top/t.h"\n', 1),
        ("left/a.cpp", '#include "../../outside.h"\n', 1),
        ("tests/left/t.cpp", '#include "../../right/r.h"\n', 1),
        # Qt Widgets only where the window layer may be used.
        ("win/w.cpp", '#include <QDialog>\n#include <QtWidgets/QLabel>\n', 0),
        ("uses_win/u.cpp", '#include <QWidget>\n', 0),
        ("left/a.cpp", '#include <QDialog>\n', 1),
        ("left/a.cpp", '#include <QtWidgets/QLabel>\n', 1),
        ("tests/left/t.cpp", '#include <QWidget>\n', 1),
        ("left/a.cpp", '#include <QString>\n#include <QtCore/QLocale>\n', 0),
        # A private header stays in its own folder.
        ("low/b.cpp", '#include "low/UnoPrivate.h"\n', 0),
        ("low/sub/c.cpp", '#include "low/UnoPrivate.h"\n', 1),
        ("top/t.cpp", '#include "low/UnoPrivate.h"\n', 1),
        ("tests/low/t.cpp", '#include "low/UnoPrivate.h"\n', 1),
    ]
    failures = 0
    for number, (path, content, expected) in enumerate(cases, 1):
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "cmake"))
            with open(os.path.join(root, TABLE), "w", encoding="utf-8") as out:
                out.write(table)
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as out:
                out.write(content)
            found = check(root, widgets={"QDialog", "QWidget"})
            if len(found) != expected:
                failures += 1
                print(f"self-test case {number} ({path}): expected {expected} problem(s), "
                      f"found {found}")
    for bad in ["a  t  missing\n", "a t\na t\n", "lonely\n"]:
        try:
            Table(bad)
        except ValueError:
            continue
        failures += 1
        print(f"self-test: the table {bad!r} was taken")
    print(f"check-layers self-test: {len(cases) + 3 - failures} passed, {failures} failed")
    return 1 if failures else 0


def main(argv):
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    if len(argv) > 1 and argv[1] == "--self-test":
        return self_test()
    if len(argv) > 1 and argv[1] == "--markdown":
        print(markdown(root))
        return 0
    if len(argv) > 1:
        root = argv[1]
    problems = check(root)
    for problem in problems:
        print(problem)
    if problems:
        print(f"check-layers: {len(problems)} include(s) reach a folder they may not use "
              f"(the table is {TABLE})")
        return 1
    print("check-layers: every include stays within its folder's row")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
