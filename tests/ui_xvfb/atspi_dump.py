# Prints the accessible tree of the running KaZiderOD as a screen reader sees
# it over AT-SPI: one line per object, "role: 'name'", indented by depth.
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


def walk(node, depth, out):
    try:
        role = node.getRoleName()
        name = node.name
    except Exception:
        return
    line = "  " * depth + f"{role}: {name!r}"
    # Screen readers speak a drop-down list by its label, which Qt links to
    # it as a relation; its own name is the current entry.
    for label in labelled_by(node):
        line += f" labelled by {label!r}"
    out.append(line)
    if depth > 14:
        return
    for i in range(node.childCount):
        try:
            walk(node.getChildAtIndex(i), depth + 1, out)
        except Exception:
            pass


def main():
    desktop = pyatspi.Registry.getDesktop(0)
    apps = []
    for _ in range(100):
        apps = [desktop.getChildAtIndex(i) for i in range(desktop.childCount)]
        apps = [a for a in apps if a is not None and (a.name or "") == "KaZiderOD"]
        if apps and apps[0].childCount > 0:
            break
        time.sleep(0.2)
    if not apps:
        print("no KaZiderOD on the accessibility bus", file=sys.stderr)
        return 1
    out = []
    walk(apps[0], 0, out)
    print("\n".join(out))
    return 0


sys.exit(main())
