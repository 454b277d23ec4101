#include "ArtManifest.h"
#include "ArtPainter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QSaveFile>
#include <QTextStream>

#include <cstdio>

using namespace Tovik::Art;

namespace {

int Fail(const QString& text)
{
    std::fprintf(stderr, "ArtGenerator: %s\n", qPrintable(text));
    return 1;
}

bool Write(const ArtItem& item, const QString& outputDir, QString& error)
{
    const QString target = QDir(outputDir).filePath(item.path);
    if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
        error = QStringLiteral("cannot create the folder of ") + target;
        return false;
    }
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("cannot write ") + target;
        return false;
    }
    if (item.IsIcon()) {
        QList<QImage> images;
        for (const QSize& size : item.sizes)
            images.append(Paint(item, size));
        file.write(EncodeIco(images));
    } else {
        QImageWriter writer(&file, "png");
        if (!writer.write(ForPng(Paint(item, item.sizes.first())))) {
            error = target + QStringLiteral(": ") + writer.errorString();
            return false;
        }
    }
    if (!file.commit()) {
        error = QStringLiteral("cannot write ") + target;
        return false;
    }
    return true;
}

}

// ArtGenerator <manifest> <output folder>: draws every picture the manifest lists.
int main(int argc, char* argv[])
{
    // Drawing text needs the font database, which needs a GUI application; nothing is shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return Fail(QStringLiteral("usage: ArtGenerator <manifest> <output folder>"));
    QFile manifest(args.at(1));
    if (!manifest.open(QIODevice::ReadOnly))
        return Fail(QStringLiteral("cannot read ") + args.at(1));
    QList<ArtItem> items;
    QString error;
    if (!ParseManifest(QString::fromUtf8(manifest.readAll()), items, error))
        return Fail(args.at(1) + QStringLiteral(": ") + error);
    for (const ArtItem& item : qAsConst(items)) {
        if (!Write(item, args.at(2), error))
            return Fail(error);
    }
    return 0;
}
