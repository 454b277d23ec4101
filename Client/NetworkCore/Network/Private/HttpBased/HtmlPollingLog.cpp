#include "Network/Private/HttpBased/HtmlPollingLog.h"

#include "System/DateTime.h"
#include "System/Environment.h"
#include "System/IO/Path.h"
#include "System/Lock.h"
#include "System/Logger.h"
#include "System/StringUtils.h"

#include <QDir>

namespace Tovik {
namespace Network {
namespace Private {

namespace {

const char kHead[] = "<script language='javascript'>function toggle(id){el=document.getElementById(id);"
                     "el.style.display=(el.style.display=='none')?'table':'none';}</script>";

}

HtmlPollingLog::HtmlPollingLog(const QString& name)
    : enabled_(false)
{
    const QString folder = System::Environment::GetGlobalLogsDirectory();
    QDir().mkpath(folder);
    const QString fileName =
        name + System::DateTime::Now().Format(true, "_%Y_%m_%d_%H_%M_%S") + QStringLiteral(".html");
    file_.setFileName(QDir(folder).filePath(fileName));
    if (file_.exists())
        file_.remove();
}

HtmlPollingLog::~HtmlPollingLog()
{
    System::Lock lock(lock_);
    file_.close();
}

void HtmlPollingLog::SetEnabled(bool enabled)
{
    System::Lock lock(lock_);
    enabled_ = enabled;
}

bool HtmlPollingLog::IsEnabled() const
{
    System::Lock lock(lock_);
    return enabled_;
}

QString HtmlPollingLog::GetFileName() const { return file_.fileName(); }

QString HtmlPollingLog::Escape(const QString& text) { return System::StringUtils::EscapeMarkup(text); }

void HtmlPollingLog::Write(const QString& title, const QString& content)
{
    System::Lock lock(lock_);
    if (!enabled_)
        return;
    BeginRecord();
    pending_ += Escape(title);
    if (!content.isEmpty())
        WriteContent(content);
    EndRecord();
}

void HtmlPollingLog::Put(const QString& text)
{
    if (file_.isOpen())
        file_.write(text.toUtf8());
}

void HtmlPollingLog::BeginRecord()
{
    const bool existed = file_.exists();
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append))
        TOVIK_LOG_WARN("HtmlPollingLog: cannot write " << file_.fileName());
    if (!existed)
        Put(QString::fromLatin1(kHead));
    Put(QStringLiteral("<li><i>") + Escape(System::DateTime::Now().Format(true, "%x %X")) + QStringLiteral("</i>: "));
}

void HtmlPollingLog::WriteContent(const QString& content)
{
    Put(pending_);
    pending_.clear();
    const QString id = QString::number(System::Environment::GetTickCount());
    Put(QStringLiteral(" &nbsp;&nbsp;<input type=\"button\" value=\"...\" onclick=\"javascript: toggle('es") + id
        + QStringLiteral("')\">"));
    Put(QStringLiteral("<table id=\"es") + id
        + QStringLiteral("\" border=\"1\" cellpadding=\"1\" cellspacing=\"1\" style=\"display:none\"><tr><td>"));
    Put(QStringLiteral("<div style=\"font-family:courier;font-size:8;background-color:#EEEEEE;margin:0;padding:5\">"));
    QStringList lines = System::StringUtils::SplitLines(content, Qt::SkipEmptyParts);
    for (QString& line : lines)
        line = Escape(line);
    Put(lines.join(QStringLiteral("<br/>")));
    Put(QStringLiteral("</div></td></tr></table>"));
}

void HtmlPollingLog::EndRecord()
{
    Put(pending_);
    pending_.clear();
    Put(QStringLiteral("</li>\n"));
    file_.close();
}

}
}
}
