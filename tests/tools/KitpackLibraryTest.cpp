/*
 * Unit tests for the packer's library, each checked against bytes built by hand or against a known
 * reader. They cover the MD5 digest (against known answers, and fed in pieces), the archive writer
 * (byte for byte, and through the installer's PayloadArchive reader), and finding and patching the
 * archive-offset word in a program image. They also cover turning binary PPM and PAM pictures into
 * image entries, and collecting keyed sources from a description and from key=path arguments. The
 * helpers hex and deflated build expected values with no help from the packer. md5Hex uses the
 * one-shot Md5::digest, which the piecewise test compares the incremental interface against.
 */
#include "installer/engine/payload/PayloadArchive.h"
#include "tools/kitpack/ArchiveWriter.h"
#include "tools/kitpack/Md5.h"
#include "tools/kitpack/PackList.h"
#include "tools/kitpack/Picture.h"
#include "tools/kitpack/ProgramImage.h"

#include "ByteBuilder.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <zlib.h>

namespace {

// Spells each byte as two lowercase hex digits, high nibble first: 0x3f becomes "3f", and a
// 16-byte digest becomes 32 characters, the form the known-answer table uses.
std::string hex(const uint8_t* bytes, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s;
}

std::string md5Hex(const std::string& s) {
    uint8_t d[16];
    Md5::digest(s.data(), s.size(), d);
    return hex(d, 16);
}

// The 62- and 80-byte inputs need a second 64-byte block once padding and the length are added,
// and the empty input is padding alone.
TEST(Md5, KnownAnswers) {
    struct Case {
        std::string input;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(md5Hex(c.input), c.digest) << c.input;
}

TEST(Md5, PiecewiseEqualsWhole) {
    // Fills 1000 bytes from i * 7 + 3, truncated to char, so pieces taken at different offsets
    // hold different bytes.
    std::string data(1000, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7 + 3);
    // Piece sizes around the 64-byte block: 63, 64 and 65 end pieces before, on and after a block
    // boundary, 1 feeds byte by byte, 3 leaves a last piece of 1 byte (1000 = 333 * 3 + 1), and
    // 500 gives two pieces.
    for (size_t step : {1u, 3u, 63u, 64u, 65u, 500u}) {
        Md5 md5;
        for (size_t at = 0; at < data.size(); at += step)
            md5.update(data.data() + at, std::min(step, data.size() - at));
        uint8_t d[16];
        md5.finish(d);
        EXPECT_EQ(hex(d, 16), md5Hex(data)) << step;
    }
}

// Gives zlib-format output of compress2 at the given level, cut to the size compress2 reports. The
// archive test expects entry data equal to these bytes, so it holds only while the writer
// compresses the same way at the same level.
std::string deflated(const std::string& data, int level) {
    // compressBound is the largest size compress2 can produce, so the buffer is never too small
    // before the resize.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size,
              reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()), level);
    out.resize(size);
    return out;
}

TEST(ArchiveWriter, WritesTheInstallersLayout) {
    ArchiveWriter writer(6);
    std::string error;
    ASSERT_TRUE(writer.add("install.xml", "install.xml", "<a></a>", 0, &error));
    ASSERT_TRUE(writer.add("pic", "pic.pam", "picture", 1, &error));
    std::string archive;
    ASSERT_TRUE(writer.write(archive, &error)) << error;

    const std::string d1 = deflated("<a></a>", 6);
    const std::string d2 = deflated("picture", 6);
    uint8_t md1[16], md2[16];
    Md5::digest("<a></a>", 7, md1);
    Md5::digest("picture", 7, md2);
    qktest::ByteBuilder expected;
    // Header: three fixed words, then 14, the summed compressed size of all entries, the entry
    // count 2, and 40 fill bytes.
    expected.u32(0x63276327).u32(0x75092612).u32(0x78011813);
    expected.u32(14).u32(static_cast<uint32_t>(d1.size() + d2.size())).u32(2).fill(40);
    // Each entry opens with a fixed word, the uncompressed length 7, the compressed length, the
    // flags given to add, and the 16-byte MD5 of the uncompressed data.
    expected.u32(0x63270010).u32(7).u32(static_cast<uint32_t>(d1.size())).u32(0).raw(md1, 16);
    // The source name (add's second argument) comes first in a 300-byte field, then the key (add's
    // first argument) in a 276-byte field, then the compressed bytes.
    expected.fixed("install.xml", 300).fixed("install.xml", 276).raw(d1);
    expected.u32(0x63270010).u32(7).u32(static_cast<uint32_t>(d2.size())).u32(1).raw(md2, 16);
    expected.fixed("pic.pam", 300).fixed("pic", 276).raw(d2);
    // After the last entry: one closing word and 604 fill bytes.
    expected.u32(0x63270003).fill(604);
    EXPECT_EQ(archive, expected.str());
}

TEST(ArchiveWriter, RefusesKeysThatCannotBeFound) {
    ArchiveWriter writer;
    std::string error;
    EXPECT_FALSE(writer.add("", "x", "1", 0, &error));
    // The key field is 276 bytes, so a 276-byte key is refused and 275 bytes is the longest one
    // accepted.
    EXPECT_FALSE(writer.add(std::string(276, 'k'), "x", "1", 0, &error));
    EXPECT_NE(error.find("does not fit"), std::string::npos);
    EXPECT_TRUE(writer.add(std::string(275, 'k'), "x", "1", 0, &error));
    EXPECT_TRUE(writer.add("same", "a", "1", 0, &error));
    // A different source and different data do not help: the key alone decides a duplicate.
    EXPECT_FALSE(writer.add("same", "b", "2", 0, &error));
    EXPECT_EQ(error, "duplicate key \"same\"");
    EXPECT_TRUE(writer.add("Same", "b", "2", 0, &error)); // keys compare byte for byte
    // Three entries: the 275-byte key, "same" and "Same"; the refused calls added nothing.
    EXPECT_EQ(writer.entryCount(), 3u);
}

TEST(ArchiveWriter, LongSourceNamesAreCutAndTheLoaderReadsEverything) {
    qktest::TempDir dir;
    ArchiveWriter writer;
    std::string error;
    const std::string longName(400, 'n');
    const std::string longKey(275, 'k');
    ASSERT_TRUE(writer.add(longKey, longName, "data", 0, &error));
    ASSERT_TRUE(writer.add("empty", "e", "", 0, &error));
    std::string archive;
    ASSERT_TRUE(writer.write(archive, &error));
    qktest::writeFile(dir.file("a.bin"), archive);
    PayloadArchive loaded;
    // The offset argument is 0 because this file holds only the archive, with no program in front
    // of it.
    ASSERT_EQ(loaded.loadPayloadArchive(dir.file("a.bin").c_str(), 0, 0), 0);
    ASSERT_EQ(loaded.entries().size(), 2u);
    // The 400-byte source name comes back as its first 299 bytes, which fit the 300-byte field.
    EXPECT_EQ(std::string(loaded.entries()[0].header.sourceName), longName.substr(0, 299));
    uint32_t length = 0;
    auto data = loaded.extractEntry(longKey.c_str(), &length);
    ASSERT_TRUE(data);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data.get()), length), "data");
    // An empty entry still yields non-null data with length 0, so a null result means only that
    // the key is missing.
    data = loaded.extractEntry("empty", &length);
    ASSERT_TRUE(data);
    EXPECT_EQ(length, 0u);
}

// Built with an explicit length of 16, because a plain literal would stop at its trailing NUL.
const std::string kMark("ARYIMAGEOFFSET_\0", 16);

TEST(ProgramImage, FindsTheOneOffsetWord) {
    std::string error;
    size_t at = 0;
    // "\x7f" stands as a literal of its own because the hex escape would otherwise swallow the
    // following E, a hex digit. The 8 bytes before the 4-byte word put the word at 8 and the mark
    // at 12.
    const std::string program = "\x7f"
                                "ELF...." +
                                std::string("\0\0\0\0", 4) + kMark + "tail";
    ASSERT_TRUE(findArchiveOffsetWord(program, &at, &error));
    EXPECT_EQ(at, 8u);

    EXPECT_FALSE(findArchiveOffsetWord("no mark here", &at, &error));
    EXPECT_NE(error.find("not found"), std::string::npos);
    // The mark without its NUL is no mark.
    EXPECT_FALSE(findArchiveOffsetWord("....ARYIMAGEOFFSET_x", &at, &error));
    EXPECT_FALSE(findArchiveOffsetWord(program + "...." + kMark, &at, &error));
    EXPECT_NE(error.find("more than once"), std::string::npos);
    // A mark with no room for the word before it does not count.
    ASSERT_TRUE(findArchiveOffsetWord(kMark + program, &at, &error));
    EXPECT_EQ(at, 24u);
}

TEST(ProgramImage, PackStoresTheProgramSizeAndAppends) {
    // The word of 0xff bytes must be overwritten with the program's size, 4 + 4 + 16 + 3 = 27, and
    // the archive appended after the unchanged rest.
    const std::string program = "head" + std::string("\xff\xff\xff\xff", 4) + kMark + "end";
    std::string packed, error;
    ASSERT_TRUE(packProgram(program, "ARCHIVE", packed, &error));
    qktest::ByteBuilder expected;
    expected.raw("head").u32(static_cast<uint32_t>(program.size())).raw(kMark).raw("end");
    expected.raw("ARCHIVE");
    EXPECT_EQ(packed, expected.str());
    // A program with no mark is refused.
    EXPECT_FALSE(packProgram("plain", "ARCHIVE", packed, &error));
}

TEST(Picture, NetpbmToImageEntry) {
    std::string entry, error;
    // PPM: 2 x 1, red then green, with a comment.
    const std::string ppmFile = "P6\n# c\n2 1\n255\n" + std::string("\xff\x00\x00\x00\xff\x01", 6);
    ASSERT_TRUE(pictureEntryFromNetpbm(ppmFile, entry, &error)) << error;
    qktest::ByteBuilder ppm;
    // After the width and height words, each pixel becomes blue, green, red and 0xff. Red (ff 00
    // 00) becomes 00 00 ff ff, and (00 ff 01) becomes 01 ff 00 ff.
    ppm.u32(2).u32(1).raw(std::string("\x00\x00\xff\xff\x01\xff\x00\xff", 8));
    EXPECT_EQ(entry, ppm.str());

    const std::string pamHeader =
        "P7\nWIDTH 1\nHEIGHT 2\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    ASSERT_TRUE(pictureEntryFromNetpbm(
        pamHeader + std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8), entry, &error))
        << error;
    qktest::ByteBuilder pam;
    // With an alpha channel, red and blue swap places and alpha is kept: 01 02 03 04 becomes 03 02
    // 01 04.
    pam.u32(1).u32(2).raw(std::string("\x03\x02\x01\x04\x07\x06\x05\x08", 8));
    EXPECT_EQ(entry, pam.str());

    // Refused inputs: plain-text P3, a MAXVAL above 255, 3 bytes where 2 * 2 * 3 = 12 are needed,
    // gray with alpha, a header that ends before ENDHDR, and dimensions whose pixel data the file
    // does not hold.
    const char* bad[] = {"P3\n1 1\n255\n1 2 3",
                         "P6\n1 1\n65535\n123456",
                         "P6\n2 2\n255\nabc",
                         ("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 2\nMAXVAL 255\nTUPLTYPE GRAYSCALE_ALPHA\n"
                          "ENDHDR\nab"),
                         "P7\nWIDTH 1\n",
                         "P6\n99999999 99999999\n255\n"};
    for (const char* b : bad)
        EXPECT_FALSE(pictureEntryFromNetpbm(b, entry, &error)) << b;
}

TEST(PackList, DescriptionFilesByTheInstallersKeys) {
    const char* xml = "<DravoGroupInstallation>"
                      "<FileSet Name=\"A\"><FN>bin\\a.dll</FN><FN Alias=\"b\">x/b.txt</FN>"
                      "<Sub><FN>nested</FN></Sub></FileSet>"
                      "<FileSet><FN>unnamed.txt</FN></FileSet>"
                      "<FileSet Name=\"B\"><FN>..\\installation\\backup.bin</FN>"
                      "<FN>bin/a.dll</FN><FN>/abs/c</FN></FileSet>"
                      "</DravoGroupInstallation>";
    std::vector<PackSource> sources;
    std::string error;
    // A key is the FN text or its Alias with every slash and backslash removed. A path is root, a
    // slash and the text with backslashes turned to slashes, unless it is absolute; an FN inside
    // Sub and a FileSet without Name give nothing.
    ASSERT_TRUE(collectDescriptionFiles(xml, "root", sources, &error)) << error;
    std::vector<std::pair<std::string, std::string>> got;
    for (const PackSource& s : sources)
        got.emplace_back(s.key, s.path);
    // "bin/a.dll" has the key of "bin\a.dll" and the same path: packed once.
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                       {"bina.dll", "root/bin/a.dll"},
                       {"b", "root/x/b.txt"},
                       {"..installationbackup.bin", "root/../installation/backup.bin"},
                       {"absc", "/abs/c"},
                   }));

    sources.clear();
    // "a/b" and "ab" both yield the key "ab" but name different paths, so the second is refused,
    // not merged.
    EXPECT_FALSE(collectDescriptionFiles(
        "<R><FileSet Name=\"A\"><FN>a/b</FN><FN>ab</FN></FileSet></R>", "", sources, &error));
    EXPECT_NE(error.find("duplicate key \"ab\""), std::string::npos);
    sources.clear();
    // An empty FN is refused.
    EXPECT_FALSE(collectDescriptionFiles("<R><FileSet Name=\"A\"><FN></FN></FileSet></R>", "",
                                         sources, &error));
    // An extra entry given first claims its key.
    sources = {{"ab", "elsewhere", false, {}, {}}};
    // The given entry's path differs from the FN's, so the key counts as taken rather than packed
    // once.
    EXPECT_FALSE(collectDescriptionFiles("<R><FileSet Name=\"A\"><FN>ab</FN></FileSet></R>", "",
                                         sources, &error));
}

TEST(PackList, KeyedSources) {
    PackSource s;
    std::string error;
    // The text splits at its first '=' into key and path, and the second argument sets picture.
    ASSERT_TRUE(parseKeyedSource("AppIcon=icons/app.pam", true, s, &error));
    EXPECT_EQ(s.key, "AppIcon");
    EXPECT_EQ(s.path, "icons/app.pam");
    EXPECT_TRUE(s.picture);
    ASSERT_TRUE(parseKeyedSource("k=a=b", false, s, &error));
    EXPECT_EQ(s.path, "a=b");
    // Both sides of the '=' must be non-empty, and one must be present at all.
    for (const char* bad : {"nokey", "=file", "key="})
        EXPECT_FALSE(parseKeyedSource(bad, false, s, &error)) << bad;
}

} // namespace
