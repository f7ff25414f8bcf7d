"""A small window at a fixed place whose label can be dragged away as a file
(text/uri-list). Prints one line per drag event it sees, for the test to read.
Run with the system Python, which has the GTK bindings:
    drag_source.py FILE X Y"""

import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402

path, x, y = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
uri = "file://" + path


def say(line):
    print(line, flush=True)


window = Gtk.Window(title="drag source")
window.set_default_size(120, 120)
window.move(x, y)
box = Gtk.EventBox()
box.add(Gtk.Label(label="drag me"))
window.add(box)
box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [Gtk.TargetEntry.new("text/uri-list", 0, 0)],
                    Gdk.DragAction.COPY | Gdk.DragAction.LINK)
box.connect("drag-begin", lambda *_: say("begin"))
box.connect("drag-data-get", lambda _w, _c, data, *_: (data.set_uris([uri]), say("data")))
box.connect("drag-failed", lambda _w, _c, result: (say(f"failed {result.value_nick}"), False)[1])
box.connect("drag-end", lambda *_: say("end"))
window.connect("map-event", lambda *_: say("ready"))
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
