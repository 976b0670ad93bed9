/*
 * Checks that every page element of an installation description lies inside the wizard's page
 * area. checkPageFit walks each page of Dialogs and UninstallDialogs, builds a Box for each
 * element it can measure, and stops at the first box that does not fit. fieldBox places fields and
 * also advances a running y that starts at 85 on each page, so a field without its own y lands
 * below the previous one. Images take their size from the pictures map, and other elements use
 * their w and h.
 */
#include "tools/kitpack/PageFit.h"

#include "installer/engine/EngineText.h"

#include <algorithm>

namespace {

// In 64 bits, so that no sum of two coordinates overflows.
struct Box {
    int64_t left = 0, top = 0, right = 0, bottom = 0;
};

// Edges may touch the border: a box ending at x 494 or y 324 still fits.
bool fits(const Box& b) {
    return b.left >= 0 && b.top >= 0 && b.right <= kPageWidth && b.bottom <= kPageHeight;
}

std::string where(const StrictElement& e) {
    return std::to_string(e.line) + ":" + std::to_string(e.column) + ": ";
}

std::string describe(const Box& b) {
    return "from (" + std::to_string(b.left) + ", " + std::to_string(b.top) + ") to (" +
           std::to_string(b.right) + ", " + std::to_string(b.bottom) + ")";
}

std::string pageArea() {
    return "the page area of the wizard is " + std::to_string(kPageWidth) + " x " +
           std::to_string(kPageHeight) + " pixels (x 0 to " + std::to_string(kPageWidth) +
           ", y 0 to " + std::to_string(kPageHeight) +
           "), above the line over its buttons, which the element would cover";
}

// A missing attribute reads as 0.
int64_t number(const StrictElement& e, const char* name) {
    const std::string* value = e.attribute(name);
    return value == nullptr ? 0 : engine::decimalValue(value->c_str());
}

// The place the wizard gives a field's controls, from the x and the running y it is given; y
// moves below the field, where the next field without a y of its own goes.
Box fieldBox(const StrictElement& field, int64_t x, int64_t& y) {
    const std::string* type = field.attribute("Type");
    const std::string kind = type == nullptr ? std::string() : *type;
    Box b{x + 10, y, x + 10 + std::max<int64_t>(0, 296 - x), y + 16};
    if (engine::equalsNoCase(kind.c_str(), "RadioButtons")) {
        const std::string* content = field.attribute("Content");
        // One radio button per ';'-separated item, so Content "a;b;c" gives 3.
        const int items =
            1 + (content == nullptr
                     ? 0
                     : static_cast<int>(std::count(content->begin(), content->end(), ';')));
        // With 3 items at y 85, the box ends at 85+25+48+16 = 174 and the next field starts at
        // 85+25+72+6 = 188.
        b.bottom = y + 25 + 24 * (items - 1) + 16;
        y += 25 + 24 * items + 6;
    } else if (engine::equalsNoCase(kind.c_str(), "Directory")) {
        // The edit box below the label, and the Browse... button beside the label.
        b.top = y - 4;
        // The right edge reaches at least 482; at x 0 both terms are 482. The next field starts 56
        // pixels lower.
        b.right = std::max<int64_t>(x + 10 + std::max<int64_t>(0, 472 - x), 382 + 100);
        b.bottom = y + 38;
        y += 56;
    } else {
        y += 24;
    }
    return b;
}

} // namespace

bool checkPageFit(const StrictDocument& document, const PictureSizes& pictures,
                  std::string* error) {
    for (const StrictElement& pages : document.elements) {
        // The uninstaller shows no pictures and no fields, but its texts, lines and lists are
        // drawn in the same window.
        if (pages.name != "Dialogs" && pages.name != "UninstallDialogs")
            continue;
        const bool installing = pages.name == "Dialogs";
        for (int p : pages.children) {
            // Each page restarts the running field y at 85.
            int64_t fieldY = 85;
            for (int c : document.elements[static_cast<size_t>(p)].children) {
                const StrictElement& e = document.elements[static_cast<size_t>(c)];
                Box box;
                std::string what;
                if (engine::equalsNoCase(e.name.c_str(), "Field")) {
                    // Fields on uninstall pages are not measured.
                    if (!installing)
                        continue;
                    const int64_t y = number(e, "y");
                    // A y of -1 counts as absent and keeps the running y.
                    if (e.attribute("y") != nullptr && y != -1)
                        fieldY = y;
                    // Likewise, an x of -1 or no x puts the field at x 0.
                    const int64_t x =
                        e.attribute("x") != nullptr && number(e, "x") != -1 ? number(e, "x") : 0;
                    box = fieldBox(e, x, fieldY);
                    what = "the controls of the field for \"" + e.text + "\"";
                } else if (engine::equalsNoCase(e.name.c_str(), "Image")) {
                    auto picture = pictures.find(e.text);
                    // An Image whose text names no known picture is not measured here.
                    if (picture == pictures.end())
                        continue;
                    const int64_t x = number(e, "x"), y = number(e, "y");
                    const auto [w, h] = picture->second;
                    // The picture's own width and height set the box, whatever w and h say.
                    box = {x, y, x + w, y + h};
                    what = "the picture \"" + e.text + "\" (" + std::to_string(w) + " x " +
                           std::to_string(h) + " pixels; a picture is shown at its own size)";
                } else if (e.attribute("w") != nullptr && e.attribute("h") != nullptr) {
                    const int64_t x = number(e, "x"), y = number(e, "y");
                    box = {x, y, x + number(e, "w"), y + number(e, "h")};
                    what = "<" + e.name + ">";
                } else {
                    continue;
                }
                if (!fits(box)) {
                    *error = where(e) + what + " on page <" +
                             document.elements[static_cast<size_t>(p)].name +
                             ">: " + describe(box) + ", beyond the page: " + pageArea();
                    return false;
                }
            }
        }
    }
    return true;
}
