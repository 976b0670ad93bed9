/*
 * Implements the image reader's class descriptor, reading every name and id from one plugin table
 * row, and holds the library's single descriptor object along with the module handle and entry
 * forwarding used by the exports.
 */
#include "plugins/rawimage/BMPClassDesc.h"

#include "plugins/common/PluginEntry.h"
#include "plugins/common/PluginTables.h"
#include "plugins/rawimage/BitmapIO_BMP.h"

#include <new>

namespace {

const plugintables::ClassRow& row = plugintables::kBMPClass;

// Built by the library's static initialiser, destroyed when the library is unloaded.
BMPClassDesc bmpClassDesc;

} // namespace

void* BMPClassDesc::Create(BOOL /*loading*/) {
    // Nothrow new gives null when memory runs out.
    return new (std::nothrow) BitmapIO_BMP;
}

const MCHAR* BMPClassDesc::ClassName() {
    return row.className;
}

SClass_ID BMPClassDesc::SuperClassID() {
    return row.superClassID;
}

Class_ID BMPClassDesc::ClassID() {
    return Class_ID(row.classIDA, row.classIDB);
}

const MCHAR* BMPClassDesc::Category() {
    return row.category;
}

BMPClassDesc* GetBMPClassDesc() {
    return &bmpClassDesc;
}

namespace quonraw {

HINSTANCE moduleHandle() {
    return hInstance;
}

BOOL entry(HINSTANCE module, ULONG reason) {
    // Passes no third argument to imageReaderEntry.
    return imageReaderEntry(module, reason, nullptr);
}

} // namespace quonraw
