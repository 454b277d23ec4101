#pragma once

#include <QString>

namespace Tovik {
namespace Communication {
class ProtocolMessage;
}
namespace System {

class StringBuilder;

// Four-part version number with a text form. Missing build and revision are -1, which orders
// below 0; comparisons never look at the text.
class Version
{
public:
    Version();
    Version(int major, int minor, int build, int revision);
    // Keeps the text as given; parts that are not decimal numbers count as 0.
    Version(const QString& text);
    Version(const Version& other);
    Version& operator=(const Version& other);
    ~Version();

    int GetMajor() const { return major_; }
    int GetMinor() const { return minor_; }
    int GetBuild() const { return build_; }
    int GetRevision() const { return revision_; }
    const QString& ToString() const { return text_; }

    int CompareTo(const Version& other) const;
    bool operator==(const Version& other) const { return CompareTo(other) == 0; }
    bool operator!=(const Version& other) const { return CompareTo(other) != 0; }
    bool operator<(const Version& other) const { return CompareTo(other) < 0; }
    bool operator>(const Version& other) const { return CompareTo(other) > 0; }
    bool operator<=(const Version& other) const { return CompareTo(other) <= 0; }
    bool operator>=(const Version& other) const { return CompareTo(other) >= 0; }

    // The file version of a program. Programs here carry no version resource: it is read from a
    // text file next to the program, named after it with ".version" added, holding four numbers
    // (0-65535) such as 5.1.2600.5512. Without one the default version results.
    static Version RetrieveApplicationVersion(const QString& path);
    // As above for the running program; without a version file, the product version it was built with.
    static Version RetrieveCurrentApplicationVersion();

private:
    void MakeText();

    int major_;
    int minor_;
    int build_;
    int revision_;
    QString text_;
};

Communication::ProtocolMessage& operator<<(Communication::ProtocolMessage& message, const Version& value);
// The text at the receiver is made from the numbers.
Communication::ProtocolMessage& operator>>(Communication::ProtocolMessage& message, Version& value);

StringBuilder& operator<<(StringBuilder& builder, const Version& value);

}
}
