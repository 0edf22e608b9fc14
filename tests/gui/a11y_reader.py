#!/usr/bin/env python3
"""Reads the real window through AT-SPI as a screen reader does, and uses it the same way.

Usage: a11y_reader.py OUTDIR COMMAND...   (COMMAND starts the program; run inside a D-Bus
session whose accessibility bus is reachable, with DISPLAY set)

Steps, as the mouse test takes them: the application named and its window there as it
registers; the waiting form (roles, names, descriptions, states,
the label relations, the live status line); a department chosen through the drop-down's
selection; the description set through its editable text; the start button pressed through
its action; the run's end: the end button, the focus on it, the result table with its
headers and cells, the log read line by line, the countdown's name changes without an
announcement for each; "Ende" pressed through its action ends the program with 0.
Events are waited for, the tree polled with a bounded deadline; nothing sleeps as readiness.
"""
import os
import re
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

TITLE = "ZEL-Tool.iperf 1.8.6"
OUT = sys.argv[1]
COMMAND = sys.argv[2:]

events = []  # (type, source role, source name, detail1, any_data as text)


registered = []  # (application name, its window's role and name), asked as it registered


def on_event(e):
    try:
        role, name = e.source.getRole(), e.source.name
    except Exception:  # the source may be gone already
        role, name = None, None
    data = e.any_data if isinstance(e.any_data, str) else ""
    events.append((e.type, role, name, e.detail1, data))
    if role == pyatspi.ROLE_DESKTOP_FRAME and e.type.startswith("object:children-changed:add"):
        # An application registering: ask it at once, as a reader that announces new windows.
        try:
            app = e.any_data
            frame = app.getChildAtIndex(0) if app.childCount else None
            registered.append((app.name, frame and frame.getRole(), frame and frame.name))
        except Exception:
            registered.append((None, None, None))


for kind in ("object:state-changed", "object:text-changed:insert",
             "object:property-change:accessible-name", "object:children-changed", "window:activate"):
    pyatspi.Registry.registerEventListener(on_event, kind)

app_proc = None
log = open(os.path.join(OUT, "a11y-app.log"), "w")


def dump_events():
    with open(os.path.join(OUT, "a11y-events.txt"), "w") as f:
        for ev in events:
            f.write(repr(ev) + "\n")


def fail(msg):
    print("FAIL: " + msg, file=sys.stderr)
    dump_events()
    if app_proc and app_proc.poll() is None:
        app_proc.kill()
    sys.exit(1)


ctx = GLib.MainContext.default()


def wait_for(what, cond, seconds=30):
    """Runs the event loop until cond() gives a true value (checked after every event and at
    least every 100 ms), at most `seconds`."""
    deadline = time.monotonic() + seconds
    while True:
        try:
            got = cond()
        except Exception:  # a part read while it was being replaced
            got = None
        if got:
            return got
        if time.monotonic() > deadline:
            fail("timed out waiting for " + what)
        if app_proc and app_proc.poll() is not None:
            fail("the program ended (status %s) while waiting for %s" % (app_proc.returncode, what))
        GLib.timeout_add(100, lambda: False)
        ctx.iteration(True)


def walk(acc):
    yield acc
    for i in range(acc.childCount):
        c = acc.getChildAtIndex(i)
        if c is not None:
            yield from walk(c)


def find(root, role, name=None):
    for a in walk(root):
        if a.getRole() == role and (name is None or a.name == name):
            return a
    return None


def states(acc):
    return acc.getState()


def has(acc, st):
    return acc.getState().contains(st)


def check(cond, msg):
    if not cond:
        fail(msg)


def text_of(acc):
    t = acc.queryText()
    return t.getText(0, -1)


def seen(kind, name=None, data=None, since=0):
    for ev in events[since:]:
        if ev[0].startswith(kind) and (name is None or ev[2] == name) and \
                (data is None or ev[4] == data):
            return ev
    return None


# ---- Start: the program registers its window on the accessibility bus.
app_proc = subprocess.Popen(COMMAND, stdout=log, stderr=subprocess.STDOUT)


def app_frame():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None or app.name != TITLE:
            continue
        frame = app.getChildAtIndex(0) if app.childCount else None
        if frame is not None and frame.childCount > 0:
            return frame
    return None


frame = wait_for("the window on the accessibility bus", app_frame)
# At the moment it registered, the application already had its name and its window.
check((TITLE, pyatspi.ROLE_FRAME, TITLE) in registered,
      "the application as it registered: %r" % registered)
check(frame.getRole() == pyatspi.ROLE_FRAME, "window role %s" % frame.getRoleName())
check(frame.name == TITLE, "window name %r" % frame.name)
check(frame.getApplication().toolkitName == "ZEL-Tool.iperf", "toolkit name")

# The window is the active one while it has the keyboard: the keyboard given to the screen's
# root window and back (there is no window manager: the test moves it).
def focus(window):
    subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True, timeout=30)


root = re.search(r"Window id: (0x[0-9a-f]+)",
                 subprocess.run(["xwininfo", "-root"], capture_output=True, text=True,
                                check=True).stdout).group(1)
own = subprocess.run(["xdotool", "search", "--name", "^%s$" % re.escape(TITLE)],
                     capture_output=True, text=True, check=True).stdout.split()[0]
focus(root)
wait_for("the window inactive", lambda: not has(frame, pyatspi.STATE_ACTIVE))
mark = len(events)
focus(own)
wait_for("the window active", lambda: has(frame, pyatspi.STATE_ACTIVE))
wait_for("the window's activation as an event", lambda: seen("window:activate", TITLE, None, mark))

# ---- Waiting for a department.
status = wait_for("the status line", lambda: find(frame, pyatspi.ROLE_STATUS_BAR))
check(status.name == "Fachbereich wählen, dann starten.", "status %r" % status.name)
attrs = dict(a.split(":", 1) for a in status.getAttributes())
check(attrs.get("live") == "polite" and attrs.get("container-live") == "polite",
      "status line is no polite live region: %r" % attrs)
check(text_of(status) == status.name, "status text %r" % text_of(status))

for want in ("ZEL-Tool.iperf 1.8.6", "Quellmark  ·  KWT"):
    check(find(frame, pyatspi.ROLE_LABEL, want) is not None, "header line %r missing" % want)

combo = find(frame, pyatspi.ROLE_COMBO_BOX)
check(combo is not None, "no combo box")
check(combo.name == "Fachbereich", "combo name %r" % combo.name)
check(combo.description == "Fachbereich wählen", "combo description %r" % combo.description)
for st in (pyatspi.STATE_FOCUSABLE, pyatspi.STATE_ENABLED, pyatspi.STATE_EXPANDABLE):
    check(has(combo, st), "combo lacks %s" % st)
check(combo.querySelection().nSelectedChildren == 0, "a department is selected at the start")
options = find(combo, pyatspi.ROLE_LIST)
check(options is not None and options.childCount > 0, "the drop-down has no option list")
first_option = options.getChildAtIndex(0).name
check(options.getChildAtIndex(0).getRole() == pyatspi.ROLE_LIST_ITEM, "option role")

label = find(frame, pyatspi.ROLE_LABEL, "Fachbereich")
check(label is not None, "no label \"Fachbereich\"")
rel = [r for r in label.getRelationSet() if r.getRelationType() == pyatspi.RELATION_LABEL_FOR]
check(rel and rel[0].getTarget(0) == combo, "label \"Fachbereich\" does not label the combo box")

entry = find(frame, pyatspi.ROLE_ENTRY)
check(entry is not None and entry.name == "Beschreibung", "entry %r" % (entry and entry.name))
check(entry.description == "Kurze Beschreibung (optional)", "entry description %r" % entry.description)
check(text_of(entry) == "", "the placeholder is the entry's value: %r" % text_of(entry))
for st in (pyatspi.STATE_EDITABLE, pyatspi.STATE_MULTI_LINE, pyatspi.STATE_FOCUSABLE):
    check(has(entry, st), "entry lacks %s" % st)

start = find(frame, pyatspi.ROLE_PUSH_BUTTON, "Messung starten")
check(start is not None, "no start button")
check(not has(start, pyatspi.STATE_ENABLED) and not has(start, pyatspi.STATE_SENSITIVE),
      "start button usable before a department is chosen")
check(find(frame, pyatspi.ROLE_PUSH_BUTTON, "Ende") is None, "end button shown before the run")
log_acc = find(frame, pyatspi.ROLE_LOG)
check(log_acc is not None and has(log_acc, pyatspi.STATE_READ_ONLY), "no read-only log")

# The keyboard starts on the drop-down.
wait_for("the focus on the drop-down", lambda: has(combo, pyatspi.STATE_FOCUSED))

# Where the start button is drawn, the window's hit test finds it.
comp = start.queryComponent()
x, y, w, h = comp.getExtents(pyatspi.DESKTOP_COORDS)
fx, fy, fw, fh = frame.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
check(w > 0 and h > 0 and fx <= x and fy <= y and x + w <= fx + fw and y + h <= fy + fh,
      "start button %r outside the window %r" % ((x, y, w, h), (fx, fy, fw, fh)))
hit = frame.queryComponent().getAccessibleAtPoint(x + w // 2, y + h // 2, pyatspi.DESKTOP_COORDS)
check(hit == start, "hit test at the start button gives %r" % (hit and hit.name))

# ---- Ready: the drop-down opened through its action, a department chosen through its
# selection (which closes it again).
mark = len(events)
check(combo.queryAction().getName(0) == "press", "drop-down action %r" % combo.queryAction().getName(0))
check(combo.queryAction().doAction(0), "opening the drop-down was refused")
wait_for("the drop-down expanded", lambda: has(combo, pyatspi.STATE_EXPANDED))
wait_for("the expanded state as an event",
         lambda: seen("object:state-changed:expanded", "Fachbereich", None, mark))
check(combo.querySelection().selectChild(0), "selecting the first department was refused")
wait_for("the drop-down closed", lambda: not has(combo, pyatspi.STATE_EXPANDED))
wait_for("the start button enabled", lambda: has(start, pyatspi.STATE_ENABLED))
wait_for("the status \"Bereit\"", lambda: status.name == "Bereit — Messung starten.")
wait_for("the announcement \"Bereit\"",
         lambda: seen("object:text-changed:insert", status.name, "Bereit — Messung starten.", mark))
wait_for("the enabled state as an event",
         lambda: seen("object:state-changed:enabled", "Messung starten", None, mark))
check(combo.querySelection().getSelectedChild(0).name == first_option, "selected option")

# The description through its editable text, taken by the rules of typing.
desc = "Raum 2.14 WLAN Test"
mark = len(events)
check(entry.queryEditableText().setTextContents(desc), "setting the description was refused")
wait_for("the description's text", lambda: text_of(entry) == desc)
wait_for("the description's text event",
         lambda: seen("object:text-changed:insert", "Beschreibung", None, mark))

# ---- Running: the start button pressed through its action.
mark = len(events)
action = start.queryAction()
check(action.nActions == 1 and action.getName(0) == "click", "start button action")
check(action.doAction(0), "pressing the start button was refused")
wait_for("the announcement \"Messung läuft …\"",
         lambda: seen("object:text-changed:insert", None, "Messung läuft …", mark))
progress = wait_for("the progress bar", lambda: find(frame, pyatspi.ROLE_PROGRESS_BAR))
check(has(progress, pyatspi.STATE_BUSY), "the progress bar is not busy while it runs")
wait_for("the form gone", lambda: find(frame, pyatspi.ROLE_COMBO_BOX) is None)

# ---- The run ends: the end button appears and takes the keyboard.
end = wait_for("the end button", lambda: find(frame, pyatspi.ROLE_PUSH_BUTTON, "Ende"), 120)
wait_for("the focus on \"Ende\" as an event",
         lambda: any(ev[0] == "object:state-changed:focused" and ev[2] == "Ende" and ev[3] == 1
                     for ev in events[mark:]))
check(find(frame, pyatspi.ROLE_PROGRESS_BAR) is None, "progress bar left after the run")

table = wait_for("the result table", lambda: find(frame, pyatspi.ROLE_TABLE))
t = table.queryTable()
check(t.nColumns == 8, "table columns %d" % t.nColumns)
check(t.nRows == 2, "table rows %d, want the stand-in portal's 2 targets" % t.nRows)
headers = [t.getColumnHeader(c).name for c in range(t.nColumns)]
check(headers == ["Ziel", "DNS", "Ping", "HTTP", "HTTPS", "TCP", "Up", "Down"],
      "column headers %r" % headers)
words = re.compile(r"(^|, )(OK|teilweise|fehlgeschlagen|nicht getestet)$")
grid = []
for r in range(t.nRows):
    rh = t.getRowHeader(r)
    check(rh is not None and rh.getRole() == pyatspi.ROLE_ROW_HEADER, "row %d has no header" % r)
    check(rh.name and not rh.name.endswith("…"), "row header %r" % rh.name)
    row = [rh.name]
    for c in range(1, t.nColumns):
        cell = t.getAccessibleAt(r, c)
        check(cell is not None and cell.getRole() == pyatspi.ROLE_TABLE_CELL, "cell %d,%d" % (r, c))
        check(words.search(cell.name), "cell %d,%d name %r has no level in words" % (r, c, cell.name))
        tc = cell.queryTableCell()
        ok, at_row, at_column = tc.position
        check(ok and (at_row, at_column) == (r, c), "cell %d,%d says it is at %r" % (r, c, tc.position))
        col_headers = tc.columnHeaderCells
        check(len(col_headers) == 1 and col_headers[0].name == headers[c],
              "cell %d,%d column header" % (r, c))
        row_headers = tc.rowHeaderCells
        check(len(row_headers) == 1 and row_headers[0].name == rh.name, "cell %d,%d row header" % (r, c))
        row.append(cell.name)
    grid.append(row)
with open(os.path.join(OUT, "a11y-grid.txt"), "w") as f:
    for row in grid:
        f.write(" | ".join(row) + "\n")
# The stand-in world's DNS answers private addresses only: a partial verdict somewhere, and
# the untested columns say so in words.
flat = [c for row in grid for c in row[1:]]
check(any(c.endswith("teilweise") for c in flat), "no partial verdict in words: %r" % flat)
check(any(c.endswith("nicht getestet") for c in flat), "no untested cell in words: %r" % flat)

# The log: every line, read line by line.
text = text_of(log_acc)
lines = text.split("\n")
check("Lade Messziele vom Portal …" in lines, "log lacks the loading line")
check(any(l.startswith("Sende Ergebnis an das VKR-Portal") for l in lines), "log lacks the post line")
lt = log_acc.queryText()
first, s0, e0 = lt.getStringAtOffset(0, pyatspi.TEXT_GRANULARITY_LINE)
check(first.rstrip("\n") == lines[0] and s0 == 0, "first line %r" % first)
second, s1, e1 = lt.getStringAtOffset(e0, pyatspi.TEXT_GRANULARITY_LINE)
check(second.rstrip("\n") == lines[1] and s1 == e0, "second line %r" % second)
check(lt.characterCount == len(text), "log length %d, text %d" % (lt.characterCount, len(text)))


# Every line reached the reader as text inserted at the log's end, where the text before it
# ended: together the insertions are the whole log.
def log_inserts():
    return [ev for ev in events
            if ev[0].startswith("object:text-changed:insert") and ev[1] == pyatspi.ROLE_LOG]


wait_for("the log told as inserted text",
         lambda: "".join(ev[4] for ev in log_inserts()) == text_of(log_acc), 10)
at = 0
for ev in log_inserts():
    check(ev[3] == at, "log text inserted at %d, where its end was %d" % (ev[3], at))
    at += len(ev[4])

# ---- Counting down: the status line's name follows every second, while its announcements
# come only at the countdown's points (the start was one).
mark = len(events)
wait_for("three seconds of countdown",
         lambda: sum(1 for ev in events[mark:] if ev[0] == "object:property-change:accessible-name"
                     and ev[1] == pyatspi.ROLE_STATUS_BAR) >= 3, 30)
spoken = [ev for ev in events[mark:] if ev[0] == "object:text-changed:insert" and
          ev[1] == pyatspi.ROLE_STATUS_BAR]
check(len(spoken) <= 1, "the countdown is announced every second: %r" % spoken)

# ---- "Ende" through its action ends the program at once.
check(end.queryAction().doAction(0), "pressing Ende was refused")
try:
    rc = app_proc.wait(timeout=10)
except subprocess.TimeoutExpired:
    fail("the program still runs 10 s after Ende")
check(rc == 0, "program status %r after Ende" % rc)
dump_events()
print("PASS a11y: roles, names, states, table, log and events read; buttons pressed by action")
