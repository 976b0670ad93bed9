#include "irradiance/MapFileSystem.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

#include "platform/os/FileOps.h"
#include "platform/os/LastError.h"

namespace fs = std::filesystem;

namespace {

// Links followed before a name is taken to loop.
const int kMaxLinkHops = 40;
// Names tried for the new file before giving up.
const int kMaxTemporaryNames = 100;

bool isFolder(const std::string& native) {
    std::error_code ec;
    return fs::is_directory(native, ec);
}

// The file a name leads to: each symbolic link is replaced by its content, read relative to the
// link's own folder. A dangling link leads to the file it names, which the save creates.
bool followLinks(const std::string& native, std::string& target, std::string& reason) {
    fs::path p = native;
    for (int hops = 0;; ++hops) {
        std::error_code ec;
        const fs::file_status st = fs::symlink_status(p, ec);
        if (ec || !fs::is_symlink(st))
            break;
        if (hops == kMaxLinkHops) {
            reason = "too many levels of symbolic links";
            return false;
        }
        const fs::path next = fs::read_symlink(p, ec);
        if (ec) {
            reason = "cannot read the symbolic link: " + ec.message();
            return false;
        }
        p = next.is_absolute() ? next : p.parent_path() / next;
    }
    target = p.string();
    return true;
}

std::string temporaryNameBeside(const std::string& target) {
    static std::atomic<unsigned> counter{0};
    const size_t slash = target.find_last_of('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::random_device random;
    const unsigned tag = random() ^ (counter.fetch_add(1) * 0x9E3779B9u);
    char leaf[32];
    std::snprintf(leaf, sizeof leaf, "~qnmap%08x.tmp", tag);
    return folder + leaf;
}

} // namespace

std::string systemErrorText(uint32_t code) {
    switch (code) {
    case os::ERROR_FILE_NOT_FOUND:
        return "no such file";
    case os::ERROR_PATH_NOT_FOUND:
        return "no such folder";
    case os::ERROR_TOO_MANY_OPEN_FILES:
        return "too many open files";
    case os::ERROR_ACCESS_DENIED:
        return "permission denied";
    case os::ERROR_NOT_ENOUGH_MEMORY:
        return "not enough memory";
    case os::ERROR_SHARING_VIOLATION:
        return "the file is in use";
    case os::ERROR_FILE_EXISTS:
    case os::ERROR_ALREADY_EXISTS:
        return "the file exists";
    case os::ERROR_DISK_FULL:
        return "no space left on the device";
    case os::ERROR_FILENAME_EXCED_RANGE:
        return "the name is too long";
    default: {
        char text[48];
        std::snprintf(text, sizeof text, "system error %u", code);
        return text;
    }
    }
}

std::string openFailureText(const char* fileName, uint32_t code) {
    if (fileName && isFolder(os::toNativePath(fileName)))
        return "it is a folder, not a map file";
    return "cannot open it: " + systemErrorText(code);
}

MapFileReplacement::~MapFileReplacement() {
    if (file_.isOpen())
        file_.close();
    if (!temporary_.empty() && !committed_)
        std::remove(temporary_.c_str());
}

bool MapFileReplacement::begin(const char* fileName) {
    if (!*fileName) {
        reason_ = "the file name is empty";
        return false;
    }
    if (!followLinks(os::toNativePath(fileName), target_, reason_))
        return false;
    if (isFolder(target_)) {
        reason_ = "it is a folder";
        return false;
    }
    // An existing file must take writes, as writing it in place would; a missing one shows
    // whether its folder takes files when the new file is created.
    bool exists = false;
    {
        os::File probe;
        if (probe.open(target_.c_str(), os::GENERIC_READ | os::GENERIC_WRITE, os::FILE_SHARE_READ,
                       os::OPEN_EXISTING)) {
            exists = true;
            probe.close();
        } else if (os::getLastError() == os::ERROR_PATH_NOT_FOUND) {
            reason_ = "its folder does not exist";
            return false;
        } else if (os::getLastError() != os::ERROR_FILE_NOT_FOUND) {
            reason_ = "cannot write it: " + systemErrorText(os::getLastError());
            return false;
        }
    }
    for (int attempt = 0; attempt < kMaxTemporaryNames; ++attempt) {
        const std::string name = temporaryNameBeside(target_);
        if (file_.open(name.c_str(), os::GENERIC_READ | os::GENERIC_WRITE, os::FILE_SHARE_READ,
                       os::CREATE_NEW)) {
            temporary_ = name;
            // Before any content is written, so the data is never readable by more people
            // than the old file allowed.
            if (exists)
                keepIdentityOf(target_);
            return true;
        }
        if (os::getLastError() != os::ERROR_FILE_EXISTS) {
            reason_ = "cannot create a file in its folder: " + systemErrorText(os::getLastError());
            return false;
        }
    }
    reason_ = "cannot create a file in its folder: no free temporary name";
    return false;
}

void MapFileReplacement::keepIdentityOf(const std::string& old) {
    os::copyOwnerAndMode(old.c_str(), temporary_.c_str());
}

bool MapFileReplacement::commit() {
    if (!file_.close()) {
        reason_ = "cannot close the new file: " + systemErrorText(os::getLastError());
        return false;
    }
    std::error_code ec;
    fs::rename(temporary_, target_, ec);
    if (ec) {
        reason_ = "cannot put the new file in place: " + ec.message();
        return false;
    }
    committed_ = true;
    return true;
}
