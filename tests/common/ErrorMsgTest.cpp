/*
 * Tests the error chain: records made by makeError and pushed in front by makeChainedError or add,
 * rendered newest first as "[where] text" lines, codes read by depth, and text cut to the buffer
 * size. Holders are values: copies share records through a reference count, moves empty the
 * source, and release gives references back.
 */
#include "common/ErrorMsg.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <string>

namespace {

std::string textOf(const ErrorMessageChain& chain, int size = 4096) {
    // The '#' fill and the read up to the first NUL show where toText ended its output.
    std::string buffer(static_cast<size_t>(size), '#');
    chain.toText(buffer.data(), size);
    return std::string(buffer.c_str());
}

ErrorMessageChain loadChain() {
    ErrorMessageChain chain = makeError("open", -2, "cannot open %s", "a.bin");
    return makeChainedError(chain, "load", -3, "load failed");
}

TEST(ErrorMsg, ChainedTextAndCodes) {
    ErrorMessageChain chain = loadChain();
    EXPECT_EQ(textOf(chain), "[load] load failed\n[open] cannot open a.bin");
    EXPECT_EQ(chain.getCode(0), -3);
    EXPECT_EQ(chain.getCode(1), -2);
    // A depth past the chain or below zero gives 0.
    EXPECT_EQ(chain.getCode(2), 0);
    EXPECT_EQ(chain.getCode(-1), 0);
    chain.release();
    EXPECT_TRUE(chain.isEmpty());
}

TEST(ErrorMsg, MakeChainedErrorEmptiesTheHolder) {
    ErrorMessageChain first = makeError("open", -2, "x");
    ErrorMessageChain chain = makeChainedError(first, "load", -3, "y");
    EXPECT_TRUE(first.isEmpty());
    // The older record's count stays 1, because the chain takes over the holder's reference
    // instead of adding one.
    EXPECT_EQ(chain.newest()->next->refCount, 1);
    EXPECT_EQ(chain.newest()->refCount, 1);
    chain.release();
}

TEST(ErrorMsg, RecordFields) {
    ErrorMessageChain chain = makeError("where", 42, "n=%d", 7);
    ASSERT_FALSE(chain.isEmpty());
    const ErrorMsg* r = chain.newest();
    EXPECT_STREQ(r->where, "where");
    EXPECT_STREQ(r->text, "n=7");
    EXPECT_EQ(r->code, 42);
    EXPECT_EQ(r->next, nullptr);
    EXPECT_EQ(r->refCount, 1);
    chain.release();
}

TEST(ErrorMsg, TextForms) {
    struct Case {
        const char* name;
        int size;
        std::string text;
    };
    // Each size keeps size - 1 characters plus a NUL: 10 gives nine characters, 19 stops before
    // the line feed of the 18-character first line, and 20 stops just after it.
    const Case cases[] = {
        {"whole", 4096, "[load] load failed\n[open] cannot open a.bin"},
        {"ten bytes", 10, "[load] lo"},
        {"one byte", 1, ""},
        {"cut in the line feed", 19, "[load] load failed"},
        {"just after the line feed", 20, "[load] load failed\n"},
        {"cut in the second where", 22, "[load] load failed\n[o"},
    };
    ErrorMessageChain chain = loadChain();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(textOf(chain, c.size), c.text);
    }
    chain.release();

    // An empty holder renders "No error", cut the same way: four bytes give "No ".
    EXPECT_EQ(textOf(ErrorMessageChain()), "No error");
    EXPECT_EQ(textOf(ErrorMessageChain(), 4), "No ");
}

TEST(ErrorMsg, ZeroOrNegativeSizeWritesNothing) {
    ErrorMessageChain chain = loadChain();
    char buffer[4] = {'#', '#', '#', '#'};
    chain.toText(buffer, 0);
    chain.toText(buffer, -5);
    ErrorMessageChain().toText(buffer, 0);
    // A size of zero or below writes not even the terminating NUL.
    EXPECT_EQ(std::string(buffer, 4), "####");
    chain.release();
}

TEST(ErrorMsg, RecordWithoutWhereGivesOnlyItsText) {
    ErrorMessageChain chain = makeError(nullptr, 1, "bare");
    chain.add("outer", 2, "wrapped %s", "it");
    // A record with a null where is rendered as its bare text, with no brackets.
    EXPECT_EQ(textOf(chain), "[outer] wrapped it\nbare");
    EXPECT_EQ(chain.getCode(0), 2);
    EXPECT_EQ(chain.getCode(1), 1);
    chain.release();
}

TEST(ErrorMsg, LongMessagesAreCutTo511) {
    const std::string long600(600, 'm');
    ErrorMessageChain chain = makeError("w", 1, "%s", long600.c_str());
    // A record's text keeps at most 511 characters.
    EXPECT_EQ(std::string(chain.newest()->text), long600.substr(0, 511));
    // add answers -1 when the text had to be cut and the text's length otherwise: exactly 511
    // characters still fit, and "1234" gives 4.
    EXPECT_EQ(chain.add("v", 2, "%s", long600.c_str()), -1);
    EXPECT_EQ(std::string(chain.newest()->text), long600.substr(0, 511));
    EXPECT_EQ(chain.add("v", 3, "%s", std::string(511, 'k').c_str()), 511);
    EXPECT_EQ(chain.add("v", 4, "%d", 1234), 4);
    chain.release();
}

TEST(ErrorMsg, AddOnAnEmptyHolder) {
    ErrorMessageChain chain;
    // On an empty holder, add makes the first record and answers 4, the length of "made".
    EXPECT_EQ(chain.add("first", 9, "made"), 4);
    EXPECT_EQ(textOf(chain), "[first] made");
    EXPECT_EQ(chain.getCode(0), 9);
    chain.release();
}

TEST(ErrorMsg, ReleaseOfACopiedHolderKeepsOnlyTheNewestRecord) {
    ErrorMessageChain chain = loadChain();
    ErrorMessageChain copy = chain;
    EXPECT_EQ(copy.newest(), chain.newest());
    EXPECT_EQ(chain.newest()->refCount, 2);
    // Releasing one of two holders drops the shared newest record's count to 1, but frees the
    // older records behind it and cuts the link, so the copy keeps one record.
    chain.release();
    EXPECT_TRUE(chain.isEmpty());
    ASSERT_FALSE(copy.isEmpty());
    EXPECT_EQ(copy.newest()->refCount, 1);
    EXPECT_EQ(copy.newest()->next, nullptr);
    EXPECT_EQ(textOf(copy), "[load] load failed");
    EXPECT_EQ(copy.getCode(0), -3);
    EXPECT_EQ(copy.getCode(1), 0);
    copy.release();
}

TEST(ErrorMsg, SharedOlderRecordSurvivesItsNewerOnes) {
    ErrorMessageChain inner = makeError("inner", 1, "a");
    ErrorMessageChain keep = inner; // second reference on the inner record
    ErrorMessageChain outer = makeChainedError(inner, "outer", 2, "b");
    EXPECT_EQ(keep.newest()->refCount, 2);
    // The outer chain gives back only its own reference on the inner record, which keep still
    // holds.
    outer.release();
    EXPECT_EQ(keep.newest()->refCount, 1);
    EXPECT_EQ(textOf(keep), "[inner] a");
    keep.release();
}

// A long chain is released on a thread with a small stack: the release must not need stack in
// proportion to the chain's length.
TEST(ErrorMsg, LongChainReleasesOnASmallStack) {
    // With 50000 records and a 256 KiB stack, a release that used a stack frame per record would
    // run out of stack.
    constexpr int kRecords = 50000;
    struct Job {
        ErrorMessageChain chain;
        ErrorMessageChain copy;
    } job;
    job.chain = makeError("first", 1, "oldest");
    for (int i = 2; i <= kRecords; ++i)
        job.chain.add("step", i, "record %d", i);
    job.copy = job.chain; // the newest record survives the release, alone
    // The oldest record lies at depth kRecords - 1 and still has its code 1.
    ASSERT_EQ(job.chain.getCode(kRecords - 1), 1);

    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, 256 * 1024), 0);
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attr,
                  [](void* arg) -> void* {
                      static_cast<Job*>(arg)->chain.release();
                      return nullptr;
                  },
                  &job),
              0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);

    // After the join, the copy holds only the newest record, with code kRecords and no link behind
    // it.
    EXPECT_TRUE(job.chain.isEmpty());
    ASSERT_FALSE(job.copy.isEmpty());
    EXPECT_EQ(job.copy.newest()->refCount, 1);
    EXPECT_EQ(job.copy.newest()->next, nullptr);
    EXPECT_EQ(job.copy.getCode(0), kRecords);
    EXPECT_EQ(job.copy.getCode(1), 0);
    job.copy.release();
}

// Holders dropped without release give their reference back (checked by the leak checker in
// the sanitizer build); values passed around keep the chain whole.
ErrorMessageChain passThrough(ErrorMessageChain chain) {
    // The by-value parameter holds one extra reference, and returning it moves that reference into
    // the caller's holder, so the count inside the block is 2, not 3.
    return chain;
}

TEST(ErrorMsg, HoldersGiveBackTheirReference) {
    ErrorMessageChain chain = loadChain();
    {
        ErrorMessageChain copy = passThrough(chain);
        EXPECT_EQ(chain.newest()->refCount, 2);
    }
    EXPECT_EQ(chain.newest()->refCount, 1);
    EXPECT_EQ(textOf(chain), "[load] load failed\n[open] cannot open a.bin");

    ErrorMessageChain other = makeError("x", 5, "y");
    other = chain; // drops "x", shares the load chain
    EXPECT_EQ(chain.newest()->refCount, 2);
    other = makeError("z", 6, "w"); // gives the load chain back
    EXPECT_EQ(chain.newest()->refCount, 1);
    EXPECT_EQ(other.getCode(0), 6);
    // Moving leaves the source empty while the target keeps the whole chain.
    ErrorMessageChain moved = std::move(chain);
    EXPECT_TRUE(chain.isEmpty());
    EXPECT_EQ(moved.getCode(1), -2);
}

} // namespace
