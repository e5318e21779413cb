/*
 * Brings a file system into a state where a save must fail and checks afterwards that the save
 * left nothing behind. A Scene lays out its folder first and takes a snapshot last, run() puts the
 * process-level part of the condition in force around the save alone, and untouched() compares a
 * second snapshot with the first. The two guard classes change state outside the Scene and restore
 * it in their destructors. Tests ask unavailable() before run(), which only records a test failure
 * when a condition cannot be made.
 */
#include "WriteFailureCases.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <unistd.h>

namespace writefailure {

const QByteArray kOldContent = QByteArrayLiteral("the old file\nkept byte for byte\n");

namespace {

constexpr uid_t kNobody = 65534;

// The file-system identity of this thread, `id` while it lives. setfsuid reports no error: the
// identity is read back to tell whether it changed.
class FileSystemIdentity
{
public:
    // Leaving user 0 this way also drops root's right to ignore permission bits, which is what
    // makes a 0555 folder refuse the write.
    explicit FileSystemIdentity(uid_t id)
    {
        m_gid = gid_t(setfsgid(gid_t(id)));
        m_uid = uid_t(setfsuid(id));
        // No user has the id -1, so this call changes nothing and returns the identity now in
        // force.
        m_changed = uid_t(setfsuid(uid_t(-1))) == id;
    }
    ~FileSystemIdentity()
    {
        setfsuid(m_uid);
        setfsgid(m_gid);
    }
    bool changed() const { return m_changed; }

private:
    uid_t m_uid;
    gid_t m_gid;
    bool m_changed = false;
};

// The soft file-size limit at `bytes` with SIGXFSZ ignored (a write past the limit then fails
// with EFBIG instead of ending the process) while it lives.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_limit);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_limit;
        // Only the soft limit is lowered. The hard limit keeps its value, so a process without
        // privileges can raise the soft one again in the destructor.
        limited.rlim_cur = bytes;
        m_set = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        // The limit goes back before the signal handler does: in the other order a write in
        // between could still raise SIGXFSZ and end the process.
        setrlimit(RLIMIT_FSIZE, &m_limit);
        std::signal(SIGXFSZ, m_handler);
        // Output sent to a log file meanwhile failed too; the streams must not stay failed.
        std::cout.clear();
        std::cerr.clear();
        std::clearerr(stdout);
        std::clearerr(stderr);
    }
    bool set() const { return m_set; }

private:
    rlimit m_limit{};
    void (*m_handler)(int) = nullptr;
    bool m_set = false;
};

} // namespace

std::vector<Case> cases()
{
    return {
        {"MissingFolder", Condition::MissingFolder, false},
        {"FileAsFolder", Condition::FileAsFolder, false},
        {"ReadOnlyFolder", Condition::ReadOnlyFolder, false},
        {"ReadOnlyFolderOldFile", Condition::ReadOnlyFolder, true},
        {"FullDisk", Condition::FullDisk, false},
        {"FullDiskOldFile", Condition::FullDisk, true},
    };
}

// googletest builds the test's name from this and takes only unique names of letters, digits and
// underscores, so a new entry in cases() must keep to that.
std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

// Tries the condition with the same guards run() uses and undoes it on leaving the block. An
// ordinary user needs no trial for the read-only folder, since the permission bits already bind
// them.
std::string unavailable(Condition condition)
{
    if (condition == Condition::ReadOnlyFolder && geteuid() == 0) {
        const FileSystemIdentity nobody(kNobody);
        if (!nobody.changed())
            return "root cannot take another file-system identity here (no CAP_SETUID)";
    }
    if (condition == Condition::FullDisk) {
        const FileSizeLimit limit{rlim_t(kSizeLimit)};
        if (!limit.set())
            return "the file-size limit cannot be set";
    }
    return std::string();
}

// These are the C library's English texts for ENOENT, ENOTDIR, EACCES and EFBIG; a translated
// message locale would give others. The full disk reads "File too large" because a size limit
// stands in for it.
QString expectedReason(Condition condition)
{
    switch (condition) {
    case Condition::MissingFolder:
        return QStringLiteral("No such file or directory");
    case Condition::FileAsFolder:
        return QStringLiteral("Not a directory");
    case Condition::ReadOnlyFolder:
        return QStringLiteral("Permission denied");
    case Condition::FullDisk:
        return QStringLiteral("File too large");
    }
    return QString();
}

Scene::Scene(const Case& c, const QString& fileName) : m_case(c)
{
    // "nobody" must reach the folder to find it read-only.
    QFile::setPermissions(m_root.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                             QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                             QFile::ExeOther);
    const QDir root(m_root.path());
    QString folder = root.filePath(QStringLiteral("saves"));
    switch (c.condition) {
    case Condition::MissingFolder:
        folder = root.filePath(QStringLiteral("missing"));
        break;
    case Condition::FileAsFolder: {
        folder = root.filePath(QStringLiteral("plain.txt"));
        QFile plain(folder);
        // The plain file gets content so that a save that truncates or overwrites it shows up in
        // the snapshot.
        EXPECT_TRUE(plain.open(QIODevice::WriteOnly) && plain.write(kOldContent) > 0);
        break;
    }
    case Condition::ReadOnlyFolder:
    case Condition::FullDisk:
        EXPECT_TRUE(root.mkdir(QStringLiteral("saves")));
        break;
    }
    // Only joins text, so the folder need not exist. For "table.csv" the FileAsFolder case gives
    // plain.txt/table.csv under the root.
    m_target = QDir(folder).filePath(fileName);
    // The old file has to be written before the folder loses its write permission below.
    if (c.oldFile) {
        QFile old(m_target);
        EXPECT_TRUE(old.open(QIODevice::WriteOnly) && old.write(kOldContent) == kOldContent.size())
            << m_target.toStdString();
    }
    if (c.condition == Condition::ReadOnlyFolder)
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                          QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    // Taken last, so that everything the setup made counts as the state before the save.
    m_before = snapshot();
}

// This body runs before m_root is destroyed. Without write permission on the folder an ordinary
// user could not delete the old file in it, and the temporary directory would stay on disk.
Scene::~Scene()
{
    if (m_case.condition == Condition::ReadOnlyFolder)
        QFile::setPermissions(folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString Scene::folder() const
{
    return QFileInfo(m_target).path();
}

// The guards live in the branch that calls `save`, so they are undone when it returns or throws.
// The identity belongs to the calling thread: a save that hands its writing to a thread already
// running would not meet the condition.
void Scene::run(const std::function<void()>& save)
{
    if (m_case.condition == Condition::ReadOnlyFolder && geteuid() == 0) {
        const FileSystemIdentity nobody(kNobody);
        EXPECT_TRUE(nobody.changed());
        // The folder is there to be seen: only writing into it fails.
        EXPECT_TRUE(QFileInfo(folder()).isDir());
        save();
    } else if (m_case.condition == Condition::FullDisk) {
        // With 600 bytes to save, the first 512 are accepted and the write after them fails;
        // content of exactly 512 bytes would fit.
        const FileSizeLimit limit{rlim_t(kSizeLimit)};
        EXPECT_TRUE(limit.set());
        save();
    } else {
        save();
    }
}

// Maps each path relative to the root, such as "saves/table.csv", to its bytes. Folders and files
// that cannot be opened get a marker text instead. Hidden entries are included because temporary
// files often start with a dot.
QMap<QString, QByteArray> Scene::snapshot() const
{
    QMap<QString, QByteArray> entries;
    const QDir root(m_root.path());
    QDirIterator it(m_root.path(),
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QByteArray content = QByteArrayLiteral("<folder>");
        if (!it.fileInfo().isDir()) {
            QFile file(path);
            content = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
        }
        entries.insert(root.relativeFilePath(path), content);
    }
    return entries;
}

::testing::AssertionResult Scene::untouched() const
{
    const QMap<QString, QByteArray> after = snapshot();
    if (after == m_before)
        return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << "the folder changed:";
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (!m_before.contains(it.key()))
            failure << "\n  new " << it.key().toStdString() << " (" << it.value().size()
                    << " bytes)";
        else if (m_before.value(it.key()) != it.value())
            failure << "\n  changed " << it.key().toStdString() << ": \""
                    << it.value().left(80).toStdString() << "\"";
    }
    // A file that vanished is missing from `after`, so the loop above cannot meet it. A renamed
    // file is reported twice, as new and as gone.
    for (auto it = m_before.cbegin(); it != m_before.cend(); ++it)
        if (!after.contains(it.key()))
            failure << "\n  gone " << it.key().toStdString();
    return failure;
}

} // namespace writefailure
