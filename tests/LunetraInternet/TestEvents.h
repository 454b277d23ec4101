#pragma once

#include <QByteArray>

#include <cstdio>

// The test libraries tell the test what happens in the client, one line each on standard output.
inline void TestEvent(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
