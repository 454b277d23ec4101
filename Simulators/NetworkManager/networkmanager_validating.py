'''NetworkManager stand-in that refuses what NetworkManager refuses.

python-dbusmock's networkmanager template with four things of the real daemon (1.42) added:

- every settings dictionary given to Settings.AddConnection, AddConnectionUnsaved or
  Settings.Connection.Update goes through libnm's own validation (new_from_dbus, normalize,
  verify, verify_secrets); a refusal fails the call with NetworkManager's error name and text;
- Update replaces all settings (the secrets stay when the update carries none), GetSettings
  leaves the secrets out and GetSecrets answers them as {setting: {key: value}};
- a Wi-Fi device has Disconnect (DEACTIVATING with USER_REQUESTED, then DISCONNECTED);
- ActivateConnection refuses a connection that is not a Wi-Fi one on a Wi-Fi device
  (ConnectionNotAvailable) and a Wi-Fi connection without the SSID of a visible access point;
- an access point can be given its key (SetAccessPointKey); a connection whose key differs is
  activated as NetworkManager does with a key the access point refuses: PREPARE, CONFIG,
  NEED_AUTH (supplicant disconnect), then FAILED with NO_SECRETS (no secret agent) and
  DISCONNECTED, each as the State/StateReason properties and the StateChanged signal, after the
  call has answered; the active connection is exported before (InterfacesAdded) and removed
  after.

Load with: python3 -m dbusmock --template <this file>
'''

import dbus
import gi

gi.require_version('NM', '1.0')
from gi.repository import GLib, NM  # noqa: E402

import dbusmock  # noqa: E402
from dbusmock import MOCK_IFACE  # noqa: E402
from dbusmock.templates import networkmanager as upstream  # noqa: E402
# The upstream template's D-Bus methods (AddWiFiDevice, AddAccessPoint, SetProperty, ...) are
# picked up from this module's names.
from dbusmock.templates.networkmanager import *  # noqa: F401,F403,E402
from dbusmock.templates.networkmanager import (  # noqa: E402
    ACCESS_POINT_IFACE, ACTIVE_CONNECTION_IFACE, CSETTINGS_IFACE, DEVICE_IFACE, MANAGER_IFACE,
    MANAGER_OBJ, SETTINGS_IFACE)

BUS_NAME = upstream.BUS_NAME
MAIN_OBJ = upstream.MAIN_OBJ
SYSTEM_BUS = True
IS_OBJECT_MANAGER = True

DEVICE_TYPE_WIFI = 2

# NMDeviceState and NMDeviceStateReason (nm-dbus-interface.h)
STATE_DISCONNECTED = 30
STATE_PREPARE = 40
STATE_CONFIG = 50
STATE_NEED_AUTH = 60
STATE_DEACTIVATING = 110
STATE_FAILED = 120
REASON_NONE = 0
REASON_NO_SECRETS = 7
REASON_SUPPLICANT_DISCONNECT = 8
REASON_USER_REQUESTED = 39
# NMActiveConnectionState
ACTIVE_ACTIVATING = 1
ACTIVE_DEACTIVATED = 4

CONNECTION_ERROR = 'org.freedesktop.NetworkManager.Settings.Connection.'
MANAGER_ERROR = 'org.freedesktop.NetworkManager.'


def _signature(value):
    '''The D-Bus signature of a value as dbus-python hands it over.'''
    if isinstance(value, dbus.Boolean):
        return 'b'
    if isinstance(value, dbus.Byte):
        return 'y'
    for kind, code in ((dbus.Int16, 'n'), (dbus.UInt16, 'q'), (dbus.Int32, 'i'), (dbus.UInt32, 'u'),
                       (dbus.Int64, 'x'), (dbus.UInt64, 't'), (dbus.Double, 'd'),
                       (dbus.ObjectPath, 'o'), (dbus.Signature, 'g'), (dbus.String, 's')):
        if isinstance(value, kind):
            return code
    if isinstance(value, (dbus.ByteArray, bytes)):
        return 'ay'
    if isinstance(value, dbus.Dictionary):
        return 'a{' + str(value.signature) + '}'
    if isinstance(value, dbus.Array):
        return 'a' + str(value.signature)
    if isinstance(value, dbus.Struct):
        return '(' + ''.join(_signature(v) for v in value) + ')'
    if isinstance(value, bool):
        return 'b'
    if isinstance(value, int):
        return 'i'
    if isinstance(value, str):
        return 's'
    raise ValueError(f'no D-Bus type for {value!r}')


def _plain(value):
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.ByteArray, bytes)):
        return bytes(value)
    if isinstance(value, dbus.Dictionary):
        return {_plain(k): _plain(v) for k, v in value.items()}
    if isinstance(value, (dbus.Array, dbus.Struct, list, tuple)):
        items = [_plain(v) for v in value]
        return tuple(items) if isinstance(value, dbus.Struct) else items
    if isinstance(value, bool):
        return bool(value)
    if isinstance(value, int):
        return int(value)
    if isinstance(value, float):
        return float(value)
    return str(value)


def _variant(settings):
    '''The settings as the GVariant a{sa{sv}} that libnm reads.'''
    outer = {}
    for name, setting in settings.items():
        inner = {}
        for key, value in setting.items():
            inner[str(key)] = GLib.Variant(_signature(value), _plain(value))
        outer[str(name)] = inner
    return GLib.Variant('a{sa{sv}}', outer)


def validate(settings):
    '''The connection libnm makes of the settings; fails as NetworkManager fails the call.'''
    try:
        connection = NM.SimpleConnection.new_from_dbus(_variant(settings))
        connection.normalize()
        connection.verify()
        connection.verify_secrets()
    except GLib.Error as e:
        name = 'Failed'
        if e.domain == GLib.quark_to_string(NM.ConnectionError.quark()):
            name = NM.ConnectionError(e.code).value_nick
        raise dbus.exceptions.DBusException(e.message, name=CONNECTION_ERROR + name)
    except ValueError as e:
        raise dbus.exceptions.DBusException(str(e), name=CONNECTION_ERROR + 'InvalidProperty')
    return connection


def _secret_keys(connection):
    '''(setting, key) of every secret the connection holds.'''
    secrets = connection.to_dbus(NM.ConnectionSerializationFlags.ONLY_SECRETS)
    keys = set()
    if secrets is not None:
        for name, setting in secrets.unpack().items():
            for key in setting:
                keys.add((name, key))
    return keys


def _store(obj, settings, connection):
    obj.settings = settings
    obj.secret_keys = _secret_keys(connection)


def _without_secrets(obj):
    settings = dbus.Dictionary({}, signature='sa{sv}')
    for name, setting in obj.settings.items():
        kept = dbus.Dictionary({k: v for k, v in setting.items() if (str(name), str(k)) not in obj.secret_keys},
                               signature='sv')
        settings[name] = kept
    return settings


def _secret(obj, setting, key):
    if (setting, key) not in getattr(obj, 'secret_keys', set()):
        return None
    return str(obj.settings[setting][key])


def ValidatedGetSettings(self):
    return _without_secrets(self)


def ValidatedGetSecrets(self, setting):
    answer = dbus.Dictionary({}, signature='sa{sv}')
    values = dbus.Dictionary({}, signature='sv')
    for (name, key) in getattr(self, 'secret_keys', set()):
        if name == setting:
            values[key] = self.settings[name][key]
    answer[setting] = values
    return answer


def ValidatedUpdate(self, settings):
    connection = validate(settings)
    if not _secret_keys(connection):
        # NetworkManager keeps the secrets it has when an update carries none.
        for (name, key) in getattr(self, 'secret_keys', set()):
            if name in settings:
                settings[name][key] = self.settings[name][key]
        connection = validate(settings)
    _store(self, dbus.Dictionary(settings, signature='sa{sv}'), connection)
    self.EmitSignal(CSETTINGS_IFACE, 'Updated', '', [])


@dbus.service.method(SETTINGS_IFACE, in_signature='a{sa{sv}}', out_signature='o')
def SettingsAddConnection(self, connection_settings):
    connection = validate(connection_settings)
    if 'uuid' not in connection_settings['connection']:
        # What normalize gave it; NetworkManager answers a connection without one the same way.
        connection_settings['connection']['uuid'] = connection.get_uuid()
    path = upstream.SettingsAddConnection(self, connection_settings)
    obj = dbusmock.get_object(path)
    _store(obj, connection_settings, connection)
    obj.ConnectionGetSettings = ValidatedGetSettings
    obj.ConnectionGetSecrets = ValidatedGetSecrets
    obj.ConnectionUpdate = ValidatedUpdate
    return path


@dbus.service.method(MOCK_IFACE, in_signature='ss', out_signature='')
def SetAccessPointKey(_self, ap_path, key):
    '''The key (WPA pass phrase or WEP key) the access point takes; without one it takes any.'''
    dbusmock.get_object(ap_path).key = str(key)


def _set_device_state(device, state, reason):
    old = device.Get(DEVICE_IFACE, 'State')
    device.Set(DEVICE_IFACE, 'State', dbus.UInt32(state))
    device.Set(DEVICE_IFACE, 'StateReason', dbus.Struct((dbus.UInt32(state), dbus.UInt32(reason)), signature='uu'))
    device.EmitSignal(DEVICE_IFACE, 'StateChanged', 'uuu',
                      [dbus.UInt32(state), dbus.UInt32(old), dbus.UInt32(reason)])


def _refused_key(connection_obj, ap):
    wanted = getattr(ap, 'key', None)
    if wanted is None:
        return False
    security = '802-11-wireless-security'
    given = _secret(connection_obj, security, 'psk')
    if given is None:
        index = int(connection_obj.settings.get(security, {}).get('wep-tx-keyidx', 0))
        given = _secret(connection_obj, security, f'wep-key{index}')
    return given != wanted


def _fail_activation(manager, device_path, active_path):
    device = dbusmock.get_object(device_path)
    device.Set(DEVICE_IFACE, 'ActiveConnection', dbus.ObjectPath(active_path))
    _set_device_state(device, STATE_PREPARE, REASON_NONE)
    _set_device_state(device, STATE_CONFIG, REASON_NONE)
    _set_device_state(device, STATE_NEED_AUTH, REASON_SUPPLICANT_DISCONNECT)
    _set_device_state(device, STATE_FAILED, REASON_NO_SECRETS)
    device.Set(DEVICE_IFACE, 'ActiveConnection', dbus.ObjectPath('/'))
    _set_device_state(device, STATE_DISCONNECTED, REASON_NONE)
    active = dbusmock.get_object(active_path)
    active.Set(ACTIVE_CONNECTION_IFACE, 'State', dbus.UInt32(ACTIVE_DEACTIVATED))
    actives = manager.Get(MANAGER_IFACE, 'ActiveConnections')
    if active_path in actives:
        actives.remove(dbus.ObjectPath(active_path))
        manager.SetProperty(MANAGER_OBJ, MANAGER_IFACE, 'ActiveConnections', actives)
    manager.object_manager_emit_removed(active_path)
    manager.RemoveObject(active_path)
    return False


def activate_connection(self, conn, dev, ap):
    if str(conn) not in dbusmock.get_object(upstream.SETTINGS_OBJ).Get(SETTINGS_IFACE, 'Connections'):
        raise dbus.exceptions.DBusException(f'Connection {conn} does not exist',
                                            name=MANAGER_ERROR + 'UnknownConnection')
    connection_obj = dbusmock.get_object(conn)
    settings = connection_obj.settings
    access_point = None
    if str(dev) != '/':
        device = dbusmock.get_object(dev)
        if device.Get(DEVICE_IFACE, 'DeviceType') == DEVICE_TYPE_WIFI:
            kind = str(settings['connection'].get('type', ''))
            name = str(settings['connection'].get('id', ''))
            interface = str(device.Get(DEVICE_IFACE, 'Interface'))
            if kind != '802-11-wireless':
                raise dbus.exceptions.DBusException(
                    f"Connection '{name}' is not available on device {interface} because device is not "
                    'compatible with the connection',
                    name=MANAGER_ERROR + 'ConnectionNotAvailable')
            ssid = bytes(settings['802-11-wireless']['ssid'])
            for path in device.access_points:
                candidate = dbusmock.get_object(path)
                if bytes(candidate.Get(ACCESS_POINT_IFACE, 'Ssid')) == ssid and (str(ap) in ('/', path)):
                    access_point = candidate
                    ap = dbus.ObjectPath(path)
                    break
            if access_point is None:
                raise dbus.exceptions.DBusException(
                    f"Connection '{name}' is not available on device {interface} at this time",
                    name=MANAGER_ERROR + 'ConnectionNotAvailable')
    if access_point is None or not _refused_key(connection_obj, access_point):
        return upstream.activate_connection(self, conn, dev, ap)

    actives = self.Get(MANAGER_IFACE, 'ActiveConnections')
    count = 0
    while dbus.ObjectPath(f'/org/freedesktop/NetworkManager/ActiveConnection/{count}') in actives:
        count += 1
    active_path = f'/org/freedesktop/NetworkManager/ActiveConnection/{count}'
    self.AddObject(active_path, ACTIVE_CONNECTION_IFACE,
                   {
                       'Devices': dbus.Array([dbus.ObjectPath(dev)], signature='o'),
                       'Default6': False,
                       'Default': False,
                       'Type': settings['connection']['type'],
                       'Vpn': False,
                       'Connection': dbus.ObjectPath(conn),
                       'Master': dbus.ObjectPath('/'),
                       'SpecificObject': dbus.ObjectPath(ap),
                       'Uuid': settings['connection']['uuid'],
                       'State': dbus.UInt32(ACTIVE_ACTIVATING),
                       'Id': settings['connection']['id'],
                   }, [])
    self.object_manager_emit_added(active_path)
    actives.append(dbus.ObjectPath(active_path))
    self.SetProperty(MANAGER_OBJ, MANAGER_IFACE, 'ActiveConnections', actives)
    # The attempt goes on after the call has answered, as NetworkManager's does.
    GLib.idle_add(_fail_activation, self, str(dev), active_path)
    return dbus.ObjectPath(active_path)


@dbus.service.method(MOCK_IFACE, in_signature='ssi', out_signature='s')
def AddWiFiDevice(self, device_name, iface_name, state):
    path = upstream.AddWiFiDevice(self, device_name, iface_name, state)
    dbusmock.get_object(path).AddMethod(DEVICE_IFACE, 'Disconnect', '', '', _disconnect_device)
    return path


def _disconnect_device(device):
    active = device.Get(DEVICE_IFACE, 'ActiveConnection')
    if str(active) == '/':
        raise dbus.exceptions.DBusException('This device is not active',
                                            name=MANAGER_ERROR + 'Device.NotActive')
    _set_device_state(device, STATE_DEACTIVATING, REASON_USER_REQUESTED)
    dbusmock.get_object(MANAGER_OBJ).RemoveActiveConnection(device.path, active)


def load(mock, parameters):
    upstream.load(mock, parameters)
    manager = dbusmock.get_object(MANAGER_OBJ)
    manager.activate_connection = activate_connection
    # A daemon of the version whose interface this stand-in follows.
    if 'Version' not in parameters:
        manager.Set(MANAGER_IFACE, 'Version', '1.42.4')

