#pragma once

#include <QRect>
#include <QWidget>

class QLabel;

namespace Tovik {
namespace GUI {
class Label;
namespace DetailedMainWindow {
namespace Views {

// The widget of a view that only informs: one text and, in some, a picture with an error badge,
// at fixed places on a 303 x 130 panel. The same widget serves both main windows.
class LntDetailedInformationalView : public QWidget
{
    Q_OBJECT
public:
    // The text label: "AdditionalTextLabel" or "TitleLabel".
    Label* TextLabel() const { return textLabel_; }

protected:
    enum Picture
    {
        NoPicture,
        Modem,
        SimCard,
    };
    struct Form
    {
        const char* className;
        const char* windowTitle;
        const char* labelName;
        QRect labelGeometry;
        bool wordWrap;
        bool fixedSizePolicy;
        Picture picture;
        bool errorBadge;
    };

    LntDetailedInformationalView(const Form& form, QWidget* parent, Qt::WindowFlags flags);

private:
    Label* textLabel_ = nullptr;
};

class LntDetailedInitView : public LntDetailedInformationalView
{
    Q_OBJECT
public:
    explicit LntDetailedInitView(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
};

class LntDetailedApplicationCorruptedView : public LntDetailedInformationalView
{
    Q_OBJECT
public:
    explicit LntDetailedApplicationCorruptedView(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
};

class LntDetailedDeviceAbsentView : public LntDetailedInformationalView
{
    Q_OBJECT
public:
    explicit LntDetailedDeviceAbsentView(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
};

class LntDetailedHardwareOffView : public LntDetailedInformationalView
{
    Q_OBJECT
public:
    explicit LntDetailedHardwareOffView(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
};

class LntDetailedWifiHardwareOffView : public LntDetailedInformationalView
{
    Q_OBJECT
public:
    explicit LntDetailedWifiHardwareOffView(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
};

class LntDetailedSimAbsentView : public LntDetailedInformationalView
{
    Q_OBJECT
public:
    explicit LntDetailedSimAbsentView(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
};

class LntDetailedSimNotSupportedView : public LntDetailedInformationalView
{
    Q_OBJECT
public:
    explicit LntDetailedSimNotSupportedView(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
};

}
}
}
}
