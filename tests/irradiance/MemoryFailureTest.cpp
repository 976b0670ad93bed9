// Maps whose samples or tree do not fit in memory: every operation with a result code answers
// "Not enough memory" with the reason in words, build() and addSample() throw std::bad_alloc,
// and the map stays whole and usable. Each case runs in a child held to an address-space limit.
// The children are fresh runs of this binary, and each waits for its child once.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MapTestSupport.h"
#include "MemoryLimit.h"
#include "TempDir.h"
#include "common/PStream.h"
#include "irradiance/DefaultIrradianceMap.h"

namespace {

using irrtest::MapPtr;

constexpr size_t kMiB = size_t{1} << 20;
constexpr unsigned kBigFileRecords = 1500000; // 126 MB of samples

// In the child: prints the failed expectation and gives the line as the child's answer.
#define CHILD_EXPECT(condition)                                                                    \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #condition);                   \
            return __LINE__ % 250 + 1;                                                             \
        }                                                                                          \
    } while (0)

class MemoryFailureTest : public testing::Test {
protected:
    void SetUp() override {
        if (!qktest::memoryLimitsWork())
            GTEST_SKIP() << "sanitizers cannot run under an address-space limit";
    }
    MapPtr mapOf(int n) {
        MapPtr map = irrtest::newMap();
        for (int i = 0; i < n; ++i) {
            const IrradianceSample s = irrtest::numberedSample(i);
            map->addSample(&s);
        }
        return map;
    }
    std::string smallFile() {
        MapPtr map = mapOf(10);
        const std::string path = dir.file("small.qnmap");
        EXPECT_EQ(map->save(path.c_str()), 0);
        return path;
    }

    qktest::TempDir dir;
};

bool mentionsTheBlockFailure(IrradianceMap* map) {
    const std::string reason = QUtils::irradianceMapFailureReason(map);
    return reason.find("not enough memory: [_SequenceBlock] Could not allocate memory") == 0;
}

TEST_F(MemoryFailureTest, LoadAndMergeFileAnswerNotEnoughMemoryAndTheMapStaysUsable) {
    const std::string big = dir.file("big.qnmap");
    qktest::writeSparseMapFile(big, kBigFileRecords);
    const std::string small = smallFile();
    MapPtr map = irrtest::newMap();
    MapPtr target = mapOf(3);
    EXPECT_UNDER_MEMORY_LIMIT(64 * kMiB, [&] {
        CHILD_EXPECT(map->load(big.c_str(), 1, 0.0f) == kIrradianceOutOfMemory);
        CHILD_EXPECT(std::strcmp(map->getErrorText(kIrradianceOutOfMemory), "Not enough memory") ==
                     0);
        CHILD_EXPECT(mentionsTheBlockFailure(map.get()));
        // The samples read so far stay, and the map says how many.
        const int held = map->enumerate(0, nullptr);
        CHILD_EXPECT(held > 0 && held < static_cast<int>(kBigFileRecords));
        char heldText[48];
        std::snprintf(heldText, sizeof heldText, "(%d samples held)", held);
        CHILD_EXPECT(std::strstr(QUtils::irradianceMapFailureReason(map.get()), heldText));
        // The memory comes back with the next load.
        CHILD_EXPECT(map->load(small.c_str(), 1, 0.0f) == 0);
        CHILD_EXPECT(map->enumerate(0, nullptr) == 10);

        CHILD_EXPECT(target->mergeFile(big.c_str(), 0.0f) == kIrradianceOutOfMemory);
        CHILD_EXPECT(mentionsTheBlockFailure(target.get()));
        CHILD_EXPECT(target->enumerate(0, nullptr) == 3);
        return 0;
    });
}

TEST_F(MemoryFailureTest, MergeAnswersNotEnoughMemoryAndKeepsWhatItCopied) {
    MapPtr source = mapOf(600000); // 50 MB
    MapPtr target = mapOf(5);
    MapPtr none = mapOf(0);
    EXPECT_UNDER_MEMORY_LIMIT(16 * kMiB, [&] {
        CHILD_EXPECT(target->merge(source.get(), nullptr) == kIrradianceOutOfMemory);
        CHILD_EXPECT(mentionsTheBlockFailure(target.get()));
        // The copies are whole and in order (checked in place: there is no memory for a list).
        struct Check : IrradianceSampleCallback {
            int at = 0;
            bool good = true;
            int visit(IrradianceSample* s) override {
                good =
                    good && irrtest::sameBytes(*s, irrtest::numberedSample(at < 5 ? at : at - 5));
                ++at;
                return 1;
            }
        } check;
        const int kept = target->enumerate(0, &check);
        CHILD_EXPECT(kept > 5 && kept < 600005);
        CHILD_EXPECT(check.good);
        // The next merge that succeeds clears the reason.
        CHILD_EXPECT(target->merge(none.get(), nullptr) == 0);
        CHILD_EXPECT(*QUtils::irradianceMapFailureReason(target.get()) == '\0');
        return 0;
    });
}

TEST_F(MemoryFailureTest, BuildAndAddSampleThrowBadAllocAndLeaveTheMapWhole) {
    MapPtr map = mapOf(400000);
    auto* ours = dynamic_cast<DefaultIrradianceMap*>(map.get());
    ASSERT_NE(ours, nullptr);
    EXPECT_UNDER_MEMORY_LIMIT(2 * kMiB, [&] {
        bool threw = false;
        try {
            map->build(kIrradianceBuildAll);
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        CHILD_EXPECT(threw);
        CHILD_EXPECT(ours->tree().root == nullptr); // no half tree
        CHILD_EXPECT(map->enumerate(0, nullptr) == 400000);

        threw = false;
        int added = 0;
        try {
            for (int i = 0; i < 100000; ++i, ++added) {
                const IrradianceSample s = irrtest::numberedSample(i);
                map->addSample(&s);
            }
        } catch (const std::bad_alloc& failure) {
            threw = std::strcmp(failure.what(), "[_SequenceBlock] Could not allocate memory") == 0;
        }
        CHILD_EXPECT(threw);
        CHILD_EXPECT(map->enumerate(0, nullptr) == 400000 + added);
        return 0;
    });
}

TEST_F(MemoryFailureTest, WriteStreamFailsTheWriteThatFindsNoRoom) {
    MapPtr map = irrtest::newMap();
    std::string records;
    for (int i = 0; i < 400000; ++i) // 34 MB
        records += irrtest::bytesOf(irrtest::numberedSample(i));
    PStream* stream = map->newWriteStream();
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(stream->open(), 0);
    EXPECT_UNDER_MEMORY_LIMIT(8 * kMiB, [&] {
        int done = -1;
        CHILD_EXPECT(stream->write(records.data(), static_cast<int>(records.size()), &done) == -1);
        CHILD_EXPECT(done > 0 && done < static_cast<int>(records.size()));
        CHILD_EXPECT(map->enumerate(0, nullptr) == done / 84 - (done % 84 == 0 ? 1 : 0));
        CHILD_EXPECT(stream->tell() == done);
        return 0;
    });
    map->deleteWriteStream(stream);
}

} // namespace
