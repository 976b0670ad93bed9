#pragma once
// The class descriptor pattern of the plug-in libraries: one static descriptor a class,
// answering the host from its row of the tables (plugins/common/PluginTables.h) and making
// objects with their parameter blocks.
#include "plugins/common/PluginTables.h"
#include "standins/host/ClassDesc2.h"

class ReferenceMaker;

class PluginClassDesc : public ClassDesc2 {
public:
    explicit PluginClassDesc(const plugintables::ClassRow& row) : row_(row) {}

    int IsPublic() override { return 1; }
    // A new object of the class, then its automatic parameter blocks (after
    // prepareParamBlocks); NULL when the object cannot be made.
    void* Create(BOOL loading = FALSE) override;
    const MCHAR* ClassName() override { return row_.className; }
    SClass_ID SuperClassID() override { return row_.superClassID; }
    Class_ID ClassID() override { return Class_ID(row_.classIDA, row_.classIDB); }
    const MCHAR* Category() override { return row_.category; }
    const MCHAR* InternalName() override { return row_.internalName; }
    // The library's module handle (plugins/common/PluginEntry.h); none for rows that keep the
    // host's default.
    HINSTANCE HInstance() override;

    const plugintables::ClassRow& row() const { return row_; }

protected:
    // A new object of the class on the host heap, constructed; none when it cannot be made.
    virtual ReferenceMaker* newObject(BOOL loading) = 0;
    // Runs before the blocks are made (libraries that prepare their descriptors do it here).
    virtual void prepareParamBlocks() {}

private:
    const plugintables::ClassRow& row_;
};
