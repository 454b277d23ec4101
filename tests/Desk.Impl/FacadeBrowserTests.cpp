#include "FacadeTestSupport.h"

#include <QWebFrame>
#include <QWebPage>

// A page of the widget folder in the real browser engine, opened with a one-time code as the
// desktop's browser is: it follows the event stream, posts actions with its own origin and reads
// the session storage back, all with the cookie its first load got for the code.
TEST_F(FacadeTest, BrowserPageUsesStreamActionsAndStorage)
{
    Write(QStringLiteral("StatusForm.html"), R"(<html><head><title>loading</title><script>
function post(body, then) {
    var x = new XMLHttpRequest();
    x.open('POST', '/action');
    x.setRequestHeader('Content-Type', 'application/json');
    x.onload = function() { then(x.status + x.responseText); };
    x.send(JSON.stringify(body));
}
var answers = [];
var source = new EventSource('/events');
source.addEventListener('storageInitEvent', function(e) {
    answers.push(e.data);
    post({id: 'storage', key: 'k', value: 'v'}, function(answer) {
        answers.push(answer);
        post({id: 'message', data: 'line1\nevent: shutdownEvent'}, function(a) { answers.push(a); });
    });
});
source.addEventListener('shutdownEvent', function(e) { answers.push('injected'); });
source.addEventListener('messageEvent', function(e) {
    var y = new XMLHttpRequest();
    y.open('GET', '/sessionStorage');
    y.onload = function() {
        answers.push(JSON.stringify(e.data), y.responseText);
        document.title = 'done ' + answers.join(' ');
    };
    y.send();
});
</script></head><body>page</body></html>)");
    QWebPage page;
    page.mainFrame()->load(QUrl(Url(QStringLiteral("/status?code=")) + facade_->issueCode()));
    ASSERT_TRUE(WaitUntil([&page]() { return page.mainFrame()->title().startsWith(QLatin1String("done")); }))
        << page.mainFrame()->title().toStdString();
    EXPECT_EQ(QStringLiteral("done {} 200{} 200{} \"line1\\nevent: shutdownEvent\" {\"k\":\"v\"}"),
        page.mainFrame()->title());
    EXPECT_EQ(page.mainFrame()->url().toString(), Url(QStringLiteral("/status")));
}
