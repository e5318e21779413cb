/*
 * Checks the bridge between C++ hosts and web pages: signals reach page functions, page calls
 * reach host slots, and log lines find their way with or without a host. BridgeHost prepares the
 * view in its constructor, so it has to exist before loadTestPage puts kPage into the view. The
 * page collects what it receives in seen and the host collects calls in received and debugLines;
 * the tests compare these records. Further tests cover deleting a view during a load, text
 * measurement and the style block.
 */
#include "views/web/WebPage.h"

#include "WebViewTestSupport.h"
#include "views/web/WebResources.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

#include <gtest/gtest.h>

namespace {

// A host as the web-page views are: signals qt_... to the page, slots js_... for it.
class BridgeHost : public QObject
{
    Q_OBJECT
public:
    // Prepares the view before a page is loaded, so the host can be there when the page's scripts
    // connect to Qt.
    explicit BridgeHost(QWebView* view) : m_view(view) { prepareWebView(view, this); }

    QStringList received;
    QStringList debugLines;

signals:
    void qt_setName(QString name);
    void qt_setList(QList<int> list);
    void qt_ping();

public slots:
    void connectJs() { exposeToPage(m_view->page()->mainFrame(), this); }
    void js_debug(QString text) { debugLines.append(text); }
    // Flattens the five arguments into one string, so that a single comparison checks each
    // conversion from JavaScript: 42 to int, 2.5 to float (exact in binary, so it prints as 2.5)
    // and [3, 1, 2] to QList<int>, printed as 3,1,2.
    void js_receive(QString text, int number, float value, bool flag, QList<int> list)
    {
        QStringList items;
        for (int item : list)
            items.append(QString::number(item));
        received.append(QStringLiteral("%1|%2|%3|%4|%5")
                            .arg(text)
                            .arg(number)
                            .arg(double(value))
                            .arg(flag ? "true" : "false")
                            .arg(items.join(',')));
    }

private:
    QWebView* m_view;
};

// A page on the shared scripts that records what the host sends.
const char kPage[] = R"(<!DOCTYPE html><html><head><meta charset="utf-8"></head><body>
<script src="../jstools/globals.js"></script>
<script src="../jstools/tools.js"></script>
<script>
var seen = [];
var lastName = "";
function setName(name) { lastName = name; seen.push("name:" + name); }
function setList(list) { seen.push("list:" + list.join(",") + " after " + lastName); }
function ping() { seen.push("ping"); }
try {
    Qt.qt_setName.connect(setName);
    Qt.qt_setList.connect(setList);
    Qt.qt_ping.connect(ping);
} catch (e) {
    bridgeAvailable = false;
    console.log("could not connect qt");
}
</script></body></html>)";

// The script paths in kPage are resolved against this address: ../jstools/tools.js becomes
// qrc:/jstools/tools.js.
const QString kBase = QStringLiteral("qrc:/jstools/");

// Returns void because ASSERT_TRUE needs that. A failed wait ends this function only; the calling
// test goes on.
void loadTestPage(QWebView* view)
{
    initWebResources();
    view->setHtml(QString::fromUtf8(kPage), QUrl(kBase));
    ASSERT_TRUE(webtest::waitForPage(view, kBase));
}

// Records the console of a page that runs without the host.
class ConsolePage : public QWebPage
{
public:
    QStringList messages;

protected:
    void javaScriptConsoleMessage(const QString& message, int, const QString&) override
    {
        messages.append(message);
    }
};

} // namespace

TEST(WebPageTest, ThePageFindsTheHostAfterEveryLoadAndCallsItsSlotsWithTheirArguments)
{
    QWebView view;
    BridgeHost host(&view);
    // Each load gives the page a new window object, so the host has to be exposed again each time.
    // Three equal entries in received show one call per load and no doubled connections.
    for (int load = 0; load < 3; ++load) {
        loadTestPage(&view);
        EXPECT_EQ(webtest::eval(&view, "typeof Qt + ' ' + bridgeAvailable").toString(),
                  "object true");
        webtest::eval(&view, "Qt.js_receive('say \"hi\" \\u00e9', 42, 2.5, true, [3, 1, 2])");
    }
    const QString expected = QString::fromUtf8("say \"hi\" \xC3\xA9|42|2.5|true|3,1,2");
    EXPECT_EQ(host.received, QStringList({expected, expected, expected}));
}

TEST(WebPageTest, SignalsReachThePageSynchronouslyInEmitOrder)
{
    QWebView view;
    BridgeHost host(&view);
    loadTestPage(&view);
    emit host.qt_setName(QStringLiteral("first"));
    // setList also records lastName, so "after first" shows that setName had already run when the
    // list arrived.
    emit host.qt_setList({4, 5});
    emit host.qt_ping();
    // A closing script tag and both kinds of quotes would break a name pasted into script source;
    // as an argument it arrives unchanged.
    emit host.qt_setName(QStringLiteral("</script>\"'"));
    EXPECT_EQ(webtest::eval(&view, "seen.join('|')").toString(),
              "name:first|list:4,5 after first|ping|name:</script>\"'");
}

TEST(WebPageTest, LogLinesAndScriptErrorsGoToTheHost)
{
    QWebView view;
    BridgeHost host(&view);
    loadTestPage(&view);
    webtest::eval(&view, "log('plain line'); log(12);");
    // Calling the handler directly, instead of raising an error, fixes the message, address and
    // line that the host has to receive.
    webtest::eval(&view, "window.onerror('boom', 'qrc:/x.js', 7)");
    EXPECT_EQ(host.debugLines,
              QStringList({"plain line", "12", "Error: boom\nURL: qrc:/x.js\nLine: 7"}));
}

TEST(WebPageTest, WithoutTheHostThePageLogsToTheConsoleAndCallsNothing)
{
    QWebView view;
    auto* page = new ConsolePage;
    // Set before the load, so that messages from the page's own scripts are recorded too. With no
    // host there is no Qt object: the first connect throws, and the catch block clears
    // bridgeAvailable and logs the first expected message.
    view.setPage(page);
    loadTestPage(&view);
    EXPECT_EQ(webtest::eval(&view, "bridgeAvailable").toBool(), false);
    webtest::eval(&view, "log('alone')");
    EXPECT_EQ(page->messages, QStringList({"could not connect qt", "alone"}));
}

// The view goes while its page still waits for a server that never answers; its teardown ends the
// load. Only a view cut off from its host first keeps those last signals from the host.
TEST(WebPageTest, ADeletedViewTellsItsHostNothingMoreEvenInTheMiddleOfALoad)
{
    // Accepts connections but never answers, so a load from it stays unfinished until the view is
    // torn down.
    QTcpServer stalled;
    ASSERT_TRUE(stalled.listen(QHostAddress::LocalHost));
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/").arg(stalled.serverPort()));
    // The plain delete is the control: it has to produce loadFinished signals, otherwise the
    // silence in the second pass would prove nothing about deleteWebView.
    for (const bool cutOff : {false, true}) {
        SCOPED_TRACE(cutOff);
        QObject host;
        QStringList heard;
        auto* view = new QWebView;
        QObject::connect(view, &QWebView::loadFinished, &host, [&] { heard.append("view"); });
        QObject::connect(view->page(), &QWebPage::loadFinished, &host,
                         [&] { heard.append("page"); });
        QObject::connect(view->page()->mainFrame(), &QWebFrame::loadFinished, &host,
                         [&] { heard.append("frame"); });
        view->load(url);
        // Once the server has a connection the load is really under way. The pending events are
        // run and heard must still be empty, so anything added later comes from the deletion.
        ASSERT_TRUE(stalled.waitForNewConnection(5000));
        QCoreApplication::processEvents();
        ASSERT_TRUE(heard.isEmpty());
        if (cutOff) {
            deleteWebView(view, &host);
            EXPECT_EQ(view, nullptr);
            EXPECT_TRUE(heard.isEmpty()) << heard.join(' ').toStdString();
            // The first call set view to null; the second checks that a null view is accepted.
            deleteWebView(view, &host);
        } else {
            delete view;
            EXPECT_FALSE(heard.isEmpty());
        }
    }
}

TEST(WebPageTest, MeasuresTextWidthsInTheGivenFont)
{
    QWebView view;
    BridgeHost host(&view);
    loadTestPage(&view);
    const double shortWidth = webtest::eval(&view, "measureTextWidth('CD4')").toDouble();
    const double longWidth = webtest::eval(&view, "measureTextWidth('CD4 CD4 CD4')").toDouble();
    const double bigWidth =
        webtest::eval(&view, "measureTextWidth('CD4', '24px arial')").toDouble();
    EXPECT_GT(shortWidth, 10.0);
    // Three words and the two spaces between them, hence more than three times the single width.
    EXPECT_GT(longWidth, 3 * shortWidth);
    // At 24px the text is about twice as wide as in the default font, which implies a default near
    // 12px. The tolerance accepts 1.75 to 2.25 times the width, leaving room for rounding of glyph
    // sizes.
    EXPECT_NEAR(bigWidth, 2 * shortWidth, 0.25 * shortWidth);
}

TEST(WebPageTest, StyleBlockWrapsTheStyleSheet)
{
    // This is a resource path as QFile takes it, with ":/" instead of the "qrc:/" used for page
    // addresses.
    const QString block = pageStyleBlock(QStringLiteral(":/html_ui_elements/spinner.css"));
    EXPECT_TRUE(block.startsWith("<style type=\"text/css\">"));
    EXPECT_TRUE(block.endsWith("</style>"));
    EXPECT_TRUE(block.contains(".spinner"));
}

#include "WebPageTest.moc"
