/*
 * Tests the check that runs an HDF5 file through a separate checker program before WQM_DataManager
 * loads it. The fixture writes small files with h5py, and shell scripts stand in for the checker
 * to produce crashes, hangs and exit codes on demand. A crash, a sanitizer stop or an exceeded
 * limit makes the load fail as damaged, a refusal by the reader is passed on, and a checker that
 * is missing or cannot start lets the file load with a note. Checker path and limits are static
 * settings, so tests that change them need CheckerSettings to put them back. The last tests
 * compute environment and limits without starting a checker.
 */
#include "data/formats/hdf5/Hdf5FileCheck.h"

#include "H5pyFixture.h"
#include "data/manager/WQM_DataManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <string>

namespace {

using ::testing::HasSubstr;

// Restores the checker settings the test main made, however a test ends.
struct CheckerSettings
{
    CheckerSettings() : path(Hdf5FileCheck::checkerPath()) {}
    ~CheckerSettings()
    {
        // The path is put back as it was found; the limits are not saved, as 0 selects their
        // defaults.
        Hdf5FileCheck::setCheckerPath(path);
        Hdf5FileCheck::setTimeLimit(0);
        Hdf5FileCheck::setMemoryLimit(0);
    }
    QString path;
};

// What the user sees of the manager's state, before and after a load that must not change it.
struct ManagerState
{
    explicit ManagerState(const WQM_DataManager& m)
        : files(m.files.size()), header(m.mergedHeader), filesText(m.filesText),
          dimensions(m.dimensionNames), categories(m.metaData.size()),
          derived(m.derivedData.size()),
          rows(m.files.empty() ? 0 : m.files[0].container()->rowCount())
    {
    }
    bool operator==(const ManagerState& o) const
    {
        return files == o.files && header == o.header && filesText == o.filesText &&
               dimensions == o.dimensions && categories == o.categories && derived == o.derived &&
               rows == o.rows;
    }
    size_t files;
    // Compared by address and not dereferenced: a failed load must leave the same header object in
    // place, not an equal new one.
    const WQM_FileHeader* header;
    QString filesText;
    QStringList dimensions;
    size_t categories, derived;
    uint64_t rows;
};

class Hdf5FileCheckTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // After a fatal failure in SetUp gtest does not run the test body, so a missing h5py shows
        // up as this message alone.
        if (h5fixture::pythonWithH5py().isEmpty())
            FAIL() << "python3 with h5py is not available (scripts/install-deps.sh installs it)";
        h5fixture::SingleCellFile file;
        file.barcodes = QStringList{"c0", "c1", "c2"};
        file.genes = QStringList{"Gad1", "Mbp"};
        file.matrix = {{1, 0}, {0, 2}, {3, 4}};
        // One value for each of the three cells, then three numbers per cell; both "A" cells have
        // the same triple.
        file.meta = {{"class", {"A", "B", "A"}, {255, 0, 0, 0, 255, 0, 255, 0, 0}}};
        h5fixture::SingleCellFile other = file;
        other.barcodes = QStringList{"d0", "d1", "d2"};
        h5fixture::Writer writer;
        writer.add(path("sound.h5"), file.objects());
        writer.add(path("other.h5"), other.objects());
        writer.add(path("no_genes.h5"),
                   {h5fixture::group("data", {h5fixture::strings("barcodes", {"a"})})});
        // A compressed "indptr" may claim more than the file's size: it unpacks to 4 MB of zeros.
        writer.add(path("large_indptr.h5"),
                   {h5fixture::group("data", {h5fixture::strings("barcodes", {"a"}),
                                              h5fixture::strings("genes", {"g"}),
                                              h5fixture::unwritten("indptr", "u4", 1e6, true)})});
        QString error;
        ASSERT_TRUE(writer.write(&error)) << error.toStdString();
    }

    QString path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    // A stand-in for the checker: a shell script with the given body.
    QString fakeChecker(const QByteArray& body) const
    {
        // The name is the same for each call, so a new script replaces the one before. Closing the
        // file flushes the text before the script is run, and without the execute permission it
        // could not be started.
        const QString script = path("fake-checker.sh");
        QFile file(script);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("#!/bin/sh\n" + body + "\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return script;
    }

    // Loads with stdout captured; the text goes to `output`.
    static int load(WQM_DataManager& manager, const QString& file, std::string& output,
                    Hdf5FileTrust trust = Hdf5FileTrust::Check)
    {
        ::testing::internal::CaptureStdout();
        // The tests expect 0 for a loaded file and 1 for a failure. `output` is overwritten by
        // each call.
        const int code = manager.loadHdf5File(file, 0, {}, false, trust);
        output = ::testing::internal::GetCapturedStdout();
        return code;
    }

    QTemporaryDir m_dir;
    // Records the real checker's path before a test can change it. Being declared after m_dir it
    // is destroyed first, so the path no longer points at a script in the folder when that is
    // removed.
    CheckerSettings m_settings;
};

TEST_F(Hdf5FileCheckTest, ACheckerCrashIsACleanLoadFailureThatLeavesTheManagerAsItWas)
{
    WQM_DataManager manager;
    std::string output;
    ASSERT_EQ(load(manager, path("sound.h5"), output), 0) << output;
    const ManagerState before(manager);

    // The script kills its own shell with SIGSEGV, so it ends by a signal and not with an exit
    // code.
    Hdf5FileCheck::setCheckerPath(fakeChecker("kill -SEGV $$"));
    EXPECT_EQ(load(manager, path("other.h5"), output), 1);
    EXPECT_THAT(output, HasSubstr("The file " + path("other.h5").toStdString() +
                                  " is damaged and cannot be loaded: it crashed."));
    // Equality shows that the problem is the whole output: the reader's "start loading" lines are
    // not among it.
    EXPECT_EQ(manager.lastLoadProblem.toStdString() + "\n", output);
    EXPECT_TRUE(ManagerState(manager) == before);

    // A trusted file is not checked at all.
    EXPECT_EQ(load(manager, path("other.h5"), output, Hdf5FileTrust::Trusted), 0) << output;
    // The crashing script is still set, so this load succeeds only because the checker is left
    // out.
    EXPECT_TRUE(manager.lastLoadProblem.isEmpty());
    EXPECT_EQ(manager.files.size(), 2u);
}

TEST_F(Hdf5FileCheckTest, TheCheckerPassesSoundFilesAndForwardsTheReadersRefusal)
{
    const Hdf5FileCheck::Result sound = Hdf5FileCheck::run(path("sound.h5"), 11, {}, false);
    EXPECT_EQ(sound.verdict, Hdf5FileCheck::Verdict::Passed) << sound.report.toStdString();

    WQM_DataManager manager;
    std::string output;
    EXPECT_EQ(load(manager, path("no_genes.h5"), output), 1);
    // The reader's own messages, as an in-process load prints them.
    EXPECT_THAT(output, HasSubstr("start loading HDF5 File\n\nError Reading File: problem "
                                  "reading genes!\nData not Loaded\nend loading HDF5 File\n"));
    // Holds the error line alone, without the lines around it that are printed.
    EXPECT_EQ(manager.lastLoadProblem, "Error Reading File: problem reading genes!");
    EXPECT_TRUE(manager.files.empty());
    EXPECT_EQ(manager.metaData.size(), 1u);
}

TEST_F(Hdf5FileCheckTest, ASanitizerStopTimeOrMemoryLimitMeansTheFileIsDamaged)
{
    struct Case
    {
        QByteArray checker; // empty: the real one
        int timeLimit;
        uint64_t memoryLimit;
        const char* file;
        const char* reason;
    };
    // Exit code 86 is the one sanitizerOptions() sets; the text behind "SUMMARY: " becomes the
    // reason. In the second case `exec` replaces the shell, so that stopping the checker also
    // stops the sleep, and 300 ms are reported as 0.3 s. In the third the real checker has 1 MB
    // for an array that unpacks to 4 MB.
    const Case cases[] = {
        {"echo 'SUMMARY: AddressSanitizer: heap-buffer-overflow H5HG.c:250' >&2; exit 86", 0, 0,
         "sound.h5",
         "the sanitizer stopped it (AddressSanitizer: heap-buffer-overflow H5HG.c:250)"},
        {"exec sleep 30", 300, 0, "sound.h5", "it did not finish within 0.3 s"},
        {"", 0, 1 << 20, "large_indptr.h5", "it ran out of its memory limit of 1 MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        Hdf5FileCheck::setCheckerPath(c.checker.isEmpty() ? m_settings.path
                                                          : fakeChecker(c.checker));
        Hdf5FileCheck::setTimeLimit(c.timeLimit);
        Hdf5FileCheck::setMemoryLimit(c.memoryLimit);
        WQM_DataManager manager;
        std::string output;
        EXPECT_EQ(load(manager, path(c.file), output), 1);
        EXPECT_EQ(manager.lastLoadProblem, QStringLiteral("The file %1 is damaged and cannot be "
                                                          "loaded: %2.")
                                               .arg(path(c.file), QString::fromLatin1(c.reason)));
        EXPECT_TRUE(manager.files.empty());
        EXPECT_EQ(manager.header(), nullptr);
    }
    // Within the default limits the reader gets as far as its own checks.
    Hdf5FileCheck::setCheckerPath(m_settings.path);
    Hdf5FileCheck::setTimeLimit(0);
    Hdf5FileCheck::setMemoryLimit(0);
    // The same file that broke the 1 MB limit is now unpacked, and the reader refuses it for its
    // missing indices. That is a refusal, not damage.
    const Hdf5FileCheck::Result large = Hdf5FileCheck::run(path("large_indptr.h5"), 0, {}, false);
    EXPECT_EQ(large.verdict, Hdf5FileCheck::Verdict::Refused)
        << large.output.toStdString() << large.report.toStdString();
    EXPECT_THAT(large.output.toStdString(), HasSubstr("problem reading indices!"));
}

TEST_F(Hdf5FileCheckTest, AMissingCheckerDoesNotMakeFilesUnloadable)
{
    Hdf5FileCheck::setCheckerPath(path("no-such-checker"));
    WQM_DataManager manager;
    std::string output;
    // A missing checker must not block the user: the file loads and the output names the path that
    // was not found.
    EXPECT_EQ(load(manager, path("sound.h5"), output), 0);
    EXPECT_THAT(output, HasSubstr("The HDF5 file check is not available (" +
                                  path("no-such-checker").toStdString() + " is missing); loading"));
    EXPECT_EQ(manager.files.size(), 1u);
}

TEST_F(Hdf5FileCheckTest, ACheckerThatCannotJudgeTheFileLetsItLoad)
{
    struct Case
    {
        const char* name;
        QByteArray checker;
        const char* reason;
    };
    // Here the exit code alone does not condemn the file. 86 without a SUMMARY line or the started
    // line means that the sanitizer runtime did not start, 127 is outside the checker's own codes,
    // and 2 stands for arguments it did not understand. What the script wrote to stderr is quoted
    // in brackets.
    const Case cases[] = {
        {"runtime not first",
         "echo '==7==ASan runtime does not come first in initial library list' >&2; exit 86",
         "its sanitizer runtime could not start (==7==ASan runtime does not come first in "
         "initial library list)"},
        {"a code it never gives", "echo 'ld.so: cannot open libhdf5' >&2; exit 127",
         "ended with exit code 127, which it never gives (ld.so: cannot open libhdf5)"},
        {"bad arguments", "exit 2", "did not understand its arguments"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Hdf5FileCheck::setCheckerPath(fakeChecker(c.checker));
        WQM_DataManager manager;
        std::string output;
        EXPECT_EQ(load(manager, path("sound.h5"), output), 0) << output;
        EXPECT_EQ(manager.files.size(), 1u);
        EXPECT_THAT(manager.lastCheckNote.toStdString(), HasSubstr(c.reason));
        EXPECT_THAT(output, HasSubstr(manager.lastCheckNote.toStdString()));
        // The reason goes to lastCheckNote and to stdout; lastLoadProblem is kept for loads that
        // failed.
        EXPECT_TRUE(manager.lastLoadProblem.isEmpty());
    }
    // Once the reader runs, a sanitizer stop is the file's.
    Hdf5FileCheck::setCheckerPath(
        fakeChecker(QByteArray("echo ") + Hdf5FileCheck::kStartedLine + " >&2; exit 86"));
    // Exit code 86 as in the first case above. The started line on stderr is what turns it from a
    // checker that cannot judge into a damaged file.
    const Hdf5FileCheck::Result started = Hdf5FileCheck::run(path("sound.h5"), 0, {}, false);
    EXPECT_EQ(started.verdict, Hdf5FileCheck::Verdict::Damaged) << started.report.toStdString();
}

TEST_F(Hdf5FileCheckTest, APreloadedLibraryInTheViewersEnvironmentDoesNotReachTheChecker)
{
    // What `stdbuf -oL veltrano-viewer` does to the environment: the sanitizer runtime of the
    // checker refuses to start behind a preloaded library.
    const char* const library = "/usr/libexec/coreutils/libstdbuf.so";
    // The loader ignores a preload library it cannot find, so without this file the test would
    // pass without testing anything.
    ASSERT_TRUE(QFile::exists(QString::fromLatin1(library)));
    const QByteArray before = qgetenv("LD_PRELOAD");
    qputenv("LD_PRELOAD", library);
    qputenv("_STDBUF_O", "L");
    const Hdf5FileCheck::Result result = Hdf5FileCheck::run(path("sound.h5"), 0, {}, false);
    // The environment belongs to the whole process, so it is restored before the verdict is
    // checked. An empty `before` means unset or empty, and both end as unset.
    if (before.isEmpty())
        qunsetenv("LD_PRELOAD");
    else
        qputenv("LD_PRELOAD", before);
    qunsetenv("_STDBUF_O");
    EXPECT_EQ(result.verdict, Hdf5FileCheck::Verdict::Passed)
        << result.reason.toStdString() << result.report.toStdString();
}

TEST(Hdf5FileCheckEnvironmentTest, TheCheckerGetsWhatItNeedsAndNothingElse)
{
    // Filled by hand, so the result does not depend on the environment the tests run in.
    QProcessEnvironment parent;
    const char* const passed[][2] = {
        {"PATH", "/usr/bin"},
        {"HOME", "/home/u"},
        {"LANG", "de_DE.UTF-8"},
        {"LC_NUMERIC", "de_DE.UTF-8"},
        {"TMPDIR", "/var/tmp"},
        {"LD_LIBRARY_PATH", "/opt/hdf5/lib"},
        {"HDF5_USE_FILE_LOCKING", "FALSE"},
        {"OMP_NUM_THREADS", "4"},
    };
    const char* const dropped[][2] = {
        {"LD_PRELOAD", "/usr/libexec/coreutils/libstdbuf.so"},
        {"LD_AUDIT", "/opt/audit.so"},
        {"LSAN_OPTIONS", "suppressions=/x"},
        {"MSAN_OPTIONS", "x=1"},
        {"QT_QPA_PLATFORM", "offscreen"},
        {"_STDBUF_O", "L"},
    };
    for (const auto& entry : passed)
        parent.insert(entry[0], entry[1]);
    for (const auto& entry : dropped)
        parent.insert(entry[0], entry[1]);
    // These two are neither passed nor dropped but replaced: the parent asks for leak detection
    // and for going on after an error, and the child must get the checker's own options.
    parent.insert("ASAN_OPTIONS", "detect_leaks=1:verify_asan_link_order=1");
    parent.insert("UBSAN_OPTIONS", "halt_on_error=0");

    const QProcessEnvironment child = Hdf5FileCheck::checkerEnvironment(parent, uint64_t(1) << 30);
    for (const auto& entry : passed) {
        SCOPED_TRACE(entry[0]);
        EXPECT_EQ(child.value(entry[0]), entry[1]);
    }
    for (const auto& entry : dropped) {
        SCOPED_TRACE(entry[0]);
        EXPECT_FALSE(child.contains(entry[0]));
    }
    EXPECT_EQ(child.value("ASAN_OPTIONS"), Hdf5FileCheck::sanitizerOptions(uint64_t(1) << 30));
    EXPECT_EQ(child.value("UBSAN_OPTIONS"), "print_stacktrace=1:halt_on_error=1:exitcode=86");
    // Not set in the parent, so checkerEnvironment() adds it.
    EXPECT_EQ(child.value("OMP_WAIT_POLICY"), "PASSIVE");
}

TEST(Hdf5FileCheckLimitsTest, LimitsFollowTheFileAndTheMachine)
{
    // This test has no fixture, so it needs its own guard for the time limit set below.
    CheckerSettings restore;
    // In milliseconds: 20 s for a file of size 0, and 100 s on top for 1,000,000,000 bytes.
    EXPECT_EQ(Hdf5FileCheck::timeLimit(0), 20000);
    EXPECT_EQ(Hdf5FileCheck::timeLimit(1000000000), 120000); // 1 GB: 100 s more
    Hdf5FileCheck::setTimeLimit(1500);
    // A limit that was set replaces the computed one, whatever the file size.
    EXPECT_EQ(Hdf5FileCheck::timeLimit(1000000000), 1500);
    EXPECT_GT(Hdf5FileCheck::memoryLimit(), 0u);
    // 3 GB are 3072 MB, used both for a single allocation and for the resident memory.
    EXPECT_EQ(Hdf5FileCheck::sanitizerOptions(uint64_t(3) << 30),
              "detect_leaks=0:abort_on_error=0:exitcode=86:allocator_may_return_null=1:"
              "max_allocation_size_mb=3072:hard_rss_limit_mb=3072:handle_abort=1");
}

TEST(CheckMemoryLimitTest, TheCheckerGetsWhatFitsBesideTheViewer)
{
    const uint64_t GB = uint64_t(1) << 30;
    struct Case
    {
        uint64_t physical, available, limit;
    };
    // The limit is the smaller of a quarter of the physical and half of the available memory, but
    // at least 512 MB: 24 and 20 GB give min(6, 10) = 6, 24 and 4 GB give min(6, 2) = 2, and half
    // of 512 MB is raised to 512 MB. In the last two rows 0 available means unknown; taken as a
    // real 0 it would give 512 MB instead of 4 GB.
    const Case cases[] = {
        {24 * GB, 20 * GB, 6 * GB}, // a quarter of the machine
        {24 * GB, 4 * GB, 2 * GB},  // half of what is free on a busy one
        {24 * GB, GB / 2, GB / 2},  // never below 512 MB
        {0, 0, 4 * GB},             // a system that tells nothing
        {16 * GB, 0, 4 * GB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.physical >> 20) + " MB, " +
                     std::to_string(c.available >> 20) + " MB free");
        EXPECT_EQ(Hdf5FileCheck::memoryLimitFor(c.physical, c.available), c.limit);
    }
}

} // namespace
