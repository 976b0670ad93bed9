// Fuzz entry of the environment variables the programs read. The input's NUL-separated pieces
// are TMPDIR, XDG_STATE_HOME, HOME, QK_REGISTRY_ROOT and QK_EVENT_PREFIX (a missing piece leaves
// the variable unset; the event prefix gets a head of this process's own). Every path stays inside
// this process's folder: the entry works from a folder there, an absolute path is moved below it,
// and a ".." step is renamed. Each reader is then used as the programs use it: the run's private
// temporary folder is made and removed, the per-user state folder is made, the registry store is
// written and read back, and a named event whose name the prefix allows is created, signalled and
// taken.
#include "FuzzSupport.h"
#include "platform/os/File.h"
#include "platform/os/NamedEvent.h"
#include "platform/os/Registry.h"
#include "platform/os/SystemPaths.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char* const kNames[] = {"TMPDIR", "XDG_STATE_HOME", "HOME", "QK_REGISTRY_ROOT",
                              "QK_EVENT_PREFIX"};

const std::string& workFolder() {
    static const std::string folder = [] {
        const std::string made = qkfuzz::file("work");
        std::filesystem::create_directories(made);
        return made;
    }();
    return folder;
}

// The path inside the work folder: ".." steps renamed, an absolute path moved below it.
std::string confined(std::string path) {
    for (size_t at = path.find(".."); at != std::string::npos; at = path.find("..", at))
        path.replace(at, 2, "__");
    return !path.empty() && path[0] == '/' ? workFolder() + "/abs" + path : path;
}

bool startsWith(const std::string& text, const std::string& head) {
    return text.compare(0, head.size(), head) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Relative paths land in the work folder; libFuzzer's own paths are relative to the folder
    // it started in, which is given back before the entry returns.
    std::error_code ec;
    const std::filesystem::path started = std::filesystem::current_path(ec);
    qkfuzz::check(!ec && ::chdir(workFolder().c_str()) == 0);
    std::vector<std::string> pieces;
    size_t start = 0;
    for (size_t i = 0; i < size && pieces.size() < 5; ++i) {
        if (data[i] == 0) {
            pieces.emplace_back(reinterpret_cast<const char*>(data) + start, i - start);
            start = i + 1;
        }
    }
    if (pieces.size() < 5 && start < size)
        pieces.emplace_back(reinterpret_cast<const char*>(data) + start, size - start);
    for (size_t i = 0; i < 5; ++i) {
        if (i >= pieces.size()) {
            ::unsetenv(kNames[i]);
            continue;
        }
        // The event prefix is a name, not a path; this process's own head keeps its events
        // apart from every other program's.
        const std::string value =
            i == 4 ? "qkfuzz" + std::to_string(::getpid()) + "-" + pieces[i] : confined(pieces[i]);
        ::setenv(kNames[i], value.c_str(), 1);
    }
    // Without TMPDIR the programs take the shared /tmp: the entry keeps to its own folder.
    if (pieces.empty() || pieces[0].empty())
        ::setenv("TMPDIR", workFolder().c_str(), 1);

    char temp[260];
    const uint32_t length = os::getTempPath(sizeof temp, temp);
    qkfuzz::check(length < sizeof temp);
    if (length != 0)
        qkfuzz::check(std::strlen(temp) == length && temp[length - 1] == '/');
    const std::string run = os::runTempFolder();
    if (!run.empty()) {
        struct stat st {};
        qkfuzz::check(::stat(run.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
        qkfuzz::check((st.st_mode & 0777) == 0700);
        // A backslash is the layer's separator, in TMPDIR as anywhere else.
        qkfuzz::check(startsWith(run, os::toNativePath(temp)));
        qkfuzz::check(os::removeRunTempFolder());
        qkfuzz::check(::stat(run.c_str(), &st) != 0);
    }

    const std::string state = os::userStateFolder("kitsetup");
    if (!state.empty()) {
        struct stat st {};
        qkfuzz::check(state[0] == '/' && state.size() > 10 &&
                      state.compare(state.size() - 10, 10, "/kitsetup/") == 0);
        qkfuzz::check(::stat(state.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
    }

    os::RegistryKey key;
    if (key.create(os::RegistryHive::CurrentUser, "Software\\Fuzz", os::KEY_ALL_ACCESS) ==
        os::ERROR_SUCCESS) {
        if (key.setString("Value", "text") == os::ERROR_SUCCESS) {
            os::RegistryKey again;
            qkfuzz::check(again.open(os::RegistryHive::CurrentUser, "Software\\Fuzz",
                                     os::KEY_READ) == os::ERROR_SUCCESS);
            char text[16] = {};
            uint32_t textSize = sizeof text;
            uint32_t type = 0;
            qkfuzz::check(again.queryValue("Value", &type, text, &textSize) == os::ERROR_SUCCESS);
            qkfuzz::check(type == os::REG_SZ && std::strcmp(text, "text") == 0);
        }
        key.close();
    }

    for (const char* name : {"QuonUninstallerStart", "QuonUninstallerEnd"}) {
        if (!os::NamedEvent::nameProblem(name).empty())
            continue;
        os::NamedEvent event;
        qkfuzz::check(event.create(name));
        qkfuzz::check(event.set());
        qkfuzz::check(event.wait(0));
    }

    for (const auto& entry : std::filesystem::directory_iterator(workFolder(), ec))
        std::filesystem::remove_all(entry.path(), ec);
    qkfuzz::check(::chdir(started.c_str()) == 0);
    return 0;
}
