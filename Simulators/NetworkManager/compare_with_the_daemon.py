'''Settings calls to NetworkManager on the system bus that DBUS_SYSTEM_BUS_ADDRESS names, one
answer a line, so that the daemon's and the stand-in's answers compare with diff.

Run by compare-with-the-daemon.sh against each; it can also be run alone against either.
'''

import hashlib
import sys

import dbus

NM = 'org.freedesktop.NetworkManager'
SETTINGS_PATH = '/org/freedesktop/NetworkManager/Settings'
CONNECTION = NM + '.Settings.Connection'

bus = dbus.SystemBus()
settings = dbus.Interface(bus.get_object(NM, SETTINGS_PATH), NM + '.Settings')


def dump(value):
    '''A D-Bus value with its types, dictionaries in key order.'''
    if isinstance(value, dbus.Dictionary):
        return '{' + ','.join(f'{dump(k)}={dump(v)}' for k, v in sorted(value.items(), key=lambda i: str(i[0]))) + '}'
    if isinstance(value, dbus.Array):
        if value.signature == 'y':
            return 'ay:' + bytes(int(b) for b in value).hex()
        return '[' + ','.join(dump(v) for v in value) + ']'
    if isinstance(value, dbus.Struct):
        return '(' + ','.join(dump(v) for v in value) + ')'
    if isinstance(value, dbus.Boolean):
        return f'b:{bool(value)}'
    if isinstance(value, dbus.Byte):
        return f'y:{int(value)}'
    if isinstance(value, dbus.String):
        return f's:{value}'
    if isinstance(value, dbus.ObjectPath):
        return 'o'
    return f'{type(value).__name__}:{value}'


def s(values):
    return dbus.Dictionary(values, signature='sv')


def conn(values):
    return dbus.Dictionary({k: s(v) for k, v in values.items()}, signature='sa{sv}')


def ay(octets):
    return dbus.ByteArray(octets)


def aau(rows):
    return dbus.Array([dbus.Array([dbus.UInt32(x) for x in row], signature='u') for row in rows], signature='au')


def aasv(rows):
    return dbus.Array([s(row) for row in rows], signature='a{sv}')


def wifi(uuid, name, ssid, security=None, **more):
    values = {'connection': {'id': name, 'type': '802-11-wireless', 'uuid': uuid, 'autoconnect': False},
              '802-11-wireless': {'ssid': ay(ssid), 'mode': 'infrastructure'}}
    if security is not None:
        values['802-11-wireless-security'] = security
    values.update(more)
    return conn(values)


def uuid(n):
    return f'0c0ffee0-0000-4000-8000-{n:012d}'


def call(what, f, *arguments):
    try:
        answer = f(*arguments)
        print(f'{what}: ok {dump(answer) if answer is not None and not isinstance(answer, dbus.ObjectPath) else ""}'.rstrip())
        return answer
    except dbus.exceptions.DBusException as e:
        # A stand-in's traceback is one line, as the daemon's texts are.
        message = (e.get_dbus_message() or '').strip().splitlines()
        print(f'{what}: error {e.get_dbus_name()} "{message[-1] if message else ""}"')
        return None


def obj(path):
    return dbus.Interface(bus.get_object(NM, path), CONNECTION)


def storage(what, path):
    properties = dbus.Interface(bus.get_object(NM, path), 'org.freedesktop.DBus.Properties').GetAll(CONNECTION)
    print(f'{what}: Unsaved {bool(properties.get("Unsaved"))} Flags {properties.get("Flags", "none")}')


def without_deprecated(answer):
    for ip in ('ipv4', 'ipv6'):
        if ip in answer:
            answer[ip].pop('addresses', None)
            answer[ip].pop('routes', None)
    return answer


def case_wpa2_with_cr_and_latin1():
    path = call('add wpa2 (CR, Latin-1 octet)', settings.AddConnection,
                wifi(uuid(1), 'cr', b'caf\xe9\rbar', {'key-mgmt': 'wpa-psk', 'psk': 'pass phrase 1'}))
    call('  GetSettings', obj(path).GetSettings)
    call('  GetSecrets 802-11-wireless-security', obj(path).GetSecrets, '802-11-wireless-security')
    call('  GetSecrets 802-1x (a setting it lacks)', obj(path).GetSecrets, '802-1x')
    call('  GetSecrets connection (a setting without secrets)', obj(path).GetSecrets, 'connection')
    call('  Update without secrets', obj(path).Update, without_deprecated(obj(path).GetSettings()))
    call('  GetSecrets after', obj(path).GetSecrets, '802-11-wireless-security')
    before = dump(obj(path).GetSettings())
    call('  Update({})', obj(path).Update, dbus.Dictionary({}, signature='sa{sv}'))
    print('  unchanged after Update({}):', before == dump(obj(path).GetSettings()))
    call('  GetSecrets after Update({})', obj(path).GetSecrets, '802-11-wireless-security')
    storage('  storage', path)
    call('  second AddConnection of that uuid', settings.AddConnection,
         wifi(uuid(1), 'cr again', b'other', {'key-mgmt': 'wpa-psk', 'psk': 'pass phrase 1'}))


def case_sae():
    path = call('add sae', settings.AddConnection, wifi(uuid(2), 'sae', b'sae', {'key-mgmt': 'sae', 'psk': 'pass phrase 2'}))
    call('  GetSettings', obj(path).GetSettings)


def case_manual_ipv4_dns_ipv6():
    path = call('add manual IPv4 with gateway and DNS, manual IPv6 with DNS', settings.AddConnection,
                wifi(uuid(3), 'manual', b'manual', {'key-mgmt': 'wpa-psk', 'psk': 'pass phrase 3'},
                     ipv4={'method': 'manual', 'address-data': aasv([{'address': '192.168.5.7', 'prefix': dbus.UInt32(24)}]),
                           'gateway': '192.168.5.1',
                           'dns': dbus.Array([dbus.UInt32(0x0101a8c0)], signature='u'),
                           'dns-search': dbus.Array(['lan'], signature='s')},
                     ipv6={'method': 'manual',
                           'address-data': aasv([{'address': 'fd00::7', 'prefix': dbus.UInt32(64)}]),
                           'route-data': aasv([{'dest': 'fd01::', 'prefix': dbus.UInt32(48), 'mtu': dbus.UInt32(1300)}]),
                           'dns': dbus.Array([ay(bytes.fromhex('fd000000000000000000000000000001'))], signature='ay')}))
    call('  GetSettings', obj(path).GetSettings)


def case_route_data():
    path = call('add route-data (mtu 1400, table 20) only', settings.AddConnection,
                wifi(uuid(4), 'routes', b'routes', None,
                     ipv4={'method': 'auto',
                           'route-data': aasv([{'dest': '10.1.0.0', 'prefix': dbus.UInt32(16), 'next-hop': '192.168.5.1',
                                                'metric': dbus.UInt32(100), 'mtu': dbus.UInt32(1400),
                                                'table': dbus.UInt32(20)}])}))
    call('  GetSettings', obj(path).GetSettings)
    call('  Update with everything GetSettings gave', obj(path).Update, obj(path).GetSettings())
    call('  GetSettings after', obj(path).GetSettings)
    path = call('add route-data again', settings.AddConnection,
                wifi(uuid(5), 'routes2', b'routes2', None,
                     ipv4={'method': 'auto',
                           'route-data': aasv([{'dest': '10.1.0.0', 'prefix': dbus.UInt32(16), 'mtu': dbus.UInt32(1400),
                                                'table': dbus.UInt32(20)}])}))
    call('  Update with addresses/routes left out', obj(path).Update, without_deprecated(obj(path).GetSettings()))
    call('  GetSettings after', obj(path).GetSettings)


def case_routing_rules():
    path = call('add psk with IPv4 routing rules', settings.AddConnection,
                wifi(uuid(6), 'rules', b'rules', {'key-mgmt': 'wpa-psk', 'psk': 'pass phrase 6'},
                     ipv4={'method': 'auto',
                           'routing-rules': aasv([{'family': dbus.Int32(2), 'priority': dbus.UInt32(100),
                                                   'from': '192.168.5.0', 'from-len': dbus.Byte(24),
                                                   'table': dbus.UInt32(20)}])}))
    call('  GetSecrets ipv4', obj(path).GetSecrets, 'ipv4')
    call('  Update without secrets', obj(path).Update, without_deprecated(obj(path).GetSettings()))
    call('  GetSecrets after', obj(path).GetSecrets, '802-11-wireless-security')


def case_agent_owned():
    path = call('add psk-flags 1', settings.AddConnection,
                wifi(uuid(7), 'agent', b'agent', {'key-mgmt': 'wpa-psk', 'psk-flags': dbus.UInt32(1)}))
    call('  GetSettings', obj(path).GetSettings)
    call('  GetSecrets', obj(path).GetSecrets, '802-11-wireless-security')
    current = without_deprecated(obj(path).GetSettings())
    current['802-11-wireless-security']['psk'] = 'new pass phrase'
    call('  Update with a new psk, psk-flags 1 kept', obj(path).Update, current)
    call('  GetSecrets after', obj(path).GetSecrets, '802-11-wireless-security')
    current['802-11-wireless-security']['psk-flags'] = dbus.UInt32(0)
    call('  Update with a new psk and psk-flags 0', obj(path).Update, current)
    call('  GetSecrets after', obj(path).GetSecrets, '802-11-wireless-security')
    call('  GetSettings after', obj(path).GetSettings)


def case_wep():
    for flags in (1, 0):
        path = call(f'add WEP, wep-key-flags {flags}', settings.AddConnection,
                    wifi(uuid(8 + flags), f'wep{flags}', b'wep%d' % flags,
                         {'key-mgmt': 'none', 'wep-key0': 'abcde', 'wep-key-type': dbus.UInt32(1),
                          'wep-key-flags': dbus.UInt32(flags)}))
        call('  GetSecrets', obj(path).GetSecrets, '802-11-wireless-security')


def case_owe():
    path = call('add OWE', settings.AddConnection, wifi(uuid(10), 'owe', b'owe', {'key-mgmt': 'owe'}))
    call('  GetSecrets 802-11-wireless-security', obj(path).GetSecrets, '802-11-wireless-security')


def case_refused():
    call('add a psk of 5 characters', settings.AddConnection,
         wifi(uuid(11), 'short', b'short', {'key-mgmt': 'wpa-psk', 'psk': 'short'}))
    values = wifi(uuid(12), 'nossid', b'x', None)
    del values['802-11-wireless']['ssid']
    call('add without an SSID', settings.AddConnection, values)
    values = wifi(uuid(13), 'unknown', b'unknown', None)
    values['802-11-wireless']['no-such-key'] = 'x'
    call('add with an unknown key', settings.AddConnection, values)
    values = wifi(uuid(16), 'unknown setting', b'unknown', None)
    values['no-such-setting'] = s({'x': 'y'})
    call('add with an unknown setting', settings.AddConnection, values)


def case_unsaved():
    path = call('AddConnectionUnsaved', settings.AddConnectionUnsaved,
                wifi(uuid(14), 'temporary', b'temporary', {'key-mgmt': 'wpa-psk', 'psk': 'pass phrase 14'}))
    storage('  storage', path)
    current = without_deprecated(obj(path).GetSettings())
    current['802-11-wireless-security']['psk'] = 'pass phrase 15'
    call('  Update2 in memory (0x2)', obj(path).Update2, current, dbus.UInt32(2), s({}))
    storage('  storage', path)
    call('  GetSecrets after', obj(path).GetSecrets, '802-11-wireless-security')
    call('  Update2 flags 0', obj(path).Update2, current, dbus.UInt32(0), s({}))
    storage('  storage', path)
    call('  Update2({}) flags 0', obj(path).Update2, dbus.Dictionary({}, signature='sa{sv}'), dbus.UInt32(0), s({}))
    call('  GetSecrets after', obj(path).GetSecrets, '802-11-wireless-security')
    call('  Update2 unknown flag 0x10000', obj(path).Update2, current, dbus.UInt32(0x10000), s({}))
    call('  Update2 unknown argument', obj(path).Update2, current, dbus.UInt32(0), s({'no-such-argument': 'x'}))
    call('  Update', obj(path).Update, current)
    storage('  storage', path)
    call('  Update2 in memory (0x2)', obj(path).Update2, current, dbus.UInt32(2), s({}))
    storage('  storage', path)
    call('  Update2 to disk (0x1)', obj(path).Update2, current, dbus.UInt32(1), s({}))
    storage('  storage', path)


def case_ethtool():
    path = call('add ethtool features, ring, coalesce and pause', settings.AddConnection,
                wifi(uuid(17), 'ethtool', b'ethtool', None,
                     ethtool={'feature-rx': dbus.Boolean(False), 'feature-tso': dbus.Boolean(True),
                              'ring-rx': dbus.UInt32(256), 'coalesce-rx-usecs': dbus.UInt32(10),
                              'pause-autoneg': dbus.Boolean(True)}))
    call('  GetSettings', obj(path).GetSettings)
    call('  Update without secrets', obj(path).Update, without_deprecated(obj(path).GetSettings()))
    call('add ethtool with an option it does not know', settings.AddConnection,
         wifi(uuid(18), 'ethtool unknown', b'ethtool2', None, ethtool={'no-such-option': dbus.Boolean(True)}))


def case_permissions():
    path = call("add another account's private connection", settings.AddConnection,
                wifi(uuid(19), 'private', b'private', {'key-mgmt': 'wpa-psk', 'psk': 'pass phrase 19'},
                     connection={'id': 'private', 'type': '802-11-wireless', 'uuid': uuid(19),
                                 'autoconnect': False, 'permissions': dbus.Array(['user:alice:'], signature='s')}))
    call('  GetSettings (as root)', obj(path).GetSettings)


def case_wep_second_key():
    path = call('add WEP sending with its second key', settings.AddConnection,
                wifi(uuid(20), 'wep second', b'wep second',
                     {'key-mgmt': 'none', 'wep-key0': 'abcde', 'wep-key1': 'fghij', 'wep-tx-keyidx': dbus.UInt32(1),
                      'wep-key-type': dbus.UInt32(1), 'wep-key-flags': dbus.UInt32(0)}))
    call('  GetSettings', obj(path).GetSettings)
    call('  GetSecrets', obj(path).GetSecrets, '802-11-wireless-security')
    current = without_deprecated(obj(path).GetSettings())
    current['802-11-wireless-security']['wep-key1'] = 'klmno'
    call('  Update with a new second key only', obj(path).Update, current)
    call('  GetSecrets after', obj(path).GetSecrets, '802-11-wireless-security')


def case_enterprise():
    path = call('add WPA2 enterprise (PEAP)', settings.AddConnection,
                wifi(uuid(21), 'corp', b'corp', {'key-mgmt': 'wpa-eap'},
                     **{'802-1x': {'eap': dbus.Array(['peap'], signature='s'), 'identity': 'alice',
                                   'phase2-auth': 'mschapv2', 'password': 'enterprise password',
                                   'domain-suffix-match': 'corp.example'}}))
    call('  GetSettings', obj(path).GetSettings)
    call('  GetSecrets 802-1x', obj(path).GetSecrets, '802-1x')


def _write_paths(name):
    with open(name, 'w') as paths:
        for path in settings.ListConnections():
            paths.write(f'{path} {obj(path).GetSettings()["connection"]["uuid"]}\n')


def restart_before():
    """Before the daemon restarts: two connections whose names sort apart from the order they were
    made in, and each connection's path, kept for restart_after."""
    for n, name in ((22, 'zz restart'), (23, 'aa restart')):
        call(f'add {name}', settings.AddConnection, wifi(uuid(n), name, name.encode(), None))
    _write_paths(sys.argv[2])


def restart_after():
    """After a restart: the connections the daemon has, and which connection each path before it
    names; the paths now are kept for the next restart."""
    print('connections after the restart:', len(settings.ListConnections()))
    with open(sys.argv[2]) as paths:
        for line in paths:
            path, was = line.split()
            try:
                now = str(obj(path).GetSettings()['connection']['uuid'])[-6:]
            except dbus.exceptions.DBusException as e:
                now = e.get_dbus_name()
            print(f'the old path of {was[-6:]} names: {now}')
    if len(sys.argv) > 3:
        _write_paths(sys.argv[3])


def case_update_with_another_uuid():
    first = call('add a connection', settings.AddConnection,
                 wifi(uuid(24), 'first', b'first', {'key-mgmt': 'wpa-psk', 'psk': 'pass phrase 24'}))
    second = call('add another', settings.AddConnection,
                  wifi(uuid(25), 'second', b'second', {'key-mgmt': 'wpa-psk', 'psk': 'pass phrase 25'}))
    call("  Update of the first with the other's settings, uuid and all", obj(first).Update,
         without_deprecated(obj(second).GetSettings()))
    call('  GetSettings of the first after', obj(first).GetSettings)


def case_update_with_a_uuid_that_is_not_one():
    path = call('add a connection', settings.AddConnection, wifi(uuid(26), 'bad uuid', b'bad uuid', None))
    current = without_deprecated(obj(path).GetSettings())
    current['connection']['uuid'] = 'not-a-uuid'
    call('  Update with connection.uuid not a uuid', obj(path).Update, current)
    print('  uuid after:', obj(path).GetSettings()['connection']['uuid'])


def wep_pass_phrase_key(phrase):
    """The 104-bit key a WEP pass phrase stands for (MD5 of the phrase repeated to 64 octets)."""
    return hashlib.md5((phrase.encode() * 64)[:64]).hexdigest()[:26]


def _with_secrets(path, setting):
    current = without_deprecated(obj(path).GetSettings())
    current[setting].update(obj(path).GetSecrets(setting)[setting])
    return current


def case_wep_key_types():
    path = call('add WEP of keys (type 1), sending with its second', settings.AddConnection,
                wifi(uuid(27), 'wep keys', b'wep keys',
                     {'key-mgmt': 'none', 'wep-key0': '0123456789', 'wep-key1': '22222',
                      'wep-tx-keyidx': dbus.UInt32(1), 'wep-key-type': dbus.UInt32(1),
                      'wep-key-flags': dbus.UInt32(0)}))
    current = _with_secrets(path, '802-11-wireless-security')
    current['802-11-wireless-security']['wep-key1'] = 'not a key at all'
    call('  Update with a pass phrase as the second key, type 1 kept', obj(path).Update, current)
    current['802-11-wireless-security']['wep-key1'] = wep_pass_phrase_key("the router's pass phrase")
    call("  Update with the pass phrase's 26-hex key, type 1 kept", obj(path).Update, current)
    call('  GetSettings', obj(path).GetSettings)
    call('  GetSecrets', obj(path).GetSecrets, '802-11-wireless-security')
    path = call('add WEP of pass phrases (type 2), the first of 10 hexadecimal digits', settings.AddConnection,
                wifi(uuid(28), 'wep phrases', b'wep phrases',
                     {'key-mgmt': 'none', 'wep-key0': '0123456789', 'wep-key1': 'old phrase',
                      'wep-tx-keyidx': dbus.UInt32(1), 'wep-key-type': dbus.UInt32(2),
                      'wep-key-flags': dbus.UInt32(0)}))
    call('  GetSettings', obj(path).GetSettings)
    current = _with_secrets(path, '802-11-wireless-security')
    current['802-11-wireless-security']['wep-key1'] = 'abcdef0123'
    current['802-11-wireless-security']['wep-key-type'] = dbus.UInt32(1)
    call('  Update with a 10-hex second key and type 1', obj(path).Update, current)
    call('  GetSecrets after', obj(path).GetSecrets, '802-11-wireless-security')


def case_the_users_own_key():
    """What the desktop does to a connection after a refused key: a key typed into it, an
    enterprise connection turned into WPA personal, a connection made again; the secrets each
    answers then."""
    path = call('add psk', settings.AddConnection,
                wifi(uuid(29), 'typed', b'typed', {'key-mgmt': 'wpa-psk', 'psk': 'the old key'}))
    current = without_deprecated(obj(path).GetSettings())
    current['802-11-wireless-security']['psk'] = "the user's key"
    call("  Update with the user's key", obj(path).Update, current)
    call('  GetSecrets after', obj(path).GetSecrets, '802-11-wireless-security')
    path = call('add WPA2 enterprise', settings.AddConnection,
                wifi(uuid(30), 'corp psk', b'corp psk', {'key-mgmt': 'wpa-eap'},
                     **{'802-1x': {'eap': dbus.Array(['peap'], signature='s'), 'identity': 'bob',
                                   'phase2-auth': 'mschapv2', 'password': 'enterprise password'}}))
    current = without_deprecated(obj(path).GetSettings())
    del current['802-1x']
    current['802-11-wireless-security'] = s({'key-mgmt': 'wpa-psk', 'psk': "the user's own key"})
    call('  Update into WPA personal', obj(path).Update, current)
    call('  GetSettings after', obj(path).GetSettings)
    call('  GetSecrets 802-11-wireless-security after', obj(path).GetSecrets, '802-11-wireless-security')
    call('  GetSecrets 802-1x after', obj(path).GetSecrets, '802-1x')
    path = call('add a connection to make again', settings.AddConnection,
                wifi(uuid(31), 'again', b'again', {'key-mgmt': 'wpa-psk', 'psk': 'the old key'}))
    call('  Delete', obj(path).Delete)
    try:
        obj(path).GetSettings()
        print('  GetSettings of the deleted: ok')
    except dbus.exceptions.DBusException as e:
        # The texts are the bus library's, which the two do not share.
        print('  GetSettings of the deleted: error', e.get_dbus_name())
    call('  made again (a new uuid, a new key)', settings.AddConnection,
         wifi(uuid(32), 'again', b'again', {'key-mgmt': 'wpa-psk', 'psk': 'a new key'}))


def case_console_users_private_connection():
    path = call("add the console user's private connection", settings.AddConnection,
                wifi(uuid(33), 'home', b'home', {'key-mgmt': 'wpa-psk', 'psk': 'an outdated key'},
                     connection={'id': 'home', 'type': '802-11-wireless', 'uuid': uuid(33),
                                 'autoconnect': False, 'permissions': dbus.Array(['user:nobody:'], signature='s')}))
    current = _with_secrets(path, '802-11-wireless-security')
    current['802-11-wireless-security']['psk'] = "the router's key"
    call('  Update as root with a new key', obj(path).Update, current)
    call('  GetSettings after', obj(path).GetSettings)
    call('  GetSecrets after', obj(path).GetSecrets, '802-11-wireless-security')


CASES = [case_wpa2_with_cr_and_latin1, case_sae, case_manual_ipv4_dns_ipv6, case_route_data, case_routing_rules,
         case_agent_owned, case_wep, case_owe, case_refused, case_unsaved, case_ethtool, case_permissions,
         case_wep_second_key, case_enterprise, case_update_with_another_uuid, case_update_with_a_uuid_that_is_not_one,
         case_wep_key_types, case_the_users_own_key, case_console_users_private_connection]

if __name__ == '__main__':
    if sys.argv[1:2] in (['restart_before'], ['restart_after']):
        globals()[sys.argv[1]]()
        sys.exit(0)
    for case in CASES:
        if len(sys.argv) < 2 or case.__name__ in sys.argv[1:]:
            case()
