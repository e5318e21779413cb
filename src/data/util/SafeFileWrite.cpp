#include "data/util/SafeFileWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

FileWriteResult started(const QString& path)
{
    FileWriteResult result;
    result.path = QDir::toNativeSeparators(path);
    return result;
}

// A failure always carries a reason, so that ok() cannot mistake it for success.
QString reasonOf(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("Unknown error") : text;
}

// What a fill writes into. When the disk fills up part-way through a block, the system writes a
// part and Qt passes the short count on without the system's reason (and QSaveFile's commit does
// not check the flush of its own buffer at all); writing the rest again gets the reason. The file
// underneath is unbuffered, so every block reaches the system here.
class WholeBlockDevice : public QIODevice
{
public:
    explicit WholeBlockDevice(QFileDevice& file) : m_file(file) {}

    bool failed() const { return m_failed; }
    QString reason() const { return reasonOf(m_file.errorString()); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override
    {
        qint64 done = 0;
        while (done < length) {
            const qint64 written = m_file.write(data + done, length - done);
            if (written <= 0) {
                m_failed = true;
                setErrorString(reason());
                return -1;
            }
            done += written;
        }
        return done;
    }

private:
    QFileDevice& m_file;
    bool m_failed = false;
};

// Opens the device over the opened `file`, runs the fill and says why it failed, if it did.
QString fillThrough(QFileDevice& file, const std::function<bool(QIODevice&)>& fill, WriteMode mode)
{
    WholeBlockDevice device(file);
    QIODevice::OpenMode openMode = QIODevice::WriteOnly | QIODevice::Unbuffered;
    // Line ends are translated once, here; the file below takes the bytes as they come.
    if (mode == WriteMode::Text)
        openMode |= QIODevice::Text;
    device.open(openMode);
    const bool filled = fill(device);
    if (device.failed() || file.error() != QFileDevice::NoError)
        return device.reason();
    // A fill that gave up on its own (an image encoder that failed) has no system reason.
    return filled ? QString() : reasonOf(device.errorString());
}

// A device or pipe (/dev/null, a FIFO) is written as it is: there is no file to keep, and putting
// a temporary file in its place would destroy the device node.
bool isSpecialFile(const QFileInfo& info)
{
    return info.exists() && !info.isFile() && !info.isDir();
}

} // namespace

FileWriteResult writeFileSafely(const QString& path, const std::function<bool(QIODevice&)>& fill,
                                WriteMode mode)
{
    FileWriteResult result = started(path);
    if (isSpecialFile(QFileInfo(path))) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            result.reason = reasonOf(file.errorString());
            return result;
        }
        result.opened = true;
        result.reason = fillThrough(file, fill, mode);
        return result;
    }
    QSaveFile file(path);
    // Writing into the target itself would put a half-written file where the user's was.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        result.reason = reasonOf(file.errorString());
        return result;
    }
    result.opened = true;
    result.reason = fillThrough(file, fill, mode);
    if (!result.ok()) {
        file.cancelWriting();
        return result;
    }
    if (!file.commit())
        result.reason = reasonOf(file.errorString());
    return result;
}

FileWriteResult writeBytesSafely(const QString& path, const QByteArray& bytes, WriteMode mode)
{
    return writeFileSafely(
        path, [&](QIODevice& out) { return out.write(bytes) == bytes.size(); }, mode);
}
