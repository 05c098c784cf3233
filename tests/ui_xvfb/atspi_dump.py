# Reads the running KaZiderOD as a screen reader does, over AT-SPI.
#
#   atspi_dump.py            prints the accessible tree: one line per object,
#                            "role: 'name'", indented by depth, with the
#                            labels it is labelled by and, for bars and
#                            drop-down lists, "= value"
#   atspi_dump.py --events   prints, until it is ended, the events that tell
#                            a screen reader of changes: a name or value that
#                            changed (with the object as it is then) and
#                            children added ("+ role: 'name'")
import sys
import time

import pyatspi


def labelled_by(node):
    try:
        relations = node.getRelationSet()
    except Exception:
        return []
    names = []
    for relation in relations:
        if relation.getRelationType() != pyatspi.RELATION_LABELLED_BY:
            continue
        for i in range(relation.getNTargets()):
            try:
                names.append(relation.getTarget(i).name)
            except Exception:
                pass
    return names


def value_of(node, role):
    """What a screen reader speaks as the control's value, or None."""
    try:
        if role == "progress bar":
            return "%g" % node.queryValue().currentValue
        if role == "combo box":
            # A drop-down list's entry is read as its text.
            text = node.queryText()
            return text.getText(0, text.characterCount)
    except Exception:
        pass
    return None


def key_bindings(node):
    """The keys that run the object's actions, as the toolkit tells them."""
    try:
        action = node.queryAction()
        return " ".join(b for b in (action.getKeyBinding(i) for i in range(action.nActions)) if b)
    except Exception:
        return ""


def walk(node, depth, out):
    try:
        role = node.getRoleName()
        name = node.name
    except Exception:
        return
    line = "  " * depth + f"{role}: {name!r}"
    # Qt also links a drop-down list to its label as a relation.
    for label in labelled_by(node):
        line += f" labelled by {label!r}"
    value = value_of(node, role)
    if value is not None:
        line += f" = {value!r}"
    keys = key_bindings(node) if role == "menu item" else ""
    if keys:
        line += f" keys {keys!r}"
    out.append(line)
    if depth > 14:
        return
    for i in range(node.childCount):
        try:
            walk(node.getChildAtIndex(i), depth + 1, out)
        except Exception:
            pass


def find_program():
    desktop = pyatspi.Registry.getDesktop(0)
    for _ in range(100):
        apps = [desktop.getChildAtIndex(i) for i in range(desktop.childCount)]
        apps = [a for a in apps if a is not None and (a.name or "") == "KaZiderOD"]
        if apps and apps[0].childCount > 0:
            return apps[0]
        time.sleep(0.2)
    return None


def print_tree():
    program = find_program()
    if program is None:
        print("no KaZiderOD on the accessibility bus", file=sys.stderr)
        return 1
    out = []
    walk(program, 0, out)
    print("\n".join(out))
    return 0


def describe(node):
    try:
        return f"{node.getRoleName()}: {node.name!r}"
    except Exception:
        return "(gone)"


def on_event(event):
    try:
        if event.host_application.name != "KaZiderOD":
            return
    except Exception:
        return
    line = f"{event.type} {describe(event.source)}"
    if event.type.startswith("object:children-changed"):
        line += " + " + describe(event.any_data)
    print(line, flush=True)


def print_events():
    for kind in ("object:property-change:accessible-name", "object:property-change:accessible-value",
                 "object:children-changed:add", "object:text-changed"):
        pyatspi.Registry.registerEventListener(on_event, kind)
    print("listening", flush=True)
    pyatspi.Registry.start()
    return 0


sys.exit(print_events() if sys.argv[1:] == ["--events"] else print_tree())
