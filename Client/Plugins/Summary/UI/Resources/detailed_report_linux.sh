#!/bin/sh
# Collects network diagnostics into a text file for the diagnostics report.
# $1: the output file; $2: the target host. A target that is not a plain host name (letters,
# digits, dots and hyphens, not starting with a hyphen) is ignored and the default is used.
# Every command's output and errors are appended to the file under a numbered frame.

DEFAULT_TARGET=www.example.com
PROBE=www.example.org
STARS='*******************************************************'

if [ -z "$1" ]; then
    echo "Please specify filename"
    exit 1
fi
OUTPUT=$1

is_host_name() {
    case $1 in
        '' | -* | *[!A-Za-z0-9.-]*) return 1 ;;
    esac
    return 0
}

TARGET=$DEFAULT_TARGET
if is_host_name "$2"; then
    TARGET=$2
fi

rm -f -- "$OUTPUT" 2>/dev/null
if [ -e "$OUTPUT" ]; then
    exit 1
fi

NUMBER=0
# Runs the command as given (no shell evaluation of its words) under the next frame.
collect() {
    NUMBER=$((NUMBER + 1))
    printf 'Collect: %s\n' "$*"
    {
        echo ""
        echo "$STARS"
        printf '** %s. command: %s\n' "$NUMBER" "$*"
        echo "$STARS"
    } >>"$OUTPUT"
    "$@" >>"$OUTPUT" 2>&1
}

# Run through collect. A proxy given with its user name and password ("http://user:secret@host")
# keeps only its host: everything up to the last "@" of the value becomes "***".
# shellcheck disable=SC2317
proxy_settings() {
    PROXIES=$(env | grep -i '_proxy=')
    if [ -z "$PROXIES" ]; then
        echo "No proxy variables set."
        return
    fi
    printf '%s\n' "$PROXIES" | sed 's|^\([^=]*=\([A-Za-z][A-Za-z0-9+.-]*://\)\{0,1\}\).*@|\1***@|'
}

echo "*Information collecting"
collect ip address show
collect proxy_settings
collect ping -c 2 -M "do" -s 1472 -W 1 "$PROBE"
collect ping -c 4 "$PROBE"
collect ping -c 10 -M "do" -s 1372 -W 1 "$TARGET"
collect tracepath -n -m 20 "$TARGET"
collect tracepath -n -m 20 "$PROBE"
collect getent ahosts "$TARGET"
collect getent ahosts "$PROBE"
collect resolvectl status
collect uname -a
collect cat /etc/os-release
collect ip route show
exit 0
