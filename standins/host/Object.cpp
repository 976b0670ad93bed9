/*
 * Gives GeomObject a default render mesh by converting to a TriObject and copying its mesh, and
 * lets a TriObject clone its mesh and validity.
 */
#include "standins/host/Object.h"

Mesh* GeomObject::GetRenderMesh(TimeValue t, INode*, BOOL& needDelete) {
    needDelete = FALSE;
    if (!CanConvertToType(triObjectClassID))
        return nullptr;
    Object* o = ConvertToType(t, triObjectClassID);
    auto* tri = dynamic_cast<TriObject*>(o);
    if (!tri) {
        // A converted object other than this belongs to the caller and is deleted even when it is
        // not a TriObject.
        if (o && o != this)
            o->DeleteThis();
        return nullptr;
    }
    // The copy outlives the temporary TriObject deleted below, which is why the caller must delete
    // it.
    Mesh* m = new Mesh(tri->mesh);
    needDelete = TRUE;
    if (tri != this)
        tri->DeleteThis();
    return m;
}

ReferenceTarget* TriObject::Clone(RemapDir& remap) {
    auto* c = new TriObject;
    c->mesh = mesh;
    c->validity_ = validity_;
    BaseClone(this, c, remap);
    return c;
}
