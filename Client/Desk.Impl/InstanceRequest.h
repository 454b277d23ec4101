#pragma once

#include <QByteArray>

namespace Tovik {

// The instance channel's words: a later start sends one request line, the running client answers
// with its process id on one line.
class InstanceRequest
{
public:
    enum Kind
    {
        Unknown,
        Activate, // "activate"
        Exit,     // "exit"
    };
    // Longer lines are no requests.
    static const int kLineLimit = 64;

    // A received line, blanks around it ignored.
    static Kind Parse(const QByteArray& line);
    // The process id at the start of the answer, up to its first line end; 0 when there is none.
    static unsigned int ParseAnswer(const QByteArray& answer);
};

}
