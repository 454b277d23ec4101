#pragma once

#include <QColor>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

namespace Tovik {
namespace Art {

// What a picture shows; every kind is drawn to fill exactly the requested size.
enum class ArtKind
{
    Fill,    // a rounded panel with a centred label: buttons, pictures, placeholders
    Tile,    // a border piece whose long axis repeats, so it can be stretched or tiled
    Flat,    // a plain background: the background colour only, seamless when tiled either way
    Dots,    // a dotted leader: one dot at the bottom of each repeat, transparent around it
    Bars,    // signal bars, `frame` of them lit out of `frames - 1`
    Spinner, // one frame of a ring of dots, dot `frame` lit
    Badge,   // a round badge with the label, transparent around it
    Logo,    // a word mark
    // An error bubble pointing left at its field: the pointer fills the first eight columns (the
    // border a window keeps unstretched) and every column after it is alike, so stretching the body
    // shows no seam.
    Bubble,
    // A flat pictogram named by the label (one of PictogramNames), in the foreground colour,
    // centred in a square of the short side less a pixel each side, at most 24 px. On a background
    // that is not clear it is a button: the fill kind's panel with the pictogram, four sevenths of
    // the short side (three quarters for an icon, which is the panel alone), as its label.
    Pictogram,
};

// The pictograms a Pictogram item can name: "statistics" (a bar chart), "settings" (a gear),
// "help" (a question mark in a ring), "home" (a house), "account" (a person), "messages" (an
// envelope), "feedback" (a speech bubble), "minimize" (a bar at the bottom), "close" (a cross),
// "compact" (a large window holding a small solid one), "detailed" (a small window before a large
// solid one), "edit" (a pencil), "delete" (a bin), "dropdown" (a chevron pointing down),
// "check" (a tick), "wifi" (waves over a dot), "moon" (a crescent, the application's mark),
// "antenna" (a mast sending waves), "power" (the power sign), "nosignal" (signal bars struck
// through), "modem" (a USB modem), "sim" (a SIM card), "chip" (a chip with pins), "warning" (a
// triangle with an exclamation mark), "error" (a disc struck through by a cross), "exclamation"
// (the mark alone), "info" (a serif i) and "globe" (a globe with a meridian and the equator).
const QStringList& PictogramNames();

struct ArtItem
{
    QString path; // relative to the output folder
    ArtKind kind = ArtKind::Fill;
    QList<QSize> sizes; // one for a PNG, several for an ICO
    int frame = 0;
    int frames = 1;
    QString label;
    QColor foreground;
    QColor background;
    bool opaque = false; // written without an alpha channel
    bool IsIcon() const { return path.endsWith(QLatin1String(".ico"), Qt::CaseInsensitive); }
};

// One manifest line: `path kind sizes frame label foreground background [opaque]`, separated by
// blanks. sizes is WxH, N (square) or a comma list of either; frame is i/n or "-"; label is "-"
// for none, with "~" standing for a blank. Colours are #AARRGGBB or #RRGGBB. Blank lines and lines
// starting with '#' carry nothing. Returns false with a reason on a malformed line.
bool ParseManifestLine(const QString& line, ArtItem& item, bool& isItem, QString& error);

// Every item of a manifest text, or false with "line N: reason".
bool ParseManifest(const QString& text, QList<ArtItem>& items, QString& error);

}
}
