#include "SigningKey.h"

#include "TestRoot.h"

#include "Platform/Paths.h"
#include "Platform/Sessions.h"

#include <QFile>
#include <QMessageAuthenticationCode>

using Tovik::SigningKey;

namespace {

class SigningKeyTest : public RootedTest
{
protected:
    static void WriteKeyFile(const QByteArray& content, QFile::Permissions permissions)
    {
        ASSERT_TRUE(Platform::Paths::EnsureDir(Platform::Paths::MachineConfigDir()));
        QFile file(SigningKey::FilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        ASSERT_TRUE(file.setPermissions(permissions));
    }
    static QString Expected(const QString& text, const QByteArray& key)
    {
        return QString::fromLatin1(
            QMessageAuthenticationCode::hash(text.toUtf8(), key, QCryptographicHash::Sha1).toHex());
    }
};

TEST_F(SigningKeyTest, SignsTheUtf8BytesUnderTheBuiltInKey)
{
    const QByteArray key = SigningKey::Load();
    ASSERT_EQ(SigningKey::Size, key.size());
    for (const QString& text : {QString(), QStringLiteral("abc"), QStringLiteral("Привет")}) {
        const QString signature = SigningKey::Sign(text);
        EXPECT_EQ(40, signature.size());
        EXPECT_EQ(Expected(text, key), signature);
        EXPECT_EQ(signature, SigningKey::Sign(text));
    }
    EXPECT_NE(SigningKey::Sign(QStringLiteral("Привет")), SigningKey::Sign(QStringLiteral("Привед")));
}

TEST_F(SigningKeyTest, ConfiguredKeyIsTakenOnlyWhenWellFormedAndProtected)
{
    const QByteArray builtIn = SigningKey::Load();
    const QByteArray configured(SigningKey::Size, '\x5a');
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    const struct
    {
        const char* name;
        QByteArray content;
        QFile::Permissions permissions;
        bool taken;
    } cases[] = {
        {"well formed", configured.toHex() + "\n", ownerOnly, true},
        {"upper case", configured.toHex().toUpper(), ownerOnly, true},
        {"writable by others", configured.toHex(), ownerOnly | QFile::WriteOther, false},
        {"writable by the group", configured.toHex(), ownerOnly | QFile::WriteGroup, false},
        {"too short", configured.toHex().left(126), ownerOnly, false},
        {"not hexadecimal", QByteArray(128, 'z'), ownerOnly, false},
    };
    // Only the superuser's file counts: run by anyone else, the test's files are never taken.
    const bool asSuperuser = Platform::Sessions::EffectiveUserId() == 0;
    for (const auto& c : cases) {
        WriteKeyFile(c.content, c.permissions);
        const QByteArray expected = c.taken && asSuperuser ? configured : builtIn;
        EXPECT_EQ(expected, SigningKey::Load()) << c.name;
        EXPECT_EQ(Expected(QStringLiteral("x"), expected), SigningKey::Sign(QStringLiteral("x"))) << c.name;
    }
    // A link there is not followed, wherever it points.
    QFile::remove(SigningKey::FilePath());
    WriteKeyFile(configured.toHex(), ownerOnly);
    ASSERT_TRUE(QFile::rename(SigningKey::FilePath(), SigningKey::FilePath() + ".real"));
    ASSERT_TRUE(QFile::link(SigningKey::FilePath() + ".real", SigningKey::FilePath()));
    EXPECT_EQ(builtIn, SigningKey::Load());
}

}
