/*
 * Checks the session storage from both sides: scripts change it through sessionStorage, while
 * native code reads it and listens to its signals. SignalLog turns each signal into a line of
 * text, so one list comparison covers which signals came, in what order and with what values. For
 * removals it also notes the length at that moment, which tells whether the entry was already
 * gone.
 */
#include "Scripting/Private/JsStorage.h"

#include "ScriptingFixture.h"

#include <QStringList>

using Tovik::Scripting::Private::JsStorage;

namespace {

// Records the storage's signals as text, with the length seen while each was delivered.
class SignalLog : public QObject
{
public:
    explicit SignalLog(JsStorage* storage)
        : storage_(storage)
    {
        // Passing this as the context ends the connection when the log is destroyed, so no lambda
        // runs with a dangling this.
        connect(storage, &JsStorage::itemAdded, this,
            [this](const QString& k, const QString& v) { lines << QString("added %1=%2").arg(k, v); });
        connect(storage, &JsStorage::itemUpdated, this, [this](const QString& k, const QString& o, const QString& v) {
            lines << QString("updated %1=%2>%3").arg(k, o, v);
        });
        connect(storage, &JsStorage::itemRemoved, this, [this](const QString& k, const QString& o) {
            // Reads the length while the signal is being delivered: a single removal reports the
            // reduced length, clear() the full one.
            lines << QString("removed %1=%2 (%3)").arg(k, o).arg(storage_->length());
        });
    }
    QStringList lines;

private:
    JsStorage* storage_;
};

using JsStorageTest = ScriptingFixture;

TEST_F(JsStorageTest, ValuesAreStoredAsScriptText)
{
    // null and undefined are stored as the words "null" and "undefined", and an object as the
    // result of its toString.
    Eval("sessionStorage.setItem('n', 1); sessionStorage.setItem('z', null); sessionStorage.setItem('u', undefined);"
         "sessionStorage.setItem('o', { toString: function() { return 'obj'; } });");
    EXPECT_TRUE(Eval("sessionStorage.getItem('n') === '1'").toBool());
    EXPECT_EQ(Text("[sessionStorage.getItem('z'), sessionStorage.getItem('u'), sessionStorage.getItem('o')].join()"),
        "null,undefined,obj");
    EXPECT_TRUE(Eval("sessionStorage.getItem('absent') === null").toBool());
    // Both ends are tested: valid indexes run from 0 to length - 1.
    EXPECT_TRUE(Eval("sessionStorage.key(-1) === null && sessionStorage.key(sessionStorage.length) === null").toBool());
    EXPECT_EQ(Text("sessionStorage.length + ' ' + sessionStorage.key(0)"), "4 n");
}

TEST_F(JsStorageTest, SignalsFollowChangesAndRemovalKeepsOrder)
{
    SignalLog log(host_->getSessionStorage());
    Eval("sessionStorage.setItem('k1', 'a'); sessionStorage.setItem('k1', 'a'); sessionStorage.setItem('k1', 'b');"
         "sessionStorage.setItem('k2', 'c'); sessionStorage.setItem('k3', 'd');"
         "sessionStorage.removeItem('k2'); sessionStorage.removeItem('k2');");
    // Storing an equal value again and removing an absent key give no signal. The (2) shows that
    // k2 had left the store of three before its signal came.
    EXPECT_EQ(log.lines, QStringList({"added k1=a", "updated k1=a>b", "added k2=c", "added k3=d", "removed k2=c (2)"}));
    EXPECT_EQ(Text("[sessionStorage.length, sessionStorage.key(0), sessionStorage.key(1), "
                   "sessionStorage.getItem('k3')].join()"),
        "2,k1,k3,d");
    // A key stored again goes to the end.
    Eval("sessionStorage.setItem('k2', 'e');");
    EXPECT_EQ(Text("sessionStorage.key(2)"), "k2");
}

TEST_F(JsStorageTest, ClearSignalsNewestFirstWhileTheStoreIsWhole)
{
    JsStorage* storage = host_->getSessionStorage();
    Eval("sessionStorage.setItem('k1', '1'); sessionStorage.setItem('k2', '2'); sessionStorage.setItem('k3', '3');");
    // Created after the three items are stored, so that only the signals of the removals are
    // recorded.
    SignalLog log(storage);
    Eval("sessionStorage.clear(); sessionStorage.clear(); sessionStorage.removeItem('k1');");
    // The length is 3 in each line, so the entries go only after all the signals are out. The
    // second clear() and the removal after it find nothing and stay silent.
    EXPECT_EQ(log.lines, QStringList({"removed k3=3 (3)", "removed k2=2 (3)", "removed k1=1 (3)"}));
    EXPECT_EQ(storage->length(), 0);
}

TEST_F(JsStorageTest, NativeSideSeesAMapInKeyOrderAndInvalidValueRemoves)
{
    JsStorage* storage = host_->getSessionStorage();
    Eval("sessionStorage.setItem('zeta', 'z'); sessionStorage.setItem('alpha', 'a');");
    // QMap sorts by key, so this view loses the insertion order that key() follows.
    const QMap<QString, QVariant> map = storage->toVariantMap();
    EXPECT_EQ(map.keys(), QStringList({"alpha", "zeta"}));
    EXPECT_EQ(map.value("zeta").toString(), "z");
    // An invalid value from native code removes the entry, whereas a script's null is stored as
    // text.
    storage->setItem("zeta", QScriptValue());
    EXPECT_EQ(Text("sessionStorage.length + ' ' + sessionStorage.getItem('zeta')"), "1 null");
}

TEST_F(JsStorageTest, AListenerChangingTheStoreDuringClearIsSafe)
{
    // clear() goes from the newest entry to the oldest, so b is reported first and the listener
    // can remove a while clear() is still under way.
    Eval("sessionStorage.setItem('a', '1'); sessionStorage.setItem('b', '2');"
         "addEventListener('storage', function(e) { if (e.newValue === null) sessionStorage.removeItem('a'); });"
         "sessionStorage.clear();");
    EXPECT_EQ(host_->getSessionStorage()->length(), 0);
}

}
