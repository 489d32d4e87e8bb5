// Benchmarks of the attribute store: storing about 20 attributes per message file, with and
// without a batch, and reading them back. KESSALY_BENCH_FILES sets the number of files per
// run (default 200; 100000 gives a store of realistic size).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "AttributeStore.h"
#include "BAttributeBatch.h"
#include "BFile.h"
#include "ScratchFolder.h"
#include "TypeConstants.h"

namespace {

constexpr int kAttributesPerFile = 20;

// An unset, non-numeric, zero or negative value falls back to 200. The registrations at the end of
// the file call this during static initialization, so the variable must be set before the program
// starts.
int64_t filesPerRun() {
    const char* files = getenv("KESSALY_BENCH_FILES");
    long count = files != nullptr ? atol(files) : 0;
    return count > 0 ? count : 200;
}

// A volume of its own for one run of a benchmark, so no run sees another's files. Without one
// there is nothing to measure.
class BenchVolume : public testing_support::ScratchVolume {
public:
    BenchVolume() : ScratchVolume("kessaly-bench") {
        if (!wasMade()) {
            fprintf(stderr, "cannot make a temporary volume: %s\n", strerror(error()));
            abort();
        }
    }
    // The counter gives run0, run1 and so on, so each repetition within one benchmark creates its
    // files in an empty folder instead of reopening those of the last.
    std::string newFolder() {
        std::string folder = path("run" + std::to_string(runs++));
        std::filesystem::create_directory(folder);
        return folder;
    }

private:
    int runs = 0;
};

// Built once, on the first call, and shared afterwards. The nine fixed names are filled up with
// X-Header-0 to X-Header-10 to reach kAttributesPerFile, so adding a fixed name leaves the total
// at 20.
const std::vector<std::string>& attributeNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list = {
            "BEOS:TYPE",        "Kessaly:status",      "Kessaly:target",
            "Kessaly:source",   "Kessaly:folder",      "Kessaly:recipients",
            "Kessaly:fromname", "Kessaly:fromAddress", "Message822:Date"};
        for (int i = 0; list.size() < kAttributesPerFile; i++)
            list.push_back("Message822:X-Header-" + std::to_string(i));
        return list;
    }();
    return names;
}

// Knows nothing of batches: the caller decides by keeping a BAttributeBatch on the file alive
// around the call.
void storeMessage(BFile& file, int64_t index) {
    const std::vector<std::string>& names = attributeNames();
    for (const std::string& name : names) {
        if (name == "Message822:Date") {
            // The index makes each file's date different. The sum fits an int32 up to an index of
            // 1,147,483,647.
            int32 date = static_cast<int32>(1000000000 + index);
            file.WriteAttr(name.c_str(), B_TIME_TYPE, 0, &date, sizeof(date));
        } else {
            std::string value = name + " value of message " + std::to_string(index);
            // The size includes the terminating null, so a reader gets back a complete C string.
            file.WriteAttr(name.c_str(), B_STRING_TYPE, 0, value.c_str(), value.size() + 1);
        }
    }
}

// A new folder of the volume with files message.0 .. message.<files-1>, each stored in a batch.
std::string storeBatchedFiles(BenchVolume& volume, int64_t files) {
    std::string folder = volume.newFolder();
    for (int64_t i = 0; i < files; i++) {
        std::string path = folder + "/message." + std::to_string(i);
        BFile file(path.c_str(), B_WRITE_ONLY | B_CREATE_FILE);
        // Declared after the file, so it is destroyed first, while the file is still open.
        BAttributeBatch batch(&file);
        storeMessage(file, i);
    }
    return folder;
}

void storeFiles(benchmark::State& state, bool batched) {
    const int64_t files = state.range(0);
    BenchVolume volume;
    for (auto _ : state) {
        // Making the folder is kept out of the measured time. Creating and opening each file stays
        // in, for both variants alike, so the batch is what separates their figures.
        state.PauseTiming();
        std::string folder = volume.newFolder();
        state.ResumeTiming();
        for (int64_t i = 0; i < files; i++) {
            std::string path = folder + "/message." + std::to_string(i);
            BFile file(path.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
            if (batched) {
                // The inner block ends the batch within the timed region and before the file
                // closes, so its cost is counted.
                BAttributeBatch batch(&file);
                storeMessage(file, i);
            } else {
                storeMessage(file, i);
            }
        }
    }
    // Items are attributes, not files: 3 iterations over 200 files report 12,000.
    state.SetItemsProcessed(state.iterations() * files * kAttributesPerFile);
}

void BM_StoreTwentyAttributesBatched(benchmark::State& state) {
    storeFiles(state, true);
}

void BM_StoreTwentyAttributesUnbatched(benchmark::State& state) {
    storeFiles(state, false);
}

void BM_ReadTwentyAttributes(benchmark::State& state) {
    const int64_t files = state.range(0);
    BenchVolume volume;
    // Stored before the loop begins, so the writing is not timed.
    std::string folder = storeBatchedFiles(volume, files);
    // Ample for the stored values: the longest for message 199, under X-Header-10, takes 44 bytes
    // with its null.
    char buffer[256];
    for (auto _ : state) {
        for (int64_t i = 0; i < files; i++) {
            std::string path = folder + "/message." + std::to_string(i);
            BNode node(path.c_str());
            for (const std::string& name : attributeNames())
                benchmark::DoNotOptimize(
                    node.ReadAttr(name.c_str(), B_STRING_TYPE, 0, buffer, sizeof(buffer)));
        }
    }
    state.SetItemsProcessed(state.iterations() * files * kAttributesPerFile);
}

void BM_EnumerateNodesWithAttributes(benchmark::State& state) {
    const int64_t files = state.range(0);
    BenchVolume volume;
    storeBatchedFiles(volume, files);
    int64_t nodes = 0;
    for (auto _ : state) {
        // Reset for each iteration, so after the loop it holds the count of a single pass, which
        // the check below compares with the number of files.
        nodes = 0;
        storage::AttributeStore* store = storage::AttributeStore::forCurrentThread();
        if (store == nullptr) {
            state.SkipWithError("no attribute store");
            return;
        }
        store->forEachNode(
            [&](const storage::NodeRecord&, const std::vector<storage::AttributeRecord>&) {
                nodes++;
                return true;
            });
        benchmark::DoNotOptimize(nodes);
    }
    // Guards the figure: a node besides the stored files, or a missing one, marks the benchmark as
    // failed.
    if (nodes != files)
        state.SkipWithError("the volume holds other nodes than the files stored");
    // Items here are nodes, so this rate cannot be set beside the per-attribute rates of the other
    // three.
    state.SetItemsProcessed(state.iterations() * nodes);
}

// The argument given here is what each function reads back as state.range(0).
BENCHMARK(BM_StoreTwentyAttributesBatched)->Arg(filesPerRun())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreTwentyAttributesUnbatched)->Arg(filesPerRun())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTwentyAttributes)->Arg(filesPerRun())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnumerateNodesWithAttributes)->Arg(filesPerRun())->Unit(benchmark::kMillisecond);

} // namespace
