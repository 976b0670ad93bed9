// enumerate, merge and mergeFile.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MapTestSupport.h"
#include "TempDir.h"
#include "common/ProgressCallback.h"

namespace {

using irrtest::newMap;

// Adds samples numbered from to from+n-1; position[0] equals each sample's number, which the order
// checks rely on.
void fill(IrradianceMap& map, int n, int from = 0) {
    for (int i = from; i < from + n; ++i) {
        const IrradianceSample s = irrtest::numberedSample(i);
        map.addSample(&s);
    }
}

// A callback that records position[0] of each sample it visits and returns 0 on the nth visit,
// which ends the enumeration.
class StopAt : public IrradianceSampleCallback {
public:
    explicit StopAt(int n) : n_(n) {}
    int visit(IrradianceSample* s) override {
        seen.push_back(s->position[0]);
        // With n_ = 3, the first two visits return 1 and go on, and the third returns 0 and stops.
        return static_cast<int>(seen.size()) < n_ ? 1 : 0;
    }
    std::vector<float> seen;

private:
    int n_;
};

// Records each setter call as a string in the order it arrives, so tests can compare whole call
// sequences; the getters just return 0.
class RecordingProgress : public ProgressCallback {
public:
    void setTotal(int total) override { calls.push_back("total " + std::to_string(total)); }
    int getTotal() override { return 0; }
    void setProgress(int value) override { calls.push_back("progress " + std::to_string(value)); }
    int getProgress() override { return 0; }
    void setTitle(const char*) override { calls.push_back("title"); }
    void begin() override { calls.push_back("begin"); }
    void end() override { calls.push_back("end"); }
    std::vector<std::string> calls;
};

TEST(IrradianceMapEnumerate, CountsAndVisitsInStoreOrder) {
    auto map = newMap();
    fill(*map, 25000);
    EXPECT_EQ(map->enumerate(0, nullptr), 25000);
    // With a null callback the result is the count from start onward: 25000 - 100 = 24900. A start
    // at or past the end returns 0 and visits nothing.
    EXPECT_EQ(map->enumerate(100, nullptr), 24900);
    StopAt none(1000000);
    EXPECT_EQ(map->enumerate(30000, &none), 0);
    EXPECT_EQ(map->enumerate(25000, &none), 0);
    EXPECT_TRUE(none.seen.empty());

    StopAt third(3);
    // The count includes the visit that returned 0, so stopping on the third visit returns 3.
    EXPECT_EQ(map->enumerate(0, &third), 3);
    EXPECT_EQ(third.seen, (std::vector<float>{0, 1, 2}));

    // Starting inside the second block.
    StopAt all(1000000);
    // Start 19998 is inside the first 20000-sample block, so the walk visits 19998 and 19999, then
    // goes on through the second block from 20000 to 24999: 25000 - 19998 = 5002 samples.
    EXPECT_EQ(map->enumerate(19998, &all), 5002);
    ASSERT_EQ(all.seen.size(), 5002u);
    EXPECT_EQ(all.seen[0], 19998.0f);
    EXPECT_EQ(all.seen[2], 20000.0f);
    EXPECT_EQ(all.seen.back(), 24999.0f);
}

TEST(IrradianceMapMerge, ProgressOfAnEmptyMap) {
    auto map = newMap();
    auto empty = newMap();
    fill(*map, 2);
    RecordingProgress progress;
    EXPECT_EQ(map->merge(empty.get(), &progress), 0);
    // Even an empty source gets setTotal(0), setProgress(0), begin and end, and the target keeps
    // its two samples.
    EXPECT_EQ(progress.calls, (std::vector<std::string>{"total 0", "progress 0", "begin", "end"}));
    EXPECT_EQ(map->enumerate(0, nullptr), 2);
}

TEST(IrradianceMapMerge, ProgressCallSequence) {
    auto map = newMap();
    auto other = newMap();
    fill(*other, 3, 10);
    RecordingProgress progress;
    EXPECT_EQ(map->merge(other.get(), &progress), 0);
    // The order is the total, progress 0 before begin, one progress call per copied sample (1 to
    // n), then end.
    EXPECT_EQ(progress.calls,
              (std::vector<std::string>{"total 3", "progress 0", "begin", "progress 1",
                                        "progress 2", "progress 3", "end"}));
    const auto got = irrtest::allSamples(*map);
    ASSERT_EQ(got.size(), 3u);
    // The copies go in after the target's samples in source order, and the source keeps its three.
    EXPECT_TRUE(irrtest::sameBytes(got[2], irrtest::numberedSample(12)));
    EXPECT_EQ(other->enumerate(0, nullptr), 3);
}

// The calls that change what a console shows: all but the progress values that stay within
// the hundredth of a percent of the one before.
std::vector<std::string> shownSteps(const std::vector<std::string>& calls, int total) {
    std::vector<std::string> kept;
    for (const std::string& c : calls) {
        // The filter only applies when total > 0, which keeps the division below from dividing by
        // zero; progress 0 is always kept.
        if (c.rfind("progress ", 0) == 0 && total > 0) {
            const long long v = std::stoll(c.substr(9));
            // A value is dropped when its hundredth-of-a-percent step equals that of the value
            // before it. With total 30000, v = 1 gives step 0, the same as v - 1, so it is
            // dropped; v = 3 gives step 1 against 0 for v = 2, so it is kept. With total 5 every
            // value is kept.
            if (v > 0 && v * 10000 / total == (v - 1) * 10000 / total)
                continue;
        }
        kept.push_back(c);
    }
    return kept;
}

// mergeAndClear hands the blocks over: the same samples in the same order as merge and clear,
// after a partly filled block of the target, across several hand-overs and later adds, with the
// same progress calls.
TEST(IrradianceMapMerge, MergeAndClearMovesTheBlocksInOrder) {
    auto moved = newMap();
    auto copied = newMap();
    // 19990 samples leave the targets' first block ten short of full, so the first hand-over
    // starts after a partly filled block.
    fill(*moved, 19990);
    fill(*copied, 19990);
    int next = 19990;
    // 30000 spans two blocks, 5 fits within the gap, 0 is an empty source, and 20000 fills exactly
    // one block.
    for (int size : {30000, 5, 0, 20000}) {
        SCOPED_TRACE(size);
        auto a = newMap();
        auto b = newMap();
        fill(*a, size, next);
        fill(*b, size, next);
        // next carries the numbering on, so every sample in both targets has its own index and any
        // change of order shows.
        next += size;
        RecordingProgress movedProgress;
        RecordingProgress copiedProgress;
        QUtils::mergeAndClear(moved.get(), a.get(), &movedProgress);
        copied->merge(b.get(), &copiedProgress);
        b->clear();
        // Both report whenever the hundredth of a percent shown changes; they may differ in
        // the calls between (the copy reports where the target's blocks end).
        EXPECT_EQ(shownSteps(movedProgress.calls, size), shownSteps(copiedProgress.calls, size));
        EXPECT_EQ(movedProgress.calls.back(), "end");
        // For an empty source the second-to-last call is begin; otherwise it is the final progress
        // value, equal to the source's size.
        EXPECT_EQ(movedProgress.calls[movedProgress.calls.size() - 2],
                  size ? "progress " + std::to_string(size) : "begin");
        EXPECT_EQ(a->enumerate(0, nullptr), 0);
        // The emptied map takes samples again.
        fill(*a, 3);
        EXPECT_EQ(a->enumerate(0, nullptr), 3);
    }
    // Samples added after the hand-overs must come after the moved blocks, just as they do in the
    // copied map.
    fill(*moved, 7, next);
    fill(*copied, 7, next);
    const auto got = irrtest::allSamples(*moved);
    const auto want = irrtest::allSamples(*copied);
    ASSERT_EQ(got.size(), static_cast<size_t>(next + 7));
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_TRUE(irrtest::sameBytes(got[i], want[i])) << i;
    EXPECT_EQ(moved->enumerate(0, nullptr), next + 7);
}

TEST(IrradianceMapMerge, AppendsCopiesInOrderAcrossBlocks) {
    auto map = newMap();
    auto other = newMap();
    // The target stops 10 short of the first block's end, so the appended copies cross into a new
    // block; the result must be 0 to 49989 in order.
    fill(*map, 19990);
    fill(*other, 30000, 19990);
    EXPECT_EQ(map->merge(other.get(), nullptr), 0);
    const auto got = irrtest::allSamples(*map);
    ASSERT_EQ(got.size(), 49990u);
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_TRUE(irrtest::sameBytes(got[i], irrtest::numberedSample(static_cast<int>(i)))) << i;
}

// Merging a map into itself copies only the 20003 samples present at the start, so the store
// doubles once and does not keep growing.
TEST(IrradianceMapMerge, IntoItselfCopiesEachSampleOnce) {
    for (bool withProgress : {false, true}) {
        auto map = newMap();
        fill(*map, 20003);
        RecordingProgress progress;
        EXPECT_EQ(map->merge(map.get(), withProgress ? &progress : nullptr), 0);
        const auto got = irrtest::allSamples(*map);
        ASSERT_EQ(got.size(), 40006u);
        for (size_t i = 0; i < got.size(); ++i) {
            const IrradianceSample expected = irrtest::numberedSample(static_cast<int>(i % 20003));
            ASSERT_TRUE(irrtest::sameBytes(got[i], expected)) << i;
        }
        if (withProgress) {
            EXPECT_EQ(progress.calls.front(), "total 20003");
            EXPECT_EQ(progress.calls[progress.calls.size() - 2], "progress 20003");
        }
    }
}

TEST(IrradianceMapMerge, FromFile) {
    qktest::TempDir dir;
    auto source = newMap();
    fill(*source, 4, 100);
    const std::string path = dir.file("a.qnmap");
    ASSERT_EQ(source->save(path.c_str()), 0);

    auto map = newMap();
    fill(*map, 2);
    // The second argument is added to each loaded sample's time, which the check on got[2].time
    // shows with an offset of 1.0.
    EXPECT_EQ(map->mergeFile(path.c_str(), 1.0f), 0);
    const auto got = irrtest::allSamples(*map);
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[2].position[0], 100.0f);
    EXPECT_EQ(got[2].time, irrtest::numberedSample(100).time + 1.0f);
    EXPECT_EQ(got[5].position[0], 103.0f);
    // The merged file's parameters are not this map's.
    EXPECT_EQ(map->getFileParams()->neighbourCount, 15);

    const std::string bad = dir.file("bad.qnmap");
    // Eight bytes the reader rejects give -3 (format error), a missing file gives -2, a null name
    // gives -1, and a truncated file gives -4 (read error).
    qktest::writeFile(bad, std::string("\x01\x02\x03\x04\x00\x00\x00\x00", 8));
    EXPECT_EQ(map->mergeFile(bad.c_str(), 0.0f), -3);
    EXPECT_EQ(map->mergeFile(dir.file("missing").c_str(), 0.0f), -2);
    EXPECT_EQ(map->mergeFile(nullptr, 0.0f), -1);
    const std::string cut = dir.file("cut.qnmap");
    qktest::writeFile(cut, qktest::readFile(path).substr(0, 88 + 84 + 10));
    EXPECT_EQ(map->mergeFile(cut.c_str(), 0.0f), -4);
    // None of the failed merges changes the six samples already held.
    EXPECT_EQ(map->enumerate(0, nullptr), 6);
}

} // namespace
