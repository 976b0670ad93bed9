// The run operation: the description is read and parsed, the model tables and the default
// values are built, and the front end takes over.
#include "installer/engine/Installer.h"

#include "installer/engine/UiHandler.h"
#include "installer/engine/model/DefaultValues.h"
#include "installer/engine/records/StagedFile.h"
#include "platform/os/File.h"

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// Descriptions are a few hundred elements; anything this large is not one.
constexpr int64_t kMaxDescriptionSize = PayloadArchive::kMaxWholeEntry;

void logTo(Logger* logger, const char* format, ...) __attribute__((format(printf, 2, 3)));
void logTo(Logger* logger, const char* format, ...) {
    if (logger == nullptr)
        return;
    va_list args;
    va_start(args, format);
    logger->logLineV(format, args);
    va_end(args);
}

void trimTrailingSpace(char* text) {
    size_t length = std::strlen(text);
    while (length > 0 && std::strchr(" \t\r\n\v\f", text[length - 1]) != nullptr)
        text[--length] = '\0';
}

// The private file read whole (see os::readPrivateFile), followed by a NUL; null with the
// reason in `why` when it cannot be used.
std::unique_ptr<char[]> readPrivateText(const char* path, std::string& why) {
    std::string bytes;
    if (!os::readPrivateFile(path, bytes, static_cast<size_t>(kMaxDescriptionSize), &why))
        return nullptr;
    std::unique_ptr<char[]> text(new (std::nothrow) char[bytes.size() + 1]);
    if (!text) {
        why = "there is not enough memory to read it";
        return nullptr;
    }
    std::memcpy(text.get(), bytes.data(), bytes.size());
    text[bytes.size()] = '\0';
    return text;
}

} // namespace

int Installer::readDescription(Logger* logger, std::unique_ptr<char[]>& text) {
    if (!isUninstalling()) {
        logTo(logger, "Decompressing installation file");
        uint32_t length = 0;
        // Its size is known before it is inflated: a small package must not make the
        // installer take gigabytes.
        const int64_t declared = archive_.declaredSize("install.xml");
        std::unique_ptr<unsigned char[]> entry;
        if (declared <= kMaxDescriptionSize)
            entry = archive_.extractEntry("install.xml", &length, kMaxDescriptionSize);
        if (!entry) {
            setFailureReason(declared < 0
                                 ? "the package holds no installation description (install.xml)"
                             : declared > kMaxDescriptionSize
                                 ? "the installation description in the package is larger than " +
                                       std::to_string(kMaxDescriptionSize >> 20) +
                                       " MiB: it cannot be a description"
                                 : "the installation description in the package is damaged");
            logTo(logger, "Error decompressing installation file");
            logTo(logger, "Cannot continue due to error(s)");
            return -1;
        }
        text.reset(reinterpret_cast<char*>(entry.release()));
        return 0;
    }

    logTo(logger, "Reading installation file name from action log");
    char name[512];
    if (archive_.uninstallFile()->readLine(name, sizeof name) == nullptr) {
        setFailureReason("the action log does not name the installation description");
        logTo(logger, "Could not obtain installation file from action log");
        return -1;
    }
    trimTrailingSpace(name);
    logTo(logger, "Reading installation file");
    // The description supplies the programs the uninstall runs: one that another user owns or
    // that others can write is not trusted, as the log and the backup are not. It is judged by
    // the very file then read, opened once; a description that is not there is a failure too.
    std::string why;
    text = readPrivateText(name, why);
    if (!text) {
        setFailureReason(std::string("cannot use the installation description ") + name + ": " +
                         why);
        logTo(logger, "Error reading installation file");
        logTo(logger, "Cannot continue due to error(s)");
        return -1;
    }
    return 0;
}

int Installer::runInstallation(UiHandler* handler, Logger* logger) {
    if (handler == nullptr) {
        logTo(logger, "No installer UI handler specified");
        return -1;
    }
    const bool uninstalling = isUninstalling();
    {
        std::unique_ptr<char[]> text;
        if (readDescription(logger, text) != 0)
            return -1;
        logTo(logger, "Parsing installation file");
        description_.document().parseXml(text.get());
    }
    // A description cut short (or opened by a tag the reader cannot close) would run with
    // whatever part of it was read: it is refused instead.
    if (!description_.document().rootClosed()) {
        setFailureReason("the installation description is incomplete: its outermost element is "
                         "never closed (a cut file, or an XML declaration, comment or "
                         "self-closing tag, which the installer does not read)");
        logTo(logger, "Installation file is incomplete");
        return -1;
    }

    logTo(logger, "Getting product description");
    if (description_.readProductDescription() != 0) {
        if (!description_.problem().empty())
            logTo(logger, "%s", description_.problem().c_str());
        setFailureReason(description_.problem().empty()
                             ? "the installation description has no ProductDesc element"
                             : description_.problem());
        return -1;
    }
    logTo(logger, "Getting file sets");
    // A file the description names but the installer cannot install is refused before
    // anything is changed, rather than skipped by a run that then says it is complete. An
    // uninstall still undoes what its log records.
    if (description_.readFileSets(archive_) != 0 && !uninstalling) {
        logTo(logger, "%s", description_.problem().c_str());
        setFailureReason(description_.problem());
        return -1;
    }
    logTo(logger, "Getting UI dialogs");
    if (description_.readPages(uninstalling) != 0) {
        setFailureReason(uninstalling
                             ? "the installation description has no UninstallDialogs element"
                             : "the installation description has no Dialogs element");
        return -1;
    }
    logTo(logger, "Getting fields");
    description_.readFields(uninstalling);
    logTo(logger, "Initializing default values");
    if (const int result = initDefaultValues(handler); result != 0) {
        setFailureReason(result == kBlankName
                             ? "a default value (DefValues) has an empty or blank Name, under "
                               "which its variable could not be kept for the uninstall"
                         : description_.document().findElement("DefValues", -1) < 0
                             ? "the installation description has no DefValues element"
                             : "the default values could not be set (configuration file not "
                               "found)");
        return -1;
    }

    logTo(logger, "Starting installation UI");
    currentPage_ = 0;
    // Until a copy page has run nothing is installed: no post-install action may run. A wizard
    // without a copy page and with nothing to install only shows its pages and ends on Finish.
    installResult_ = hasCopyPage() || hasInstallWork() ? kNothingInstalled : 0;
    const int result = handler->run();
    logTo(logger, "Ending installation UI");
    handler->close();
    if (result != 0)
        logTo(logger, "There were errors during the installation");
    return result;
}

bool Installer::hasCopyPage() {
    for (const PageRecord& page : description_.pages()) {
        if (std::strcmp(page.name, "CopyProgress") == 0)
            return true;
    }
    return false;
}

bool Installer::hasInstallWork() {
    if (!description_.files().empty())
        return true;
    XmlDocument& document = description_.document();
    std::vector<int> children;
    for (const char* section : {"Environment", "IniFiles", "Shortcuts"}) {
        for (int element = document.findElement(section, -1); element >= 0;
             element = document.findElement(section, element)) {
            children.clear();
            document.getChildren(element, children);
            if (!children.empty())
                return true;
        }
    }
    return false;
}

int Installer::initDefaultValues(UiHandler* handler) {
    const int result = readDefValues(description_.document());
    if (result != 0)
        return result;
    if (isUninstalling())
        return 0;
    char path[512] = {};
    const bool required = getConfigFilePath(path, sizeof path);
    path[sizeof path - 1] = '\0';
    XmlDocument configuration;
    if (configuration.parseXmlFile(path) == XmlDocument::kFileParsed)
        return readDefValues(configuration);
    if (!required)
        return 0;
    if (handler != nullptr)
        handler->messageBox("Configuration file not found. Installation cannot continue.",
                            UiHandler::kOk);
    return -1;
}
