#pragma once
// The host side of the bridge between a web page and the C++ object that shows it. The host
// exposes itself to the page as the window object "Qt"; its signals named qt_... carry values to
// the page, its public slots named js_... are called by the page.
#include <QObject>
#include <QString>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

// Switches the main frame's scroll bars off: the pages size themselves to the window.
void hideScrollBars(QWebView* view);

// Switches the scroll bars off and runs the host's connectJs() slot whenever the main frame clears
// its window object, which it does at the start of every load, so the page's scripts always find
// "Qt".
template <class Host> void prepareWebView(QWebView* view, Host* host)
{
    hideScrollBars(view);
    QObject::connect(view->page()->mainFrame(), &QWebFrame::javaScriptWindowObjectCleared, host,
                     &Host::connectJs);
}

// What connectJs() does: adds the host to the frame's window object as "Qt"; the host keeps it.
void exposeToPage(QWebFrame* frame, QObject* host);

// Loads folder + fileName (for example ":/hierarchy/" and "hierarchy.html") with the folder's
// "qrc:" URL as base, so the page's relative links ("../jslibs/", "../jstools/") resolve inside
// the resources.
void loadWebPage(QWebView* view, const QString& folder, const QString& fileName);

// Deletes a host's web view before the host's own part is gone. Tearing the page down emits its
// last load signals, which must not reach a host in destruction, so the view, its page and its
// main frame are cut off from the host first. The pointer is null afterwards; null is left alone.
void deleteWebView(QWebView*& view, QObject* host);

// "<style type=\"text/css\">" + the text of the style sheet + "</style>", for SVG exports.
QString pageStyleBlock(const QString& styleSheetPath);

// A page's log line on the debug stream: "Javascript Debug Info: " + text.
void writePageDebugLine(const QString& text);
