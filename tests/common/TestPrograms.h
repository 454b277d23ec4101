#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QString>

// Helper programs are built next to the test programs.
inline QString TestProgramPath(const QString& name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}
