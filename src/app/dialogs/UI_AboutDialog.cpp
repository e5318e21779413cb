/*
 * Builds a small window from compiled-in resources and hands the web addresses the user picks to
 * the desktop. setupUi() creates the content and keeps the buttons, the page and the outer grid in
 * members, because the destructor takes them down one by one. A pressed button and a clicked link
 * both end in QDesktopServices::openUrl(), not in a navigation of the embedded page. The resources
 * have to be registered before the first icon or text is read.
 */
#include "app/dialogs/UI_AboutDialog.h"

#include "app/datasets/DatasetLocations.h"
#include "app/shell/AppResources.h"
#include "app/update/UpdateCheck.h"
#include "data/util/TextFile.h"
#include "views/web/WebPage.h"

#include <QDesktopServices>
#include <QFont>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QWebPage>
#include <QWebView>

namespace {

const char* const kFlatButton = "background-color: transparent; border: none;";
const char* const kInstitution = "https://www.vuxotorv.org/";
const char* const kUniversity = "https://www.gv-university.org/";
const char* const kFunder = "https://www.qvm-foundation.org/";

// The fixed size equals the icon size and the style sheet removes background and border, so the
// size passed in is exactly the room the logo takes. The button belongs to `parent`; the caller
// connects it.
QPushButton* logoButton(QWidget* parent, const char* resource, QSize size)
{
    auto* button = new QPushButton(parent);
    button->setStyleSheet(QString::fromLatin1(kFlatButton));
    button->setIcon(QIcon(QString::fromLatin1(resource)));
    button->setIconSize(size);
    button->setFixedSize(size);
    return button;
}

} // namespace

UI_AboutDialog::UI_AboutDialog(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags) {}

// The widgets are deleted while the dialog is still whole; a deleted child leaves its parent's
// child list, so the base class does not delete it again. The two labels, which no member holds,
// are left to the base class.
UI_AboutDialog::~UI_AboutDialog()
{
    delete m_funderLogo;
    delete m_universityLogo;
    delete m_institutionLogo;
    delete m_iconButton;
    deleteWebView(m_page, this);
    delete m_layout;
}

void UI_AboutDialog::setupUi()
{
    initAppResources();
    setWindowTitle(QStringLiteral("About Veltrano Viewer"));
    setModal(false);
    setMaximumSize(540, 400);
    m_layout = new QGridLayout(this);

    auto* header = new QGridLayout();
    m_iconButton = logoButton(this, ":/Icons/AppIcon256", QSize(100, 100));
    connect(m_iconButton, &QPushButton::pressed, this, &UI_AboutDialog::openVeltranoWebsite);
    header->addWidget(m_iconButton, 0, 0, 4, 1, Qt::AlignLeft);
    auto* name = new QLabel(QStringLiteral("Veltrano Viewer"), this);
    name->setFont(QFont(QStringLiteral("Helvetica"), 30));
    header->addWidget(name, 0, 1);
    auto* version = new QLabel(QStringLiteral("Version ") + viewerVersion(), this);
    version->setFont(QFont(QStringLiteral("Helvetica"), 12));
    header->addWidget(version, 1, 1);
    m_layout->addLayout(header, 0, 0, 1, 3, Qt::AlignLeft);

    m_page = new QWebView(this);
    // Delegation makes the page emit linkClicked instead of following the link; without it
    // linkClickedSlot() would not run.
    m_page->page()->setLinkDelegationPolicy(QWebPage::DelegateAllLinks);
    connect(m_page, &QWebView::linkClicked, this, &UI_AboutDialog::linkClickedSlot);
    // The base URL resolves relative references in the text: "x.png" is read from ":/About/x.png".
    // Its trailing slash matters, since without it "About" would be dropped from the result.
    m_page->setHtml(readTextFile(QStringLiteral(":/About/aboutText")),
                    QUrl(QStringLiteral("qrc:/About/")));
    m_layout->addWidget(m_page, 1, 0, 1, 3);

    m_institutionLogo = logoButton(this, ":/About/torvLogo", QSize(50, 50));
    connect(m_institutionLogo, &QPushButton::pressed, this, &UI_AboutDialog::openTORVWebsite);
    m_layout->addWidget(m_institutionLogo, 2, 0, Qt::AlignLeft);
    m_universityLogo = logoButton(this, ":/About/gvLogo", QSize(129, 50));
    connect(m_universityLogo, &QPushButton::pressed, this, &UI_AboutDialog::openGVNWebsite);
    m_layout->addWidget(m_universityLogo, 2, 2, Qt::AlignCenter);
    // Created last but placed in the middle column. The row needs 50 + 222 + 129 = 401 pixels plus
    // spacing, within the maximum width of 540.
    m_funderLogo = logoButton(this, ":/About/qvmLogo", QSize(222, 40));
    connect(m_funderLogo, &QPushButton::pressed, this, &UI_AboutDialog::openQVMWebsite);
    m_layout->addWidget(m_funderLogo, 2, 1, Qt::AlignRight);
}

void UI_AboutDialog::openVeltranoWebsite()
{
    QDesktopServices::openUrl(QUrl(productWebsite()));
}

void UI_AboutDialog::openTORVWebsite()
{
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(kInstitution)));
}

void UI_AboutDialog::openGVNWebsite()
{
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(kUniversity)));
}

void UI_AboutDialog::openQVMWebsite()
{
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(kFunder)));
}

void UI_AboutDialog::linkClickedSlot(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}
