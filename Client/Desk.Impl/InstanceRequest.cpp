#include "InstanceRequest.h"

namespace Tovik {

InstanceRequest::Kind InstanceRequest::Parse(const QByteArray& line)
{
    if (line.size() > kLineLimit)
        return Unknown;
    const QByteArray request = line.trimmed();
    if (request == "activate")
        return Activate;
    if (request == "exit")
        return Exit;
    return Unknown;
}

unsigned int InstanceRequest::ParseAnswer(const QByteArray& answer)
{
    bool ok = false;
    const unsigned int pid = answer.left(answer.indexOf('\n')).trimmed().toUInt(&ok);
    return ok ? pid : 0;
}

}
