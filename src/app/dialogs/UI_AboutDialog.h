#pragma once
// The non-modal "About" window: icon, name and version, the credits page and three logo buttons.
// Every link, in the page or on a button, opens in the desktop's browser.
#include <QDialog>
#include <QUrl>

class QGridLayout;
class QPushButton;
class QWebView;

class UI_AboutDialog : public QDialog
{
    Q_OBJECT
public:
    UI_AboutDialog(QWidget* parent, Qt::WindowFlags flags);
    ~UI_AboutDialog() override;

    // Builds the dialog; called once, right after construction.
    void setupUi();

    QWebView* page() const { return m_page; }

public slots:
    void openVeltranoWebsite();
    void openTORVWebsite();
    void openGVNWebsite();
    void openQVMWebsite();
    void linkClickedSlot(const QUrl& url);

private:
    QGridLayout* m_layout = nullptr;
    QWebView* m_page = nullptr;
    QPushButton* m_iconButton = nullptr;
    QPushButton* m_institutionLogo = nullptr;
    QPushButton* m_universityLogo = nullptr;
    QPushButton* m_funderLogo = nullptr;
};
