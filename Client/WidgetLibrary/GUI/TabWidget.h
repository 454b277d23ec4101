#pragma once

#include <QTabWidget>

namespace Tovik {
namespace GUI {

// A tab widget that tells its tabs' texts and rectangles (the GUI test hook finds tabs with them).
class TabWidget : public QTabWidget
{
    Q_OBJECT
public:
    explicit TabWidget(QWidget* parent = nullptr);

    // Null without a tab bar.
    QString getTabText(int index) const;
    QString getTabText(QWidget* page) const;
    // In the tab widget's coordinates; empty when the widget is no page here.
    QRect getTabRect(QWidget* page) const;
};

}
}
