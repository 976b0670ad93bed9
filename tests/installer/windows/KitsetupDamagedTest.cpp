// Damaged packages end to end: a package packed with kitpack, a byte flipped (or the file cut)
// in each part the installer reads, installed from the console in quiet mode. Each says why on
// standard error, exits with its code, and leaves the target folder untouched.
#include "KitPackage.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <vector>
#include <zlib.h>

namespace {

namespace fs = std::filesystem;

// The description packed in every case; @DIR@ is replaced with the target folder before packing,
// so its one file set installs a.txt there and nowhere else.
const char* const kDescription = R"(<DravoGroupInstallation>
  <ProductDesc><Fullname>Damaged Kit</Fullname><MajorVersion>1</MajorVersion></ProductDesc>
  <FileSet Name="Core"><FN Dest="[DIR]">a.txt</FN></FileSet>
  <Dialogs><CopyProgress></CopyProgress><Finish></Finish></Dialogs>
  <DefValues><Value Name="DIR" DataType="value">@DIR@</Value></DefValues>
</DravoGroupInstallation>)";

// A zlib stream of `size` blanks, made piece by piece: a few hundred kilobytes that inflate to
// as much as the package claims.
std::string blanksDeflated(uint64_t size) {
    // Value-initialised, so zalloc, zfree and opaque are null and zlib uses its default allocator.
    z_stream z{};
    // Level 9 packs the blanks as tightly as zlib can. EXPECT is used rather than ASSERT because
    // ASSERT cannot return from a function that returns a string.
    EXPECT_EQ(deflateInit(&z, 9), Z_OK);
    // One 1 MiB block of blanks is fed again and again until `size` bytes have gone in. For
    // example, 300 MiB takes 300 passes, and only the last one uses Z_FINISH.
    const std::string piece(1 << 20, ' ');
    std::string out;
    char buffer[1 << 16];
    for (uint64_t left = size;;) {
        const uInt take = static_cast<uInt>(std::min<uint64_t>(left, piece.size()));
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
        z.avail_in = take;
        left -= take;
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int status = Z_OK;
        // Drains the output in 64 KiB chunks. A buffer that deflate fills completely may mean more
        // output is waiting, so the loop goes on until a chunk comes back partly filled.
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            status = deflate(&z, flush);
            out.append(buffer, sizeof buffer - z.avail_out);
        } while (z.avail_out == 0);
        // The loop stops only once the finishing pass has reported Z_STREAM_END. A size of 0
        // finishes on the first pass with an empty input.
        if (left == 0 && status == Z_STREAM_END)
            break;
    }
    deflateEnd(&z);
    return out;
}

// Copies the four bytes at `at` into a host integer. memcpy avoids an unaligned read inside the
// string.
uint32_t le32(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// Builds one good package, makes six damaged copies of it, and runs each copy in a target folder
// that already holds a user file.
TEST(KitsetupDamaged, EachDamageSaysWhyExitsWithItsCodeAndInstallsNothing) {
    qktest::TempDir dir;
    const qktest::ProgramEnvironment programs(dir);
    for (const char* d : {"src", "state"})
        fs::create_directories(dir.file(d));
    const std::string inst = dir.file("inst");
    std::string description = kDescription;
    qktest::replaceAll(description, "@DIR@", inst);
    qktest::writeFile(dir.file("src/install.xml"), description);
    std::string payload;
    for (int i = 0; i < 4000; ++i)
        payload += "line " + std::to_string(i * 7919 % 10007) + "\n";
    qktest::writeFile(dir.file("src/a.txt"), payload);
    const std::string good = dir.file("good.bin");
    ASSERT_EQ(qktest::packKit(dir, KITSETUP_PATH, dir.file("src/install.xml"), good), 0)
        << qktest::readFile(dir.file("kitpack.out"));
    const std::string image = qktest::readFile(good);
    // The package is the program file followed by the archive, so the archive starts at the
    // program file's size.
    const size_t archive = fs::file_size(KITSETUP_PATH);
    const size_t first = archive + 64; // the description's entry header
    const uint32_t descriptionStored = le32(image, first + 8);
    // An entry is a 608-byte header followed by its stored data, so a.txt's header starts right
    // after the description's data.
    const size_t second = first + 608 + descriptionStored; // a.txt's entry header
    const uint32_t fileStored = le32(image, second + 8);

    struct Case {
        const char* what;
        std::string bytes;
        int exitCode;
        const char* reason;
    };
    auto flipped = [&](size_t at) {
        std::string b = image;
        // XOR with a nonzero value always changes the byte.
        b[at] = static_cast<char>(b[at] ^ 0x5a);
        return b;
    };
    // Overwrites the stored-size field, which sits 8 bytes into the header. 0x7fffffff claims far
    // more data than the file holds, which the run reports as truncated.
    auto storedSize = [&](size_t header, uint32_t value) {
        std::string b = image;
        std::memcpy(&b[header + 8], &value, 4);
        return b;
    };
    // The description's data replaced by a stream that inflates to 300 MiB (well within what
    // deflate can pack into the bytes stored), its header saying so.
    auto inflatingTo = [&](uint32_t size) {
        const std::string data = blanksDeflated(size);
        // The header keeps everything but two fields: the inflated size at offset 4 and the new
        // stored size at offset 8. The new data is then spliced in between the archive's start and
        // a.txt's entry.
        std::string header = image.substr(first, 608);
        const uint32_t stored = static_cast<uint32_t>(data.size());
        std::memcpy(&header[4], &size, 4);
        std::memcpy(&header[8], &stored, 4);
        return image.substr(0, first) + header + data + image.substr(second);
    };
    // Damage found while reading the package exits with 3. Damage in a.txt's data is only found
    // during the copy, so that run is undone and exits with 2.
    const Case cases[] = {
        {"a magic word", flipped(archive + 4), 3, "a magic word does not match"},
        {"the description's data", flipped(first + 608 + descriptionStored / 2), 3,
         "the installation description in the package is damaged"},
        {"a stored size", storedSize(first, 0x7fffffff), 3, "is truncated"},
        {"a description of 300 MiB", inflatingTo(300u << 20), 3,
         "the installation description in the package is larger than 256 MiB"},
        {"a file entry's data", flipped(second + 608 + fileStored / 2), 2,
         "the installation was undone"},
        {"the archive cut in half", image.substr(0, second + 608 + fileStored / 2), 3,
         "is truncated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a target that holds only keep.txt, so no case sees what an earlier
        // one left.
        fs::remove_all(inst);
        fs::create_directories(inst);
        qktest::writeFile(inst + "/keep.txt", "mine");
        const std::string setup = dir.file("setup.bin");
        qktest::writeFile(setup, c.bytes);
        // writeFile leaves the file without an execute bit; owner_all makes it runnable.
        fs::permissions(setup, fs::perms::owner_all);
        const int code = qktest::runChild({setup, "-gui=0", "-quiet=1"}, dir.path(), dir.file("o"),
                                          dir.file("e"));
        EXPECT_EQ(code, c.exitCode);
        const std::string err = qktest::readFile(dir.file("e"));
        // rfind at position 0 checks that standard error starts with this prefix.
        EXPECT_EQ(err.rfind("kitsetup: cannot install: ", 0), 0u) << err;
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
        EXPECT_EQ(qktest::readFile(dir.file("o")).find("Installation completed."),
                  std::string::npos);
        EXPECT_FALSE(fs::exists(inst + "/a.txt"));
        EXPECT_EQ(qktest::readFile(inst + "/keep.txt"), "mine");
    }
    // The undamaged package installs, says so and exits with 0.
    fs::permissions(good, fs::perms::owner_all);
    // The good package runs last, in the same target the failed runs used, to show that they left
    // it in a usable state.
    EXPECT_EQ(
        qktest::runChild({good, "-gui=0", "-quiet=1"}, dir.path(), dir.file("o"), dir.file("e")), 0)
        << qktest::readFile(dir.file("e"));
    EXPECT_NE(qktest::readFile(dir.file("o")).find("Installation completed.\n"), std::string::npos);
    EXPECT_EQ(qktest::readFile(inst + "/a.txt"), payload);
}

} // namespace
