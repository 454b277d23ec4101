'''NetworkManager stand-in that refuses what NetworkManager refuses.

python-dbusmock's networkmanager template with what the real daemon (1.42) does added:

- every settings dictionary given to Settings.AddConnection, AddConnectionUnsaved or
  Settings.Connection.Update and Update2 goes through libnm's own validation (new_from_dbus,
  normalize, verify, verify_secrets), after the daemon's strict reading (unknown settings and
  keys refused), reading the deprecated addresses and routes where both forms are sent, as the
  daemon does; a refusal fails the call with NetworkManager's error name and text; a second
  connection of one uuid is refused;
- GetSettings answers the normalised connection as the daemon serialises it (deprecated forms
  beside the new ones, DNS servers too), without secrets; Update replaces all settings but the
  uuid (the secrets stay when the update carries none, an empty update changes nothing) and saves
  the connection; Update2 keeps it in memory or saves it by its flags, and AddConnectionUnsaved makes
  it unsaved (Unsaved, Flags); secrets left to an agent are not kept; GetSecrets of a setting
  without secrets fails with NoSecrets, of one the connection lacks with SettingNotFound;
- a Wi-Fi device has Disconnect (DEACTIVATING with USER_REQUESTED, then DISCONNECTED);
- ActivateConnection refuses a connection that is not a Wi-Fi one on a Wi-Fi device and an access
  point that cannot take the connection (ConnectionNotAvailable); a network no access point shows
  is accepted and fails later with SSID_NOT_FOUND;
- an access point can be given its key (SetAccessPointKey); an attempt without a key or with
  another one fails as the daemon's does (see _failure), each state as the State/StateReason
  properties and the StateChanged signal, after the call has answered; the active connection is
  exported before (InterfacesAdded) and removed after;
- Restart renumbers the connections as a restarted daemon does; RestartAfterRead and
  ChangeAfterRead have that, or a desktop's change, happen once every connection has been read.

Load with: python3 -m dbusmock --template <this file>
'''

import hashlib
import socket
import sys

import dbus
import gi

gi.require_version('NM', '1.0')
from gi.repository import GLib, GObject, NM  # noqa: E402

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
STATE_IP_CONFIG = 70
STATE_DEACTIVATING = 110
STATE_FAILED = 120
REASON_NONE = 0
REASON_IP_CONFIG_UNAVAILABLE = 5
REASON_NO_SECRETS = 7
REASON_SUPPLICANT_DISCONNECT = 8
REASON_USER_REQUESTED = 39
REASON_SSID_NOT_FOUND = 53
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


def _content(value):
    """The value as GLib.Variant takes it for its signature; a variant inside stays a variant."""
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.ByteArray, bytes)):
        return bytes(value)
    if isinstance(value, dbus.Dictionary):
        inner = _signature(value)[3:-1]
        return {_content(k): (_gvariant(v) if inner == 'v' else _content(v)) for k, v in value.items()}
    if isinstance(value, dbus.Array) and value.signature == 'y':
        return bytes(bytearray(int(b) for b in value))
    if isinstance(value, (dbus.Array, list)):
        inner = str(value.signature) if isinstance(value, dbus.Array) else ''
        return [_gvariant(v) if inner == 'v' else _content(v) for v in value]
    if isinstance(value, (dbus.Struct, tuple)):
        return tuple(_content(v) for v in value)
    if isinstance(value, bool):
        return bool(value)
    if isinstance(value, int):
        return int(value)
    if isinstance(value, float):
        return float(value)
    return str(value)


def _gvariant(value):
    return GLib.Variant(_signature(value), _content(value))


def _variant(settings):
    """The settings as the GVariant a{sa{sv}} that libnm reads."""
    outer = {}
    for name, setting in settings.items():
        outer[str(name)] = {str(key): _gvariant(value) for key, value in setting.items()}
    return GLib.Variant('a{sa{sv}}', outer)


_BASIC = {'b': dbus.Boolean, 'y': dbus.Byte, 'n': dbus.Int16, 'q': dbus.UInt16, 'i': dbus.Int32,
          'u': dbus.UInt32, 'x': dbus.Int64, 't': dbus.UInt64, 'd': dbus.Double, 's': dbus.String,
          'o': dbus.ObjectPath, 'g': dbus.Signature}


def _dbus(variant):
    """A GLib.Variant as dbus-python sends it, with the same signature."""
    kind = variant.get_type_string()
    if kind in _BASIC:
        return _BASIC[kind](variant.unpack())
    if kind == 'v':
        return _dbus(variant.get_variant())
    if kind.startswith('a{'):
        items = {}
        for i in range(variant.n_children()):
            entry = variant.get_child_value(i)
            items[_dbus(entry.get_child_value(0))] = _dbus(entry.get_child_value(1))
        return dbus.Dictionary(items, signature=kind[2:-1])
    if kind.startswith('a'):
        if kind == 'ay':
            return dbus.Array([dbus.Byte(b) for b in variant.unpack()], signature='y')
        return dbus.Array([_dbus(variant.get_child_value(i)) for i in range(variant.n_children())],
                          signature=kind[1:])
    if kind.startswith('('):
        return dbus.Struct([_dbus(variant.get_child_value(i)) for i in range(variant.n_children())],
                           signature=kind[1:-1])
    raise ValueError(f'no D-Bus value for {kind}')


# The daemon reads the deprecated form of these where a client sends both (libnm's
# _nm_setting_use_legacy_property, in the daemon's process): the attributes only the new form
# carries are then dropped.
_LEGACY = (('addresses', 'address-data'), ('routes', 'route-data'))


def _as_the_daemon_reads(settings):
    settings = dbus.Dictionary(settings, signature='sa{sv}')
    for name in ('ipv4', 'ipv6'):
        if name not in settings:
            continue
        setting = dbus.Dictionary(settings[name], signature='sv')
        for legacy, new in _LEGACY:
            if legacy in setting and new in setting:
                del setting[new]
        settings[name] = setting
    return settings


def _quietly(function, *arguments):
    handler = GLib.log_set_handler('nm', GLib.LogLevelFlags.LEVEL_CRITICAL, lambda *_: None)
    try:
        return function(*arguments)
    finally:
        GLib.log_remove_handler('nm', handler)


# The ethtool setting's keys are no properties of its class but the option names libnm (the
# daemon's own, of the same version) defines, each as a constant of its own.
_ETHTOOL_OPTIONS = frozenset(getattr(NM, name) for name in dir(NM) if name.startswith('ETHTOOL_OPTNAME_'))


def _known(settings):
    """Fails as the daemon, which reads the settings strictly, fails a setting or key it does not
    know; libnm in a client's process leaves them out without a word."""
    for name, setting in settings.items():
        kind = NM.Setting.lookup_type(str(name))
        if not kind.is_a(NM.Setting):
            raise dbus.exceptions.DBusException(f'{name}: unknown setting name',
                                                name=CONNECTION_ERROR + 'InvalidSetting')
        if kind.is_a(NM.SettingEthtool):
            for key in setting:
                if str(key) not in _ETHTOOL_OPTIONS:
                    raise dbus.exceptions.DBusException(f'{name}.{key}: unsupported ethtool setting',
                                                        name=CONNECTION_ERROR + 'InvalidProperty')
            continue
        instance = GObject.new(kind)
        properties = {spec.name for spec in instance.list_properties()}
        for key in setting:
            # A key only the D-Bus form has (address-data, routing-rules, ...) has a D-Bus type;
            # libnm complains of the others on its way to saying so.
            if str(key) not in properties and _quietly(instance.get_dbus_property_type, str(key)) is None:
                raise dbus.exceptions.DBusException(f'{name}.{key}: unknown property',
                                                    name=CONNECTION_ERROR + 'InvalidProperty')


def validate(settings):
    """The connection libnm makes of the settings; fails as NetworkManager fails the call."""
    _known(settings)
    try:
        connection = NM.SimpleConnection.new_from_dbus(_variant(_as_the_daemon_reads(settings)))
        connection.normalize()
        connection.verify()
        connection.verify_secrets()
    except GLib.Error as e:
        name = 'Failed'
        if e.domain == GLib.quark_to_string(NM.ConnectionError.quark()):
            name = NM.ConnectionError(e.code).value_nick
        raise dbus.exceptions.DBusException(e.message, name=CONNECTION_ERROR + name)
    except (ValueError, TypeError) as e:
        raise dbus.exceptions.DBusException(str(e), name=CONNECTION_ERROR + 'InvalidProperty')
    return connection


# A secret the daemon leaves to an agent (NM_SETTING_SECRET_FLAG_AGENT_OWNED, NOT_SAVED).
_AGENT_FLAGS = int(NM.SettingSecretFlags.AGENT_OWNED) | int(NM.SettingSecretFlags.NOT_SAVED)


def _agent_flags(connection, setting_name):
    """Whether a secret of that setting belongs to an agent."""
    setting = connection.get_setting_by_name(setting_name)
    if setting is None:
        return False
    for spec in setting.list_properties():
        if spec.value_type == NM.SettingSecretFlags.__gtype__ and int(setting.get_property(spec.name)) & _AGENT_FLAGS:
            return True
    return False


def _serialised(connection, flags):
    """The connection as the daemon answers it: libnm's serialisation with the deprecated
    addresses and routes beside address-data and route-data, as the daemon's libnm writes them."""
    answer = _dbus(connection.to_dbus(flags))
    if flags == NM.ConnectionSerializationFlags.ONLY_SECRETS:
        return answer
    ip4 = connection.get_setting_ip4_config()
    if ip4 is not None and 'ipv4' in answer:
        answer['ipv4']['addresses'] = _dbus(NM.utils_ip4_addresses_to_variant(
            [ip4.get_address(i) for i in range(ip4.get_num_addresses())], ip4.get_gateway()))
        answer['ipv4']['routes'] = _dbus(NM.utils_ip4_routes_to_variant(
            [ip4.get_route(i) for i in range(ip4.get_num_routes())]))
    # The DNS servers too, in the deprecated form (an IPv4 address as the u of its octets in
    # network order, an IPv6 address as its octets) beside dns-data.
    if ip4 is not None and 'ipv4' in answer and ip4.get_num_dns():
        answer['ipv4']['dns'] = dbus.Array(
            [dbus.UInt32(int.from_bytes(socket.inet_pton(socket.AF_INET, ip4.get_dns(i)), sys.byteorder))
             for i in range(ip4.get_num_dns())], signature='u')
    ip6 = connection.get_setting_ip6_config()
    if ip6 is not None and 'ipv6' in answer and ip6.get_num_dns():
        answer['ipv6']['dns'] = dbus.Array(
            [dbus.ByteArray(socket.inet_pton(socket.AF_INET6, ip6.get_dns(i))) for i in range(ip6.get_num_dns())],
            signature='ay')
    if ip6 is not None and 'ipv6' in answer:
        answer['ipv6']['addresses'] = _dbus(NM.utils_ip6_addresses_to_variant(
            [ip6.get_address(i) for i in range(ip6.get_num_addresses())], ip6.get_gateway()))
        answer['ipv6']['routes'] = _dbus(NM.utils_ip6_routes_to_variant(
            [ip6.get_route(i) for i in range(ip6.get_num_routes())]))
    return answer


def _store(obj, connection):
    """What the daemon keeps: the normalised connection, without the secrets agents own."""
    connection.clear_secrets_with_flags(lambda _setting, _secret, flags, *_: bool(int(flags) & _AGENT_FLAGS))
    obj.nm_connection = connection
    obj.settings = _serialised(connection, NM.ConnectionSerializationFlags.NO_SECRETS)


def _secrets(obj):
    """{setting: {key: value}} of the secrets the daemon keeps."""
    return _serialised(obj.nm_connection, NM.ConnectionSerializationFlags.ONLY_SECRETS)


def _secret(obj, setting, key):
    value = _secrets(obj).get(setting, {}).get(key)
    return None if value is None else str(value)


def ValidatedGetSettings(self):
    answer = self.settings
    _read(self.path)
    return answer


# What happens once every connection has been read (GetSettings) since it last happened: the
# daemon restarts (RestartAfterRead), or the desktop changes a connection (ChangeAfterRead).
_after_read = []
_read_since = set()


def _read(path):
    _read_since.add(str(path))
    connections = {str(c) for c in dbusmock.get_object(upstream.SETTINGS_OBJ).Get(SETTINGS_IFACE, 'Connections')}
    if not _after_read or not connections <= _read_since:
        return
    _read_since.clear()
    _after_read.pop(0)()


def _restart():
    """Every connection at a path again, numbered anew, as a daemon that restarted reads its
    connection files: the last one made first, whatever was changed since, and so at every
    restart; the old paths name other connections."""
    settings_obj = dbusmock.get_object(upstream.SETTINGS_OBJ)
    kept = []
    for path in list(settings_obj.Get(SETTINGS_IFACE, 'Connections')):
        obj = dbusmock.get_object(path)
        kept.append((obj.made, _dbus(obj.nm_connection.to_dbus(NM.ConnectionSerializationFlags.ALL)),
                     bool(obj.Get(CSETTINGS_IFACE, 'Unsaved'))))
        settings_obj.object_manager_emit_removed(path)
        settings_obj.RemoveObject(path)
    settings_obj.Set(SETTINGS_IFACE, 'Connections', dbus.Array([], signature='o'))
    _paths_given[0] = 0
    for made, values, unsaved in sorted(kept, key=lambda k: k[0], reverse=True):
        dbusmock.get_object(_add(settings_obj, values, unsaved)).made = made


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='')
def Restart(_self):
    '''The daemon restarts now.'''
    _restart()


@dbus.service.method(MOCK_IFACE, in_signature='u', out_signature='')
def RestartAfterRead(_self, times):
    '''The daemon restarts once every connection has been read, that many times.'''
    _read_since.clear()
    _after_read.extend([_restart] * int(times))


@dbus.service.method(MOCK_IFACE, in_signature='ss', out_signature='')
def ChangeAfterRead(_self, uuid, domain):
    '''Once every connection has been read, the desktop sets the IPv4 search domain of the
    connection of that uuid.'''
    def change():
        for path in dbusmock.get_object(upstream.SETTINGS_OBJ).Get(SETTINGS_IFACE, 'Connections'):
            obj = dbusmock.get_object(path)
            if str(obj.settings['connection']['uuid']) == str(uuid):
                values = _dbus(obj.nm_connection.to_dbus(NM.ConnectionSerializationFlags.ALL))
                ipv4 = dbus.Dictionary(values.get('ipv4', {}), signature='sv')
                ipv4['dns-search'] = dbus.Array([domain], signature='s')
                values['ipv4'] = ipv4
                ValidatedUpdate(obj, values)
    _read_since.clear()
    _after_read.append(change)


def ValidatedGetSecrets(self, setting):
    if str(setting) not in self.settings:
        raise dbus.exceptions.DBusException(f"Connection didn't have requested setting '{setting}'.",
                                            name=CONNECTION_ERROR + 'SettingNotFound')
    kept = _secrets(self)
    # What the setting has not, the daemon asks of the agents (for an agent's secret, or a
    # connection that has none, as OWE's); the stand-in has no agent.
    if _agent_flags(self.nm_connection, str(setting)) or not kept.get(str(setting)):
        raise dbus.exceptions.DBusException('No agents were available for this request.',
                                            name=MANAGER_ERROR + 'AgentManager.NoSecrets')
    # Every setting with what the daemon's libnm writes as its secrets, asked for or not (the
    # IPv4 and IPv6 routing rules among them).
    answer = dbus.Dictionary({}, signature='sa{sv}')
    for name in self.settings:
        answer[name] = dbus.Dictionary(kept.get(name, {}), signature='sv')
    return answer


# NMSettingsConnectionFlags, NMSettingsUpdate2Flags
FLAG_UNSAVED = 0x1
UPDATE2_TO_DISK = 0x1
UPDATE2_IN_MEMORY = 0x2 | 0x4 | 0x8
UPDATE2_KNOWN = 0x7f
SETTINGS_ERROR = 'org.freedesktop.NetworkManager.Settings.'


def _set_unsaved(self, unsaved):
    if bool(self.Get(CSETTINGS_IFACE, 'Unsaved')) == unsaved:
        return
    self.UpdateProperties(CSETTINGS_IFACE, {'Unsaved': dbus.Boolean(unsaved),
                                            'Flags': dbus.UInt32(FLAG_UNSAVED if unsaved else 0)})


def _update(self, settings):
    # No settings at all: the connection's own, as the daemon reads an empty update.
    if len(settings) == 0:
        settings = _serialised(self.nm_connection, NM.ConnectionSerializationFlags.ALL)
    # The update is read as it is sent first, as the daemon's is: a uuid that is not one is
    # refused. A well-formed other uuid is not taken: the connection keeps its own, as the
    # daemon's does.
    if 'uuid' in settings.get('connection', {}):
        validate(settings)
    if 'connection' in settings:
        settings = dbus.Dictionary(settings, signature='sa{sv}')
        own = dbus.Dictionary(settings['connection'], signature='sv')
        own['uuid'] = dbus.String(self.nm_connection.get_uuid())
        settings['connection'] = own
    connection = validate(settings)
    if not _secret_keys(connection):
        # NetworkManager keeps the secrets it has when an update carries none.
        settings = dbus.Dictionary(settings, signature='sa{sv}')
        for name, values in _secrets(self).items():
            if name in settings:
                merged = dbus.Dictionary(settings[name], signature='sv')
                merged.update(values)
                settings[name] = merged
        connection = validate(settings)
    _store(self, connection)
    self.EmitSignal(CSETTINGS_IFACE, 'Updated', '', [])


def ValidatedUpdate(self, settings):
    _update(self, settings)
    # Update writes the connection to disk, one kept in memory too.
    _set_unsaved(self, False)


def ValidatedUpdate2(self, settings, flags, arguments):
    if int(flags) & ~UPDATE2_KNOWN:
        raise dbus.exceptions.DBusException('Unknown flags', name=SETTINGS_ERROR + 'InvalidArguments')
    for key in arguments:
        if str(key) != 'plugin':
            raise dbus.exceptions.DBusException(f"Unsupported argument '{key}'",
                                                name=SETTINGS_ERROR + 'InvalidArguments')
    _update(self, settings)
    # Without a flag of either, where the connection is stays where it is.
    if int(flags) & UPDATE2_TO_DISK:
        _set_unsaved(self, False)
    elif int(flags) & UPDATE2_IN_MEMORY:
        _set_unsaved(self, True)
    return dbus.Dictionary({}, signature='sv')


def _secret_keys(connection):
    """(setting, key) of every secret the connection holds: libnm writes the routing rules with
    them, which are none."""
    secrets = connection.to_dbus(NM.ConnectionSerializationFlags.ONLY_SECRETS)
    keys = set()
    if secrets is not None:
        for name, setting in secrets.unpack().items():
            specs = {spec.name: spec for spec in connection.get_setting_by_name(name).list_properties()}
            for key in setting:
                if key in specs and int(specs[key].flags) & NM.SETTING_PARAM_SECRET:
                    keys.add((name, key))
    return keys


@dbus.service.method(SETTINGS_IFACE, in_signature='a{sa{sv}}', out_signature='o')
def SettingsAddConnection(self, connection_settings):
    return _add(self, connection_settings, False)


def SettingsAddConnectionUnsaved(self, connection_settings):
    return _add(self, connection_settings, True)


_made = [0]
# How many connection paths the daemon has given since it started.
_paths_given = [0]


def _add(self, connection_settings, unsaved):
    connection = validate(connection_settings)
    uuid = connection.get_uuid()
    for path in self.Get(SETTINGS_IFACE, 'Connections'):
        if str(dbusmock.get_object(path).settings['connection'].get('uuid', '')) == uuid:
            raise dbus.exceptions.DBusException('a connection with this UUID already exists',
                                                name=SETTINGS_ERROR + 'UuidExists')
    # The daemon numbers its connections' paths on from the last it gave since it started, never
    # again the path of one deleted: the template takes the first path not listed, so the paths
    # given are listed while it chooses.
    listed = list(self.Get(SETTINGS_IFACE, 'Connections'))
    given = [dbus.ObjectPath(f'{upstream.SETTINGS_OBJ}/{n}') for n in range(_paths_given[0])]
    self.Set(SETTINGS_IFACE, 'Connections', dbus.Array(listed + [p for p in given if p not in listed], signature='o'))
    try:
        path = upstream.SettingsAddConnection(
            self, _serialised(connection, NM.ConnectionSerializationFlags.NO_SECRETS))
    finally:
        now = [p for p in self.Get(SETTINGS_IFACE, 'Connections') if p in listed or p not in given]
        self.Set(SETTINGS_IFACE, 'Connections', dbus.Array(now, signature='o'))
    _paths_given[0] = int(str(path).rsplit('/', 1)[1]) + 1
    obj = dbusmock.get_object(path)
    # The order the connections were made in, which a restart reads them by.
    _made[0] += 1
    obj.made = _made[0]
    _store(obj, connection)
    obj.ConnectionGetSettings = ValidatedGetSettings
    obj.ConnectionGetSecrets = ValidatedGetSecrets
    obj.ConnectionUpdate = ValidatedUpdate
    obj.ConnectionUpdate2 = ValidatedUpdate2
    obj.AddProperty(CSETTINGS_IFACE, 'Flags', dbus.UInt32(FLAG_UNSAVED if unsaved else 0))
    obj.Set(CSETTINGS_IFACE, 'Unsaved', dbus.Boolean(unsaved))
    obj.AddMethod(CSETTINGS_IFACE, 'Update2', 'a{sa{sv}}ua{sv}', 'a{sv}',
                  'ret = self.ConnectionUpdate2(self, args[0], args[1], args[2])')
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


# The access point's flags (NM80211ApSecurityFlags) a key management needs.
_KEY_MGMT_FLAGS = {'wpa-psk': 0x100, 'sae': 0x400, 'owe': 0x800 | 0x1000, 'wpa-eap': 0x200}


def _wep_key(text, key_type):
    """The octets a WEP key stands for, as the daemon hands them to the supplicant: by its type
    (wep-key-type 1 a key, 2 a pass phrase), or by its form where the type is unknown (0): 10 or 26
    hexadecimal digits, or 5 or 13 characters, are the key; a pass phrase is hashed (MD5 of the
    phrase repeated to 64 octets, the first 13 octets)."""
    octets = text.encode()
    is_hex = len(text) in (10, 26) and all(c in '0123456789abcdefABCDEF' for c in text)
    if key_type == 2 or (key_type == 0 and not is_hex and len(octets) not in (5, 13)):
        return hashlib.md5((octets * 64)[:64]).digest()[:13]
    return bytes.fromhex(text) if is_hex else octets


def _compatible(settings, ap):
    """Whether the connection's security can be used with the access point."""
    wanted = _KEY_MGMT_FLAGS.get(str(settings.get('802-11-wireless-security', {}).get('key-mgmt', '')))
    if wanted is None:
        return True
    offered = int(ap.Get(ACCESS_POINT_IFACE, 'RsnFlags'))
    if wanted == 0x100:
        offered |= int(ap.Get(ACCESS_POINT_IFACE, 'WpaFlags'))
    return bool(offered & wanted)


def _failure(connection_obj, ap):
    """The device's states and reasons after CONFIG when the attempt fails; None when it succeeds.

    As the daemon goes: a key is asked of the agents first when the connection has none (NEED_AUTH;
    without agents FAILED with NO_SECRETS); WPA personal with a key the access point refuses sees
    the supplicant disconnect in the handshake; SAE gives no such answer, the association takes too
    long and the key is asked again; open WEP associates with any key and finds no address."""
    if ap is None:
        return [(STATE_FAILED, REASON_SSID_NOT_FOUND)]
    wanted = getattr(ap, 'key', None)
    security = connection_obj.settings.get('802-11-wireless-security', {})
    key_mgmt = str(security.get('key-mgmt', ''))
    if key_mgmt in ('wpa-psk', 'sae'):
        given = _secret(connection_obj, '802-11-wireless-security', 'psk')
    elif key_mgmt == 'none':
        index = int(security.get('wep-tx-keyidx', 0))
        given = _secret(connection_obj, '802-11-wireless-security', f'wep-key{index}')
        # The key sent is the one the text stands for; the access point's is given as a key, or
        # as the pass phrase the router hashed.
        if given is not None and wanted is not None:
            given = _wep_key(given, int(security.get('wep-key-type', 0)))
            wanted = _wep_key(wanted, 0)
    elif key_mgmt == 'wpa-eap':
        # The access point's key is the password its authentication server takes.
        given = _secret(connection_obj, '802-1x', 'password')
    else:
        return None
    if given is None:
        return [(STATE_NEED_AUTH, REASON_NONE), (STATE_FAILED, REASON_NO_SECRETS)]
    if wanted is None or given == wanted:
        return None
    if key_mgmt in ('wpa-psk', 'wpa-eap'):
        # An authentication server that refuses the password ends the handshake as a refused
        # pass phrase does.
        return [(STATE_NEED_AUTH, REASON_SUPPLICANT_DISCONNECT), (STATE_FAILED, REASON_NO_SECRETS)]
    if key_mgmt == 'sae':
        return [(STATE_NEED_AUTH, REASON_NONE), (STATE_FAILED, REASON_NO_SECRETS)]
    if str(security.get('auth-alg', 'open')) == 'open':
        return [(STATE_IP_CONFIG, REASON_NONE), (STATE_FAILED, REASON_IP_CONFIG_UNAVAILABLE)]
    return [(STATE_NEED_AUTH, REASON_SUPPLICANT_DISCONNECT), (STATE_FAILED, REASON_NO_SECRETS)]


def _fail_activation(manager, device_path, active_path, steps):
    device = dbusmock.get_object(device_path)
    device.Set(DEVICE_IFACE, 'ActiveConnection', dbus.ObjectPath(active_path))
    _set_device_state(device, STATE_PREPARE, REASON_NONE)
    _set_device_state(device, STATE_CONFIG, REASON_NONE)
    for state, reason in steps:
        _set_device_state(device, state, reason)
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
    steps = None
    if str(dev) != '/':
        device = dbusmock.get_object(dev)
        if device.Get(DEVICE_IFACE, 'DeviceType') == DEVICE_TYPE_WIFI:
            kind = str(settings['connection'].get('type', ''))
            name = str(settings['connection'].get('id', ''))
            interface = str(device.Get(DEVICE_IFACE, 'Interface'))
            unavailable = f"Connection '{name}' is not available on device {interface} because "
            if kind != '802-11-wireless':
                raise dbus.exceptions.DBusException(unavailable + 'device is not compatible with the connection',
                                                    name=MANAGER_ERROR + 'ConnectionNotAvailable')
            ssid = bytes(settings['802-11-wireless']['ssid'])
            if str(ap) != '/':
                if str(ap) not in device.access_points:
                    raise dbus.exceptions.DBusException(unavailable + 'the requested access point was not found',
                                                        name=MANAGER_ERROR + 'ConnectionNotAvailable')
                candidate = dbusmock.get_object(ap)
                if bytes(candidate.Get(ACCESS_POINT_IFACE, 'Ssid')) != ssid or not _compatible(settings, candidate):
                    raise dbus.exceptions.DBusException(
                        unavailable + 'requested access point not compatible with profile',
                        name=MANAGER_ERROR + 'ConnectionNotAvailable')
                access_point = candidate
            else:
                for path in device.access_points:
                    candidate = dbusmock.get_object(path)
                    if bytes(candidate.Get(ACCESS_POINT_IFACE, 'Ssid')) == ssid and _compatible(settings, candidate):
                        access_point = candidate
                        ap = dbus.ObjectPath(path)
                        break
            # A user's request does not need the network in sight (it may be hidden): the
            # supplicant looks for it and the attempt fails when it is not found.
            steps = _failure(connection_obj, access_point)
    if steps is None:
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
    GLib.idle_add(_fail_activation, self, str(dev), active_path, steps)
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
    settings = dbusmock.get_object(upstream.SETTINGS_OBJ)
    settings.SettingsAddConnectionUnsaved = lambda values: SettingsAddConnectionUnsaved(settings, values)
    settings.AddMethod(SETTINGS_IFACE, 'AddConnectionUnsaved', 'a{sa{sv}}', 'o',
                       'ret = self.SettingsAddConnectionUnsaved(args[0])')
    # A daemon of the version whose interface this stand-in follows.
    if 'Version' not in parameters:
        manager.Set(MANAGER_IFACE, 'Version', '1.42.4')

