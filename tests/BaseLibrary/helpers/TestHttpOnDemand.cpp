// Makes one HTTP request to the URL given and prints whether the HTTP client library was mapped
// before and after it, and the answer: "before=<0|1> after=<0|1> answer=<body, or the failure>".
// Usage: TestHttpOnDemand <url>
#include "System/HttpUtils.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

namespace {

bool HttpClientMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libcurl");
}

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const bool before = HttpClientMapped();
    QString answer;
    try {
        answer = Tovik::System::HttpUtils::DownloadToString(QString::fromLocal8Bit(argv[1]));
    } catch (const Tovik::System::HttpException& e) {
        answer = e.GetMessage();
    }
    std::printf("before=%d after=%d answer=%s\n", before ? 1 : 0, HttpClientMapped() ? 1 : 0, qPrintable(answer));
    return 0;
}
