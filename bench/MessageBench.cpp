// Benchmarks of the message model and store: parsing, storing and reading back 5 KB messages
// with 20 headers, in messages per second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "mMessage822.h"

namespace {

// Twenty header lines (two of them folded) and a body that brings the message to about 5 KB.
std::vector<std::string> sampleLines(int number) {
    std::vector<std::string> lines = {
        "Received: from relay.example.org(192.0.2.1) by mx.example.org with SMTP;01 Jan 2020 "
        "10:00:00 UTC",
        "Message-ID: <bench." + std::to_string(number) + "@example.org>",
        "From: \"Jane Doe\" <jane@example.org>",
        "To: bob@example.org,",
        "\tcarol@example.org",
        "Subject: Benchmark message " + std::to_string(number),
        "Date: Wed, 01 Jan 2020 10:00:00 +0000",
        "Content-Type: text/plain; charset=us-ascii",
    };
    for (int i = 0; lines.size() < 21; i++)
        lines.push_back("X-Header-" + std::to_string(i) + ": value " + std::to_string(i));
    lines.push_back("");
    size_t size = 0;
    for (const std::string& line : lines)
        size += line.size() + 2;
    const std::string text = "The quick brown fox jumps over the lazy dog, again and again.";
    while (size < 5 * 1024) {
        lines.push_back(text);
        size += text.size() + 2;
    }
    return lines;
}

// A volume of its own for the process, removed at exit.
struct Volume {
    Volume() {
        char pattern[] = "/tmp/kessaly-message-bench-XXXXXX";
        if (mkdtemp(pattern) != nullptr) {
            root = pattern;
            setenv("KESSALY_ROOT", root.c_str(), 1);
        }
    }
    ~Volume() {
        std::error_code ignored;
        if (!root.empty())
            std::filesystem::remove_all(root, ignored);
    }
    std::string root;
};

Volume& volume() {
    static Volume shared;
    return shared;
}

void BM_ParseMessage(benchmark::State& state) {
    const std::vector<std::string> lines = sampleLines(0);
    for (auto _ : state) {
        mMessage822 message;
        for (const std::string& line : lines)
            message.AddLine(line.c_str());
        benchmark::DoNotOptimize(message.GetHeaderContent("Subject", 0));
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_ParseMessage);

// One header folded over range(0) continuation lines, each joined to its one part: the time
// per line stays flat as the header grows.
void BM_JoinContinuationLines(benchmark::State& state) {
    const int64_t continuations = state.range(0);
    for (auto _ : state) {
        mMessage822 message;
        message.AddLine("To: first@example.org,");
        for (int64_t i = 0; i < continuations; i++)
            message.AddLine("\tnext@example.org,");
        benchmark::DoNotOptimize(message.GetHeaderContent("To", 0, 0));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * continuations);
}
BENCHMARK(BM_JoinContinuationLines)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ParseAndStoreMessage(benchmark::State& state) {
    volume();
    const std::vector<std::string> lines = sampleLines(0);
    for (auto _ : state) {
        mMessage822 message;
        for (const std::string& line : lines)
            message.AddLine(line.c_str());
        message.AddRecipients("bob@example.org,carol@example.org");
        if (!message.StoreMessage())
            state.SkipWithError("store failed");
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_ParseAndStoreMessage)->Unit(benchmark::kMicrosecond);

void BM_ReadMessage(benchmark::State& state) {
    volume();
    for (int i = 0; i < 200; i++) {
        mMessage822 message;
        for (const std::string& line : sampleLines(i))
            message.AddLine(line.c_str());
        message.AddRecipients("bob@example.org,carol@example.org");
        message.StoreMessage();
    }
    std::vector<std::string> paths;
    // Without a stored message the folder is missing: no paths rather than an exception.
    std::error_code missing;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(volume().root + "/home/messages", missing)) {
        if (entry.is_regular_file())
            paths.push_back(entry.path().string());
    }
    if (paths.empty()) {
        state.SkipWithError("no message was stored");
        return;
    }
    size_t next = 0;
    for (auto _ : state) {
        mMessage822 message;
        if (!message.ReadMessage(paths[next++ % paths.size()].c_str()))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(message.GetRecipient(1));
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_ReadMessage)->Unit(benchmark::kMicrosecond);

} // namespace
