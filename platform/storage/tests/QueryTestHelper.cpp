// A second process for the query tests and benchmarks, working on the volume named by
// KESSALY_ROOT. Exit status 0 on success, 1 otherwise.
//
//   set PATH NAME VALUE...   writes string attributes (name and value pairs) in one batch
//   remove PATH              removes the entry through the kit
//   count PREDICATE          prints how many entries a one-time query gives
//   serve                    for each line "PATH VALUE" on standard input, sets the
//                            "Kessaly:status" of PATH to VALUE and prints the monotonic clock
//                            in nanoseconds once the write is committed
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "BAttributeBatch.h"
#include "BEntry.h"
#include "BNode.h"
#include "BQuery.h"
#include "BVolume.h"
#include "BVolumeRoster.h"
#include "TypeConstants.h"
#include "entry_ref.h"

namespace {

int fail(const char* what, status_t status) {
    fprintf(stderr, "query_test_helper: %s failed (%d)\n", what, static_cast<int>(status));
    return 1;
}

ssize_t writeString(BNode& node, const char* name, const char* value) {
    return node.WriteAttr(name, B_STRING_TYPE, 0, value, strlen(value) + 1);
}

int set(const char* path, int count, char** pairs) {
    BNode node(path);
    if (node.InitCheck() != B_OK)
        return fail("open", node.InitCheck());
    BAttributeBatch batch(&node);
    for (int i = 0; i + 1 < count; i += 2) {
        if (writeString(node, pairs[i], pairs[i + 1]) < 0)
            return fail("write", B_ERROR);
    }
    status_t committed = batch.Commit();
    return committed == B_OK ? 0 : fail("commit", committed);
}

int count(const char* predicate) {
    BVolume volume;
    BVolumeRoster roster;
    BQuery query;
    status_t status = roster.GetBootVolume(&volume);
    if (status == B_OK)
        status = query.SetVolume(&volume);
    if (status == B_OK)
        status = query.SetPredicate(predicate);
    if (status == B_OK)
        status = query.Fetch();
    if (status != B_OK)
        return fail("query", status);
    printf("%d\n", static_cast<int>(query.CountEntries()));
    return 0;
}

int serve() {
    char line[4096];
    while (fgets(line, sizeof(line), stdin) != NULL) {
        char* blank = strchr(line, ' ');
        if (blank == NULL)
            return fail("input", B_BAD_VALUE);
        *blank = '\0';
        char* value = blank + 1;
        value[strcspn(value, "\n")] = '\0';
        BNode node(line);
        if (node.InitCheck() != B_OK || writeString(node, "Kessaly:status", value) < 0)
            return fail("write", node.InitCheck());
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        printf("%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 5 && strcmp(argv[1], "set") == 0)
        return set(argv[2], argc - 3, argv + 3);
    if (argc == 3 && strcmp(argv[1], "remove") == 0) {
        BEntry entry(argv[2]);
        status_t status = entry.Remove();
        return status == B_OK ? 0 : fail("remove", status);
    }
    if (argc == 3 && strcmp(argv[1], "count") == 0)
        return count(argv[2]);
    if (argc == 2 && strcmp(argv[1], "serve") == 0)
        return serve();
    fprintf(stderr, "usage: query_test_helper set|remove|count|serve ...\n");
    return 1;
}
