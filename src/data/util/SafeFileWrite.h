#pragma once
// The one way the program writes a file the user asked for (tables, selections, clusters, FCS,
// HDF5, images, settings exports): the content goes into a temporary file beside the target
// (QSaveFile), and the target is replaced only once every write has succeeded. A failed save (a
// folder that does not exist or cannot be written, a full disk) leaves an existing file as it was
// and no partial file behind, and returns the system's reason for the caller's warning.
#include <QString>

#include <functional>

class QIODevice;

struct FileWriteResult
{
    QString path;        // the target, with native separators
    QString reason;      // the system's reason ("No space left on device"); empty once written
    bool opened = false; // the temporary file could be created: the failure came while writing

    bool ok() const { return reason.isEmpty(); }
};

enum class WriteMode {
    Binary,
    Text // line ends become the platform's (CR LF on Windows)
};

// Opens the temporary file, lets `fill` write the content into it and puts it in the target's
// place when `fill` returns true and no write failed. A buffered stream `fill` writes through must
// be flushed, and its status checked, before `fill` returns.
FileWriteResult writeFileSafely(const QString& path, const std::function<bool(QIODevice&)>& fill,
                                WriteMode mode = WriteMode::Binary);

FileWriteResult writeBytesSafely(const QString& path, const QByteArray& bytes,
                                 WriteMode mode = WriteMode::Binary);
