#include "standins/qrender/InterfaceRegistry.h"

#include <new>

PluginInterface::~PluginInterface() = default;

int PluginInterface::reservedQuery() {
    return 0;
}

void PluginInterface::release() {
    PluginBase* owner = getPluginBase();
    if (owner)
        owner->releaseInterface(this);
}

PluginBase::PluginBase() : head(nullptr) {}

PluginBase::~PluginBase() {
    // Detach the list first so that a release that calls back into the registry sees it empty.
    PluginInterfaceNode* node = head;
    head = nullptr;
    // Freeing a node frees everything behind it first, so the tail goes first: reverse the list
    // and walk it (the lists are short, but an iterative walk needs no stack depth).
    PluginInterfaceNode* reversed = nullptr;
    while (node) {
        PluginInterfaceNode* next = node->next;
        node->next = reversed;
        reversed = node;
        node = next;
    }
    while (reversed) {
        PluginInterfaceNode* next = reversed->next;
        reversed->next = nullptr;
        if (reversed->iface && reversed->owned)
            reversed->iface->release();
        reversed->iface = nullptr;
        delete reversed;
        reversed = next;
    }
}

PluginInterface* PluginBase::findInterface(PluginInterfaceID id) {
    for (PluginInterfaceNode* node = head; node; node = node->next)
        if (node->iface && node->iface->getInterfaceID() == id)
            return node->iface;
    return nullptr;
}

void PluginBase::releaseInterface(PluginInterface*) {}

int PluginBase::addInterface(PluginInterface* iface, int owned) {
    PluginInterfaceNode* node = new (std::nothrow) PluginInterfaceNode;
    if (!node)
        return 0;
    node->iface = iface;
    node->owned = owned;
    node->next = head;
    head = node;
    return 1;
}

int PluginBase::removeInterface(PluginInterface* iface) {
    for (PluginInterfaceNode** link = &head; *link; link = &(*link)->next) {
        PluginInterfaceNode* node = *link;
        if (node->iface == iface) {
            *link = node->next;
            node->next = nullptr;
            node->iface = nullptr;
            delete node;
            return 1;
        }
    }
    return 0;
}
