/*
 * Each appended record is stored beside its own heap copy of its text, so records_ and texts_ stay
 * index for index and clear drops both together.
 */
#include "installer/engine/PageElementTable.h"

#include <cstring>

void PageElementTable::clear() {
    records_.clear();
    texts_.clear();
}

void PageElementTable::append(const PageElementRecord& record, const char* text) {
    std::unique_ptr<char[]> copy;
    if (text != nullptr) {
        const size_t length = std::strlen(text);
        copy = std::make_unique<char[]>(length + 1);
        std::memcpy(copy.get(), text, length + 1);
    }
    PageElementRecord stored = record;
    // Only the owning pointer moves into texts_; the heap block stays put, so this pointer
    // outlives any vector growth.
    stored.text = copy.get();
    records_.push_back(stored);
    texts_.push_back(std::move(copy));
}

const PageElementRecord* PageElementTable::at(int index) const {
    if (index < 0 || index >= count())
        return nullptr;
    return &records_[static_cast<size_t>(index)];
}
