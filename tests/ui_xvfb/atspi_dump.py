# Prints the accessible tree of the running KaZiderOD as a screen reader sees
# it over AT-SPI: one line per object, "role: 'name'", indented by depth.
import sys
import time

import pyatspi


def walk(node, depth, out):
    try:
        role = node.getRoleName()
        name = node.name
    except Exception:
        return
    out.append("  " * depth + f"{role}: {name!r}")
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
