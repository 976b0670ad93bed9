// The sample streams.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "MapTestSupport.h"
#include "TempDir.h"
#include "common/PStream.h"

namespace {

using irrtest::newMap;

// Adds samples numbered 0 to n - 1 in order, so that stream bytes can be compared with records(n).
void fill(IrradianceMap& map, int n) {
    for (int i = 0; i < n; ++i) {
        const IrradianceSample s = irrtest::numberedSample(i);
        map.addSample(&s);
    }
}

// Expected stream contents: each numbered sample's record bytes back to back. The tests below rely
// on one record being 84 bytes.
std::string records(int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += irrtest::bytesOf(irrtest::numberedSample(i));
    return out;
}

// Reading before open fails. After open, the 168-byte stream of two records is handed out across
// calls without regard to record edges: 100 bytes, then the remaining 68.
TEST(SampleReadStream, DeliversTheRecordsInSplits) {
    auto map = newMap();
    fill(*map, 2);
    PStream* s = map->newReadStream();
    ASSERT_NE(s, nullptr);
    char buf[200];
    int done = -1;
    EXPECT_EQ(s->isOpen(), 0);
    EXPECT_EQ(s->read(buf, 10, &done), -1); // closed
    ASSERT_EQ(s->open(), 0);
    EXPECT_EQ(s->getSize(), 168);
    EXPECT_EQ(s->atEnd(), 0);
    ASSERT_EQ(s->read(buf, 100, &done), 0);
    EXPECT_EQ(done, 100);
    EXPECT_EQ(s->atEnd(), 0);
    ASSERT_EQ(s->read(buf + 100, 100, &done), 0);
    EXPECT_EQ(done, 68);
    // atEnd turns on here only because this read asked for more bytes than were left.
    EXPECT_EQ(s->atEnd(), 1);
    EXPECT_EQ(std::string(buf, 168), records(2));
    // Reading at the end still succeeds with zero bytes and leaves tell at the size.
    ASSERT_EQ(s->read(buf, 100, &done), 0);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(s->tell(), 168);
    map->deleteReadStream(s);
}

TEST(SampleReadStream, AtEndOnlyAfterReadingPastTheLastSample) {
    auto map = newMap();
    fill(*map, 2);
    PStream* s = map->newReadStream();
    ASSERT_EQ(s->open(), 0);
    char buf[168];
    int done = 0;
    ASSERT_EQ(s->read(buf, 168, &done), 0);
    EXPECT_EQ(done, 168);
    // Reading exactly every byte does not set atEnd yet. The next read, which finds no following
    // sample, does.
    EXPECT_EQ(s->atEnd(), 0);
    ASSERT_EQ(s->read(buf, 1, &done), 0);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(s->atEnd(), 1);
    // Reopening starts again; close forgets the position and the count.
    ASSERT_EQ(s->open(), 0);
    ASSERT_EQ(s->read(buf, 84, &done), 0);
    EXPECT_EQ(std::string(buf, 84), records(1));
    EXPECT_EQ(s->close(), 0);
    EXPECT_EQ(s->tell(), 0);
    // Closing a stream that is already closed fails.
    EXPECT_EQ(s->close(), -1);
    map->deleteReadStream(s);
}

TEST(SampleReadStream, EmptyMapAndRefusals) {
    auto map = newMap();
    PStream* s = map->newReadStream();
    ASSERT_EQ(s->open(), 0);
    // An empty map is at its end as soon as the stream opens.
    EXPECT_EQ(s->atEnd(), 1);
    char buf[8];
    int done = -1;
    EXPECT_EQ(s->read(buf, 8, &done), 0);
    EXPECT_EQ(done, 0);
    // A read stream refuses every write, seek and truncate call with -1, yet flush succeeds.
    EXPECT_EQ(s->write(buf, 8, &done), -1);
    EXPECT_EQ(s->writeString("x"), -1);
    EXPECT_EQ(s->writeBlock16(buf, 4, &done), -1);
    EXPECT_EQ(s->seekFromStart(0, 0), -1);
    EXPECT_EQ(s->seekFromCurrent(0, 0), -1);
    EXPECT_EQ(s->seekFromEnd(0, 0), -1);
    EXPECT_EQ(s->truncate(), -1);
    EXPECT_EQ(s->flush(), 0);
    map->deleteReadStream(s);
}

TEST(SampleReadStream, LosesItsPlaceWhenTheSamplesAreFreed) {
    // Every operation that frees the samples leaves open read streams with no current sample.
    enum Op { Clear, Load, SetParamsClearing, WriteStreamOpen };
    qktest::TempDir dir;
    const std::string path = dir.file("m.qnmap");
    {
        auto source = newMap();
        fill(*source, 3);
        ASSERT_EQ(source->save(path.c_str()), 0);
    }
    for (Op op : {Clear, Load, SetParamsClearing, WriteStreamOpen}) {
        SCOPED_TRACE(op);
        auto map = newMap();
        fill(*map, 30000);
        PStream* s = map->newReadStream();
        ASSERT_EQ(s->open(), 0);
        char buf[100];
        int done = 0;
        ASSERT_EQ(s->read(buf, 50, &done), 0);
        PStream* w = nullptr;
        switch (op) {
        case Clear:
            map->clear();
            break;
        case Load:
            ASSERT_EQ(map->load(path.c_str(), 0, 0.0f), 0);
            break;
        case SetParamsClearing:
            map->setParams(1, map->getParams(), 1);
            break;
        case WriteStreamOpen:
            w = map->newWriteStream();
            ASSERT_EQ(w->open(), 0);
            break;
        }
        // After the operation, the stream reports its end and reads nothing, even though it
        // stopped partway through a record.
        EXPECT_EQ(s->atEnd(), 1);
        EXPECT_EQ(s->read(buf, 100, &done), 0);
        EXPECT_EQ(done, 0);
        if (w)
            map->deleteWriteStream(w);
        // Opened again, it reads what the map holds now.
        ASSERT_EQ(s->open(), 0);
        ASSERT_EQ(s->read(buf, 100, &done), 0);
        // Only Load leaves samples behind. The saved file holds three records (252 bytes), enough
        // for a full 100-byte read; the other operations leave the map empty.
        EXPECT_EQ(done, op == Load ? 100 : 0);
        map->deleteReadStream(s);
    }
}

TEST(SampleWriteStream, AddsARecordWhenTheNextByteArrives) {
    auto map = newMap();
    fill(*map, 5);
    PStream* w = map->newWriteStream();
    ASSERT_NE(w, nullptr);
    int done = 0;
    const std::string two = records(2);
    // Writing before open fails.
    EXPECT_EQ(w->write(two.data(), 10, &done), -1); // closed
    ASSERT_EQ(w->open(), 0);
    EXPECT_EQ(map->enumerate(0, nullptr), 0); // opening clears the map
    // 168 bytes hold two complete records, but only the first is added. A record is added when the
    // byte after it arrives, or at flush or close.
    ASSERT_EQ(w->write(two.data(), 168, &done), 0);
    EXPECT_EQ(done, 168);
    EXPECT_EQ(map->enumerate(0, nullptr), 1);
    EXPECT_EQ(w->tell(), 168);
    EXPECT_EQ(w->getSize(), 168);
    // A write stream is always at its end, and its size and tell follow the bytes written.
    EXPECT_EQ(w->atEnd(), 1);
    ASSERT_EQ(w->close(), 0);
    EXPECT_EQ(map->enumerate(0, nullptr), 2);
    const auto got = irrtest::allSamples(*map);
    // The second record, added by close, matches sample 1 byte for byte.
    EXPECT_TRUE(irrtest::sameBytes(got[1], irrtest::numberedSample(1)));
    EXPECT_EQ(w->close(), -1);
    map->deleteWriteStream(w);
}

TEST(SampleWriteStream, PartialRecordIsDroppedAtClose) {
    auto map = newMap();
    PStream* w = map->newWriteStream();
    ASSERT_EQ(w->open(), 0);
    // 170 bytes: two whole records plus two bytes of a third.
    const std::string bytes = records(3).substr(0, 170);
    int done = 0;
    // In odd pieces.
    ASSERT_EQ(w->write(bytes.data(), 1, &done), 0);
    ASSERT_EQ(w->write(bytes.data() + 1, 100, &done), 0);
    ASSERT_EQ(w->write(bytes.data() + 101, 69, &done), 0);
    // Byte 169 has arrived, so both whole records are in; the two spare bytes wait.
    EXPECT_EQ(map->enumerate(0, nullptr), 2);
    EXPECT_EQ(w->flush(), 0);
    EXPECT_EQ(map->enumerate(0, nullptr), 2);
    ASSERT_EQ(w->close(), 0);
    // Close drops the partial record.
    EXPECT_EQ(map->enumerate(0, nullptr), 2);
    // Once closed, the write stream also refuses reads, string writes, seeks, flush and block
    // reads.
    EXPECT_EQ(w->read(nullptr, 0, &done), -1);
    EXPECT_EQ(w->writeString("x"), -1);
    EXPECT_EQ(w->seekFromStart(0, 0), -1);
    EXPECT_EQ(w->flush(), -1); // closed
    uint16_t len = 0;
    char block[16];
    EXPECT_EQ(w->readBlock16(block, &len, &done), -1);
    map->deleteWriteStream(w);
}

TEST(SampleWriteStream, FlushAddsACompleteRecord) {
    auto map = newMap();
    PStream* w = map->newWriteStream();
    ASSERT_EQ(w->open(), 0);
    const std::string one = records(1);
    int done = 0;
    ASSERT_EQ(w->write(one.data(), 84, &done), 0);
    // A complete record on its own is not added until more bytes, a flush or a close arrive.
    EXPECT_EQ(map->enumerate(0, nullptr), 0);
    EXPECT_EQ(w->flush(), 0);
    EXPECT_EQ(map->enumerate(0, nullptr), 1);
    ASSERT_EQ(w->close(), 0);
    // Close does not add again the record that flush already added.
    EXPECT_EQ(map->enumerate(0, nullptr), 1);
    map->deleteWriteStream(w);
}

TEST(SampleWriteStream, OneAtATime) {
    auto map = newMap();
    PStream* w = map->newWriteStream();
    ASSERT_NE(w, nullptr);
    // A map hands out one write stream at a time, and a second request is refused until the first
    // is deleted.
    EXPECT_EQ(map->newWriteStream(), nullptr);
    map->deleteWriteStream(w);
    PStream* again = map->newWriteStream();
    EXPECT_NE(again, nullptr);
    map->deleteWriteStream(again);
}

TEST(SampleStreams, StreamsOutliveTheirMap) {
    auto map = newMap();
    fill(*map, 2);
    PStream* reading = map->newReadStream();
    PStream* idle = map->newReadStream();
    PStream* writing = map->newWriteStream();
    ASSERT_EQ(reading->open(), 0);
    ASSERT_EQ(idle->open(), 0);
    ASSERT_EQ(writing->open(), 0); // clears the map ...
    int done = 0;
    const std::string two = records(2);
    ASSERT_EQ(writing->write(two.data(), 168, &done), 0); // ... and fills it again
    ASSERT_EQ(reading->open(), 0);
    char buf[10];
    ASSERT_EQ(reading->read(buf, 10, &done), 0);
    ASSERT_EQ(idle->read(buf, 10, &done), 0); // no current sample since the write stream opened
    map.reset();

    EXPECT_EQ(reading->read(buf, 10, &done), -1); // still has a current sample
    // idle has no current sample, so it reads zero bytes with success instead of failing.
    EXPECT_EQ(idle->read(buf, 10, &done), 0);
    EXPECT_EQ(done, 0);
    // With the map gone, a stream reports size 0 and cannot open, and the write stream refuses
    // every call.
    EXPECT_EQ(reading->getSize(), 0);
    EXPECT_EQ(reading->open(), -1);
    EXPECT_EQ(writing->write(two.data(), 10, &done), -1);
    EXPECT_EQ(writing->flush(), -1);
    EXPECT_EQ(writing->open(), -1);
    // Detached streams are destroyed with plain delete.
    delete reading;
    delete idle;
    delete writing;
}

TEST(SampleStreams, DeleteOnlyWhatTheMapMade) {
    auto a = newMap();
    auto b = newMap();
    PStream* fromB = b->newReadStream();
    PStream* writerB = b->newWriteStream();
    // Neither belongs to a: it must not destroy (or forget) them.
    a->deleteReadStream(fromB);
    a->deleteWriteStream(writerB);
    a->deleteWriteStream(fromB);
    a->deleteReadStream(nullptr);
    a->deleteWriteStream(nullptr);
    // Both streams still open, which shows that a's delete calls left them alone.
    EXPECT_EQ(fromB->open(), 0);
    EXPECT_EQ(writerB->open(), 0);
    b->deleteReadStream(fromB);
    b->deleteReadStream(fromB); // already given back: nothing happens
    b->deleteWriteStream(writerB);
    // Once b has taken back its writer, it can hand out another.
    PStream* next = b->newWriteStream();
    EXPECT_NE(next, nullptr);
    b->deleteWriteStream(next);
}

TEST(SampleStreams, ManyReadStreams) {
    auto map = newMap();
    fill(*map, 1);
    std::vector<PStream*> streams;
    for (int i = 0; i < 250; ++i)
        streams.push_back(map->newReadStream());
    // Deleting every other stream leaves the rest working: each remaining one opens and reads the
    // map's single 84-byte record.
    for (size_t i = 0; i < streams.size(); i += 2)
        map->deleteReadStream(streams[i]);
    for (size_t i = 1; i < streams.size(); i += 2) {
        ASSERT_EQ(streams[i]->open(), 0);
        char buf[84];
        int done = 0;
        ASSERT_EQ(streams[i]->read(buf, 84, &done), 0);
        EXPECT_EQ(done, 84);
    }
    // The rest are detached when the map goes; they are then destroyed on their own.
    map.reset();
    for (size_t i = 1; i < streams.size(); i += 2)
        delete streams[i];
}

} // namespace
