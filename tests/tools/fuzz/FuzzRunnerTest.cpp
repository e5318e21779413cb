// The corpus of inputs that once failed, replayed on every reader: none may crash, hang, trip the
// sanitizer or allocate beyond the limit again, and the HDF5 files whose faults lie in the HDF5
// library must still be stopped by the checker. The seeds must stay valid, or fuzzing them tests
// nothing.
#include "FuzzRunner.h"
#include "FuzzTargets.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace {

FuzzSetup setup()
{
    FuzzSetup s;
    s.seeds = QStringLiteral(VELTRANO_FUZZ_SEEDS);
    s.checkerPath = QStringLiteral(VELTRANO_H5CHECK);
    return s;
}

const FuzzTarget& targetNamed(const std::string& name)
{
    static const std::vector<FuzzTarget> targets = fuzzTargets(setup());
    for (const FuzzTarget& target : targets)
        if (target.name == name)
            return target;
    throw std::invalid_argument("no fuzz target " + name);
}

std::vector<std::string> targetNames()
{
    std::vector<std::string> names;
    for (const FuzzTarget& target : fuzzTargets(setup()))
        names.push_back(target.name);
    return names;
}

class FuzzRunnerTest : public ::testing::TestWithParam<std::string>
{
};

TEST_P(FuzzRunnerTest, TheCorpusReplaysWithoutAFinding)
{
    const FuzzTarget& target = targetNamed(GetParam());
    FuzzRunner runner(QStringLiteral(VELTRANO_FUZZ_SEEDS), QStringLiteral(VELTRANO_FUZZ_CORPUS));
    std::vector<std::string> failures;
    const FuzzStatistics statistics = runner.replay(target, &failures);
    EXPECT_TRUE(failures.empty()) << failures.size() << " inputs still fail, the first "
                                  << (failures.empty() ? "" : failures.front());
    EXPECT_EQ(statistics.findings, 0u);
}

TEST_P(FuzzRunnerTest, EverySeedIsRead)
{
    const FuzzTarget& target = targetNamed(GetParam());
    // A fuzzing run starts with the seeds themselves, each with the next option set.
    QTemporaryDir corpus;
    FuzzRunner runner(QStringLiteral(VELTRANO_FUZZ_SEEDS), corpus.path());
    const std::vector<QByteArray> seeds = runner.seeds(target);
    ASSERT_FALSE(seeds.empty());
    const FuzzStatistics statistics = runner.fuzz(target, 1, 0.0, seeds.size());
    EXPECT_EQ(statistics.inputs, seeds.size());
    EXPECT_EQ(statistics.accepted, statistics.inputs);
}

INSTANTIATE_TEST_SUITE_P(Readers, FuzzRunnerTest, ::testing::ValuesIn(targetNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (c == '-')
                                     c = '_';
                             return name;
                         });

TEST(FuzzRunnerTest, AFindingIsKeptInTheCorpusUnderItsOptionSet)
{
    QTemporaryDir seeds, corpus;
    ASSERT_TRUE(QDir(seeds.path()).mkpath(QStringLiteral("picky")));
    QFile seed(QDir(seeds.path()).filePath(QStringLiteral("picky/seed.txt")));
    ASSERT_TRUE(seed.open(QIODevice::WriteOnly));
    seed.write("abc");
    seed.close();

    // A reader that takes its seed, and finds a fault in everything else under option set 1.
    FuzzTarget picky = makeFuzzTarget(
        "picky", true, ".txt", 2, [](const QByteArray& input, const QDir&, uint64_t iteration) {
            if (input == "abc")
                return FuzzOutcome{FuzzOutcome::Accepted, ""};
            return iteration % 2 == 1 ? FuzzOutcome{FuzzOutcome::Finding, "odd"}
                                      : FuzzOutcome{FuzzOutcome::Rejected, "even"};
        });
    FuzzRunner runner(seeds.path(), corpus.path());
    const FuzzStatistics fuzzed = runner.fuzz(picky, 5, 0.0, 9);
    EXPECT_EQ(fuzzed.inputs, 9u);
    EXPECT_EQ(fuzzed.accepted + fuzzed.rejected + fuzzed.findings, 9u);
    EXPECT_GE(fuzzed.findings, 1u);

    const QStringList kept =
        QDir(QDir(corpus.path()).filePath(QStringLiteral("picky"))).entryList(QDir::Files);
    ASSERT_FALSE(kept.isEmpty());
    for (const QString& name : kept)
        EXPECT_TRUE(name.startsWith(QStringLiteral("finding-v1-")) && name.endsWith(".txt"))
            << name.toStdString();
    // A replay runs each kept input with option set 1 only, and finds it again.
    std::vector<std::string> failures;
    const FuzzStatistics replayed = runner.replay(picky, &failures);
    EXPECT_EQ(replayed.inputs, uint64_t(kept.size()));
    EXPECT_EQ(failures.size(), size_t(kept.size()));
}

} // namespace
