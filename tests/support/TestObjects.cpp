/*
 * Implements the test mesh object, whose mesh comes from a replaceable function of time and whose
 * evaluation, conversion and render mesh throw once told to fail, and the recording dependent,
 * which holds a growing list of references and logs each change message it receives.
 */
#include "tests/support/TestObjects.h"

TestMeshObject::TestMeshObject() : meshAt_([](TimeValue) { return Mesh(); }) {}

TestMeshObject::TestMeshObject(const Mesh& m) : meshAt_([m](TimeValue) { return m; }) {}

void TestMeshObject::check() const {
    if (failing_)
        throw std::runtime_error("test object told to fail");
}

Mesh TestMeshObject::build(TimeValue t) {
    check();
    // Counted after check, so meshes_ counts only builds that did not throw.
    ++meshes_;
    return meshAt_(t);
}

ObjectState TestMeshObject::Eval(TimeValue) {
    // Counted before check, so failed evaluations are counted too.
    ++evals_;
    check();
    return ObjectState(this);
}

Interval TestMeshObject::ObjectValidity(TimeValue t) {
    return validAt_ ? validAt_(t) : FOREVER;
}

Object* TestMeshObject::ConvertToType(TimeValue t, Class_ID c) {
    if (c != triObjectClassID)
        return nullptr;
    auto* tri = new TriObject;
    tri->mesh = build(t);
    tri->SetValidity(ObjectValidity(t));
    return tri;
}

Mesh* TestMeshObject::GetRenderMesh(TimeValue t, INode*, BOOL& needDelete) {
    // If build throws, needDelete is left FALSE.
    needDelete = FALSE;
    Mesh* m = new Mesh(build(t));
    needDelete = TRUE;
    return m;
}

void TestMeshObject::GetDeformBBox(TimeValue t, Box3& box, Matrix3* tm, BOOL) {
    // Calls the mesh function directly, so it neither checks failure nor counts a mesh.
    box = meshAt_(t).getBoundingBox(tm);
}

ReferenceTarget* TestMeshObject::Clone(RemapDir& remap) {
    auto* c = new TestMeshObject;
    // The functions and failure flag are copied; the counters of the clone start at zero.
    c->meshAt_ = meshAt_;
    c->validAt_ = validAt_;
    c->failing_ = failing_;
    BaseClone(this, c, remap);
    return c;
}

void RecordingDependent::Watch(RefTargetHandle t) {
    // The slot is appended first so its index is valid when the reference is set.
    refs_.push_back(nullptr);
    ReplaceReference(int(refs_.size() - 1), t);
}

int RecordingDependent::Count(RefMessage m) const {
    int n = 0;
    for (const RecordedMessage& r : messages_)
        n += r.message == m;
    return n;
}

RefTargetHandle RecordingDependent::GetReference(int i) {
    // Out-of-range indexes read as null, and SetReference ignores them.
    return i >= 0 && size_t(i) < refs_.size() ? refs_[size_t(i)] : nullptr;
}

void RecordingDependent::SetReference(int i, RefTargetHandle t) {
    if (i >= 0 && size_t(i) < refs_.size())
        refs_[size_t(i)] = t;
}

RefResult RecordingDependent::NotifyRefChanged(const Interval&, RefTargetHandle hTarget,
                                               PartID& partID, RefMessage message) {
    messages_.push_back({hTarget, message, partID});
    return answer_;
}
