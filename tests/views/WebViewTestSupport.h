#pragma once
// Helpers for tests of the web pages: wait for a page (driving the event loop, no sleeps) and run
// script in it.
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QVariant>
#include <QWebElement>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <ostream>

namespace webtest {

inline QWebFrame* frame(QWebView* view)
{
    return view->page()->mainFrame();
}

inline QVariant eval(QWebView* view, const QString& script)
{
    return frame(view)->evaluateJavaScript(script);
}

// Drives the event loop until the script gives true (at most 20 s).
inline bool waitFor(QWebView* view, const QString& condition)
{
    return QTest::qWaitFor([&] { return eval(view, condition).toBool(); }, 20000);
}

// Waits until the page from `url` has loaded with its resources.
inline bool waitForPage(QWebView* view, const QString& url)
{
    return QTest::qWaitFor(
        [&] {
            return frame(view)->url().toString() == url &&
                   eval(view, QStringLiteral("document.readyState")).toString() ==
                       QLatin1String("complete");
        },
        20000);
}

inline int count(QWebView* view, const QString& selector)
{
    return frame(view)->findAllElements(selector).count();
}

} // namespace webtest

namespace webtest {

// Collects the page log lines the hosts write to the debug stream ("Javascript Debug Info: ...")
// while it exists; other messages go on to the previous handler.
class PageLogCollector
{
public:
    PageLogCollector()
    {
        current() = this;
        m_previous = qInstallMessageHandler(&PageLogCollector::handle);
    }
    ~PageLogCollector()
    {
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    PageLogCollector(const PageLogCollector&) = delete;
    PageLogCollector& operator=(const PageLogCollector&) = delete;

    const QStringList& lines() const { return m_lines; }
    // The lines that report script errors.
    QStringList errors() const
    {
        return m_lines.filter(QRegularExpression(QStringLiteral("^Error: ")));
    }

private:
    static PageLogCollector*& current()
    {
        static PageLogCollector* collector = nullptr;
        return collector;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        const QString prefix = QStringLiteral("Javascript Debug Info: ");
        PageLogCollector* collector = current();
        if (collector && message.startsWith(prefix)) {
            collector->m_lines.append(message.mid(prefix.size()));
            return;
        }
        if (collector && collector->m_previous)
            collector->m_previous(type, context, message);
    }

    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

} // namespace webtest
