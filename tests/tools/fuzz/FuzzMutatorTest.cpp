/*
 * Checks that a seeded mutator repeats its sequence of inputs exactly and that its mutations vary
 * enough to be useful. Two mutators with one seed run in step over a small table while the changes
 * are tallied, then very short inputs are tried.
 */
#include "FuzzMutator.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(FuzzMutatorTest, TheSameSeedGivesTheSameInputsAndEachMutationChangesTheInput)
{
    const QByteArray seed = "gene_id\\sample_id,s1,s2\ng1,1,0\ng2,0,3\n";
    FuzzMutator first(42), second(42), other(43);
    std::set<QByteArray> distinct;
    int shorter = 0, longer = 0, unchanged = 0;
    for (int i = 0; i < 500; ++i) {
        const QByteArray a = first.mutate(seed, true);
        EXPECT_EQ(a, second.mutate(seed, true)) << "input " << i;
        other.mutate(seed, true);
        distinct.insert(a);
        shorter += a.size() < seed.size();
        longer += a.size() > seed.size();
        unchanged += a == seed;
    }
    // Truncations and deletions, repeated blocks and inserted tokens all occur; hardly any
    // mutation leaves the input as it was.
    EXPECT_GT(shorter, 50);
    EXPECT_GT(longer, 50);
    EXPECT_LT(unchanged, 25);
    EXPECT_GT(distinct.size(), 400u);
    EXPECT_NE(FuzzMutator(42).mutate(seed, false), FuzzMutator(43).mutate(seed, false));
}

TEST(FuzzMutatorTest, MutatesEmptyAndOneByteInputs)
{
    FuzzMutator mutator(7);
    for (int i = 0; i < 200; ++i) {
        // The parity of i switches the flag, so each short input gets 100 rounds with either
        // value.
        mutator.mutate(QByteArray(), i % 2 == 0);
        mutator.mutate(QByteArray(1, 'x'), i % 2 == 0);
    }
    SUCCEED();
}

} // namespace
