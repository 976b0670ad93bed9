#pragma once
// The interface registry: objects that the renderer queries for optional faces by a 64-bit
// identifier derive from PluginBase and keep their faces in a small list of PluginInterface
// objects.
//
// The registry has no lock: lookups run on render threads while the list is left alone;
// adding and removing belong to the owning object's set-up and tear-down on one thread.
#include <cstdint>

using PluginInterfaceID = uint64_t;

class PluginBase;

// A face that a registry hands out. Concrete faces are separate objects or faces embedded in a
// PluginBase-derived object (then getPluginBase answers that object).
class PluginInterface {
public:
    virtual ~PluginInterface();
    virtual PluginInterfaceID getInterfaceID() = 0;
    virtual PluginBase* getPluginBase() = 0;
    // Kept in the table for the renderer; answers 0.
    virtual int reservedQuery();
    // Gives the face back to its owner: the owner's releaseInterface with this face.
    virtual void release();
};

struct PluginInterfaceNode {
    PluginInterface* iface; // NULL once detached
    int owned;              // nonzero: released when the node is freed
    PluginInterfaceNode* next;
};

class PluginBase {
public:
    PluginBase();
    // Frees the whole list; owned faces are released oldest first.
    virtual ~PluginBase();
    PluginBase(const PluginBase&) = delete;
    PluginBase& operator=(const PluginBase&) = delete;

    // The most recently added face whose id equals id in all 64 bits; NULL when none.
    virtual PluginInterface* findInterface(PluginInterfaceID id);
    // The hook through which a face gives itself back; the base does nothing.
    virtual void releaseInterface(PluginInterface* iface);
    // Links a node for iface in front of the list. 1, or 0 (list unchanged) when no node can be
    // allocated.
    virtual int addInterface(PluginInterface* iface, int owned);
    // Unlinks the node nearest the head that holds exactly iface, without releasing it.
    // 1, or 0 when iface is not in the list.
    virtual int removeInterface(PluginInterface* iface);

protected:
    PluginInterfaceNode* head;
};
