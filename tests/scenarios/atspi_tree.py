#!/usr/bin/python3
# Reads the accessibility tree of one application through AT-SPI (the
# desktop's accessibility bus, found through the session bus) and prints it as
# JSON: one object per node with its path, role, name, states and actions.
# Tables are listed without their cells. With --press NAME, first runs the
# first action of the push button or check box named NAME.
#
#   atspi_tree.py PID [--press NAME]
#   atspi_tree.py PID --listen SECONDS
# The second form prints "ready" once it listens, then after SECONDS the
# focus, name and children events it heard as JSON.
import json
import sys
import time

import pyatspi


def find_application(pid, seconds=20):
    deadline = time.time() + seconds
    while time.time() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except Exception:
                pass
        time.sleep(0.2)
    return None


def node_record(node, path):
    try:
        states = sorted(pyatspi.stateToString(s) for s in node.getState().getStates())
    except Exception:
        states = []
    actions = []
    try:
        action = node.queryAction()
        actions = [action.getName(i) for i in range(action.nActions)]
    except NotImplementedError:
        pass
    except Exception:
        pass
    return {"path": path, "role": node.getRoleName(), "name": node.name or "", "states": states,
            "actions": actions, "children": node.childCount}


def walk(node, path, out, depth=0):
    out.append(node_record(node, path))
    if depth > 12 or node.getRoleName() == "table":
        return
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            walk(child, path + "/" + str(i), out, depth + 1)


def listen(pid, seconds):
    from gi.repository import GLib

    events = []

    def heard(event):
        try:
            name = event.source.name or ""
        except Exception:
            name = ""
        events.append({"type": event.type, "name": name, "detail1": event.detail1})

    kinds = ["focus:", "object:state-changed:focused", "object:property-change:accessible-name",
             "object:children-changed"]
    pyatspi.Registry.registerEventListener(heard, *kinds)

    def ready():
        print("ready", flush=True)
        return False

    GLib.timeout_add(200, ready)
    GLib.timeout_add(int(seconds * 1000), lambda: pyatspi.Registry.stop() or False)
    pyatspi.Registry.start()
    print(json.dumps({"events": events}), flush=True)
    return 0


def main():
    pid = int(sys.argv[1])
    if len(sys.argv) >= 4 and sys.argv[2] == "--listen":
        if find_application(pid) is None:
            print(json.dumps({"error": "application %d not on the accessibility bus" % pid}))
            return 2
        return listen(pid, float(sys.argv[3]))
    press = None
    if len(sys.argv) >= 4 and sys.argv[2] == "--press":
        press = sys.argv[3]
    app = find_application(pid)
    if app is None:
        print(json.dumps({"error": "application %d not on the accessibility bus" % pid}))
        return 2
    out = []
    walk(app, "", out)
    if press is not None:
        def find(node):
            if node.name == press and node.getRoleName() in ("push button", "check box"):
                return node
            if node.getRoleName() == "table":
                return None
            for i in range(node.childCount):
                child = node.getChildAtIndex(i)
                found = find(child) if child is not None else None
                if found is not None:
                    return found
            return None
        target = find(app)
        if target is None:
            print(json.dumps({"error": "no button named " + press}))
            return 3
        target.queryAction().doAction(0)
    print(json.dumps({"nodes": out}))
    return 0


if __name__ == "__main__":
    sys.exit(main())
