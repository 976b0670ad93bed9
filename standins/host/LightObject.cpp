/*
 * Gives light descriptors their default update, saves and loads exclusion lists as flags, count
 * and terminated names, and stands in for the host's exclusion dialog by counting calls and
 * keeping the last list.
 */
#include "standins/host/LightObject.h"

#include "standins/host/INode.h"

ObjLightDesc::~ObjLightDesc() = default;

int ObjLightDesc::Update(TimeValue t, const RendContext&, RenderGlobalContext*, BOOL, BOOL) {
    // A descriptor without a node keeps its previous transforms.
    if (inode != nullptr) {
        lightToWorld = inode->GetObjectTM(t);
        worldToLight = Inverse(lightToWorld);
    }
    return 1;
}

IOResult ExclList::Save(ISave* isave) const {
    ULONG written = 0;
    const uint32_t flags = flags_;
    const uint32_t count = uint32_t(names_.size());
    if (isave->Write(&flags, sizeof flags, &written) != IO_OK ||
        isave->Write(&count, sizeof count, &written) != IO_OK)
        return IO_ERROR;
    for (const std::string& name : names_)
        if (isave->WriteCString(name.c_str()) != IO_OK)
            return IO_ERROR;
    return IO_OK;
}

IOResult ExclList::Load(ILoad* iload) {
    ULONG read = 0;
    uint32_t flags = 0, count = 0;
    // The byte counts are checked as well as the result, so a short read fails before the list is
    // touched.
    if (iload->Read(&flags, sizeof flags, &read) != IO_OK || read != sizeof flags ||
        iload->Read(&count, sizeof count, &read) != IO_OK || read != sizeof count)
        return IO_ERROR;
    // Names go into a local list and are committed with the flags only after every read succeeds,
    // so a failed load leaves the old list whole.
    std::vector<std::string> names;
    for (uint32_t i = 0; i < count; ++i) {
        std::string name;
        // Every name takes at least its terminator, so a count beyond the chunk fails here
        // before it can grow the list without bound.
        if (iload->ReadCString(name) != IO_OK)
            return IO_ERROR;
        names.push_back(std::move(name));
    }
    flags_ = flags;
    names_ = std::move(names);
    return IO_OK;
}

namespace {

int exclusionDialogs = 0;
ExclList* lastExclusionDialogList = nullptr;

} // namespace

BOOL DoExclusionListDialog(ExclList* list) {
    ++exclusionDialogs;
    lastExclusionDialogList = list;
    // A null list is still counted, but the call returns FALSE.
    return list != nullptr;
}

int ExclusionListDialogCount() {
    return exclusionDialogs;
}

ExclList* LastExclusionListDialogList() {
    return lastExclusionDialogList;
}
