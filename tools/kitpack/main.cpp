// kitpack: builds a self-extracting installer. It packs an installation description, the files
// its file sets name and any extra entries into a payload archive, and writes a copy of the
// installer program whose archive-offset word points behind the program, followed by the archive.
// Strip the program before packing it: the offset is the size of the program as given.
#include "installer/engine/payload/ArchiveFormat.h"
#include "tools/kitpack/ArchiveWriter.h"
#include "tools/kitpack/DescriptionCheck.h"
#include "tools/kitpack/InstallPlaces.h"
#include "tools/kitpack/PackList.h"
#include "tools/kitpack/PageFit.h"
#include "tools/kitpack/Picture.h"
#include "tools/kitpack/ProgramImage.h"
#include "tools/kitpack/StrictXml.h"

#include "platform/os/ReplaceFile.h"
#include "platform/os/StagedFile.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const kUsage =
    "usage: kitpack --program FILE --description FILE --output FILE [--root DIR]\n"
    "               [--entry KEY=FILE]... [--image KEY=FILE]...\n"
    "  --program      the installer program (already stripped)\n"
    "  --description  the installation description, packed as \"install.xml\"\n"
    "  --output       the self-extracting installer to write\n"
    "  --root         folder the description's source paths are relative to\n"
    "                 (default: the description's folder)\n"
    "  --entry        an extra entry: the file's bytes under KEY\n"
    "  --image        an extra picture entry from a binary PPM or PAM file\n"
    "  --help         print this text\n"
    "The description must be XML the installer reads: no XML declaration, comments,\n"
    "self-closing tags or entity references; kitpack refuses them with their line and column.\n";

bool readWhole(const std::string& path, std::string& bytes, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot open \"" + path + "\"";
        return false;
    }
    // Read piece by piece: a read error (a folder opens, but cannot be read) sets badbit on the
    // stream read from, where copying the whole buffer at once would only fail silently.
    std::string content;
    char piece[65536];
    while (in.read(piece, sizeof piece) || in.gcount() > 0)
        content.append(piece, static_cast<size_t>(in.gcount()));
    if (in.bad()) {
        std::error_code ec;
        *error = "cannot read \"" + path + "\"" +
                 (fs::is_directory(path, ec) ? ": it is a folder, not a file" : "");
        return false;
    }
    bytes.swap(content);
    return true;
}

// Writes beside the target and renames, so a failure leaves an existing file as it was. A link
// at the name is written through to its target (kept as a link) where no other user can have
// planted it (platform/os/ReplaceFile.h); the link is never replaced by the program.
bool writeProgram(const std::string& path, const std::string& bytes, fs::perms perms,
                  std::string* error) {
    os::Folder folder;
    std::string leaf;
    std::string why;
    if (!os::openWriteTarget(path, true, folder, leaf, &why)) {
        *error = "cannot write \"" + path + "\": " + why;
        return false;
    }
    os::StagedFile staged;
    if (!staged.beginIn(folder, leaf) || !staged.write(bytes.data(), bytes.size()) ||
        !staged.commitOver(static_cast<unsigned>(perms) & 07777)) {
        *error = "cannot write \"" + path + "\": " + staged.error();
        return false;
    }
    return true;
}

struct Options {
    std::string program;
    std::string description;
    std::string output;
    std::string root;
    bool haveRoot = false;
    bool help = false;
    std::vector<PackSource> extras;
};

bool parseArguments(int argc, char** argv, Options& o, std::string* error) {
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // The installer's own options are written with one dash: "-help" is asked for too.
        if (option == "--help" || option == "-help" || option == "-h") {
            o.help = true;
            return true;
        }
        if (option != "--program" && option != "--description" && option != "--output" &&
            option != "--root" && option != "--entry" && option != "--image") {
            *error = "unknown option " + option;
            return false;
        }
        if (i + 1 >= argc) {
            *error = "missing value after " + option;
            return false;
        }
        const std::string value = argv[++i];
        if (option == "--program") {
            o.program = value;
        } else if (option == "--description") {
            o.description = value;
        } else if (option == "--output") {
            o.output = value;
        } else if (option == "--root") {
            o.root = value;
            o.haveRoot = true;
        } else {
            PackSource source;
            if (!parseKeyedSource(value, option == "--image", source, error))
                return false;
            o.extras.push_back(source);
        }
    }
    if (o.program.empty() || o.description.empty() || o.output.empty()) {
        *error = "--program, --description and --output are required";
        return false;
    }
    // The installer opens itself by its own path, in which it reads every '\' as a folder
    // separator, and reads its command line as the system it was written for does, where a
    // program's name cannot hold a '"': under such a name it could not find its package.
    std::error_code ec;
    const std::string whole = fs::absolute(o.output, ec).string();
    if (whole.find_first_of("\\\"") != std::string::npos) {
        *error = "--output \"" + whole +
                 "\": the installer could not open itself under a name that holds a '\\' (it "
                 "reads it as a folder separator) or a '\"' (its command line cannot carry it); "
                 "choose a name without them";
        return false;
    }
    return true;
}

// Refuses a source under the key "install.xml", which the description itself fills; the
// description may be shipped through it as itself.
bool refuseDescriptionKey(const Options& o, const std::vector<PackSource>& sources,
                          std::string* error) {
    std::error_code same;
    for (const PackSource& s : sources) {
        if (s.key != "install.xml" || fs::equivalent(s.path, o.description, same))
            continue;
        if (s.fileSet.empty()) {
            *error = std::string(s.picture ? "--image" : "--entry") + " install.xml=" + s.path +
                     ": the key \"install.xml\" is the installation description's own "
                     "entry, packed from --description; give this file another key";
            return false;
        }
        *error = "file \"" + s.source + "\" of file set \"" + s.fileSet +
                 "\" would be packed under the key \"install.xml\", which is the installation "
                 "description's own entry; give it another key with an Alias attribute "
                 "(for example <FN Dest=\"...\" Alias=\"product-install.xml\">" +
                 s.source + "</FN>): it is still installed as " +
                 fs::path(s.path).filename().string();
        return false;
    }
    return true;
}

// Reads one source into the archive, a picture converted to the installer's entry (whose size
// is recorded for the page check).
bool addSource(const Options& o, const std::string& root, const PackSource& s,
               ArchiveWriter& writer, PictureSizes& pictures, std::string* error) {
    std::string data;
    if (!readWhole(s.path, data, error)) {
        if (!s.fileSet.empty())
            *error +=
                " (file \"" + s.source + "\" of file set \"" + s.fileSet +
                "\"; source paths are relative to " +
                (o.haveRoot ? "the --root folder \"" + root + "\""
                            : "the description's folder \"" + (root.empty() ? "." : root) + "\"") +
                ")";
        return false;
    }
    if (s.picture) {
        std::string picture;
        if (!pictureEntryFromNetpbm(data, picture, error)) {
            *error = "\"" + s.path + "\": " + *error;
            return false;
        }
        data.swap(picture);
        const auto* head = reinterpret_cast<const uint8_t*>(data.data());
        pictures[s.key] = {readLe32(head), readLe32(head + 4)};
    }
    return writer.add(s.key, fs::path(s.path).filename().string(), std::move(data),
                      s.picture ? kEntryFlagImage : 0, error);
}

// The package's permissions: the program's, or the owner's alone when they cannot be read.
fs::perms programPerms(const std::string& program) {
    std::error_code ec;
    fs::perms perms = fs::status(program, ec).permissions();
    if (ec)
        perms = fs::perms::owner_read | fs::perms::owner_write | fs::perms::owner_exec;
    return perms;
}

bool pack(const Options& o, std::string* error) {
    std::string program, description;
    if (!readWhole(o.program, program, error) || !readWhole(o.description, description, error))
        return false;
    const std::string root = o.haveRoot ? o.root : fs::path(o.description).parent_path().string();
    StrictDocument strict;
    std::string why;
    if (!readStrictXml(description, strict, &why) || !checkDescription(strict, &why) ||
        !checkInstallPlaces(strict, &why)) {
        *error = o.description + ":" + why;
        return false;
    }

    ArchiveWriter writer;
    if (!writer.add("install.xml", fs::path(o.description).filename().string(), description, 0,
                    error))
        return false;
    std::vector<PackSource> sources = o.extras;
    if (!collectDescriptionFiles(description, root, sources, error))
        return false;
    if (!checkPageEntries(strict, sources, &why)) {
        *error = o.description + ":" + why;
        return false;
    }
    if (!refuseDescriptionKey(o, sources, error))
        return false;
    PictureSizes pictures;
    for (const PackSource& s : sources) {
        if (s.key != "install.xml" && !addSource(o, root, s, writer, pictures, error))
            return false;
    }
    if (!checkPageFit(strict, pictures, &why)) {
        *error = o.description + ":" + why;
        return false;
    }

    std::string archive, packed;
    if (!writer.write(archive, error) || !packProgram(program, archive, packed, error))
        return false;
    return writeProgram(o.output, packed, programPerms(o.program), error);
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    std::string error;
    if (!parseArguments(argc, argv, options, &error)) {
        std::fprintf(stderr, "kitpack: %s\n%s", error.c_str(), kUsage);
        return 2;
    }
    if (options.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!pack(options, &error)) {
        std::fprintf(stderr, "kitpack: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
