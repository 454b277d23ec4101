#pragma once

#include "System/CriticalSection.h"

#include <QFile>
#include <QString>

namespace Tovik {
namespace Network {
namespace Private {

// An HTML list of the requests sent to an HTTP-controlled modem with their responses, each
// response folded into a block that a button unfolds. Off until enabled.
class HtmlPollingLog
{
public:
    // The file is "<name>_<local time of construction>.html" in the log folder; one of that name
    // left from before is deleted.
    explicit HtmlPollingLog(const QString& name);
    ~HtmlPollingLog();

    void SetEnabled(bool enabled);
    bool IsEnabled() const;
    QString GetFileName() const;

    // One entry: the title and, when not empty, its content as a folded block.
    void Write(const QString& title, const QString& content);

    // Markup characters of device text as character references.
    static QString Escape(const QString& text);

private:
    HtmlPollingLog(const HtmlPollingLog&) = delete;
    HtmlPollingLog& operator=(const HtmlPollingLog&) = delete;

    void BeginRecord();
    void WriteContent(const QString& content);
    void EndRecord();
    void Put(const QString& text);

    bool enabled_;
    QString pending_;
    QFile file_;
    mutable System::CriticalSection lock_;
};

}
}
}
