#pragma once

// Declares a class that is one form of a shared widget: it only picks the form in its constructor,
// which takes Parameters (a parenthesised list). Each form keeps a class of its own so that its
// meta-object bears its name.
#define TOVIK_LNT_WIDGET_FORM(Name, Base, Parameters)                                                                  \
    class Name : public Base                                                                                           \
    {                                                                                                                  \
        Q_OBJECT                                                                                                       \
    public:                                                                                                            \
        explicit Name Parameters;                                                                                      \
    };
