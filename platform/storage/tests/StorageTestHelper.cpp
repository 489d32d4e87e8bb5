// A second process for the storage tests: reads and writes attributes on the volume named by
// KESSALY_ROOT. Exit status 0 on success, 2 for a missing attribute or entry, 1 otherwise.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "BAttributeBatch.h"
#include "BEntry.h"
#include "BNode.h"
#include "BPath.h"
#include "TypeConstants.h"
#include "entry_ref.h"

namespace {

// Reports on standard error, since standard output carries the values a test reads back. The text
// comes from errno and the number from the kit's status, so the two can differ. The result is the
// exit status, which lets callers return the call directly.
int fail(const char* what, status_t status) {
    fprintf(stderr, "storage_test_helper: %s: %s (%d)\n", what, strerror(errno), status);
    return 1;
}

// Stores the terminating NUL as part of the value: "New" takes 4 bytes.
int writeValue(const char* path, const char* name, const char* value) {
    BNode node(path);
    if (node.InitCheck() != B_OK)
        return fail("open", node.InitCheck());
    ssize_t written = node.WriteAttr(name, B_STRING_TYPE, 0, value, strlen(value) + 1);
    return written < 0 ? fail("write", static_cast<status_t>(written)) : 0;
}

int readValue(const char* path, const char* name) {
    BNode node(path);
    if (node.InitCheck() != B_OK)
        return fail("open", node.InitCheck());
    // One byte is kept back for the terminator added below, so at most 4095 bytes of a value are
    // read.
    char buffer[4096];
    ssize_t length = node.ReadAttr(name, B_STRING_TYPE, 0, buffer, sizeof(buffer) - 1);
    // Tested before the general error case, as a missing attribute has exit status 2 of its own.
    if (length == B_ENTRY_NOT_FOUND)
        return 2;
    if (length < 0)
        return fail("read", static_cast<status_t>(length));
    buffer[length] = '\0';
    // Stops at the first NUL, so the one stored with a string is not printed.
    fputs(buffer, stdout);
    return 0;
}

// count writes of int32 attributes prefix0, prefix1, ..., every one checked; every fourth
// write goes through a small batch of its own.
int hammer(const char* path, const char* prefix, int count) {
    BNode node(path);
    if (node.InitCheck() != B_OK)
        return fail("open", node.InitCheck());
    for (int32 i = 0; i < count; i++) {
        std::string name = std::string(prefix) + std::to_string(i);
        // True for 3, 7, 11 and so on. The batch is committed and gone before the value is read
        // back below.
        if (i % 4 == 3) {
            BAttributeBatch batch(&node);
            if (node.WriteAttr(name.c_str(), B_INT32_TYPE, 0, &i, sizeof(i)) != sizeof(i))
                return fail("batched write", B_ERROR);
            status_t committed = batch.Commit();
            if (committed != B_OK)
                return fail("commit", committed);
        } else {
            ssize_t written = node.WriteAttr(name.c_str(), B_INT32_TYPE, 0, &i, sizeof(i));
            if (written != sizeof(i))
                return fail("write", static_cast<status_t>(written));
        }
        // No value written is negative, so -1 cannot pass for one if the read leaves it untouched.
        int32 back = -1;
        ssize_t read = node.ReadAttr(name.c_str(), B_INT32_TYPE, 0, &back, sizeof(back));
        if (read != sizeof(back) || back != i)
            return fail("read back", static_cast<status_t>(read));
    }
    return 0;
}

// rounds batches, each writing the round number into every one of count attributes.
int flip(const char* path, int count, int rounds) {
    BNode node(path);
    if (node.InitCheck() != B_OK)
        return fail("open", node.InitCheck());
    // Rounds count from 1. Each is committed before the next begins, so after a commit all count
    // attributes, from "flip:0" on, hold the same number.
    for (int32 round = 1; round <= rounds; round++) {
        BAttributeBatch batch(&node);
        for (int i = 0; i < count; i++) {
            std::string name = "flip:" + std::to_string(i);
            if (node.WriteAttr(name.c_str(), B_INT32_TYPE, 0, &round, sizeof(round)) !=
                sizeof(round))
                return fail("write", B_ERROR);
        }
        status_t committed = batch.Commit();
        if (committed != B_OK)
            return fail("commit", committed);
    }
    return 0;
}

// Takes the device and directory inode as decimal numbers and prints the path the entry_ref leads
// to. A missing entry is told apart by exit status 2.
int resolve(const char* device, const char* directory, const char* name) {
    entry_ref ref(static_cast<dev_t>(strtoull(device, NULL, 10)),
                  static_cast<ino_t>(strtoull(directory, NULL, 10)), name);
    BPath path(&ref);
    if (path.InitCheck() == B_ENTRY_NOT_FOUND)
        return 2;
    if (path.InitCheck() != B_OK)
        return fail("resolve", path.InitCheck());
    fputs(path.Path(), stdout);
    return 0;
}

// Any failure gives 1, a missing entry included, unlike in resolve.
int removeEntry(const char* path) {
    BEntry entry(path);
    status_t status = entry.Remove();
    return status == B_OK ? 0 : fail("remove", status);
}

} // namespace

// argc counts the program name and the command, so "write" with path, name and value makes 5. A
// wrong number of arguments falls through to the usage message and status 1. atoi turns a text
// that is no number into 0, with which hammer and flip write nothing and succeed.
int main(int argc, char** argv) {
    std::string command = argc > 1 ? argv[1] : "";
    if (command == "write" && argc == 5)
        return writeValue(argv[2], argv[3], argv[4]);
    if (command == "read" && argc == 4)
        return readValue(argv[2], argv[3]);
    if (command == "hammer" && argc == 5)
        return hammer(argv[2], argv[3], atoi(argv[4]));
    if (command == "flip" && argc == 5)
        return flip(argv[2], atoi(argv[3]), atoi(argv[4]));
    if (command == "resolve" && argc == 5)
        return resolve(argv[2], argv[3], argv[4]);
    if (command == "remove" && argc == 3)
        return removeEntry(argv[2]);
    fprintf(stderr, "usage: storage_test_helper write|read|hammer|flip|resolve|remove ...\n");
    return 1;
}
