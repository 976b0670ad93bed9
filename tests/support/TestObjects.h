#pragma once
// Scene objects and a dependent for tests.
//
// TestMeshObject is a geometric object whose mesh and validity are functions of time; it
// counts its evaluations and the meshes it builds, and can be told to fail, which makes its
// evaluation and its mesh throw (as a faulty host object would).
// TestPlainObject is an object of a chosen super class with nothing to show (a "shape" or a
// "light" for tests that must tell objects apart).
// RecordingDependent refers to targets and records every message they send it.
#include <functional>
#include <stdexcept>
#include <vector>

#include "standins/host/Object.h"

inline const Class_ID testMeshObjectClassID(0x7e570010, 0);
inline const Class_ID testPlainObjectClassID(0x7e570011, 0);

class TestMeshObject : public GeomObject {
public:
    TestMeshObject();
    // A mesh that does not change (valid forever).
    explicit TestMeshObject(const Mesh& m);

    void SetMeshFunction(std::function<Mesh(TimeValue)> f) { meshAt_ = std::move(f); }
    void SetValidityFunction(std::function<Interval(TimeValue)> f) { validAt_ = std::move(f); }
    void SetFailing(bool fail) { failing_ = fail; }
    int EvalCount() const { return evals_; }
    int MeshCount() const { return meshes_; }

    Class_ID ClassID() override { return testMeshObjectClassID; }
    void GetClassName(TSTR& s) override { s = "TestMesh"; }
    ObjectState Eval(TimeValue t) override;
    Interval ObjectValidity(TimeValue t) override;
    int CanConvertToType(Class_ID c) override { return c == triObjectClassID; }
    // A new TriObject holding the mesh at t (the caller deletes it).
    Object* ConvertToType(TimeValue t, Class_ID c) override;
    // A new mesh (needDelete set).
    Mesh* GetRenderMesh(TimeValue t, INode* inode, BOOL& needDelete) override;
    void GetDeformBBox(TimeValue t, Box3& box, Matrix3* tm = nullptr, BOOL = FALSE) override;
    ReferenceTarget* Clone(RemapDir& remap) override;
    RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage) override {
        return REF_SUCCEED;
    }

private:
    Mesh build(TimeValue t);
    void check() const;

    std::function<Mesh(TimeValue)> meshAt_;
    std::function<Interval(TimeValue)> validAt_;
    bool failing_ = false;
    int evals_ = 0;
    int meshes_ = 0;
};

class TestPlainObject : public Object {
public:
    explicit TestPlainObject(SClass_ID superClass) : superClass_(superClass) {}

    Class_ID ClassID() override { return testPlainObjectClassID; }
    SClass_ID SuperClassID() override { return superClass_; }
    void GetClassName(TSTR& s) override { s = "TestObject"; }
    ObjectState Eval(TimeValue) override { return ObjectState(this); }
    RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage) override {
        return REF_SUCCEED;
    }

private:
    SClass_ID superClass_;
};

struct RecordedMessage {
    RefTargetHandle target;
    RefMessage message;
    PartID part;
};

class RecordingDependent : public ReferenceMaker {
public:
    RecordingDependent() = default;
    // Refers to t with reference 0.
    explicit RecordingDependent(RefTargetHandle t) { Watch(t); }
    ~RecordingDependent() override { DeleteAllRefsFromMe(); }

    // Refers to t with the next free reference.
    void Watch(RefTargetHandle t);
    // What NotifyRefChanged answers (default REF_SUCCEED).
    void SetAnswer(RefResult r) { answer_ = r; }

    const std::vector<RecordedMessage>& Messages() const { return messages_; }
    int Count(RefMessage m) const;
    void Clear() { messages_.clear(); }

    int NumRefs() override { return int(refs_.size()); }
    RefTargetHandle GetReference(int i) override;
    void SetReference(int i, RefTargetHandle t) override;
    RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID,
                               RefMessage message) override;

private:
    std::vector<RefTargetHandle> refs_;
    std::vector<RecordedMessage> messages_;
    RefResult answer_ = REF_SUCCEED;
};
