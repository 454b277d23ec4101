/*
 * Drives a ScriptingHost from two sides, C++ calls on the host and script run through Eval and
 * Text, then compares results, log text and recorded messages. Eval fails the test on an uncaught
 * exception, so script errors that are expected are looked for in return values and in the log.
 * Work started by timers needs WaitFor, which keeps the event loop turning, while messages and
 * storage events are checked straight after the call that causes them. While security is on,
 * scripts given to load have to come from a folder made by MakeTrustedFolder.
 */
#include "Scripting/Private/JsStorage.h"

#include "ScriptingFixture.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

using Tovik::Scripting::ScriptingHost;

namespace {

// Flattens handler calls into strings, so that a test can compare content and order with a plain
// list.
struct MessageRecorder
{
    QStringList common;
    QStringList specific;
    void OnCommon(const QString& text) { common << text; }
    void OnSpecific(const QString& id, const QVariant& data)
    {
        specific << id + "=" + QString::fromUtf8(QJsonDocumentText(data));
    }
    static QByteArray QJsonDocumentText(const QVariant& data)
    {
        // A variant that holds no map converts to an empty one, which is how the return below
        // tells the two apart. A map {a: 1} becomes "{a:1}", while the string "from script" stays
        // as it is. Keys come out sorted, so the text is stable.
        const QVariantMap map = data.toMap();
        QStringList parts;
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            parts << it.key() + ":" + it.value().toString();
        return (map.isEmpty() ? data.toString() : "{" + parts.join(",") + "}").toUtf8();
    }
};

using ScriptingHostTest = ScriptingFixture;

TEST_F(ScriptingHostTest, WindowGlobals)
{
    EXPECT_TRUE(Eval("window === self && self === top && parent === null && frames.length === 0").toBool());
    // Joining the values into one string checks them all in one comparison, and a failure shows
    // which one differs.
    EXPECT_EQ(Text("[navigator.userAgent, navigator.userLanguage, XMLHttpRequest.DONE, XMLHttpRequest.UNSENT,"
                   " Node.ELEMENT_NODE, Node.NOTATION_NODE, Event.BUBBLING_PHASE, typeof JSON.stringify, typeof "
                   "Math.max].join()"),
        "TVK,en_US,4,0,1,12,3,function,function");
    // The typeof operator gives "undefined" for an undeclared name instead of throwing. The first
    // three names must not be visible to scripts as globals, while load and setTimeout must be.
    EXPECT_EQ(
        Text("[typeof storage_itemAdded, typeof timerEvent, typeof execute, typeof load, typeof setTimeout].join()"),
        "undefined,undefined,undefined,function,function");
    QObject application;
    application.setObjectName("app");
    host_->registerObject("Application", &application);
    // The object name is a Qt property, so script can read it through the registered object with
    // no binding of its own.
    EXPECT_EQ(Text("Application.objectName"), "app");
}

TEST_F(ScriptingHostTest, LocationParts)
{
    // The host part keeps the user name and the port, while hostname is the bare name. The
    // protocol comes without a colon.
    host_->setLocation(QUrl("http://user@example.test:8080/dir/page.html?q=1"));
    EXPECT_EQ(Text("[location.host, location.hostname, location.port, location.protocol, location.path, location.hash,"
                   " location.search, String(location) === location.href, location.href].join('|')"),
        "user@example.test:8080|example.test|8080|http|/dir/page.html|||true|http://user@example.test:8080/dir/"
        "page.html?q=1");
    // A URL that names no port gives an empty string, not the default port of its scheme.
    host_->setLocation(QUrl("https://example.test/"));
    EXPECT_EQ(Text("location.port + '|' + location.protocol"), "|https");
}

// The engine is made with the first thing that needs it; set-ups given before run then, once,
// before any script, and one given later runs at once.
TEST_F(ScriptingHostTest, TheEngineIsMadeOnFirstUseAfterItsSetUps)
{
    ScriptingHost host;
    // The location is set while there is no engine yet; lastHref further down shows that it still
    // reaches the scripts.
    host.setLocation(QUrl("http://example.test/start.html"));
    QStringList calls;
    host.whenEngineMade([&](QScriptEngine* engine) {
        calls << "set-up";
        engine->globalObject().setProperty("ready", true);
    });
    // Registering a handler, here an empty one, must not count as a use that makes the engine. The
    // two checks below would catch that.
    host.registerCommonMessageEventHandler(ScriptingHost::CommonMessageEventHandler());
    EXPECT_FALSE(host.hasEngine());
    EXPECT_TRUE(calls.isEmpty());

    // A storage change, which becomes a storage event, is the first use here.
    host.getSessionStorage()->setItem("key", "value");
    EXPECT_TRUE(host.hasEngine());
    EXPECT_EQ(calls, QStringList{"set-up"});
    // Both names are assigned without var, so they become globals that the C++ side can read back.
    // The value of ready comes from the set-up, which must therefore have run before this script.
    EXPECT_TRUE(host.execute("lastReady = ready; lastHref = location.href;"));
    // Eval and Text work on the fixture's host, so results of this local host are read from its
    // own global object.
    EXPECT_TRUE(host.getEngine()->globalObject().property("lastReady").toBool());
    EXPECT_EQ(host.getEngine()->globalObject().property("lastHref").toString(), "http://example.test/start.html");

    host.whenEngineMade([&](QScriptEngine* engine) {
        EXPECT_EQ(engine, host.getEngine());
        calls << "late";
    });
    // No event loop has run since the second call, so "late" was added before whenEngineMade
    // returned. The first set-up is not repeated.
    EXPECT_EQ(calls, (QStringList{"set-up", "late"}));
}

TEST_F(ScriptingHostTest, TimersRunTheirCodeAndStopWhenCleared)
{
    // Neither a number nor a plain object is code that can run, so both calls answer -1 in place
    // of a timer id.
    EXPECT_EQ(Text("[setTimeout(5, 0), setInterval({}, 0)].join()"), "-1,-1");
    // Timers fire from the event loop, not during this evaluation. The variable interval is
    // therefore set before its callback first reads it, and the last timer is cleared before it
    // can run. Had that timer run, once would have been set to 100.
    Eval("var once = 0, ticks = 0, done = false;"
         "setTimeout('once++', 0);"
         "var interval = setInterval(function() { if (++ticks === 3) clearInterval(interval); }, 1);"
         "var stopped = setTimeout('once = 100', 0); clearTimeout(stopped);");
    // The conditions use >= so that a timer running too often ends the wait as well; the exact
    // counts are checked at the end.
    ASSERT_TRUE(WaitFor([this] { return Eval("ticks").toInt32() >= 3 && Eval("once").toInt32() >= 1; }));
    // A later timer shows that nothing else is still running.
    Eval("setTimeout(function() { done = true; }, 30);");
    ASSERT_TRUE(WaitFor([this] { return Eval("done").toBool(); }));
    // With an interval of 1 ms, the 30 ms wait leaves room for more ticks. A count of exactly 3
    // shows that an interval can be cleared from inside its own callback.
    EXPECT_EQ(Text("once + ',' + ticks"), "1,3");
}

TEST_F(ScriptingHostTest, TimerCodeThatThrowsIsReported)
{
    // The first callback throws long after this Eval has returned, so Eval cannot see the error.
    // The second timer shows that a failing callback does not keep later ones from running.
    Eval("var after = false; setTimeout(function() { throw new Error('tick failed'); }, 0);"
         "setTimeout(function() { after = true; }, 10);");
    ASSERT_TRUE(WaitFor([this] { return Eval("after").toBool(); }));
    EXPECT_TRUE(Log().contains("ERROR SCRIPTING: Error: tick failed"));
}

TEST_F(ScriptingHostTest, ExecuteReportsAnExceptionWithItsBacktrace)
{
    EXPECT_FALSE(host_->execute("function g() { throw new TypeError('nope'); }\ng();", "bad.js", 1));
    const QString log = Log();
    EXPECT_TRUE(log.contains("ERROR SCRIPTING: TypeError: nope")) << log.toStdString();
    EXPECT_TRUE(log.contains(QRegularExpression("ERROR SCRIPTING:         g\\(\\) at bad.js:1")));
    // The failed script must not leave the engine unusable for the next one.
    EXPECT_TRUE(host_->execute("var fine = 1;"));
    EXPECT_EQ(Text("fine"), "1");
}

TEST_F(ScriptingHostTest, RelativeLoadsResolveAgainstTheLoadingScript)
{
    // The helper asks for 'sibling.js' with no folder. It is found only if the name is resolved
    // against lib/helper.js, since there is no such file beside entry.js.
    const QString folder = MakeTrustedFolder("plugin",
        {{"entry.js", "var entryHref = location.href; load('lib/helper.js');"},
            {"lib/helper.js", "var helperHref = location.href; load('sibling.js');"},
            {"lib/sibling.js", "var siblingValue = 7;"}});
    const QUrl folderUrl = QUrl::fromLocalFile(folder);
    // This location names a folder, so "entry.js" is looked up inside it.
    host_->setLocation(folderUrl);
    ASSERT_TRUE(host_->load("entry.js"));
    // While a script is being loaded, location.href is the URL of that script, also for nested
    // loads.
    EXPECT_EQ(Text("entryHref"), QUrl::fromLocalFile(folder + "/entry.js").toString());
    EXPECT_EQ(Text("helperHref"), QUrl::fromLocalFile(folder + "/lib/helper.js").toString());
    EXPECT_EQ(Text("siblingValue"), "7");
    // Once the outermost load is done, the location is back at what setLocation gave.
    EXPECT_EQ(Text("location.href"), folderUrl.toString());

    // A location naming a script resolves next to it; an absolute URL is taken as it is.
    host_->setLocation(QUrl::fromLocalFile(folder + "/lib/helper.js"));
    // The value is reset so that a 7 below can come only from running the file again.
    Eval("siblingValue = 0;");
    EXPECT_TRUE(host_->load("sibling.js"));
    EXPECT_EQ(Text("siblingValue"), "7");
    host_->setLocation(QUrl("http://elsewhere.test/"));
    EXPECT_TRUE(host_->load(QUrl::fromLocalFile(folder + "/lib/sibling.js").toString()));
}

TEST_F(ScriptingHostTest, LoadFromAFunctionDeclaresInThatFunctionsScope)
{
    const QString folder =
        MakeTrustedFolder("scope", {{"decl.js", "var declared = 'yes'; function helper() { return 1; }"}});
    host_->setLocation(QUrl::fromLocalFile(folder));
    // The engine gives a function a scope object of its own only when the function needs one; eval
    // makes it so.
    EXPECT_EQ(Text("function f() { eval(''); var ok = load('decl.js'); return [ok, typeof declared, typeof "
                   "helper].join(); } f()"),
        "true,string,function");
    // The declarations stayed in the scope of f, so nothing has leaked to the global object.
    EXPECT_EQ(Text("typeof declared"), "undefined");
    // At global scope the same file declares globals. The operands are evaluated from left to
    // right, so load has run before declared is read.
    EXPECT_EQ(Text("load('decl.js') + ' ' + declared"), "true yes");
}

TEST_F(ScriptingHostTest, LoadRunsOnlyTrustedLocalFiles)
{
    // Both files are signed as written here. The second is overwritten below, after signing, so
    // its content no longer matches its signature.
    const QString folder =
        MakeTrustedFolder("signed", {{"ok.js", "var ran = true;"}, {"changed.js", "var changed = 1;"}});
    QFile stray(root_.File("stray.js"));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.write("var strayRan = true;");
    stray.close();
    QFile changed(folder + "/changed.js");
    ASSERT_TRUE(changed.open(QIODevice::WriteOnly | QIODevice::Truncate));
    changed.write("var changed = 2;");
    changed.close();

    // The refused cases are a file outside the registered folder, one changed after signing, one
    // that does not exist, an https URL and a data URL.
    EXPECT_FALSE(host_->load(QUrl::fromLocalFile(root_.File("stray.js")).toString()));
    EXPECT_FALSE(host_->load(QUrl::fromLocalFile(folder + "/changed.js").toString()));
    EXPECT_FALSE(host_->load(QUrl::fromLocalFile(folder + "/missing.js").toString()));
    EXPECT_FALSE(host_->load("https://localhost:1/ok.js"));
    // The network access manager does serve data URLs, so being readable is not enough for content
    // to be run as a script.
    EXPECT_FALSE(host_->load("data:text/javascript,var dataRan = true;"));
    // An undefined changed shows that neither the signed nor the altered version of that file has
    // run.
    EXPECT_EQ(Text("[typeof strayRan, typeof changed, typeof dataRan].join()"), "undefined,undefined,undefined");
    EXPECT_TRUE(Log().contains("WARN  SecureNetworkAccessManager: Non-trusted resource "
        + QUrl::fromLocalFile(root_.File("stray.js")).toString()));

    EXPECT_TRUE(host_->load(QUrl::fromLocalFile(folder + "/ok.js").toString()));
    {
        // The configuration is changed under its lock, and the block gives the lock back before
        // the next load.
        Tovik::System::Lock lock(configuration_);
        configuration_.SetSecurityEnabled(false);
    }
    // The same URL was refused above; only the security switch has changed.
    EXPECT_TRUE(host_->load(QUrl::fromLocalFile(root_.File("stray.js")).toString()));
    EXPECT_TRUE(Eval("ran && strayRan").toBool());
}

TEST_F(ScriptingHostTest, MessagesReachListenersThenCommonThenSpecificHandlers)
{
    MessageRecorder recorder;
    host_->registerCommonMessageEventHandler(
        ScriptingHost::CommonMessageEventHandler(&recorder, &MessageRecorder::OnCommon));
    // Handlers are registered under the id as text, yet the number 7 in a message finds the
    // handler for "7".
    host_->registerSpecificMessageEventHandler(
        "7", ScriptingHost::SpecificMessageEventHandler(&recorder, &MessageRecorder::OnSpecific));
    host_->registerSpecificMessageEventHandler(
        "other", ScriptingHost::SpecificMessageEventHandler(&recorder, &MessageRecorder::OnSpecific));
    // The listener adds '!' if the source is not the window itself, so a wrong source would show
    // up in the compared text.
    Eval("var got = []; document.addEventListener('message', function(e) {"
         " got.push(e.data + '@' + e.origin + (e.source === window ? '' : '!')); });");

    // Text that is not JSON carries no id, so it reaches the listener and the common handler only.
    host_->postMessage("plain text");
    host_->postMessage(R"({"id": 7, "data": {"a": 1}})");
    // There is a handler for this id, but the message has no data member, so that handler is not
    // called. The list of specific calls below has just one entry for "other", the one from
    // script.
    host_->postMessage(R"({"id": "other"})");
    Eval(R"(postMessage('{"id": "other", "data": "from script"}');)");

    // Nothing here waits, so postMessage has delivered each message by the time it returns.
    // Listeners get the raw text with its spacing, not a parsed and rewritten form.
    EXPECT_EQ(Text("got.join('\\n')"),
        "plain text@file://localhost\n"
        R"({"id": 7, "data": {"a": 1}}@file://localhost)"
        "\n"
        R"({"id": "other"}@file://localhost)"
        "\n"
        R"({"id": "other", "data": "from script"}@file://localhost)");
    EXPECT_EQ(recorder.common.size(), 4);
    EXPECT_EQ(recorder.specific, QStringList({"7={a:1}", "other=from script"}));

    // The handler passed here is a new object with the same target and method, so handlers are
    // matched by equality.
    host_->unregisterCommonMessageEventHandler(
        ScriptingHost::CommonMessageEventHandler(&recorder, &MessageRecorder::OnCommon));
    host_->unregisterSpecificMessageEventHandler(
        "7", ScriptingHost::SpecificMessageEventHandler(&recorder, &MessageRecorder::OnSpecific));
    host_->postMessage(R"({"id": 7, "data": 2})");
    EXPECT_EQ(recorder.common.size(), 4);
    EXPECT_EQ(recorder.specific.size(), 2);
}

TEST_F(ScriptingHostTest, SessionStorageChangesBecomeStorageEvents)
{
    // String() turns a missing value into "null", which marks the first set (no old value) and the
    // removal (no new value). The change to localStorage must add no event.
    Eval("var events = []; addEventListener('storage', function(e) {"
         " events.push([e.type, e.key, String(e.oldValue), String(e.newValue)].join('|')); });"
         "sessionStorage.setItem('k', 'v'); sessionStorage.setItem('k', 'w'); sessionStorage.removeItem('k');"
         "localStorage.setItem('local', 'x');");
    // A change made from C++ raises the same event as one made by script.
    host_->getSessionStorage()->setItem("native", QScriptValue("n"));
    EXPECT_EQ(Text("events.join(';')"), "storage|k|null|v;storage|k|v|w;storage|k|w|null;storage|native|null|n");
}

TEST_F(ScriptingHostTest, StorageListenerErrorsAreReportedAndCleared)
{
    Eval("addEventListener('storage', function() { throw new Error('listener failed'); });");
    // The listener throws inside setItem. Eval would fail the test if that exception were still
    // pending, so passing here shows that the host has cleared it.
    Eval("sessionStorage.setItem('k', 'v'); var after = 1;");
    EXPECT_TRUE(Log().contains("ERROR SCRIPTING: Error: listener failed"));
}

TEST_F(ScriptingHostTest, JsonBothWays)
{
    bool ok = false;
    // An invalid variant is a proper input and gives "null" with ok set to true.
    EXPECT_EQ(host_->stringifyJson(QVariant(), &ok), "null");
    EXPECT_TRUE(ok);
    // The ok argument can be left out.
    EXPECT_EQ(host_->stringifyJson(QVariantMap{{"a", 1}, {"b", QVariantList{"x", true}}}), R"({"a":1,"b":["x",true]})");

    const QVariant parsed = host_->parseJson(R"({"n": 2, "list": [1, "two"]})", &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(parsed.toMap().value("n").toInt(), 2);
    EXPECT_EQ(parsed.toMap().value("list").toList().value(1).toString(), "two");

    // The flag is still true from the parse above, so the false expected below must be written by
    // this call.
    EXPECT_FALSE(host_->parseJson("{not json", &ok).isValid());
    EXPECT_FALSE(ok);
    // A failed parse must leave no exception behind for the next script to be blamed for.
    EXPECT_FALSE(Engine()->hasUncaughtException());
}

}
