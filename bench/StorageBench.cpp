// Benchmarks of the attribute store: storing about 20 attributes per message file, with and
// without a batch, and reading them back. KESSALY_BENCH_FILES sets the number of files per
// run (default 200; 100000 gives a store of realistic size).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "AttributeStore.h"
#include "BAttributeBatch.h"
#include "BFile.h"
#include "TypeConstants.h"

namespace {

constexpr int kAttributesPerFile = 20;

int64_t filesPerRun() {
    const char* files = getenv("KESSALY_BENCH_FILES");
    long count = files != nullptr ? atol(files) : 0;
    return count > 0 ? count : 200;
}

// One temporary volume for the whole process.
class BenchVolume {
public:
    BenchVolume() {
        char pattern[] = "/tmp/kessaly-bench-XXXXXX";
        const char* made = mkdtemp(pattern);
        root = made != nullptr ? made : "/tmp";
        setenv("KESSALY_ROOT", root.c_str(), 1);
    }
    ~BenchVolume() {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    std::string newFolder() {
        std::string folder = root + "/run" + std::to_string(runs++);
        std::filesystem::create_directory(folder);
        return folder;
    }

private:
    std::string root;
    int runs = 0;
};

BenchVolume& volume() {
    static BenchVolume instance;
    return instance;
}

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

void storeMessage(BFile& file, int64_t index) {
    const std::vector<std::string>& names = attributeNames();
    for (const std::string& name : names) {
        if (name == "Message822:Date") {
            int32 date = static_cast<int32>(1000000000 + index);
            file.WriteAttr(name.c_str(), B_TIME_TYPE, 0, &date, sizeof(date));
        } else {
            std::string value = name + " value of message " + std::to_string(index);
            file.WriteAttr(name.c_str(), B_STRING_TYPE, 0, value.c_str(), value.size() + 1);
        }
    }
}

void storeFiles(benchmark::State& state, bool batched) {
    const int64_t files = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        std::string folder = volume().newFolder();
        state.ResumeTiming();
        for (int64_t i = 0; i < files; i++) {
            std::string path = folder + "/message." + std::to_string(i);
            BFile file(path.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
            if (batched) {
                BAttributeBatch batch(&file);
                storeMessage(file, i);
            } else {
                storeMessage(file, i);
            }
        }
    }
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
    std::string folder = volume().newFolder();
    for (int64_t i = 0; i < files; i++) {
        std::string path = folder + "/message." + std::to_string(i);
        BFile file(path.c_str(), B_WRITE_ONLY | B_CREATE_FILE);
        BAttributeBatch batch(&file);
        storeMessage(file, i);
    }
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
    std::string folder = volume().newFolder();
    for (int64_t i = 0; i < files; i++) {
        std::string path = folder + "/message." + std::to_string(i);
        BFile file(path.c_str(), B_WRITE_ONLY | B_CREATE_FILE);
        BAttributeBatch batch(&file);
        storeMessage(file, i);
    }
    for (auto _ : state) {
        int64_t nodes = 0;
        storage::AttributeStore::forCurrentThread()->forEachNode(
            [&](const storage::NodeRecord&, const std::vector<storage::AttributeRecord>&) {
                nodes++;
                return true;
            });
        benchmark::DoNotOptimize(nodes);
    }
}

BENCHMARK(BM_StoreTwentyAttributesBatched)->Arg(filesPerRun())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreTwentyAttributesUnbatched)->Arg(filesPerRun())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTwentyAttributes)->Arg(filesPerRun())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnumerateNodesWithAttributes)->Arg(filesPerRun())->Unit(benchmark::kMillisecond);

} // namespace
