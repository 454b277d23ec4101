#!/bin/sh
# Compiler launcher of the precompiled-header providers: removes the header a compile is about to
# precompile anew. The compiler cache takes an existing one beside the header for an input of the
# compile that replaces it, so a rebuild in the same folder would be stored under a key no other
# folder reaches, and every compile using the header would then miss there too.
prev=
for a in "$@"; do
  if [ "$prev" = "-o" ]; then
    case $a in *.gch) rm -f "$a" ;; esac
  fi
  prev=$a
done
exec "$@"
