// The About dialog: its texts, and links that leave for the browser on a press or a click.
#include "app/dialogs/UI_AboutDialog.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWebFrame>
#include <QWebView>
#include <gtest/gtest.h>

namespace {

// Stands in for the browser: while it lives, http and https addresses opened through
// QDesktopServices land in `urls`. Qt calls the handler by its slot name, so the class needs
// Q_OBJECT and the .moc include at the end.
class LinkRecorder : public QObject
{
    Q_OBJECT
public:
    LinkRecorder()
    {
        QDesktopServices::setUrlHandler("https", this, "open");
        QDesktopServices::setUrlHandler("http", this, "open");
    }
    ~LinkRecorder() override
    {
        // The handlers must be withdrawn before the object goes, or Qt would keep a receiver that
        // no longer exists.
        QDesktopServices::unsetUrlHandler("https");
        QDesktopServices::unsetUrlHandler("http");
    }
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

TEST(UI_AboutDialogTest, ShowsTheVersionAndSendsEveryLinkToTheBrowser)
{
    UI_AboutDialog dialog(nullptr, Qt::Dialog);
    dialog.setupUi();
    EXPECT_EQ(dialog.windowTitle(), "About Veltrano Viewer");
    EXPECT_FALSE(dialog.isModal());
    QStringList labels;
    for (QLabel* label : dialog.findChildren<QLabel*>())
        labels << label->text();
    EXPECT_TRUE(labels.contains("Version 3.0.0"));
    EXPECT_TRUE(labels.contains("Veltrano Viewer"));

    LinkRecorder recorder;
    const QList<QPushButton*> buttons = dialog.findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 4);
    // Sends no release, so a link that opened on the full click would not be recorded.
    for (QPushButton* button : buttons)
        QTest::mousePress(button, Qt::LeftButton);
    EXPECT_EQ(recorder.urls.size(), 4);

    // The page: its text, and a clicked link that leaves the page as it was.
    QWebFrame* frame = dialog.page()->page()->mainFrame();
    EXPECT_TRUE(
        frame->toPlainText().contains("Veltrano makes use of the following open-source software"));
    EXPECT_EQ(frame->evaluateJavaScript("document.querySelectorAll('a').length").toInt(), 14);
    const QUrl before = frame->url();
    // A real click: a page may not open windows on a script's click.
    dialog.show();
    // Scrolls the link into view first, then returns its centre in viewport coordinates, which are
    // what the click below needs. A box at left 10 with width 40 gives x = 30.
    const QVariantList box =
        frame
            ->evaluateJavaScript("var a = document.querySelector('a[href*=\"hdfgroup\"]');"
                                 "a.scrollIntoView(); var r = a.getBoundingClientRect();"
                                 "[r.left + r.width / 2, r.top + r.height / 2]")
            .toList();
    ASSERT_EQ(box.size(), 2);
    QTest::mouseClick(dialog.page(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(int(box[0].toDouble()), int(box[1].toDouble())));
    QCoreApplication::processEvents();
    // Four addresses from the buttons and one from the page.
    ASSERT_EQ(recorder.urls.size(), 5);
    EXPECT_EQ(recorder.urls.back().host(), "www.hdfgroup.org");
    EXPECT_EQ(frame->url(), before);
}

} // namespace

#include "UI_AboutDialogTest.moc"
