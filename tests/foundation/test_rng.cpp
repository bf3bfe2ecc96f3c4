#include "foundation/rng.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace {

TEST(Random, MinimalStandardSequenceAndCheckValue)
{
    Random r(1);
    EXPECT_EQ(r.Next(), 16807 - 1);
    EXPECT_EQ(r.Next(), 282475249 - 1);
    EXPECT_EQ(r.Next(), 1622650073 - 1);
    for (int i = 3; i < 10000; ++i) {
        const qint64 v = r.Next();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 2147483645);
    }
    // Park and Miller's published check: state 1043618065 after 10000 steps from 1.
    EXPECT_EQ(r.State(), 1043618065);
}

TEST(Random, LargestStateStaysInRange)
{
    // 2147483646 * 16807 needs 64 bits; the result must still be a valid state.
    Random r(2147483646);
    const qint64 v = r.Next();
    EXPECT_EQ(v + 1, (2147483646LL * 16807) % 2147483647);
    EXPECT_GE(r.State(), 1);
}

TEST(Random, ConstructorStatesAndSeedsAreValid)
{
    const qint64 states[] = {0, -1, 2147483647, 2147483648LL, -2147483648LL, 5};
    for (qint64 s : states) {
        Random r(s);
        EXPECT_GE(r.State(), 1) << s;
        EXPECT_LE(r.State(), 2147483646) << s;
    }
    EXPECT_EQ(Random(5).State(), 5);
    std::set<int> seeds;
    for (int i = 0; i < 16; ++i) {
        const int seed = Random::Seed();
        EXPECT_GE(seed, 1);
        EXPECT_LE(seed, 2147483646);
        seeds.insert(seed);
        Random fresh;
        EXPECT_GE(fresh.State(), 1);
    }
    // Seeds come from the system's entropy, not from the clock: they differ within a second.
    EXPECT_GT(seeds.size(), 1u);
}

TEST(Random, SharedGeneratorIsSafeFromSeveralThreads)
{
    std::vector<std::thread> threads;
    std::vector<std::vector<qint64>> drawn(4);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&drawn, t] {
            for (int i = 0; i < 1000; ++i)
                drawn[t].push_back(NextRandom());
        });
    for (std::thread& th : threads)
        th.join();
    std::set<qint64> all;
    for (const auto& d : drawn)
        for (qint64 v : d) {
            EXPECT_GE(v, 0);
            EXPECT_LE(v, 2147483645);
            all.insert(v);
        }
    // A full-period generator never repeats within 4000 draws of one sequence.
    EXPECT_EQ(all.size(), 4000u);
}

} // namespace
