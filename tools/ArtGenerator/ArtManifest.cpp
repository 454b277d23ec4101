/*
 * Turns the text of an art manifest into a list of ArtItem records, stopping at the first
 * malformed line. The text is cut at newlines, and each line is split into fields that small
 * parsers check one by one, filling a local item that reaches the caller only when the whole line
 * has passed. The path comes first because its extension decides which sizes are allowed, and the
 * kind comes before the label because a pictogram's label must be a known name.
 */
#include "ArtManifest.h"

#include <QRegularExpression>
#include <QStringList>

namespace Tovik {
namespace Art {

namespace {

// Reads "32x16" as 32 by 16 and "16" as a 16 pixel square; each side must be 1 to 4096, and `size`
// is left alone on failure.
bool ParseSize(const QString& text, QSize& size)
{
    const QStringList parts = text.split(QLatin1Char('x'));
    bool okW = false;
    // Starts true because the single-number form never parses a height; "16x" still fails, since
    // its empty second part is no number.
    bool okH = true;
    const int w = parts.value(0).toInt(&okW);
    const int h = parts.size() == 2 ? parts.at(1).toInt(&okH) : w;
    if (parts.size() > 2 || !okW || !okH || w <= 0 || h <= 0 || w > 4096 || h > 4096)
        return false;
    size = QSize(w, h);
    return true;
}

bool ParseColor(const QString& text, QColor& color)
{
    // QColor also takes colour names and shorter hex forms, so the pattern narrows the input to
    // six or eight digits first.
    static const QRegularExpression pattern(QStringLiteral("^#([0-9A-Fa-f]{6}|[0-9A-Fa-f]{8})$"));
    if (!pattern.match(text).hasMatch())
        return false;
    color = QColor(text); // QColor reads #AARRGGBB as alpha first
    return color.isValid();
}

bool ParseKind(const QString& text, ArtKind& kind)
{
    // Matching is exact and case-sensitive; a new ArtKind needs a row here before a manifest can
    // name it.
    static const struct
    {
        const char* name;
        ArtKind kind;
    } kinds[] = {{"fill", ArtKind::Fill}, {"tile", ArtKind::Tile}, {"flat", ArtKind::Flat}, {"dots", ArtKind::Dots},
        {"bars", ArtKind::Bars}, {"spinner", ArtKind::Spinner}, {"badge", ArtKind::Badge}, {"logo", ArtKind::Logo},
        {"bubble", ArtKind::Bubble}, {"pictogram", ArtKind::Pictogram}};
    for (const auto& k : kinds) {
        if (text == QLatin1String(k.name)) {
            kind = k.kind;
            return true;
        }
    }
    return false;
}

}

// Keep in step with PictogramPath in the painter: a name listed only here passes the manifest
// check but draws an empty shape.
const QStringList& PictogramNames()
{
    static const QStringList names{QStringLiteral("statistics"), QStringLiteral("settings"), QStringLiteral("help"),
        QStringLiteral("home"), QStringLiteral("account"), QStringLiteral("messages"), QStringLiteral("feedback"),
        QStringLiteral("minimize"), QStringLiteral("close"), QStringLiteral("compact"), QStringLiteral("detailed"),
        QStringLiteral("edit"), QStringLiteral("delete"), QStringLiteral("dropdown"), QStringLiteral("check"),
        QStringLiteral("wifi"), QStringLiteral("moon"), QStringLiteral("antenna"), QStringLiteral("power"),
        QStringLiteral("nosignal"), QStringLiteral("modem"), QStringLiteral("sim"), QStringLiteral("chip"),
        QStringLiteral("warning"), QStringLiteral("error"), QStringLiteral("exclamation"), QStringLiteral("info"),
        QStringLiteral("globe")};
    return names;
}

bool ParseManifestLine(const QString& line, ArtItem& item, bool& isItem, QString& error)
{
    isItem = false;
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
        return true;
    // A run of blanks counts as one separator, which is why a label cannot hold a blank itself.
    const QStringList fields = trimmed.split(QRegularExpression(QStringLiteral("\\s+")));
    if (fields.size() != 7 && !(fields.size() == 8 && fields.at(7) == QLatin1String("opaque"))) {
        error = QStringLiteral("expected 7 fields and an optional \"opaque\"");
        return false;
    }
    ArtItem parsed;
    parsed.path = fields.at(0);
    if (parsed.path.contains(QLatin1String("..")) || parsed.path.startsWith(QLatin1Char('/'))) {
        error = QStringLiteral("output path must stay inside the output folder");
        return false;
    }
    if (!ParseKind(fields.at(1), parsed.kind)) {
        error = QStringLiteral("unknown kind ") + fields.at(1);
        return false;
    }
    // Empty parts are kept, so "16,,32" or a trailing comma is refused as a bad size.
    for (const QString& s : fields.at(2).split(QLatin1Char(','))) {
        QSize size;
        if (!ParseSize(s, size)) {
            error = QStringLiteral("bad size ") + s;
            return false;
        }
        parsed.sizes.append(size);
    }
    if (!parsed.IsIcon() && parsed.sizes.size() != 1) {
        error = QStringLiteral("a PNG takes one size");
        return false;
    }
    if (parsed.IsIcon()) {
        for (const QSize& s : qAsConst(parsed.sizes)) {
            // An ICO directory entry holds each side in one byte, with 0 meaning 256, and
            // EncodeIco returns nothing for larger images.
            if (s.width() != s.height() || s.width() > 256) {
                error = QStringLiteral("icon images are square, at most 256");
                return false;
            }
        }
    }
    if (fields.at(3) != QLatin1String("-")) {
        const QStringList f = fields.at(3).split(QLatin1Char('/'));
        bool okI = false;
        bool okN = false;
        // Frames count from zero: "7/8" is the last of eight and "8/8" is refused. With "-" the
        // defaults stay, frame 0 of 1.
        parsed.frame = f.value(0).toInt(&okI);
        parsed.frames = f.value(1).toInt(&okN);
        if (f.size() != 2 || !okI || !okN || parsed.frames < 1 || parsed.frames > 64 || parsed.frame < 0
            || parsed.frame >= parsed.frames) {
            error = QStringLiteral("bad frame ") + fields.at(3);
            return false;
        }
    }
    if (fields.at(4) != QLatin1String("-"))
        parsed.label = QString(fields.at(4)).replace(QLatin1Char('~'), QLatin1Char(' '));
    // A pictogram given "-" has an empty label, which is not in the list, so it is refused too.
    if (parsed.kind == ArtKind::Pictogram && !PictogramNames().contains(parsed.label)) {
        error = QStringLiteral("unknown pictogram ") + fields.at(4);
        return false;
    }
    if (!ParseColor(fields.at(5), parsed.foreground) || !ParseColor(fields.at(6), parsed.background)) {
        error = QStringLiteral("bad colour");
        return false;
    }
    parsed.opaque = fields.size() == 8;
    item = parsed;
    isItem = true;
    return true;
}

// Appends to `items` without clearing it; after a failure it still holds the items of the lines
// before the bad one.
bool ParseManifest(const QString& text, QList<ArtItem>& items, QString& error)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        ArtItem item;
        bool isItem = false;
        QString lineError;
        if (!ParseManifestLine(lines.at(i), item, isItem, lineError)) {
            // Blank and comment lines are counted as well, so the number matches what a text
            // editor shows.
            error = QStringLiteral("line %1: %2").arg(i + 1).arg(lineError);
            return false;
        }
        if (isItem)
            items.append(item);
    }
    return true;
}

}
}
