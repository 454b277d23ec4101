// Writes numbered log lines from several threads. Usage: TestLogWriter <logfile> <tag> <threads> <lines>
#include "System/Logger.h"

#include <QString>
#include <thread>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 5)
        return 2;
    auto* logger = Tovik::System::Logger::GetInstance();
    logger->SetFilename(QString::fromLocal8Bit(argv[1]));
    logger->SetLogEnabled(true);
    const QString tag = QString::fromLocal8Bit(argv[2]);
    const int threads = std::atoi(argv[3]);
    const int lines = std::atoi(argv[4]);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([=] {
            for (int i = 0; i < lines; ++i)
                TOVIK_LOG_INFO("Writer: " << tag << " " << t << " " << i << " payload-payload-payload");
        });
    for (auto& w : workers)
        w.join();
    return logger->Flush(10000) ? 0 : 1;
}
