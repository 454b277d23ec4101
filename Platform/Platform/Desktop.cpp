#include "Platform/Desktop.h"

#include <cstdio>
#include <mutex>

namespace Platform {

namespace {
std::mutex sinkLock;
Desktop::Sink sink;
}

void Desktop::SetSink(Sink newSink)
{
    std::lock_guard<std::mutex> guard(sinkLock);
    sink = std::move(newSink);
}

void Desktop::ShowMessage(const QString& caption, const QString& text, int style)
{
    Sink current;
    {
        std::lock_guard<std::mutex> guard(sinkLock);
        current = sink;
    }
    if (current) {
        current(caption, text, style);
        return;
    }
    QByteArray line = (caption + QStringLiteral(": ") + text).toUtf8();
    std::fprintf(stderr, "%s\n", line.constData());
}

}
