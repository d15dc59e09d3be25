#!/usr/bin/env python3
"""The include check: every #include "..." of the program runs downward.

Layers, top to bottom (a folder may include its own files and those of any
layer below it, never one above):

  program     app/ (main.cpp, MainForm), app/demo/
  subsystems  app/contracts/ clients/ goods/ credits/ cash/ reports/ settings/
              exchange/ maintenance/ help/ (their windows over their operations)
  documents   app/documents/
  data        app/data/
  money       app/money/
  framework   AppFramework/ (db/, ui/, grid/ and its root)

Besides the floors:
  - two folders never include each other, directly or round a circle;
  - inside a subsystem, a file without widgets (an operation) never includes
    a window; a window never includes another subsystem's window (it asks
    the main window through an action or a registry);
  - app/money/ includes no database and no widgets;
  - nothing of the program includes bench/ or tests/.

Prints file:line and the rule broken, and exits 1 on any break not in
ALLOWED below. Run from the checkout's root (scripts/test.sh does).
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# --root DIR checks another tree (the check's own test) with nothing allowed
if len(sys.argv) == 3 and sys.argv[1] == "--root":
    ROOT = os.path.abspath(sys.argv[2])

SUBSYSTEMS = ["contracts", "clients", "goods", "credits", "cash", "reports",
              "settings", "exchange", "maintenance", "help"]

# folder (relative to the root) -> floor; higher may include lower
FLOORS = {"app": 5, "app/demo": 5}
for s in SUBSYSTEMS:
    FLOORS["app/" + s] = 4
FLOORS.update({"app/documents": 3, "app/data": 2, "app/money": 1})
FLOOR_NAMES = {5: "program", 4: "subsystems", 3: "documents", 2: "data",
               1: "money", 0: "framework"}

# where "..." includes are looked for after the includer's own folder, in the
# order of the build's include paths
SEARCH = ["app", "app/reports", "AppFramework", ".", "bench", "tests/support"]

# Arrows still to remove, each "from-file -> to-file" (the check prints the
# rule each breaks when it is taken out). The list only shrinks: an arrow that
# no longer exists must leave it too.
ALLOWED = {
    "app/contracts/ContractsForm.cpp -> app/exchange/BranchScope.h",
    "app/credits/CreditsForm.cpp -> app/contracts/ContractsForm.h",
    "app/credits/CreditsForm.cpp -> app/exchange/BranchScope.h",
    "app/goods/EditGoodsForm.cpp -> app/cash/EditCashForm.h",
    "app/goods/ObtainedGoodsForm.cpp -> app/exchange/BranchScope.h",
    "app/reports/windows/RepDayCash.cpp -> app/exchange/BranchScope.h",
}


if ROOT != os.path.dirname(os.path.dirname(os.path.abspath(__file__))):
    ALLOWED = set()

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
ANGLE = re.compile(r'^\s*#\s*include\s+<([^>]+)>')
WIDGET_HEADERS = re.compile(
    r'^Q(Widget|Dialog|MainWindow|LineEdit|Label|PushButton|TableView|'
    r'TabWidget|ComboBox|CheckBox|SpinBox|DoubleSpinBox|MessageBox|Menu|'
    r'Action|ToolBar|VBoxLayout|HBoxLayout|GridLayout|FormLayout|'
    r'GroupBox|TextEdit|PlainTextEdit|ScrollArea|Splitter|StackedWidget|'
    r'FileDialog|PrintPreviewDialog|PrintDialog|ListWidget|TreeView|'
    r'DateEdit|RadioButton|ToolButton|StatusBar|Frame|HeaderView|'
    r'ApplicationWindow|Application|ProgressDialog|InputDialog|DialogButtonBox|'
    r'AbstractButton|ButtonGroup|Completer|ListView|TableWidget)$|^QtWidgets')
# windows by name: forms, pages, dialogs, their actions and runners
WINDOW_NAME = re.compile(r'(/windows/|(Form|Page|Dialog|Actions|Viewer|Preview)\.(h|cpp)$)')
DB_HEADERS = re.compile(r'^(db/|BaseDM\.h|firebird/)')


def folder_of(rel):
    d = os.path.dirname(rel)
    if d.startswith("AppFramework"):
        return "AppFramework"      # one floor; its own order is its own
    parts = d.split("/")
    if parts[0] == "app" and len(parts) >= 2:
        return "app/" + parts[1]
    return d


def floor_of(folder):
    if folder.startswith("AppFramework"):
        return 0
    return FLOORS.get(folder)


def sources():
    for top in ("app", "AppFramework"):
        for dirpath, _, files in os.walk(os.path.join(ROOT, top)):
            for f in sorted(files):
                if f.endswith((".h", ".cpp")):
                    yield os.path.relpath(os.path.join(dirpath, f), ROOT)


def resolve(includer, name):
    here = os.path.dirname(includer)
    for base in [here] + SEARCH:
        cand = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(os.path.join(ROOT, cand)):
            return cand
    return None


def read_includes(rel):
    quoted, angled = [], []
    with open(os.path.join(ROOT, rel), encoding="utf-8", errors="replace") as f:
        for n, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if m:
                quoted.append((n, m.group(1)))
                continue
            m = ANGLE.match(line)
            if m:
                angled.append((n, m.group(1)))
    return quoted, angled


def main():
    files = list(sources())
    edges = []          # (from, line, to)
    widgets = {}        # file -> includes widgets itself
    db = {}
    angled_of = {}
    name_of = {}        # (from, line) -> the name as written
    for rel in files:
        quoted, angled = read_includes(rel)
        angled_of[rel] = angled
        widgets[rel] = any(WIDGET_HEADERS.match(os.path.basename(a)) or
                           a.startswith("QtWidgets") for _, a in angled)
        db[rel] = any(DB_HEADERS.match(a) for _, a in angled)
        for n, name in quoted:
            to = resolve(rel, name)
            if to is None:
                continue        # generated (KorvinaVersion.h) or system
            edges.append((rel, n, to))
            name_of[(rel, n)] = name
            if DB_HEADERS.match(name) or to in ("AppFramework/BaseDM.h",):
                db[rel] = True

    # a window: a file that (or whose header) uses widgets or the framework's
    # windows itself; what it merely includes does not make it one
    fw = {}

    def fw_window(f, seen=()):
        # a framework header is a window when it or what it includes of the
        # framework uses widgets
        if f not in fw:
            fw[f] = widgets.get(f, False) or any(
                t.startswith("AppFramework") and t not in seen and
                fw_window(t, seen + (f,)) for t in quoted_of.get(f, []))
        return fw[f]

    quoted_of = {}
    for f, _, t in edges:
        quoted_of.setdefault(f, []).append(t)
    uses_ui = {}
    for f, _, t in edges:
        if t.startswith("AppFramework") and fw_window(t):
            uses_ui[f] = True

    def is_window(f):
        if WINDOW_NAME.search(f):
            return True
        fs = [f, f[:-4] + ".h" if f.endswith(".cpp") else f[:-2] + ".cpp"]
        return any(widgets.get(x) or uses_ui.get(x) for x in fs)

    breaks = []
    folder_edges = {}
    for f, n, t in edges:
        ff, tf = folder_of(f), folder_of(t)
        if t.startswith(("bench/", "tests/")):
            breaks.append((f, n, t, "the program never includes bench/ or tests/"))
            continue
        if ff == tf:
            if ff.startswith("app/") and ff[4:] in SUBSYSTEMS and \
                    not is_window(f) and is_window(t):
                breaks.append((f, n, t, "an operation (no widgets) includes a window"))
            continue
        folder_edges.setdefault((ff, tf), (f, n, t))
        a, b = floor_of(ff), floor_of(tf)
        for folder in (ff, tf):
            if folder.startswith("app") and floor_of(folder) is None:
                breaks.append((f, n, t, "%s stands on no floor (add it to FLOORS)" % folder))
        if a is not None and b is not None and b > a:
            breaks.append((f, n, t, "upward: %s includes %s" %
                           (FLOOR_NAMES[a], FLOOR_NAMES[b])))
        if a == 4 and b == 4 and is_window(f) and is_window(t):
            breaks.append((f, n, t, "a window of %s includes a window of %s "
                           "(ask the main window)" % (ff, tf)))
        if ff == "app/money" and (DB_HEADERS.match(name_of[(f, n)]) or
                                  t == "AppFramework/BaseDM.h" or db.get(t) or is_window(t)):
            breaks.append((f, n, t, "money includes a database or a widget"))
    for rel in files:
        if folder_of(rel) == "app/money":
            for n, a in angled_of[rel]:
                if WIDGET_HEADERS.match(os.path.basename(a)) or a.startswith(("QtWidgets", "firebird/")):
                    breaks.append((rel, n, "<%s>" % a, "money uses a database or a widget"))

    # circles between folders
    graph = {}
    for (a, b) in folder_edges:
        graph.setdefault(a, set()).add(b)
    for f, n, t in edges:
        a, b = folder_of(f), folder_of(t)
        if a != b and reaches(graph, b, a):
            breaks.append((f, n, t, "circle: %s and %s include each other "
                           "(directly or round a circle)" % (a, b)))

    bad = 0
    used = set()
    for f, n, t, rule in sorted(set(breaks)):
        key = "%s -> %s" % (f, t)
        if key in ALLOWED:
            used.add(key)
            continue
        print("%s:%d: includes %s: %s" % (f, n, t, rule))
        bad += 1
    stale = sorted(ALLOWED - used)
    for key in stale:
        print("check-layers.py: allowed arrow no longer exists, remove it: " + key)
    if bad or stale:
        print("check-layers.py: %d include(s) break the layers" % bad)
        return 1
    print("check-layers.py: %d files, %d includes, all downward but %d "
          "allowed for now" % (len(files), len(edges), len(ALLOWED)))
    return 0


def reaches(graph, start, goal):
    seen, todo = set(), [start]
    while todo:
        x = todo.pop()
        if x == goal:
            return True
        if x in seen:
            continue
        seen.add(x)
        todo.extend(graph.get(x, ()))
    return False


if __name__ == "__main__":
    sys.exit(main())
