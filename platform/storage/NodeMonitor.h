// Node monitoring: messages to a target when a watched node's entry, stat data or (for a
// folder) its entries change, seen through the host's inotify by one thread per process.
//
// A watch names a node by node_ref, which must be turned into something the host can watch: a
// folder the kit has seen (every folder a BEntry, BDirectory or BNode was set in), a node the
// process holds open, a node the attribute store records, or an entry, found by inode number,
// of the root folder or of a folder the kit has seen (in this process, or recorded by the
// store inside the root), so the cost grows with those folders. B_ENTRY_NOT_FOUND otherwise:
// say, a file in a folder that only a host call ever reached and that nobody holds open.
//
// Messages are B_NODE_MONITOR with int32 "opcode" and int32 "device". "Listed" below means
// watched with B_WATCH_DIRECTORY by some target.
//   B_ENTRY_CREATED  "directory" (int64), "node" (int64), "name": an entry appeared in a
//                    listed folder (created, or moved in from a folder not listed).
//   B_ENTRY_REMOVED  "directory", "node": an entry left a listed folder (deleted, moved to a
//                    folder not listed, or replaced by a rename over it); or, with
//                    B_WATCH_NAME, the watched node itself is gone (a file's last link, or the
//                    folder), which ends every watch of that node.
//   B_ENTRY_MOVED    "from directory", "to directory" (int64), "node", "name" (the new leaf): an
//                    entry moved within or between listed folders (each target hears of it
//                    once), or, with B_WATCH_NAME, the watched node was renamed or moved.
//   B_STAT_CHANGED   "node": a file was closed after being opened for writing (one report per
//                    save, not per write, even when nothing was written), or the node's
//                    permissions, owner, times or links changed (the kit's first attribute
//                    write on a node counts, as it marks the node). Writes through a descriptor
//                    kept open, or a truncation by path, are not seen until a close.
// A folder's "node" for a new entry is looked up by name when the event is read (0 when it is
// gone by then); for a removed entry it is the inode last seen under that name. A folder's own
// stat data does not change with its entries. Entries of the attribute store's own files are
// not reported. Attribute changes are not reported (B_WATCH_ATTR is accepted and sends
// nothing): live queries follow them.
//
// Messages go through BMessenger into the target's looper, never as calls from the monitor's
// thread; a target found gone when a message is sent loses its watches. A handler that is not
// a looper must stop watching before it is deleted, and a looper's watches, like a messenger,
// would name a new looper that comes to occupy its memory. A child made by fork() starts with
// no watches.
#pragma once

#include "SupportDefs.h"
#include "node_ref.h"

class BHandler;
class BLooper;
class BMessenger;

// Opcodes of node monitor and live query messages.
enum {
    B_ENTRY_CREATED = 1,
    B_ENTRY_REMOVED = 2,
    B_ENTRY_MOVED = 3,
    B_STAT_CHANGED = 4,
    B_ATTR_CHANGED = 5,
};

enum {
    B_STOP_WATCHING = 0x0000,
    B_WATCH_NAME = 0x0001,
    B_WATCH_STAT = 0x0002,
    B_WATCH_ATTR = 0x0004,
    B_WATCH_DIRECTORY = 0x0008,
    B_WATCH_ALL = 0x000f,
};

// Sets the flags the target watches the node with (replacing earlier ones for that node and
// target); B_STOP_WATCHING ends that watch. B_BAD_VALUE for a NULL node, unknown flags or an
// invalid target, B_ENTRY_NOT_FOUND for a node that cannot be found (see above).
status_t watch_node(const node_ref* node, uint32 flags, BMessenger target);
// The handler in its looper (or the looper itself); errors as BMessenger's constructor.
status_t watch_node(const node_ref* node, uint32 flags, const BHandler* handler,
                    const BLooper* looper = NULL);
// Ends every watch of the target (a remote target: of every remote target in its process).
// Once this returns no more messages reach a local target.
status_t stop_watching(BMessenger target);
// Ends every watch whose target is the handler (in that looper, when one is given).
status_t stop_watching(const BHandler* handler, const BLooper* looper = NULL);
