/*
 * checkDescription runs a Checker over the StrictDocument's flat element list, where elements
 * refer to their children and parent by index and the first element is the root. Checker::check
 * first requires ProductDesc and Dialogs, then checks each element against the names the installer
 * reads, then requires DefValues, and finally checks for CopyProgress pages. checkPageEntries is a
 * separate pass that matches the Image and RichEditText elements of dialog pages against the
 * packed sources. Each check stops at the first problem and writes one "line:column: reason"
 * message.
 */
#include "tools/kitpack/DescriptionCheck.h"

#include "installer/engine/model/DefaultValues.h"
#include "installer/engine/model/InstallationDescription.h"

#include <initializer_list>

namespace {

// True for any byte below 0x20 (tab, line feed and carriage return among them) or DEL; bytes from
// 0x80 up, as in UTF-8 names, pass because each char is read as unsigned.
bool hasControl(const std::string& text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return true;
    }
    return false;
}

// Only ASCII letters change: 'A' to 'Z' move up by 32 to 'a' to 'z', and every other byte stays as
// it is.
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// Compares until either string ends and is true only when both end together: "IMAGE" matches
// "Image", while "Imag" does not.
bool sameNoCase(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return i == a.size() && b[i] == '\0';
}

// anyCase picks sameNoCase over exact ==, so Environment's children may be spelt "append" while
// ProductDesc's must be "Fullname" exactly.
bool oneOf(const std::string& name, std::initializer_list<const char*> names, bool anyCase) {
    for (const char* n : names) {
        if (anyCase ? sameNoCase(name, n) : name == n)
            return true;
    }
    return false;
}

// Joins names for messages: {"Add"} gives "Add", and {"Append", "Replace", "Insert"} gives
// "Append, Replace and Insert".
std::string list(std::initializer_list<const char*> names) {
    std::string out;
    size_t i = 0;
    for (const char* n : names) {
        out += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ");
        out += n;
        ++i;
    }
    return out;
}

// Holds the document and the error slot for one check() run; every rule returns false through
// fail, so the first broken rule ends the whole check with a single message.
class Checker {
public:
    Checker(const StrictDocument& document, std::string* error) : doc_(document), error_(error) {}

    bool check() {
        // -1 means not found; only the first element of each name is recorded, and later ones are
        // still checked by element().
        int productDesc = -1, dialogs = -1, defValues = -1;
        for (size_t i = 0; i < doc_.elements.size(); ++i) {
            const StrictElement& e = doc_.elements[i];
            if (e.name == "ProductDesc" && productDesc < 0)
                productDesc = static_cast<int>(i);
            if (e.name == "Dialogs" && dialogs < 0)
                dialogs = static_cast<int>(i);
            if (e.name == "DefValues" && defValues < 0)
                defValues = static_cast<int>(i);
        }
        // checkDescription refuses an empty list before building a Checker, so front() exists; the
        // missing-element messages point at the root's position.
        const StrictElement& root = doc_.elements.front();
        if (productDesc < 0)
            return fail(root, "the description has no ProductDesc element: the installer cannot "
                              "start without it");
        if (dialogs < 0)
            return fail(root, "the description has no Dialogs element: the installer cannot "
                              "start without it");
        // Every element is checked in document order, nested ones included, so a problem inside
        // any element is reported before a missing DefValues.
        for (const StrictElement& e : doc_.elements) {
            if (!element(e))
                return false;
        }
        if (defValues < 0)
            return fail(root, "the description has no DefValues element: the installer cannot "
                              "start without it (write <DefValues></DefValues> when it sets no "
                              "variable)");
        // Reached only when ProductDesc and Dialogs exist, so dialogs is a valid index here.
        return copyPages(dialogs);
    }

private:
    // The message is prefixed with the element's position, as in "12:5: <Foo> is not read inside
    // <IniFiles>, which holds Add".
    bool fail(const StrictElement& e, const std::string& why) {
        *error_ = std::to_string(e.line) + ":" + std::to_string(e.column) + ": " + why;
        return false;
    }
    const StrictElement& child(int index) const {
        return doc_.elements[static_cast<size_t>(index)];
    }

    // Every child of `e` must bear one of the names, and holds the text the installer reads.
    bool children(const StrictElement& e, std::initializer_list<const char*> names, bool anyCase) {
        for (int c : e.children) {
            if (!oneOf(child(c).name, names, anyCase))
                return fail(child(c), "<" + child(c).name + "> is not read inside <" + e.name +
                                          ">, which holds " + list(names));
            // A child with an allowed name may still hold elements, which textOnly refuses.
            if (!textOnly(child(c)))
                return false;
        }
        return true;
    }

    // An element whose text the installer reads must hold no element: the installer's reader
    // gives an element that holds elements no text, and the element would be skipped.
    bool textOnly(const StrictElement& e) {
        if (e.children.empty())
            return true;
        // Only the first inner element is named, since one message is enough to stop the check.
        const StrictElement& inner = child(e.children.front());
        return fail(inner, "<" + inner.name + "> inside <" + e.name +
                               ">, whose text the "
                               "installer reads: an element that holds elements has no text, and "
                               "the installer would skip it");
    }

    bool element(const StrictElement& e) {
        const std::string& n = e.name;
        // ProductDesc and Uninstall children must match their names exactly; the lists further
        // down accept any case.
        if (n == "ProductDesc") {
            if (!children(e,
                          {"Fullname", "MajorVersion", "MinorVersion", "MinestVersion", "Website",
                           "Supportemail"},
                          false))
                return false;
            // The installer refuses the same names with the same words.
            for (int c : e.children) {
                const StrictElement& f = child(c);
                // Only Fullname goes to productNameProblem; an empty result means no problem, and
                // any other text becomes the message.
                const std::string problem =
                    f.name == "Fullname" ? productNameProblem(f.text.c_str()) : std::string();
                if (!problem.empty())
                    return fail(f, problem);
            }
            return true;
        }
        if (n == "Uninstall")
            return children(
                e, {"InstallLogFile", "InstallBackupFile", "UninstallCmd", "UninstallXmlFile"},
                false);
        if (n == "Environment")
            return children(e, {"Append", "Replace", "Insert"}, true);
        if (n == "IniFiles" || n == "Shortcuts")
            return children(e, {"Add"}, true);
        if (n == "PostInstall" || n == "PreUninstall")
            return children(e, {"RunProgram", "OpenDocument"}, true);
        if (n == "DefValues") {
            if (!children(e, {"Value"}, true))
                return false;
            // The installer refuses the same names.
            for (int c : e.children) {
                // The blank-name test applies only when both Name and DataType are present; a
                // Value lacking either is not refused here.
                const std::string* name = child(c).attribute("Name");
                if (name != nullptr && child(c).attribute("DataType") != nullptr &&
                    isBlankName(name->c_str()))
                    return fail(child(c), "a Value with an empty or blank Name: the installer "
                                          "refuses it, since its variable could not be kept "
                                          "for the uninstall");
            }
            return true;
        }
        if (n == "FileSet")
            return fileSet(e);
        if (n == "Dialogs" || n == "UninstallDialogs") {
            // Each child of Dialogs or UninstallDialogs is a page, and pageElements checks the
            // page's own children.
            for (int page : e.children) {
                if (!pageElements(child(page)))
                    return false;
            }
        }
        // Elements of any name not listed above pass without further checks.
        return true;
    }

    // Only a CopyProgress page installs or uninstalls: a dialog set without one that has
    // something to do would end as if it had done it.
    bool copyPages(int dialogs) {
        bool work = false;
        int uninstallDialogs = -1;
        for (size_t i = 0; i < doc_.elements.size(); ++i) {
            const StrictElement& e = doc_.elements[i];
            // An FN counts as work only when its parent is a FileSet; Environment, IniFiles or
            // Shortcuts count, in exact case here, only when they have at least one child.
            work = work || (e.name == "FN" && e.parent >= 0 && child(e.parent).name == "FileSet") ||
                   (oneOf(e.name, {"Environment", "IniFiles", "Shortcuts"}, false) &&
                    !e.children.empty());
            // Only the first UninstallDialogs is checked, as with Dialogs.
            if (e.name == "UninstallDialogs" && uninstallDialogs < 0)
                uninstallDialogs = static_cast<int>(i);
        }
        if (work && !hasCopyPage(child(dialogs)))
            return fail(child(dialogs),
                        "<Dialogs> has no CopyProgress page: the files, environment variables, "
                        ".ini entries and shortcuts of the description would never be installed");
        // Unlike Dialogs, an UninstallDialogs needs a CopyProgress page even when the description
        // has no work.
        if (uninstallDialogs >= 0 && !hasCopyPage(child(uninstallDialogs)))
            return fail(child(uninstallDialogs),
                        "<UninstallDialogs> has no CopyProgress page: an uninstall would undo "
                        "nothing and still remove the product's uninstall entry");
        return true;
    }
    bool hasCopyPage(const StrictElement& pages) const {
        for (int page : pages.children) {
            // The page name must be exactly "CopyProgress"; other spellings of case do not count.
            if (child(page).name == "CopyProgress")
                return true;
        }
        return false;
    }

    bool fileSet(const StrictElement& e) {
        const std::string* name = e.attribute("Name");
        if (name == nullptr)
            return fail(e, "a FileSet without Name: the installer leaves it out with all its "
                           "files");
        for (int c : e.children) {
            const StrictElement& fn = child(c);
            // FN must match exactly, unlike the page elements, which accept any case.
            if (fn.name != "FN")
                return fail(fn, "<" + fn.name + "> is not read inside <FileSet>, which holds FN");
            if (!textOnly(fn))
                return false;
            if (fn.attribute("Dest") == nullptr)
                return fail(fn, "FN \"" + fn.text + "\" of file set \"" + *name +
                                    "\" has no Dest: the installer installs no file without a "
                                    "destination");
            // The installer's records are lines of tab-separated fields: a name with a line
            // break or a tab could not be recorded, so the file could never be installed.
            const std::string* dest = fn.attribute("Dest");
            const std::string* alias = fn.attribute("Alias");
            if (hasControl(fn.text) || hasControl(*dest) || (alias && hasControl(*alias)))
                return fail(fn, "an FN of file set \"" + *name +
                                    "\" holds a line break, a tab or another control character "
                                    "in its name, Dest or Alias: the installer cannot record "
                                    "such a file");
        }
        return true;
    }

    bool pageElements(const StrictElement& page) {
        // The six display elements that take a position and, except Image, a size.
        static const std::initializer_list<const char*> kDisplay = {
            "Text", "Image", "HLine", "RichEditText", "Progress", "List"};
        for (int c : page.children) {
            const StrictElement& e = child(c);
            if (oneOf(e.name, kDisplay, true)) {
                if (!textOnly(e))
                    return false;
                if (e.attribute("x") == nullptr || e.attribute("y") == nullptr)
                    return fail(e, "page element <" + e.name +
                                       "> needs both x and y: the installer leaves it out "
                                       "without them");
                // Image alone may lack w and h; the other five display elements need all four of
                // x, y, w and h.
                if (!sameNoCase(e.name, "Image") &&
                    (e.attribute("w") == nullptr || e.attribute("h") == nullptr))
                    return fail(e, "page element <" + e.name +
                                       "> needs both w and h: the installer leaves it out "
                                       "without them (only an Image takes its picture's size)");
            } else if (sameNoCase(e.name, "Field")) {
                if (!textOnly(e))
                    return false;
                const std::string* type = e.attribute("Type");
                // The attribute name "Type" is matched exactly, but its value may be in any case,
                // so "checkbox" passes.
                if (type == nullptr ||
                    !oneOf(*type, {"Directory", "CheckBox", "RadioButtons"}, true))
                    return fail(e, "a Field's Type must be Directory, CheckBox or RadioButtons: "
                                   "the installer shows no control for any other");
            } else if (!sameNoCase(e.name, "TestApp")) {
                return fail(e, "<" + e.name + "> is not a page element (a page of <" + page.name +
                                   "> holds Text, Image, HLine, RichEditText, Progress, List, "
                                   "Field and TestApp)");
            }
        }
        return true;
    }

    const StrictDocument& doc_;
    std::string* error_;
};

} // namespace

// error must not be null; an empty element list is reported at 1:1, since there is no element to
// place the message.
bool checkDescription(const StrictDocument& document, std::string* error) {
    if (document.elements.empty()) {
        *error = "1:1: the description has no root element";
        return false;
    }
    return Checker(document, error).check();
}

bool checkPageEntries(const StrictDocument& document, const std::vector<PackSource>& sources,
                      std::string* error) {
    // A picture needs a source flagged as a picture with that key, while other entries take any
    // source with the key; "install.xml" counts as packed for a non-picture even without a source.
    const auto packed = [&](const std::string& key, bool picture) {
        for (const PackSource& s : sources) {
            if (s.key == key && (s.picture || !picture))
                return true;
        }
        return !picture && key == "install.xml";
    };
    // Every Dialogs and UninstallDialogs element is searched, not only the first, but only the
    // direct children of their pages.
    for (const StrictElement& pages : document.elements) {
        if (pages.name != "Dialogs" && pages.name != "UninstallDialogs")
            continue;
        for (int p : pages.children) {
            for (int c : document.elements[static_cast<size_t>(p)].children) {
                const StrictElement& e = document.elements[static_cast<size_t>(c)];
                const bool image = sameNoCase(e.name, "Image");
                if (!image && !sameNoCase(e.name, "RichEditText"))
                    continue;
                // Any Image or RichEditText on an uninstall page fails, whether or not its entry
                // is packed.
                if (pages.name == "UninstallDialogs") {
                    *error = std::to_string(e.line) + ":" + std::to_string(e.column) + ": <" +
                             e.name +
                             "> on an uninstall page: the uninstaller reads no package, so it "
                             "shows nothing there";
                    return false;
                }
                if (packed(e.text, image))
                    continue;
                std::string why = "<" + e.name + "> names the " + (image ? "picture" : "entry") +
                                  " \"" + e.text + "\", which the package does not hold";
                // For an Image "logo" packed only as a plain entry, the hint reads "as a picture:
                // pack it with --image logo=FILE.ppm".
                if (image && packed(e.text, false))
                    why += " as a picture: pack it with --image " + e.text + "=FILE.ppm";
                else
                    why += std::string(": give it with ") + (image ? "--image " : "--entry ") +
                           (e.text.empty() ? "KEY" : e.text) + "=FILE";
                *error = std::to_string(e.line) + ":" + std::to_string(e.column) + ": " + why;
                return false;
            }
        }
    }
    return true;
}
