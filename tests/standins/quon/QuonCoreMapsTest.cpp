// The core's irradiance-map owners: registration indices, the map by index, the switch that
// hides every map, and the create/build/delete calls in order.
#include "standins/quon/QuonCore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "irradiance/IrradianceMap.h"
#include "standins/quon/ShadingInterfaces.h"

namespace {

using QUtils::IrradianceMapHolder;
using QUtils::QuonCore;

// Makes core maps and records each call with its name.
class RecordingOwner final : public QUtils::IrradianceMapOwner {
public:
    // The log is held by reference, so the caller's vector must outlive the owner; every call
    // appends "<name> <call>", which lets one vector show the order of calls across several
    // owners.
    RecordingOwner(std::vector<std::string>& log, std::string name) : log_(log), name_(name) {}
    // The argument is ignored; the new map is kept in `made`, so the test can check that the core
    // hands back this very pointer.
    IrradianceMap* createMap(void*) override {
        log_.push_back(name_ + " create");
        made = QUtils::newDefaultIrradianceMap();
        return made;
    }
    // The pointer is recorded before the map is freed, so `deleted` may only be compared by
    // address, never dereferenced.
    void deleteMap(IrradianceMap* map) override {
        log_.push_back(name_ + " delete");
        deleted = map;
        QUtils::deleteDefaultIrradianceMap(map);
    }
    // The holder's index goes into the log, so the expected "a build 0", "b build 1" ties each
    // build to its registration index.
    void buildMap(IrradianceMapHolder* holder) override {
        log_.push_back(name_ + " build " + std::to_string(holder->index));
        built = holder->map;
        holder->map->build(kIrradianceBuildAll);
    }
    IrradianceMap* made = nullptr;
    IrradianceMap* built = nullptr;
    IrradianceMap* deleted = nullptr;

private:
    std::vector<std::string>& log_;
    std::string name_;
};

// Registering an owner again returns its existing index without adding it, and nullptr gives -1
// and is not counted; so two distinct owners give a count of 2, and index 2 is out of range.
TEST(QuonCoreMaps, OwnersGetIndicesInRegistrationOrder) {
    QuonCore core;
    std::vector<std::string> log;
    RecordingOwner a(log, "a"), b(log, "b");
    EXPECT_EQ(core.registerIrradianceMapOwner(&a), 0);
    EXPECT_EQ(core.registerIrradianceMapOwner(&b), 1);
    EXPECT_EQ(core.registerIrradianceMapOwner(&a), 0);
    EXPECT_EQ(core.registerIrradianceMapOwner(nullptr), -1);
    EXPECT_EQ(core.irradianceMapOwnerCount(), 2);
    EXPECT_EQ(core.irradianceMapOwner(1), &b);
    EXPECT_EQ(core.irradianceMapOwner(2), nullptr);
    // Before the maps are made every query answers none.
    EXPECT_EQ(core.getIrradianceMap(0), nullptr);
    // An empty log shows that registration alone calls no owner method.
    EXPECT_TRUE(log.empty());
}

TEST(QuonCoreMaps, MapsAreCreatedBuiltAndDeletedThroughTheirOwners) {
    QuonCore core;
    std::vector<std::string> log;
    RecordingOwner a(log, "a"), b(log, "b");
    core.registerIrradianceMapOwner(&a);
    core.registerIrradianceMapOwner(&b);
    core.createIrradianceMaps();
    ASSERT_NE(a.made, nullptr);
    EXPECT_EQ(core.getIrradianceMap(0), a.made);
    EXPECT_EQ(core.getIrradianceMap(1), b.made);
    // Negative indices and indices at or past the owner count all answer null.
    for (int index : {-1, 2, 1000, -7})
        EXPECT_EQ(core.getIrradianceMap(index), nullptr) << index;
    core.buildIrradianceMaps();
    EXPECT_EQ(a.built, a.made);
    EXPECT_EQ(b.built, b.made);

    // The switch hides the maps without touching them.
    core.setIrradianceMapsEnabled(false);
    EXPECT_EQ(core.getIrradianceMap(0), nullptr);
    EXPECT_EQ(core.getIrradianceMap(1), nullptr);
    core.setIrradianceMapsEnabled(true);
    EXPECT_EQ(core.getIrradianceMap(1), b.made);

    // The pointer is copied first so it can be compared with what deleteMap received.
    IrradianceMap* madeA = a.made;
    core.deleteIrradianceMaps();
    EXPECT_EQ(a.deleted, madeA);
    EXPECT_EQ(core.getIrradianceMap(0), nullptr);
    // Deleting the maps also drops the owners, so the count falls to 0.
    EXPECT_EQ(core.irradianceMapOwnerCount(), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"a create", "b create", "a build 0", "b build 1",
                                             "a delete", "b delete"}));
}

// createMap returns null here, and the counters check that the core then calls neither buildMap
// nor deleteMap for this owner.
TEST(QuonCoreMaps, AnOwnerWithoutAMapIsNeitherBuiltNorDeleted) {
    class NoMap final : public QUtils::IrradianceMapOwner {
    public:
        IrradianceMap* createMap(void*) override { return nullptr; }
        void deleteMap(IrradianceMap*) override { ++deletes; }
        void buildMap(IrradianceMapHolder*) override { ++builds; }
        int deletes = 0, builds = 0;
    } owner;
    QuonCore core;
    EXPECT_EQ(core.registerIrradianceMapOwner(&owner), 0);
    core.createIrradianceMaps();
    core.buildIrradianceMaps();
    core.deleteIrradianceMaps();
    EXPECT_EQ(owner.builds, 0);
    EXPECT_EQ(owner.deletes, 0);
}

} // namespace
