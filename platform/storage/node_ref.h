// Names a file system node (file, directory, link) by its volume and inode number.
#pragma once

#include "SupportDefs.h"

struct node_ref {
    // All bits set (-1) means no node.
    dev_t device;
    ino_t node;

    node_ref() : device(static_cast<dev_t>(-1)), node(static_cast<ino_t>(-1)) {}
    node_ref(dev_t dev, ino_t nodeNumber) : device(dev), node(nodeNumber) {}

    bool operator==(const node_ref& other) const {
        return device == other.device && node == other.node;
    }
    bool operator!=(const node_ref& other) const { return !(*this == other); }
    // Orders by volume, then by node, so node_refs can key sorted containers.
    bool operator<(const node_ref& other) const {
        return device != other.device ? device < other.device : node < other.node;
    }
};
