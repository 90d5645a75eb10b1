#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
# A StatusNotifierItem host for desktop tests, and the client calls a test
# makes on the items it holds. Runs on the bus named by
# DBUS_SESSION_BUS_ADDRESS.
#
#   StatusNotifierHost.py host             own org.kde.StatusNotifierWatcher, with a
#                                          registered host, until SIGTERM
#   StatusNotifierHost.py watcher          the same, but the host registers only
#                                          on SIGUSR1 (a desktop shell that comes
#                                          up after its watcher)
#   StatusNotifierHost.py host SECONDS     a host whose watcher answers property
#                                          reads only after SECONDS, or never
#                                          when SECONDS is "never"
#   StatusNotifierHost.py flood N          makes the running watcher send its
#                                          StatusNotifierHostRegistered signal N
#                                          times, as fast as the bus takes them
#   StatusNotifierHost.py items            one registered item's bus name a line
#   StatusNotifierHost.py property NAME P  an item property (Id, Title, Menu, ...)
#   StatusNotifierHost.py menu NAME        "<id> <label>" a line for the exported menu
#   StatusNotifierHost.py activate NAME    the host's left click
#   StatusNotifierHost.py click NAME ID    a menu item chosen in the host's menu
import signal
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"
# The tests' own handle on the watcher.
TEST_CONTROL = "com.merlox.test.WatcherControl"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"
PROPERTIES = "org.freedesktop.DBus.Properties"

# Qt reads the watcher's properties through an introspected interface, so
# they must be declared, which dbus-python does not do by itself.
WATCHER_XML = """<!DOCTYPE node PUBLIC "-//freedesktop//DTD D-BUS Object Introspection 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd">
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
  <interface name="org.freedesktop.DBus.Properties">
    <method name="Get">
      <arg name="interface" type="s" direction="in"/><arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="GetAll">
      <arg name="interface" type="s" direction="in"/><arg name="values" type="a{sv}" direction="out"/>
    </method>
  </interface>
  <interface name="org.freedesktop.DBus.Introspectable">
    <method name="Introspect"><arg name="xml" type="s" direction="out"/></method>
  </interface>
</node>
"""


class Watcher(dbus.service.Object):
    def __init__(self, bus, host_registered, answer_after):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.bus = bus
        self.items = []
        self.host_registered = host_registered
        self.answer_after = answer_after
        self.unanswered = []

    def owner_changed(self, name, owner):
        if not owner and name in self.items:
            self.items.remove(name)
            self.StatusNotifierItemUnregistered(name)

    def register_host(self):
        self.host_registered = True
        self.StatusNotifierHostRegistered()
        return True

    @dbus.service.method(WATCHER, in_signature="s", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        # Qt names its own unique connection; others may pass an object path.
        name = service if not service.startswith("/") else sender
        if name not in self.items:
            self.items.append(name)
            # An item is gone when its connection is.
            self.bus.watch_name_owner(name, lambda owner: self.owner_changed(name, owner))
            self.StatusNotifierItemRegistered(name)

    @dbus.service.method(WATCHER, in_signature="s")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemUnregistered(self, service):
        pass

    @dbus.service.signal(WATCHER)
    def StatusNotifierHostRegistered(self):
        pass

    @dbus.service.method(TEST_CONTROL, in_signature="i")
    def Flood(self, count):
        for _ in range(count):
            self.StatusNotifierHostRegistered()

    def properties(self):
        return {
            "RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(self.host_registered),
            "ProtocolVersion": dbus.Int32(0),
        }

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v", async_callbacks=("reply", "error"))
    def Get(self, interface, name, reply, error):
        value = self.properties()[name]
        if self.answer_after is None:
            reply(value)
        elif self.answer_after == "never":
            self.unanswered.append(reply)
        else:
            GLib.timeout_add(int(float(self.answer_after) * 1000), lambda: reply(value) and False)

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self.properties()

    @dbus.service.method("org.freedesktop.DBus.Introspectable", out_signature="s")
    def Introspect(self):
        return WATCHER_XML


def host(host_registered, answer_after):
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    watcher = Watcher(bus, host_registered, answer_after)
    # The object answers before the name is taken, as a real watcher's does.
    name = dbus.service.BusName(WATCHER, bus)
    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, watcher.register_host)
    print("ready", flush=True)
    loop.run()
    del name, watcher


def item(bus, name):
    return bus.get_object(name, "/StatusNotifierItem")


def main(argv):
    command = argv[1] if len(argv) > 1 else ""
    if command in ("host", "watcher"):
        host(command == "host", argv[2] if len(argv) > 2 else None)
        return 0
    if command == "flood":
        watcher = dbus.SessionBus().get_object(WATCHER, "/StatusNotifierWatcher")
        watcher.Flood(int(argv[2]), dbus_interface=TEST_CONTROL, timeout=600)
        return 0
    bus = dbus.SessionBus()
    if command == "items":
        watcher = bus.get_object(WATCHER, "/StatusNotifierWatcher")
        for name in watcher.Get(WATCHER, "RegisteredStatusNotifierItems", dbus_interface=PROPERTIES):
            print(name)
    elif command == "property":
        print(item(bus, argv[2]).Get(ITEM, argv[3], dbus_interface=PROPERTIES))
    elif command == "menu":
        path = item(bus, argv[2]).Get(ITEM, "Menu", dbus_interface=PROPERTIES)
        menu = bus.get_object(argv[2], path)
        _, layout = menu.GetLayout(0, -1, dbus.Array([], signature="s"), dbus_interface=MENU)
        for child in layout[2]:
            print(int(child[0]), child[1].get("label", ""))
    elif command == "activate":
        item(bus, argv[2]).Activate(0, 0, dbus_interface=ITEM)
    elif command == "click":
        path = item(bus, argv[2]).Get(ITEM, "Menu", dbus_interface=PROPERTIES)
        bus.get_object(argv[2], path).Event(int(argv[3]), "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0),
                                              dbus_interface=MENU)
    else:
        print("unknown command", file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
