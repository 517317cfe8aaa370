"""Fills the fake Bluetooth service (python3-dbusmock's bluez5 template) on
the test's private system bus, or drives it.

  fake_bluez.py setup        adapter, two devices, GATT objects
  fake_bluez.py notify HEX   the notifying characteristic sends bytes
  fake_bluez.py writes       the values written so far, one hex line each
"""
import os
import sys

import dbus

bus = dbus.bus.BusConnection(os.environ['DBUS_SYSTEM_BUS_ADDRESS'])
DEV = '/org/bluez/hci0/dev_11_22_33_AA_BB_CC'
UART = DEV + '/service0010'
TX = UART + '/char0011'      # write with response
RX = UART + '/char0013'      # read and notify
CCC = RX + '/desc0015'
GCHAR = 'org.bluez.GattCharacteristic1'


def mock(path):
    return dbus.Interface(bus.get_object('org.bluez', path), 'org.freedesktop.DBus.Mock')


def setup():
    bluez = dbus.Interface(bus.get_object('org.bluez', '/'), 'org.bluez.Mock')
    bluez.AddAdapter('hci0', 'host')
    bluez.AddDevice('hci0', '11:22:33:AA:BB:CC', 'Tag "one"')
    bluez.AddDevice('hci0', '44:55:66:DD:EE:FF', 'second')
    root = mock('/')
    root.AddObject(DEV + '/service0001', 'org.bluez.GattService1',
                   {'UUID': '0000180d-0000-1000-8000-00805f9b34fb', 'Device': dbus.ObjectPath(DEV),
                    'Primary': True}, [])
    root.AddObject(UART, 'org.bluez.GattService1',
                   {'UUID': '6e400001-b5a3-f393-e0a9-e50e24dcca9e', 'Device': dbus.ObjectPath(DEV),
                    'Primary': True}, [])
    root.AddObject(TX, GCHAR,
                   {'UUID': '6e400002-b5a3-f393-e0a9-e50e24dcca9e', 'Service': dbus.ObjectPath(UART),
                    'Flags': dbus.Array(['write'], signature='s')},
                   [('WriteValue', 'aya{sv}', '', '')])
    root.AddObject(RX, GCHAR,
                   {'UUID': '6e400003-b5a3-f393-e0a9-e50e24dcca9e', 'Service': dbus.ObjectPath(UART),
                    'Flags': dbus.Array(['read', 'notify'], signature='s')},
                   [('ReadValue', 'a{sv}', 'ay', 'ret = dbus.Array([dbus.Byte(0x48), dbus.Byte(0), dbus.Byte(0x22), '
                                                 'dbus.Byte(0xE9)], signature="y")'),
                    ('StartNotify', '', '', ''), ('StopNotify', '', '', '')])
    root.AddObject(CCC, 'org.bluez.GattDescriptor1',
                   {'UUID': '00002902-0000-1000-8000-00805f9b34fb', 'Characteristic': dbus.ObjectPath(RX)},
                   [('ReadValue', 'a{sv}', 'ay', 'raise dbus.exceptions.DBusException("Not permitted", '
                                                 'name="org.bluez.Error.NotPermitted")')])


def notify(hexbytes):
    value = dbus.Array([dbus.Byte(b) for b in bytes.fromhex(hexbytes)], signature='y')
    mock(RX).EmitSignal('org.freedesktop.DBus.Properties', 'PropertiesChanged', 'sa{sv}as',
                        [GCHAR, dbus.Dictionary({'Value': value}, signature='sv'), dbus.Array([], signature='s')])


def writes():
    for _, method, args in mock(TX).GetCalls():
        if method == 'WriteValue':
            print(bytes(args[0]).hex(), args[1].get('type', ''))


if __name__ == '__main__':
    {'setup': lambda: setup(), 'notify': lambda: notify(sys.argv[2]), 'writes': lambda: writes()}[sys.argv[1]]()
