/*
 * Turns the system's error codes into short texts for failure reasons, and prepares a save by
 * staging a new file beside the target. begin() checks what the name leads to, gives the staged
 * file the old file's identity and opens a second handle on it for writing; commit() closes that
 * handle, then replaces the target. commit() needs a successful begin(), and reason_ keeps the
 * text of the latest failure.
 */
#include "irradiance/MapFileSystem.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/os/LastError.h"
#include "platform/os/ReplaceFile.h"

namespace fs = std::filesystem;

namespace {

// Errors go into ec, so a path that cannot be examined counts as no folder.
bool isFolder(const std::string& native) {
    std::error_code ec;
    return fs::is_directory(native, ec);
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
        // Unlisted codes become the number itself; 48 bytes hold that text for any 32-bit value.
        std::snprintf(text, sizeof text, "system error %u", code);
        return text;
    }
    }
}

std::string openFailureText(const char* fileName, uint32_t code) {
    // A null name skips the folder test and gives only the system's reason.
    if (fileName && isFolder(os::toNativePath(fileName)))
        return "it is a folder, not a map file";
    return "cannot open it: " + systemErrorText(code);
}

bool MapFileReplacement::begin(const char* fileName) {
    // fileName must not be null: it is read before anything else.
    if (!*fileName) {
        reason_ = "the file name is empty";
        return false;
    }
    os::Folder folder;
    std::string leaf;
    std::string why;
    if (!os::openWriteTarget(os::toNativePath(fileName), true, folder, leaf, &why)) {
        // errno is read right after the failed call, so a missing folder gets its own words and
        // every other failure keeps why.
        reason_ = errno == ENOENT ? "its folder does not exist" : why;
        return false;
    }
    // Looked up inside the opened folder, so the checks below concern the file the name led to.
    const os::Facts old = folder.factsAt(leaf);
    if (old.isFolder) {
        reason_ = "it is a folder";
        return false;
    }
    if (old.exists && !old.isRegular) {
        reason_ = "it is not a regular file";
        return false;
    }
    // An existing file must take writes, as writing it in place would.
    if (old.exists && !folder.mayWrite(leaf)) {
        reason_ = "cannot write it: " + systemErrorText(os::errorFromErrno(errno));
        return false;
    }
    // The old file's mode and owner are given before any content is written, so the data is
    // never readable by more people than the old file allowed.
    staged_.keepOwnerWherePossible();
    // The chain stops at its first failure; takeIdentity runs only when an old file exists.
    if (!staged_.beginIn(folder, leaf) || (old.exists && !staged_.takeIdentity(old)) ||
        !file_.openDuplicate(staged_.descriptor(), os::GENERIC_READ | os::GENERIC_WRITE)) {
        reason_ =
            "cannot create a file in its folder: " + systemErrorText(os::errorFromErrno(errno));
        return false;
    }
    return true;
}

bool MapFileReplacement::commit() {
    // A failed close ends the save before the staged file can replace the target.
    if (!file_.close()) {
        reason_ = "cannot close the new file: " + systemErrorText(os::getLastError());
        return false;
    }
    if (!staged_.commitReplace()) {
        reason_ = "cannot put the new file in place: " + staged_.error();
        return false;
    }
    return true;
}
