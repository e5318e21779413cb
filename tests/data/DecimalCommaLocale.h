#pragma once
// The C library's LC_NUMERIC switched to a decimal-comma locale (de_DE.UTF-8) for a scope, the way
// Qt leaves it for a German user. Without an installed one it is built with localedef into a
// temporary folder. Tests skip when neither works:
//
//   DecimalCommaLocale locale;
//   if (!locale.active())
//       GTEST_SKIP() << locale.whyNot();
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include <clocale>
#include <string>

class DecimalCommaLocale
{
public:
    DecimalCommaLocale() : m_saved(std::setlocale(LC_NUMERIC, nullptr))
    {
        if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
            m_active = true;
            return;
        }
        const QString localedef = QStandardPaths::findExecutable("localedef");
        if (localedef.isEmpty()) {
            m_whyNot = "no localedef to build a decimal-comma locale";
            return;
        }
        QProcess build;
        build.start(localedef,
                    {"-i", "de_DE", "-f", "UTF-8", QDir(m_dir.path()).filePath("de_DE.UTF-8")});
        build.waitForFinished(60000);
        qputenv("LOCPATH", m_dir.path().toLocal8Bit());
        m_active = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
        qunsetenv("LOCPATH");
        if (!m_active)
            m_whyNot = "no decimal-comma locale could be built";
    }
    ~DecimalCommaLocale() { std::setlocale(LC_NUMERIC, m_saved.c_str()); }
    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

    bool active() const { return m_active; }
    const char* whyNot() const { return m_whyNot; }

private:
    std::string m_saved;
    QTemporaryDir m_dir;
    bool m_active = false;
    const char* m_whyNot = "";
};
