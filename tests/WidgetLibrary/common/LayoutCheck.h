#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QWidget;

// What a person would find wrong with a shown window, judged from its widgets and the pixels it
// renders: text that does not fit its widget or is cut by an ancestor, a cell an item view cuts with
// "…" that gives no tooltip with its whole text, text or a picture covered by (or running into, a
// faint picture too) a widget it does not contain, text or an animation too faint against what lies
// behind it, an input field that cannot be told from its background, and captions of one column
// drawn at different sizes or broken over lines. Text is that of labels, buttons, combo and line
// edits, text edits, menus (through their actions), item views (through their model and delegate),
// headers, and what a widget paints itself as a painted-text reader describes it. Each fault is one
// line naming the check, the widget (its object path), its text and what was measured. The window
// is left as it was found: nothing it shows, scrolls or lays out is changed.
//
// Where the caller knows the window's language, the texts are held to it too: in a Russian window
// every word the live text catalogues give is Russian, but for the names, units and codes that stay
// Latin (LatinInRussian), and no text is one of the English catalogue's, however it got there; what
// the window shows as it came (a network's name, a message) is data.
enum class ShownLanguage
{
    Unknown,
    English,
    Russian,
};
QStringList FindLayoutFaults(QWidget* window, ShownLanguage language = ShownLanguage::Unknown);

// The language a picture's name says it shows: a word of it (between marks and digits) is "ru" or
// "Russian", or "en" or "English", and not both.
ShownLanguage LanguageNamed(const QString& name);

// Texts a window shows as they came that no property of the unit tree holds (a network's name an
// action was given), held to neither language while the object lives; the properties' texts are
// data anyway.
class ShownAsData
{
public:
    explicit ShownAsData(const QStringList& texts);
    ~ShownAsData();
    ShownAsData(const ShownAsData&) = delete;
    ShownAsData& operator=(const ShownAsData&) = delete;
    static QStringList Texts();

private:
    QStringList texts_;
};

// The names, units and codes a Russian text writes in Latin letters, each word or phrase once.
const QStringList& LatinInRussian();

// Contrast ratio of two colours as a person perceives it (1 to 21).
double ContrastRatio(unsigned int rgb1, unsigned int rgb2);

// Text a widget paints itself (a graph's axis numbers): each text with the rectangle (in the
// widget's coordinates) and font its paint code draws it in, and how to leave all of them out of
// the widget's paint for a moment, so the check sees which pixels are the letters.
struct PaintedText
{
    QString text;
    QRect rect;
    QFont font;
};

struct PaintedTexts
{
    std::vector<PaintedText> texts;
    std::function<void(bool shown)> show;
};

// Fills `texts` and returns true for a widget whose paint code it knows. A test program registers
// readers for the drawing libraries it shows (the check itself knows only Qt's widgets).
using PaintedTextReader = std::function<bool(QWidget* widget, PaintedTexts* texts)>;
void AddPaintedTextReader(PaintedTextReader reader);
