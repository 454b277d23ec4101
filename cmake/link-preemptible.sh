#!/usr/bin/env bash
# Linker launcher: usage link-preemptible.sh LIST_DIR NM <link command...>
# A shared library keeps preemptible only the C++ data it defines (namespace and class variables,
# statics of inline functions and templates: one object per process), named one by one in a list
# written here from the symbol tables of its objects and archives; cmake/preemptible.list adds the
# C names and guards. A pattern cannot tell a function from a variable, and every preemptible name
# costs a symbol lookup when the library loads. The constant texts of QStringLiteral in inline
# functions stay shared too: a string made from a module's own copy would outlive the module.
# Programs are linked as they are.
set -euo pipefail
list_dir=$1
nm_program=$2
shift 2

shared=0 output=""
inputs=()
scan() {
  while [ $# -gt 0 ]; do
    case $1 in
      -shared) shared=1 ;;
      -o) output=$2; shift ;;
      @*) [ ! -f "${1#@}" ] || { local -a words; read -r -d '' -a words < "${1#@}" || true; scan "${words[@]}"; } ;;
      -*) ;;
      *.o | *.obj | *.a) inputs+=("$1") ;;
    esac
    shift
  done
}
scan "$@"
if [ "$shared" = 0 ] || [ -z "$output" ] || [ ${#inputs[@]} -eq 0 ]; then
  exec "$@"
fi

mkdir -p "$list_dir"
# Named after the whole output path: libraries of one name are built in several folders at once.
name=${output//\//_}
list="$list_dir/${name#_}.list"
{
  echo '{'
  "$nm_program" -P -g --defined-only "${inputs[@]}" 2>/dev/null |
    awk '$2 ~ /^[BDRVuGSC]$/ && $1 ~ /^_Z[NZ]/ { print "  \"" $1 "\";" }' |
    sort -u
  echo '};'
} > "$list.$$"
mv "$list.$$" "$list"
exec "$@" "-Wl,--dynamic-list=$list"
