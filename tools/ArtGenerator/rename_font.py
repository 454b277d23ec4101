#!/usr/bin/env python3
"""Writes a copy of a font under another family name, holding the scripts the client shows.

rename_font.py <source.ttf> <output.ttf> <family> <style> [weight]

The outlines, metrics, hinting and layout rules of the characters kept stay as they are; the naming
table (and, with a weight, the OS/2 weight class) changes, so the copy registers under the new family
and never collides with the original. Characters of other scripts are left out: registering a font
reads the coverage of each of its characters, on every start of the client, and a text in such a
script falls back to the system's fonts as it does for one the source font lacks.
"""
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

# Latin with its extensions (Vietnamese too), combining marks, Greek, Cyrillic, punctuation,
# super- and subscripts, currency, letterlike and number forms, arrows, mathematical operators,
# box drawing, blocks and geometric shapes, dingbats, the Latin ligatures, the byte order mark and
# the replacement character.
KEPT = [(0x20, 0x7E), (0xA0, 0x52F), (0x1E00, 0x1EFF), (0x2000, 0x209F), (0x20A0, 0x20CF),
        (0x2100, 0x215F), (0x2190, 0x22FF), (0x2500, 0x25FF), (0x2700, 0x27BF), (0xFB00, 0xFB06),
        (0xFEFF, 0xFEFF), (0xFFFD, 0xFFFD)]


def keep_scripts(font):
    options = subset.Options()
    options.layout_features = ["*"]
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.notdef_outline = True
    options.glyph_names = True
    options.legacy_kern = True
    # FontForge's time stamp: nothing reads it.
    options.drop_tables = ["FFTM"]
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=[c for first, last in KEPT for c in range(first, last + 1)])
    subsetter.subset(font)


def main(argv):
    if len(argv) not in (5, 6):
        sys.stderr.write(__doc__)
        return 2
    source, output, family, style = argv[1:5]
    # The source's own time stamp, not the build's: the copy is then the same in every build.
    font = TTFont(source, recalcTimestamp=False)
    keep_scripts(font)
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
