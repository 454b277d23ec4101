#!/usr/bin/env python3
"""Writes a copy of a font under another family name.

rename_font.py <source.ttf> <output.ttf> <family> <style> [weight]

The outlines stay as they are; only the naming table (and, with a weight, the OS/2 weight class)
changes, so the copy registers under the new family and never collides with the original.
"""
import sys

from fontTools.ttLib import TTFont


def main(argv):
    if len(argv) not in (5, 6):
        sys.stderr.write(__doc__)
        return 2
    source, output, family, style = argv[1:5]
    font = TTFont(source)
    names = font["name"]
    full = family if style == "Regular" else family + " " + style
    postscript = (family + "-" + style).replace(" ", "")
    # Typographic names would win over the family name in some readers: drop them.
    names.names = [n for n in names.names if n.nameID not in (16, 17, 21, 22)]
    for record in list(names.names):
        if record.nameID == 1:
            names.setName(family, 1, record.platformID, record.platEncID, record.langID)
        elif record.nameID == 2:
            names.setName(style, 2, record.platformID, record.platEncID, record.langID)
        elif record.nameID in (3, 4):
            names.setName(full, record.nameID, record.platformID, record.platEncID, record.langID)
        elif record.nameID == 6:
            names.setName(postscript, 6, record.platformID, record.platEncID, record.langID)
    if len(argv) == 6:
        font["OS/2"].usWeightClass = int(argv[5])
    font.save(output)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
