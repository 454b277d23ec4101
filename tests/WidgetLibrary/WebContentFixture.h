#pragma once

#include "ScriptedGuiTest.h"

#include "GuiUnits/GuiScriptableUnit.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "GuiUnits/WebViewAdapterImpl.h"
#include "Platform/PluginInstaller.h"
#include "Platform/Testing.h"
#include "System/Logger.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebFrame>
#include <QWebView>

#include <functional>
#include <memory>

// A reply made up by the test: a body, or a network error, delivered from the event loop.
class CannedReply : public QNetworkReply
{
public:
    CannedReply(const QNetworkRequest& request, const QByteArray& body, NetworkError failure, QObject* parent)
        : QNetworkReply(parent)
        , body_(body)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(QNetworkAccessManager::GetOperation);
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        QTimer::singleShot(0, this, [this, failure] {
            if (failure != NoError) {
                setError(failure, QStringLiteral("canned failure"));
                QMetaObject::invokeMethod(
                    this, "error", Qt::DirectConnection, Q_ARG(QNetworkReply::NetworkError, failure));
            } else {
                setAttribute(QNetworkRequest::HttpStatusCodeAttribute, 200);
            }
            setFinished(true);
            emit finished();
        });
    }
    void abort() override { }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return body_.size() - offset_ + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 n = qMin<qint64>(maxSize, body_.size() - offset_);
        memcpy(data, body_.constData() + offset_, static_cast<size_t>(n));
        offset_ += n;
        return n;
    }

private:
    QByteArray body_;
    qint64 offset_ = 0;
};

// The process's network access manager: the host "installer.test" answers as the test says, every
// other address goes out as usual (local files, loopback).
class TestNetworkAccessManager : public QNetworkAccessManager
{
public:
    using QNetworkAccessManager::QNetworkAccessManager;
    QByteArray installerBody = "installer bytes";
    QNetworkReply::NetworkError installerFailure = QNetworkReply::NoError;
    int installerRequests = 0;

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* data) override
    {
        if (request.url().host() == QLatin1String("installer.test")) {
            ++installerRequests;
            return new CannedReply(request, installerBody, installerFailure, this);
        }
        return QNetworkAccessManager::createRequest(op, request, data);
    }
};

// Web content on real views: pages in a folder of the test, trusted for "Host"; the process's
// network access manager and scripting host registered; the log in the folder.
class WebContentTest : public ScriptedGuiTest
{
protected:
    using Data = Tovik::GuiUnits::Private::GuiScriptableUnitWidgetableData;

    void SetUp() override
    {
        ScriptedGuiTest::SetUp();
        Platform::Testing::Reset();
        ASSERT_TRUE(dir_.isValid());
        networkParent_ = std::make_unique<QObject>();
        network_ = new TestNetworkAccessManager(networkParent_.get());
        registry_->AddInterface<QNetworkAccessManager>(network_);
        Data::AddTrustedFolder(dir_.path());
        logFile_ = dir_.filePath(QStringLiteral("test.log"));
        Tovik::System::Logger::GetInstance()->SetFilename(logFile_);
        Tovik::System::Logger::GetInstance()->SetLogEnabled(true);
    }
    void TearDown() override
    {
        ScriptedGuiTest::TearDown();
        EXPECT_TRUE(Data::WaitForInstallers(10000));
        Data::ClearTrustedLocations();
        Tovik::GuiUnits::GuiScriptableUnit::SetFlashHtmlPages(QString(), QString(), QString(), QString());
        Tovik::System::Logger::GetInstance()->SetLogEnabled(false);
        Platform::Testing::Reset();
        networkParent_.reset();
    }

    QString WritePage(const QString& name, const QByteArray& html)
    {
        QFile file(dir_.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(html);
        return QUrl::fromLocalFile(file.fileName()).toString();
    }

    // A scriptable unit at App.Web.<id> made from the object's text, with its web content.
    Tovik::GuiUnits::GuiScriptableUnit* MakeWebUnit(const QString& id, const QString& object)
    {
        Eval(QStringLiteral("ApplicationTree.App.Web.addChildUnit('%1', %2)").arg(id, object));
        auto* unit = dynamic_cast<Tovik::GuiUnits::GuiScriptableUnit*>(
            Tovik::GuiUnits::GuiUnitsTree::Root()["App.Web"][id].GetUnit());
        EXPECT_NE(nullptr, unit);
        if (unit != nullptr) {
            EXPECT_NE(nullptr, unit->CreateWidgetableData<QWebView>());
        }
        return unit;
    }
    static QWebView* View(Tovik::GuiUnits::GuiScriptableUnit* unit)
    {
        return qobject_cast<QWebView*>(unit->GetWidget());
    }
    static QVariant Js(Tovik::GuiUnits::GuiScriptableUnit* unit, const QString& script)
    {
        return View(unit)->page()->mainFrame()->evaluateJavaScript(script);
    }

    QString Log()
    {
        Tovik::System::Logger::GetInstance()->Flush(5000);
        QFile file(logFile_);
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }

    QTemporaryDir dir_;
    std::unique_ptr<QObject> networkParent_;
    TestNetworkAccessManager* network_ = nullptr;
    QString logFile_;
};
