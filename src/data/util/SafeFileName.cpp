#include "data/util/SafeFileName.h"

#include <QStringList>

namespace {

bool refusedCharacter(QChar c)
{
    static const QString refused = QStringLiteral("/\\<>:\"|?*");
    return c.unicode() < 0x20 || c.unicode() == 0x7f || refused.contains(c);
}

bool reservedDeviceName(const QString& name)
{
    static const QStringList reserved = {
        QStringLiteral("CON"),  QStringLiteral("PRN"),  QStringLiteral("AUX"),
        QStringLiteral("NUL"),  QStringLiteral("COM1"), QStringLiteral("COM2"),
        QStringLiteral("COM3"), QStringLiteral("COM4"), QStringLiteral("COM5"),
        QStringLiteral("COM6"), QStringLiteral("COM7"), QStringLiteral("COM8"),
        QStringLiteral("COM9"), QStringLiteral("LPT1"), QStringLiteral("LPT2"),
        QStringLiteral("LPT3"), QStringLiteral("LPT4"), QStringLiteral("LPT5"),
        QStringLiteral("LPT6"), QStringLiteral("LPT7"), QStringLiteral("LPT8"),
        QStringLiteral("LPT9")};
    // Windows ignores the extension and blanks before it: "con.txt" and "CON .fcs" are the device.
    const QString stem = name.section(QLatin1Char('.'), 0, 0).trimmed();
    return reserved.contains(stem, Qt::CaseInsensitive);
}

} // namespace

QString safeFileName(const QString& name)
{
    QString cleaned;
    cleaned.reserve(name.size());
    for (const QChar c : name)
        if (!refusedCharacter(c))
            cleaned.append(c);

    // After the separators went, so that "./." cannot turn into "..". Every run of dots keeps at
    // most one.
    cleaned.remove(QLatin1String(".."));

    int end = cleaned.size();
    while (end > 0 && (cleaned.at(end - 1) == QLatin1Char('.') || cleaned.at(end - 1).isSpace()))
        --end;
    cleaned.truncate(end);

    if (cleaned.isEmpty())
        return QStringLiteral("_");
    if (reservedDeviceName(cleaned))
        cleaned.prepend(QLatin1Char('_'));
    return cleaned;
}
