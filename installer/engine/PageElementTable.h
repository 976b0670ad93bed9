#pragma once
// The display elements of the page shown last: one record per element, rebuilt whenever a page
// is run. The table owns the elements' texts; a record handed out points at its text, which
// stays valid until the table is cleared or destroyed.
#include <memory>
#include <vector>

enum PageElementKind : int {
    kElementText = 10,
    kElementImage = 11,
    kElementHLine = 12,
    kElementRichEditText = 13,
    kElementProgress = 14,
    kElementList = 15,
};

enum PageElementAlignment : int {
    kAlignNone = 0,
    kAlignLeft = 20,
    kAlignTop = 21,
    kAlignCenter = 22,
    kAlignRight = 23,
    kAlignBottom = 24,
};

struct PageElementRecord {
    char name[100];   // the Name attribute; empty when absent
    int kind;         // PageElementKind
    int x, y, w, h;   // position and size (an Image without w or h: 0, its picture's size)
    const char* text; // the element's text (owned by the table), or null
    int hAlign;       // kAlignLeft, kAlignCenter, kAlignRight or kAlignNone
    int vAlign;       // kAlignTop, kAlignBottom or kAlignNone
};

class PageElementTable {
public:
    PageElementTable() = default;
    PageElementTable(const PageElementTable&) = delete;
    PageElementTable& operator=(const PageElementTable&) = delete;

    // Frees every text and empties the table.
    void clear();
    // Appends a copy of the record whose text is a copy of `text` (null: none).
    void append(const PageElementRecord& record, const char* text);

    int count() const { return static_cast<int>(records_.size()); }
    // The record at index, null outside the table.
    const PageElementRecord* at(int index) const;

private:
    std::vector<PageElementRecord> records_;
    std::vector<std::unique_ptr<char[]>> texts_;
};
