/*
 * Checks BackupFile's backup file: a fixed header, one record per saved file and an end record,
 * with records built by hand through ByteBuilder so the writer's output and the reader's input are
 * pinned apart from each other. A record holds a 16-bit length covering the name and optional
 * facets with their NULs, then those bytes, a 64-bit size, the checksum the installed file is
 * expected to have, and the old content. Writing goes openWrite, addFile, close; restoring goes
 * restoreOnly when used, then openRead and restoreAll, which compares each record's checksum with
 * the file now in place and reports to a MemoryLogger and a RecordingUiHandler.
 */
#include "installer/engine/records/BackupFile.h"

#include "ByteBuilder.h"
#include "TempDir.h"
#include "tests/installer/engine/BackupBytes.h"
#include "tests/installer/engine/MemoryLogger.h"
#include "tests/installer/engine/RecordingUiHandler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// With the three-byte end record an empty backup is 42 bytes, so the header takes 39.
const std::string& kHeader = qktest::kBackupHeader;
using qktest::sumOf;

// A file record built independently of the writer; the facets, when given, follow the name's
// NUL with a NUL of their own.
qktest::ByteBuilder& record(qktest::ByteBuilder& b, const std::string& name, uint64_t size,
                            uint32_t sum, const std::string& content,
                            const std::string& facets = "") {
    // The length counts each part with its NUL: a 4-byte name alone gives 5, and with 17 bytes of
    // facets it gives 5 + 18 = 23.
    const size_t length = name.size() + 1 + (facets.empty() ? 0 : facets.size() + 1);
    b.u16(static_cast<uint16_t>(length)).raw(name).u8(0);
    if (!facets.empty())
        b.raw(facets).u8(0);
    return b.u64(size).u32(sum).raw(content);
}

// The facets the writer gives a file of this kind and mode, owned by this process.
std::string facets(const std::string& kind, const char* octalMode) {
    // Kind, octal mode, effective uid and effective gid, joined by single spaces.
    return kind + " " + octalMode + " " + std::to_string(::geteuid()) + " " +
           std::to_string(::getegid());
}

TEST(XorChecksum, WordsThenBytes) {
    // Seeded with the length 5, as the pieces check below seeds with the size: 5 ^ 0x64636261 (the
    // word "abcd", least significant byte first) ^ 'e' (0x65) = 0x64636201.
    EXPECT_EQ(sumOf("abcde"), 0x64636201u);
    EXPECT_EQ(sumOf(""), 0u);
    uint32_t sum = 3;
    // Bytes after the last full word are each XORed into the low byte: 3 ^ 0xff ^ 0x01 ^ 0x02.
    xorChecksum(sum, reinterpret_cast<const unsigned char*>("\xff\x01\x02"), 3);
    EXPECT_EQ(sum, 3u ^ 0xffu ^ 0x01u ^ 0x02u);
    // Pieces whose lengths are multiples of four sum like the whole.
    const std::string text = "0123456789abcdefXYZ";
    uint32_t pieces = static_cast<uint32_t>(text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    // The first piece is 8 bytes, two whole words, so the second piece starts on a word boundary
    // just as it does in the whole.
    xorChecksum(pieces, bytes, 8);
    xorChecksum(pieces, bytes + 8, 11);
    EXPECT_EQ(pieces, sumOf(text));
}

// Each test works in its own temporary directory; the logger and UI handler record what restoreAll
// reports.
class BackupFileTest : public ::testing::Test {
protected:
    std::string p(const std::string& name) const { return dir.file(name); }

    qktest::TempDir dir;
    qktest::MemoryLogger log;
    qktest::RecordingUiHandler ui;
};

TEST_F(BackupFileTest, AnEmptyBackupIsTheHeaderAndTheEndRecord) {
    BackupFile backup;
    EXPECT_EQ(backup.openWrite(p("b.bak").c_str()), 0);
    EXPECT_EQ(backup.mode(), BackupFile::kWriting);
    backup.close();
    EXPECT_EQ(backup.mode(), BackupFile::kClosed);
    const std::string bytes = qktest::readFile(p("b.bak"));
    EXPECT_EQ(bytes.size(), 42u);
    // 39 header bytes, then the end record: a length of 1 and a lone NUL.
    EXPECT_EQ(bytes, kHeader + std::string("\x01\x00\x00", 3));
}

TEST_F(BackupFileTest, RecordsArePinnedByteForByte) {
    const std::string a = p("a.txt"), empty = p("empty.txt");
    qktest::writeFile(a, "old content");
    qktest::writeFile(empty, "");
    ::chmod(a.c_str(), 0644);
    ::chmod(empty.c_str(), 0644);
    {
        BackupFile backup;
        backup.openWrite(p("b.bak").c_str());
        // The record stores the checksum passed in, not one computed from the file.
        EXPECT_TRUE(backup.addFile(a.c_str(), 0x11223344u).isEmpty());
        EXPECT_TRUE(backup.addFile(empty.c_str(), 7u).isEmpty());
        // The destructor closes like close().
    }
    qktest::ByteBuilder expected;
    expected.raw(kHeader);
    record(expected, a, 11, 0x11223344u, "old content", facets("file", "644"));
    record(expected, empty, 0, 7u, "", facets("file", "644"));
    // The end record.
    expected.u16(1).u8(0);
    EXPECT_EQ(qktest::readFile(p("b.bak")), expected.str());
}

TEST_F(BackupFileTest, AnEarlierBackupFileIsNotCopied) {
    const std::string earlier = p("earlier.bak");
    // A file that starts with the backup header: addFile reports no error, yet writes no record,
    // so the backup stays at 42 bytes.
    qktest::writeFile(earlier, kHeader + "\x01\x00\x00");
    BackupFile backup;
    backup.openWrite(p("b.bak").c_str());
    EXPECT_TRUE(backup.addFile(earlier.c_str(), 1).isEmpty());
    backup.close();
    EXPECT_EQ(qktest::readFile(p("b.bak")).size(), 42u);
}

TEST_F(BackupFileTest, FailuresKeepWholeRecordsAndStopLaterOnes) {
    const std::string a = p("a.txt");
    qktest::writeFile(a, "x");
    ::chmod(a.c_str(), 0644);
    BackupFile backup;
    // Before openWrite, addFile returns an error instead of writing.
    EXPECT_EQ(backup.addFile(a.c_str(), 0).newest()->text, std::string("Not in write mode"));
    backup.openWrite(p("b.bak").c_str());
    EXPECT_TRUE(backup.addFile(a.c_str(), 5).isEmpty());
    // A file that cannot be opened fails with code -1 and marks the whole backup failed.
    ErrorMessageChain missing = backup.addFile(p("missing.txt").c_str(), 0);
    ASSERT_FALSE(missing.isEmpty());
    EXPECT_STREQ(missing.newest()->where, "BackupFile::addFile");
    EXPECT_EQ(missing.newest()->code, -1);
    EXPECT_STREQ(missing.newest()->text, "Error opening file");
    EXPECT_TRUE(backup.failed());
    // Once failed, every later addFile is refused, even for a readable file.
    EXPECT_STREQ(backup.addFile(a.c_str(), 0).newest()->text, "There is a previous error");
    backup.close();
    qktest::ByteBuilder expected;
    expected.raw(kHeader);
    // The record added before the failure stays whole, and close still writes the end record.
    record(expected, a, 1, 5, "x", facets("file", "644")).u16(1).u8(0);
    EXPECT_EQ(qktest::readFile(p("b.bak")), expected.str());
}

TEST_F(BackupFileTest, ANameTooLongForItsRecordIsRefusedAlone) {
    // A 4100-character file name is refused for this file only: failed() stays false and no part
    // of the record is written.
    const std::string deep = p(std::string(4100, 'n'));
    BackupFile backup;
    backup.openWrite(p("b.bak").c_str());
    ErrorMessageChain error = backup.addFile(deep.c_str(), 0);
    ASSERT_FALSE(error.isEmpty());
    EXPECT_FALSE(backup.failed());
    backup.close();
    EXPECT_EQ(qktest::readFile(p("b.bak")).size(), 42u);
}

TEST_F(BackupFileTest, AnUncreatableFileFailsEveryAddFile) {
    BackupFile backup;
    // openWrite into a directory that does not exist returns -1, and every later addFile reports
    // the previous error.
    EXPECT_EQ(backup.openWrite(p("no/such/dir/b.bak").c_str()), -1);
    qktest::writeFile(p("a.txt"), "x");
    EXPECT_STREQ(backup.addFile(p("a.txt").c_str(), 0).newest()->text, "There is a previous error");
}

// A backup file built by hand for the four files, restored against what lies there now, the
// newest record first. An empty old content comes back as an empty file.
TEST_F(BackupFileTest, RestoreDependsOnTheInstalledContent) {
    // Records in file order same, changed, zero, gone; restoreAll walks them newest first, so the
    // log and UI lines come in reverse order.
    const std::string same = p("same.txt"), changed = p("changed.txt"), zero = p("zero.txt"),
                      gone = p("gone.txt");
    qktest::writeFile(same, "new");
    qktest::writeFile(changed, "edited by the user");
    qktest::writeFile(zero, "new zero");
    qktest::ByteBuilder b;
    b.raw(kHeader);
    // The saved checksum matches what is there now, so the old content is written back.
    record(b, same, 5, sumOf("new"), "older");
    // The file was edited after installation, its checksum differs, and it is left alone ("Left").
    record(b, changed, 3, sumOf("new"), "old");
    record(b, zero, 0, sumOf("new zero"), "");
    // A missing file sums to 0, not to sumOf("new"), so it is skipped and not created again.
    record(b, gone, 4, sumOf("new"), "lost");
    b.u16(1).u8(0);
    qktest::writeFile(p("b.bak"), b.str());

    BackupFile backup;
    ASSERT_EQ(backup.openRead(p("b.bak").c_str()), 0);
    EXPECT_EQ(backup.mode(), BackupFile::kReading);
    EXPECT_EQ(backup.restoreAll(log, &ui), 0);
    backup.close();

    EXPECT_EQ(qktest::readFile(same), "older");
    EXPECT_EQ(qktest::readFile(changed), "edited by the user");
    EXPECT_EQ(qktest::readFile(zero), "");
    EXPECT_TRUE(qktest::fileExists(zero));
    EXPECT_FALSE(qktest::fileExists(gone));
    EXPECT_EQ(backup.restoreFailures(), 0);
    EXPECT_EQ(log.lines(),
              (Lines{"Saved check sum different than existing one for " + gone + "; skipping",
                     "Restored " + zero,
                     "Saved check sum different than existing one for " + changed + "; skipping",
                     "Restored " + same}));
    // Each record gets a fileProgress call, then one list line: "Left" when skipped, "Restore"
    // when written.
    EXPECT_EQ(ui.calls, (Lines{"fileProgress(null, null, 0, 0)",
                               "addListLine(null, null, Left " + gone + ", 0, 0)",
                               "fileProgress(null, null, 0, 0)",
                               "addListLine(null, null, Restore " + zero + ", 0, 0)",
                               "fileProgress(null, null, 0, 0)",
                               "addListLine(null, null, Left " + changed + ", 0, 0)",
                               "fileProgress(null, null, 0, 0)",
                               "addListLine(null, null, Restore " + same + ", 0, 0)"}));
}

TEST_F(BackupFileTest, ARestoreThatCannotBeWrittenIsReported) {
    // The path is a directory now: it sums to 0 like a missing file, and cannot be written.
    const std::string folder = p("folder");
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    qktest::ByteBuilder b;
    b.raw(kHeader);
    record(b, folder, 2, 0, "xy").u16(1).u8(0);
    qktest::writeFile(p("b.bak"), b.str());
    BackupFile backup;
    ASSERT_EQ(backup.openRead(p("b.bak").c_str()), 0);
    // restoreAll still returns 0; the failure is counted in restoreFailures and the log line
    // carries the system's error text.
    EXPECT_EQ(backup.restoreAll(log, nullptr), 0);
    EXPECT_EQ(backup.restoreFailures(), 1);
    EXPECT_EQ(log.lines(), Lines{"Could not restore " + folder +
                                 ": cannot put the file in place: Is a directory"});
    // Nothing is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              2);
}

// Each case starts with a whole record for a.txt; only what follows it varies. restoreAll returns
// -1 every time, yet a.txt's whole record is restored, and b.txt is restored only when its own
// record is complete.
TEST_F(BackupFileTest, ABrokenBackupEndsTheRestoreAndTouchesNothingOfIt) {
    const std::string a = p("a.txt"), b2 = p("b.txt");
    qktest::writeFile(a, "new");
    qktest::writeFile(b2, "new");
    qktest::ByteBuilder good;
    good.raw(kHeader);
    record(good, a, 3, sumOf("new"), "old");
    qktest::ByteBuilder second;
    record(second, b2, 6, sumOf("new"), "second");
    const std::string whole = good.str() + second.str();
    struct Case {
        const char* what;
        std::string bytes;
        bool secondWhole;
    } cases[] = {
        {"no end record", whole, true},
        {"cut in a length field", whole + "\x01", true},
        {"cut in the name", good.str() + second.str().substr(0, 5), false},
        {"cut in the size", good.str() + second.str().substr(0, 2 + b2.size() + 1 + 3), false},
        {"cut in the content", whole.substr(0, whole.size() - 2), false},
        {"a name longer than the reader takes",
         good.str() + qktest::ByteBuilder().u16(6000).fill(6000, 'x').str(), false},
        {"a zero name length", good.str() + qktest::ByteBuilder().u16(0).str(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both files are reset each round, since an earlier case may have restored them.
        qktest::writeFile(a, "new");
        qktest::writeFile(b2, "new");
        qktest::writeFile(p("b.bak"), c.bytes);
        BackupFile backup;
        ASSERT_EQ(backup.openRead(p("b.bak").c_str()), 0);
        EXPECT_EQ(backup.restoreAll(log, nullptr), -1);
        EXPECT_EQ(qktest::readFile(a), "old");
        // The broken record's file keeps what the installation put there.
        EXPECT_EQ(qktest::readFile(b2), c.secondWhole ? "second" : "new");
    }
}

// A record is no instruction of its own: one whose path the action log does not name, or that
// no uninstall could name (relative, with ".."), is not written, and counts as a failure.
TEST_F(BackupFileTest, OnlyPathsTheLogNamesAreRestored) {
    // named is on the restore list; extra is listed only with its last character dropped, so it
    // does not match; relative has no leading directory, and climbing holds "..".
    const std::string named = p("named.txt"), extra = p("extra.txt");
    qktest::writeFile(named, "new");
    const std::string relative = "qk-relative-" + std::to_string(::getpid()) + ".txt";
    const std::string climbing = dir.path() + "/sub/../climbed.txt";
    qktest::ByteBuilder b;
    b.raw(kHeader);
    record(b, named, 3, sumOf("new"), "old");
    // Each of these names no file now, which sums as the saved 0 does.
    record(b, extra, 5, 0, "extra");
    record(b, relative, 5, 0, "extra");
    record(b, climbing, 5, 0, "extra");
    b.u16(1).u8(0);
    qktest::writeFile(p("b.bak"), b.str());
    BackupFile backup;
    // restoreOnly is set before openRead.
    backup.restoreOnly({named, extra.substr(0, extra.size() - 1), relative, climbing});
    ASSERT_EQ(backup.openRead(p("b.bak").c_str()), 0);
    EXPECT_EQ(backup.restoreAll(log, &ui), 0);
    // extra, relative and climbing are the three failures; restoreAll still returns 0.
    EXPECT_EQ(backup.restoreFailures(), 3);
    EXPECT_EQ(qktest::readFile(named), "old");
    EXPECT_FALSE(qktest::fileExists(extra));
    EXPECT_FALSE(qktest::fileExists(relative));
    EXPECT_FALSE(qktest::fileExists(dir.path() + "/climbed.txt"));
    EXPECT_EQ(ui.callsNamed("addListLine"),
              (Lines{"addListLine(null, null, FAILED to restore " + climbing +
                         ": not a safe absolute path, 0, 0)",
                     "addListLine(null, null, FAILED to restore " + relative +
                         ": not a safe absolute path, 0, 0)",
                     "addListLine(null, null, FAILED to restore " + extra +
                         ": the action log names no change to it, 0, 0)",
                     "addListLine(null, null, Restore " + named + ", 0, 0)"}));

    // The records of a run that died: its backup may hold a file whose change record it never
    // wrote, so the file was never changed. It is passed over, which is no failure.
    qktest::writeFile(named, "new");
    ui.calls.clear();
    BackupFile unfinished;
    // With true, a record the log does not name is passed over with no failure and no list line:
    // three lines here, two FAILED and one Restore.
    unfinished.restoreOnly({named}, true);
    ASSERT_EQ(unfinished.openRead(p("b.bak").c_str()), 0);
    EXPECT_EQ(unfinished.restoreAll(log, &ui), 0);
    EXPECT_EQ(unfinished.restoreFailures(), 2); // the unsafe paths still are
    EXPECT_EQ(qktest::readFile(named), "old");
    EXPECT_FALSE(qktest::fileExists(extra));
    EXPECT_EQ(ui.callsNamed("addListLine").size(), 3u);
}

TEST_F(BackupFileTest, OnlyBackupFilesAreRead) {
    BackupFile backup;
    // A failed open leaves the mode closed, and restoreAll on a closed backup returns -1.
    EXPECT_EQ(backup.openRead(p("missing.bak").c_str()), -1);
    EXPECT_EQ(backup.mode(), BackupFile::kClosed);
    EXPECT_EQ(backup.restoreAll(log, nullptr), -1);
    qktest::writeFile(p("other.bak"), "Another file entirely, long enough for a header.\n");
    EXPECT_EQ(backup.openRead(p("other.bak").c_str()), -1);
    EXPECT_EQ(backup.mode(), BackupFile::kClosed);
    // Only the first 20 header bytes: too short to be read as a backup.
    qktest::writeFile(p("short.bak"), kHeader.substr(0, 20));
    EXPECT_EQ(backup.openRead(p("short.bak").c_str()), -1);
}

TEST_F(BackupFileTest, WriteThenRestoreRoundTrip) {
    const std::string a = p("a.bin");
    // 70000 bytes of the pattern i * 7 + 3, cut to a byte, which must come back byte for byte.
    std::string old(70000, '\0');
    for (size_t i = 0; i < old.size(); ++i)
        old[i] = static_cast<char>(i * 7 + 3);
    qktest::writeFile(a, old);
    const std::string installed = "the installed content";
    {
        BackupFile backup;
        backup.openWrite(p("b.bak").c_str());
        // The saved checksum is of the content the installation writes next, so the restore finds
        // it matching.
        ASSERT_TRUE(backup.addFile(a.c_str(), sumOf(installed)).isEmpty());
    }
    qktest::writeFile(a, installed);
    BackupFile backup;
    ASSERT_EQ(backup.openRead(p("b.bak").c_str()), 0);
    EXPECT_EQ(backup.restoreAll(log, nullptr), 0);
    EXPECT_EQ(qktest::readFile(a), old);
}

// What stood at each name comes back as it was: the mode it had, a symbolic link as the same
// link (its target untouched), a file with a second name in place, so that the other name sees
// the old content again. The installed file is a plain file of another mode in every case.
TEST_F(BackupFileTest, WhatStoodAtANameComesBackAsItWas) {
    namespace fs = std::filesystem;
    const std::string installed = "installed";
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        std::function<void(const std::string&)> check;
    } cases[] = {
        {"a private file",
         [](const std::string& name) {
             qktest::writeFile(name, "private");
             ::chmod(name.c_str(), 0640);
         },
         [](const std::string& name) {
             struct stat st {};
             ASSERT_EQ(::lstat(name.c_str(), &st), 0);
             EXPECT_EQ(st.st_mode & 07777, 0640u);
             EXPECT_EQ(qktest::readFile(name), "private");
         }},
        {"a symbolic link",
         [this](const std::string& name) {
             qktest::writeFile(p("victim.txt"), "the user's text");
             fs::create_symlink("victim.txt", name);
         },
         [this](const std::string& name) {
             ASSERT_TRUE(fs::is_symlink(name));
             EXPECT_EQ(fs::read_symlink(name), "victim.txt");
             EXPECT_EQ(qktest::readFile(p("victim.txt")), "the user's text");
         }},
        {"a file with a second name",
         [this](const std::string& name) {
             qktest::writeFile(name, "shared");
             fs::create_hard_link(name, p("other-name"));
         },
         [this](const std::string& name) {
             EXPECT_EQ(fs::hard_link_count(name), 2u);
             EXPECT_TRUE(fs::equivalent(name, p("other-name")));
             EXPECT_EQ(qktest::readFile(p("other-name")), "shared");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty directory.
        fs::remove_all(dir.path());
        fs::create_directories(dir.path());
        const std::string name = p("target");
        c.make(name);
        {
            BackupFile backup;
            backup.openWrite(p("b.bak").c_str());
            // addFile records what stands at the name, not only its content, as the checks below
            // show.
            ASSERT_TRUE(backup.addFile(name.c_str(), sumOf(installed)).isEmpty());
        }
        // The installation writes beside and renames over the name, but in place over a file
        // with other names, as the install driver does.
        if (fs::hard_link_count(name) > 1 && !fs::is_symlink(name)) {
            qktest::writeFile(name, installed);
        } else {
            fs::remove(name);
            qktest::writeFile(name, installed);
        }
        ::chmod(name.c_str(), 0755);
        BackupFile backup;
        ASSERT_EQ(backup.openRead(p("b.bak").c_str()), 0);
        EXPECT_EQ(backup.restoreAll(log, nullptr), 0);
        EXPECT_EQ(backup.restoreFailures(), 0);
        // The private file gets 0640 back, the link points at "victim.txt" again with the victim's
        // text untouched, and the hard link still has two names showing "shared".
        c.check(name);
    }
}

// A record from a writer that kept no facets restores the content with the installed mode.
TEST_F(BackupFileTest, ARecordWithoutFacetsKeepsTheInstalledMode) {
    const std::string a = p("a.txt");
    qktest::writeFile(a, "new");
    ::chmod(a.c_str(), 0751);
    qktest::ByteBuilder b;
    b.raw(kHeader);
    // No facets in this record, only name, size, checksum and content.
    record(b, a, 3, sumOf("new"), "old").u16(1).u8(0);
    qktest::writeFile(p("b.bak"), b.str());
    BackupFile backup;
    ASSERT_EQ(backup.openRead(p("b.bak").c_str()), 0);
    EXPECT_EQ(backup.restoreAll(log, nullptr), 0);
    EXPECT_EQ(qktest::readFile(a), "old");
    struct stat st {};
    ::stat(a.c_str(), &st);
    // The installed file's 0751 stays after the old content is written back.
    EXPECT_EQ(st.st_mode & 07777, 0751u);
}

} // namespace
