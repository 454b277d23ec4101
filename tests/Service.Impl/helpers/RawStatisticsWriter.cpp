// Writes the raw statistics file over and over, alternating two contents, until it is killed.
// Prints a line after every write.
#include "Statistics/ServiceStatisticsManager.h"

#include <QCoreApplication>

#include <cstdio>

using namespace Tovik::Statistics;

ServiceRawStatistics Content(int devices)
{
    ServiceRawStatistics raw;
    for (int i = 0; i < devices; ++i) {
        DeviceRawStatistics& d = raw.Devices[QString::number(i)];
        d.ModelName = QString(200, QLatin1Char('m'));
        d.SucceededScanningsCount = devices;
    }
    return raw;
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const ServiceRawStatistics contents[] = {Content(2000), Content(3000)};
    for (unsigned i = 0;; ++i) {
        ServiceStatisticsManager::WriteRawStatisticsFile(
            Tovik::System::DateTime(1000000), Tovik::System::DateTime(1086400), contents[i % 2]);
        std::puts("written");
        std::fflush(stdout);
    }
}
