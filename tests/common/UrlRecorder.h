#pragma once
// Records the links the program opens through QDesktopServices::openUrl instead of starting a
// browser: it registers itself as the URL handler of its schemes while it exists.
//
//   UrlRecorder links;
//   panel.openLinkOut();
//   ASSERT_EQ(links.opened().size(), 1);
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    explicit UrlRecorder(const QStringList& schemes = {QStringLiteral("https"),
                                                       QStringLiteral("http")});
    ~UrlRecorder() override;

    const QList<QUrl>& opened() const { return m_opened; }

public slots:
    void open(const QUrl& url);

private:
    QStringList m_schemes;
    QList<QUrl> m_opened;
};
