#!/usr/bin/python3
"""A screen reader's view of one program, for the tests.

Usage: atspi_probe.py

Connects to the accessibility bus of the session (DBUS_SESSION_BUS_ADDRESS), listens to the
events a screen reader acts on, and answers commands read one per line from standard input
with one line of JSON each on standard output:

  follow PID       the program to read: the one with this process id
  events           the focus and caret events of the program since the last call, oldest first
  windows          the program's windows: name, role, states, extents
  tree             every node under the program's windows: depth, name, role, states, extents
                   (screen coordinates), actions, and whether its parent is the node it was
                   found under
  caret NAME       the caret offset of the text object named NAME
  hit X Y          the deepest node at the screen point, as a reader's hit test finds it
  quit             ends the probe

Exits with 77 when pyatspi cannot be loaded.
"""

import json
import sys

try:
    import gi

    gi.require_version("Atspi", "2.0")
    from gi.repository import GLib
    import pyatspi
except Exception as error:  # noqa: BLE001 - any failure to load means the stack is missing
    print(json.dumps({"error": "pyatspi cannot be loaded: %s" % error}), flush=True)
    sys.exit(77)

# The program's events may come before the test knows its process id: every event is kept with
# its process, and those of the followed program are answered.
PID = -1
EVENTS = []


def reply(value):
    print(json.dumps(value), flush=True)


def pid_of(accessible):
    try:
        return accessible.get_process_id()
    except Exception:  # noqa: BLE001 - a node that went away
        return -1


def on_event(event):
    try:
        name = event.source.name
        role = event.source.getRoleName()
    except Exception:  # noqa: BLE001
        name, role = "", ""
    EVENTS.append({"pid": pid_of(event.source), "type": event.type, "name": name, "role": role,
                   "detail1": event.detail1})


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        if app is not None and pid_of(app) == PID:
            return app
    return None


def describe(node, depth=0, parent=None):
    entry = {"depth": depth, "name": node.name or "", "role": node.getRoleName()}
    entry["states"] = sorted(pyatspi.stateToString(s) for s in node.getState().getStates())
    try:
        x, y, width, height = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        entry["extents"] = [x, y, width, height]
    except NotImplementedError:
        entry["extents"] = None
    try:
        action = node.queryAction()
        entry["actions"] = [action.getName(i) for i in range(action.nActions)]
    except NotImplementedError:
        entry["actions"] = []
    if parent is not None:
        entry["parentIsFinder"] = node.parent == parent
    return entry


def walk(node, depth, found):
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is None:
            found.append({"depth": depth, "name": "", "role": "missing child"})
            continue
        found.append(describe(child, depth, node))
        walk(child, depth + 1, found)


def find(node, name):
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is None:
            continue
        if child.name == name:
            return child
        deeper = find(child, name)
        if deeper is not None:
            return deeper
    return None


def command(line):
    global PID
    words = line.split()
    if not words:
        return True
    app = application()
    if app is not None:
        # What a reader asks is answered from the program, not from what was cached earlier.
        app.clearCache()
    if words[0] == "quit":
        pyatspi.Registry.stop()
        return False
    if words[0] == "follow":
        PID = int(words[1])
        reply({"following": True})
    elif words[0] == "events":
        reply([event for event in EVENTS if event["pid"] == PID])
        EVENTS.clear()
    elif app is None:
        reply({"error": "no program with process %d on the accessibility bus" % PID})
    elif words[0] == "windows":
        reply([describe(app.getChildAtIndex(i), 0, app) for i in range(app.childCount)])
    elif words[0] == "tree":
        found = []
        walk(app, 0, found)
        reply(found)
    elif words[0] == "caret":
        node = find(app, " ".join(words[1:]))
        reply({"caret": node.queryText().caretOffset} if node is not None else {"error": "not found"})
    elif words[0] == "hit":
        x, y = int(words[1]), int(words[2])
        hit = None
        for index in range(app.childCount):
            window = app.getChildAtIndex(index)
            node = window
            while node is not None:
                try:
                    deeper = node.queryComponent().getAccessibleAtPoint(x, y, pyatspi.DESKTOP_COORDS)
                except NotImplementedError:
                    deeper = None
                if deeper is None or deeper == node:
                    break
                node = deeper
                hit = node
            if hit is not None:
                break
        reply(describe(hit) if hit is not None else {"error": "nothing there"})
    else:
        reply({"error": "unknown command " + words[0]})
    return True


def on_input(source, condition):
    line = sys.stdin.readline()
    if not line:
        pyatspi.Registry.stop()
        return False
    try:
        return command(line)
    except Exception as error:  # noqa: BLE001 - every command gets its answer
        reply({"error": "%s: %s" % (type(error).__name__, error)})
        return True


pyatspi.Registry.registerEventListener(
    on_event, "focus:", "object:state-changed:focused", "object:text-caret-moved"
)
GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_input)
reply({"ready": True})
pyatspi.Registry.start()
