/*
 * Stores lists of names as plain text, one name per line. The writer puts the magic line before
 * each section, even one without names, so the number and order of sections survive a round trip.
 * The reader lets the first line decide the version, and that version decides whether a later
 * magic line opens another section.
 */
#include "data/formats/selection/SelectionFile.h"

#include <QFile>
#include <QTextStream>

const char* const kSelectionFileMagic = "#Veltrano Selection File v2.0";
const char* const kQuorrelinSelectionFileMagic = "#Quorrelin Selection File 1.0";

namespace {

QString readName(QTextStream& stream)
{
    QString line = stream.readLine();
    if (line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    return line;
}

} // namespace

FileWriteResult writeSelectionFile(const QString& path, const std::vector<QStringList>& sections)
{
    return writeFileSafely(
        path,
        [&](QIODevice& file) {
            QTextStream stream(&file);
            stream.setCodec("UTF-8");
            const QString magic = QString::fromLatin1(kSelectionFileMagic);
            for (const QStringList& names : sections) {
                stream << magic << '\n';
                for (const QString& name : names)
                    stream << name << '\n';
            }
            // The stream buffers its text, so a failed write can show in the status only once the
            // buffer has gone to the device.
            stream.flush();
            return stream.status() == QTextStream::Ok;
        },
        WriteMode::Text);
}

SelectionFileContent readSelectionFile(const QString& path)
{
    SelectionFileContent content;
    QFile file(path);
    // An empty path or a failed open returns the initial state: version Unreadable and no
    // sections.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return content;
    QTextStream stream(&file);
    stream.setCodec("UTF-8");

    const QString first = readName(stream);
    if (first == QLatin1String(kSelectionFileMagic))
        content.version = SelectionFileContent::Veltrano2;
    else if (first == QLatin1String(kQuorrelinSelectionFileMagic))
        content.version = SelectionFileContent::Quorrelin1;
    else {
        content.version = SelectionFileContent::Unknown;
        return content;
    }

    // The first magic line is already consumed, so its section is opened here, which also gives
    // back() a list for the first name. The lines magic, a, magic, b end as {a} and {b}.
    content.sections.emplace_back();
    while (!stream.atEnd()) {
        const QString name = readName(stream);
        if (content.version == SelectionFileContent::Veltrano2 &&
            name == QLatin1String(kSelectionFileMagic))
            content.sections.emplace_back();
        else if (!name.isEmpty())
            content.sections.back().append(name);
    }
    return content;
}
