#pragma once
// The ways a save fails, shared by the tests of the file writer and of the commands that save
// through it: a folder that does not exist, a folder that cannot be written, a full disk, each
// with and without an old file at the target where that can be.
//
//   INSTANTIATE_TEST_SUITE_P(Failures, MySaveTest, ::testing::ValuesIn(writefailure::cases()),
//                            writefailure::caseName);
//   writefailure::Scene scene(GetParam(), "table.csv");
//   scene.run([&] { saveTo(scene.target()); }); // the failure is in force only here
//   EXPECT_TRUE(scene.untouched());
//
// "Read-only" as root: root writes into any folder whatever its permission bits, so the folder
// is made read-only (0555) and the save runs with the file-system identity of "nobody"
// (setfsuid, this thread only, put back after); a target inside a plain file used as a folder
// fails for root too. The full disk is a file-size limit (RLIMIT_FSIZE with SIGXFSZ ignored), so
// a write past kSizeLimit bytes fails with EFBIG; both are put back after the save.
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace writefailure {

enum class Condition {
    MissingFolder,  // the target's folder does not exist
    FileAsFolder,   // the target's folder is a plain file
    ReadOnlyFolder, // the target's folder cannot be written
    FullDisk,       // the file system takes no more than kSizeLimit bytes of a file
};

struct Case
{
    const char* name;
    Condition condition;
    bool oldFile; // an old file is at the target
};

// Every content a test saves in a case must be larger than this.
constexpr qint64 kSizeLimit = 512;

// The bytes of the old file.
extern const QByteArray kOldContent;

std::vector<Case> cases();
std::string caseName(const ::testing::TestParamInfo<Case>& info);
// Test names and failure messages show a case by its name.
void PrintTo(const Case& c, std::ostream* os);

// Why the condition cannot be made on this machine (for GTEST_SKIP); empty when it can.
std::string unavailable(Condition condition);

// The system's reason a save in the case gives ("No such file or directory", ...).
QString expectedReason(Condition condition);

class Scene
{
public:
    // Prepares the case in a fresh folder: the target is named `fileName`.
    Scene(const Case& c, const QString& fileName);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // Where the save goes, and its folder (which may not exist or not be a folder).
    QString target() const { return m_target; }
    QString folder() const;

    // Runs `save` with the condition in force.
    void run(const std::function<void()>& save);

    // Everything under the scene's folder as it was before the save: no new file (not even a
    // temporary one), the old file byte for byte.
    ::testing::AssertionResult untouched() const;

private:
    QMap<QString, QByteArray> snapshot() const;

    Case m_case;
    QTemporaryDir m_root;
    QString m_target;
    QMap<QString, QByteArray> m_before;
};

} // namespace writefailure
