#pragma once

#include <QWidget>

// Declares a state view that is one form of a shared widget: it only picks the form in its
// constructor. Each view keeps a class of its own so that its meta-object bears its name.
#define TOVIK_LNT_DETAILED_VIEW(Name, Base)                                                                            \
    class Name : public Base                                                                                           \
    {                                                                                                                  \
        Q_OBJECT                                                                                                       \
    public:                                                                                                            \
        explicit Name(QWidget* parent = nullptr, Qt::WindowFlags flags = {});                                          \
    };
