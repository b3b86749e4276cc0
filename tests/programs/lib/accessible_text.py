#!/usr/bin/python3
"""What accessibility tools read of a program's text fields, through the desktop's AT-SPI bus
(the session bus in DBUS_SESSION_BUS_ADDRESS leads to it). Run with the system's python3, which
has the GObject bindings.

  accessible_text.py fields PID
      Prints each editable text field of the program with process id PID, one a line: its role
      name ("text", "password text"), a tab, the text it gives ("-" when it gives none), a tab,
      and its place on the screen: x, y, width and height, blank-separated.
  accessible_text.py listen FILE
      Records every text change that any program reports on the bus, one a line in FILE: the
      kind ("insert" or "delete"), a blank and the text the event carries. Prints "ready" once
      registered; runs until it is killed."""
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def fields(pid):
    desktop = Atspi.get_desktop(0)
    found = []

    def walk(node, depth):
        if node is None or depth > 60:
            return
        role = node.get_role_name()
        if role in ("text", "password text", "entry") and \
                node.get_state_set().contains(Atspi.StateType.EDITABLE):
            text = Atspi.Text.get_text(node, 0, -1) if "Text" in node.get_interfaces() else "-"
            box = Atspi.Component.get_extents(node, Atspi.CoordType.SCREEN)
            found.append((role, text,
                          f"{box.x} {box.y} {box.width} {box.height}"))
        for i in range(node.get_child_count()):
            walk(node.get_child_at_index(i), depth + 1)

    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() == pid:
            walk(app, 0)
    for role, text, box in found:
        print(f"{role}\t{text}\t{box}")


def listen(path):
    out = open(path, "a", encoding="utf-8")

    def changed(event):
        kind = event.type.rsplit(":", 1)[-1]
        out.write(f"{kind} {event.any_data}\n")
        out.flush()

    listener = Atspi.EventListener.new(changed)
    listener.register("object:text-changed:insert")
    listener.register("object:text-changed:delete")
    print("ready", flush=True)
    Atspi.event_main()


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "fields":
        fields(int(sys.argv[2]))
    elif len(sys.argv) == 3 and sys.argv[1] == "listen":
        listen(sys.argv[2])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
