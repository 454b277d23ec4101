/*
 * Checks how listeners are added, removed and called on the window and on an XMLHttpRequest.
 * Registrations show up in a property named "on" plus the type, which is why assigning that
 * property and calling addEventListener affect each other. The cases build on script helpers from
 * SetUp: three listeners that note their names in calls, and fire(), which dispatches an event and
 * returns the names in the order they ran.
 */
#include "ScriptingFixture.h"

namespace {

class JsEventTargetTest : public ScriptingFixture
{
protected:
    void SetUp() override
    {
        ScriptingFixture::SetUp();
        // The engine comes from the base SetUp, so that has to run first. fire() empties calls
        // before it dispatches, so each result covers one event only.
        Eval("var calls = [];"
             "function first() { calls.push('first'); }"
             "function second() { calls.push('second'); }"
             "function third() { calls.push('third'); }"
             "function fire(type) { var e = document.createEvent('Event'); e.initEvent(type, false, false);"
             "  calls = []; window.dispatchEvent(e); return calls.join(','); }");
    }
};

TEST_F(JsEventTargetTest, ListenersRunNewestFirstAndDuplicatesCount)
{
    Eval("addEventListener('ping', first, false); addEventListener('ping', second, true); addEventListener('ping', "
         "third);");
    EXPECT_EQ(Text("fire('ping')"), "third,second,first");

    // Registering the same function twice makes it run twice. The removal below takes out the
    // newer entry: "first,third,second,first" becomes "third,second,first".
    Eval("addEventListener('ping', first, false);");
    EXPECT_EQ(Text("fire('ping')"), "first,third,second,first");
    // useCapture makes no difference to which registration goes.
    Eval("removeEventListener('ping', first, true);");
    EXPECT_EQ(Text("fire('ping')"), "third,second,first");
}

TEST_F(JsEventTargetTest, RemovingTheOnlyListenerRemovesTheProperty)
{
    Eval("addEventListener('solo', first);");
    // Removing a function that was never registered must leave the existing listener in place.
    Eval("removeEventListener('solo', second);");
    EXPECT_EQ(Text("fire('solo')"), "first");
    Eval("removeEventListener('solo', first);");
    EXPECT_EQ(Text("fire('solo')"), "");
    EXPECT_FALSE(Eval("window.hasOwnProperty('onsolo')").toBool());
}

TEST_F(JsEventTargetTest, DispatchSetsTargetPhaseAndKeepsGoingPastThrowsAndStops)
{
    // Newest runs first, so the order is the recording listener, the throwing one, then the one
    // that notes "last".
    Eval("var seen = null;"
         "addEventListener('go', function(e) { calls.push('last'); });"
         "addEventListener('go', function(e) { e.stopPropagation(); e.preventDefault(); throw new Error('boom'); });"
         "addEventListener('go', function(e) { seen = { self: this, target: e.target, current: e.currentTarget,"
         "  phase: e.eventPhase }; });");
    // The exception leaves fire() before its return statement, so the test reads calls separately
    // afterwards.
    const QScriptValue thrown = Engine()->evaluate("fire('go')");
    ASSERT_TRUE(Engine()->hasUncaughtException());
    EXPECT_EQ(thrown.property("message").toString(), "boom");
    Engine()->clearExceptions();
    EXPECT_EQ(Text("calls.join(',')"), "last");
    EXPECT_TRUE(Eval("seen.target === window && seen.current === window && seen.phase === Event.AT_TARGET").toBool());
    // Inside a listener, this is a function and not the window, unlike target and currentTarget.
    EXPECT_TRUE(Eval("typeof seen.self === 'function'").toBool());
}

TEST_F(JsEventTargetTest, EventsWithoutTypeAndLookalikesReachNobody)
{
    Eval("addEventListener('', first); addEventListener('x', first);");
    // The bare event never went through initEvent, so its type is empty and even the listener
    // registered for '' is not called. The plain object and the number are not events at all.
    Eval("var bare = document.createEvent('Events'); calls = []; dispatchEvent(bare);"
         "dispatchEvent({ type: 'x' }); dispatchEvent(42);");
    EXPECT_EQ(Text("calls.length"), "0");
    EXPECT_TRUE(Eval("bare.target === undefined && bare.eventPhase === 0").toBool());
}

TEST_F(JsEventTargetTest, AssignedHandlerReplacesTheChainAndEarlierOneBecomesDeadTail)
{
    // An assigned handler does not run once a listener has been added on top of it.
    Eval("onbefore = first; addEventListener('before', second);");
    EXPECT_EQ(Text("fire('before')"), "second");
    Eval("addEventListener('after', first); onafter = third;");
    EXPECT_EQ(Text("fire('after')"), "third");
    // Removing the assigned function leaves the property at null, and the listener it replaced
    // does not come back.
    Eval("removeEventListener('after', third);");
    EXPECT_TRUE(Eval("onafter === null").toBool());
}

TEST_F(JsEventTargetTest, ListenersLiveOnTheObjectTheMethodIsCalledOn)
{
    Eval("var xhr = new XMLHttpRequest(); xhr.addEventListener('ping', first); addEventListener('ping', second);");
    EXPECT_EQ(Text("fire('ping')"), "second");
    EXPECT_EQ(Text("var e = document.createEvent('HTMLEvents'); e.initEvent('ping', true, true); calls = [];"
                   "xhr.dispatchEvent(e); calls.join(',') + ' ' + (e.target === xhr) + ' ' + e.bubbles"),
        "first true true");
}

TEST_F(JsEventTargetTest, NativeCallsOutsideAScriptAreLoggedAndIgnored)
{
    // No script is running during these two calls, so there is no calling object to work on. Both
    // must end with a log entry.
    host_->addEventListener("ping", QScriptValue(), false);
    host_->dispatchEvent(QScriptValue());
    const QString log = Log();
    EXPECT_TRUE(log.contains("ERROR ScriptingHost: Method addEventListener() is called outside of scripting context"))
        << log.toStdString();
    EXPECT_TRUE(log.contains("ERROR ScriptingHost: Method dispatchEvent() is called outside of scripting context"));
}

}
