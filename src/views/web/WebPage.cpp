#include "views/web/WebPage.h"

#include "data/util/TextFile.h"
#include "views/web/WebResources.h"

#include <QDebug>
#include <QObject>
#include <QUrl>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

void prepareWebView(QWebView* view, QObject* host)
{
    QWebFrame* frame = view->page()->mainFrame();
    frame->setScrollBarPolicy(Qt::Vertical, Qt::ScrollBarAlwaysOff);
    frame->setScrollBarPolicy(Qt::Horizontal, Qt::ScrollBarAlwaysOff);
    QObject::connect(frame, SIGNAL(javaScriptWindowObjectCleared()), host, SLOT(connectJs()));
}

void exposeToPage(QWebFrame* frame, QObject* host)
{
    frame->addToJavaScriptWindowObject(QStringLiteral("Qt"), host);
}

void loadWebPage(QWebView* view, const QString& folder, const QString& fileName)
{
    initWebResources();
    view->setHtml(readTextFile(folder + fileName), QUrl(QStringLiteral("qrc") + folder));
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
