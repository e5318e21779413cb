/*
 * Shared helpers that load a page from the resources into a QWebView, give its scripts access to a
 * host object and detach that host before the view is deleted.
 */
#include "views/web/WebPage.h"

#include "data/util/TextFile.h"
#include "views/web/WebResources.h"

#include <QDebug>
#include <QObject>
#include <QUrl>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

void hideScrollBars(QWebView* view)
{
    QWebFrame* frame = view->page()->mainFrame();
    frame->setScrollBarPolicy(Qt::Vertical, Qt::ScrollBarAlwaysOff);
    frame->setScrollBarPolicy(Qt::Horizontal, Qt::ScrollBarAlwaysOff);
}

void exposeToPage(QWebFrame* frame, QObject* host)
{
    frame->addToJavaScriptWindowObject(QStringLiteral("Qt"), host);
}

void loadWebPage(QWebView* view, const QString& folder, const QString& fileName)
{
    initWebResources();
    // HTML passed as text has no location of its own, so the base URL supplies one:
    // ":/html_ui_elements/" becomes "qrc:/html_ui_elements/".
    view->setHtml(readTextFile(folder + fileName), QUrl(QStringLiteral("qrc") + folder));
}

void deleteWebView(QWebView*& view, QObject* host)
{
    if (!view)
        return;
    // View, page and frame are separate senders, and disconnecting one leaves the others
    // connected; prepareWebView's connection, for example, sits on the frame.
    view->disconnect(host);
    view->page()->disconnect(host);
    view->page()->mainFrame()->disconnect(host);
    delete view;
    view = nullptr;
}

QString pageStyleBlock(const QString& styleSheetPath)
{
    initWebResources();
    return QStringLiteral("<style type=\"text/css\">") + readTextFile(styleSheetPath) +
           QStringLiteral("</style>");
}

void writePageDebugLine(const QString& text)
{
    qDebug().noquote() << "Javascript Debug Info: " + text;
}
