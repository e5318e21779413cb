#include "data/util/SafeFileWrite.h"

#include <QDir>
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

// Runs the fill through a WholeBlockDevice over the opened temporary `file` and says why it
// failed, if it did.
QString fillThrough(QSaveFile& file, const std::function<bool(QIODevice&)>& fill, WriteMode mode)
{
    WholeBlockDevice device(file);
    // Opening the wrapper touches no file: it only hands its blocks to the temporary file.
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

// A device or pipe (/dev/null, a FIFO) is no file to save into: a temporary file renamed over it
// would destroy the device node, and writing into it directly is what this writer never does.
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
        result.reason = QStringLiteral("Not a regular file");
        return result;
    }
    QSaveFile file(path);
    // Writing into the target itself would put a half-written file where the user's was.
    file.setDirectWriteFallback(false);
    // The temporary file beside the target, unbuffered: every block reaches the system while the
    // fill runs, so a full disk is seen before the commit.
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
