// Benchmarks of sString's pattern matching, tokenizing, Base64 and descriptor line reading.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "sString.h"

namespace {

// The text holds only 'a', so the final b can't match and each call has to end in a rejection. A
// matcher that retried each star's length independently would slow down steeply from 1024 to
// 102400 characters, which the three sizes make visible.
void BM_MatchPatternManyStars(benchmark::State& state) {
    const std::string text(size_t(state.range(0)), 'a');
    for (auto _ : state)
        benchmark::DoNotOptimize(sString::matchPattern("*a*a*a*a*a*b", text.c_str()));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_MatchPatternManyStars)->Arg(1 << 10)->Arg(10 << 10)->Arg(100 << 10);

// The short, everyday case: the host differs from the pattern in the case of "mail", so the letter
// comparison is part of what is timed.
void BM_MatchPatternHostMask(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(
            sString::matchPattern("*.mail.example.org", "relay-7.MAIL.example.org"));
}
BENCHMARK(BM_MatchPatternHostMask);

void BM_GetArgumentsLongLine(benchmark::State& state) {
    std::string line;
    // Every piece contains an inner space, either inside quotes or after a backslash. With 1000
    // pieces, 334 are quoted and 666 use the backslash.
    for (int64_t i = 0; i < state.range(0); i++)
        line += (i % 3 == 0) ? "\"quoted token\" " : "plain\\ token ";
    std::vector<char> buffer(line.size() + 1);
    for (auto _ : state) {
        // getArguments takes a writable buffer, so each pass starts from a fresh copy of the line;
        // this copying is included in the measured time.
        std::copy(line.begin(), line.end(), buffer.begin());
        buffer[line.size()] = '\0';
        char** tokens = sString::getArguments(buffer.data(), 0);
        benchmark::DoNotOptimize(tokens);
        delete[] tokens;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(line.size()));
}
BENCHMARK(BM_GetArgumentsLongLine)->Arg(1000)->Arg(200000);

// A fixed seed gives the same bytes on every run, so results stay comparable. Bits 16 to 23 are
// taken because the lowest bits of such a generator repeat quickly; the first byte is 220.
std::vector<unsigned char> randomBytes(size_t size) {
    std::vector<unsigned char> bytes(size);
    uint32 seed = 12345;
    for (unsigned char& byte : bytes) {
        seed = seed * 1103515245 + 12345;
        byte = static_cast<unsigned char>(seed >> 16);
    }
    return bytes;
}

void BM_EncodeBase64(benchmark::State& state) {
    std::vector<unsigned char> data = randomBytes(1 << 20);
    // Four characters for each started group of three bytes: 1048576 bytes need 1398104
    // characters, with no room for a terminator.
    std::vector<char> text((data.size() + 2) / 3 * 4);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            sString::encodeBase64(data.data(), text.data(), int64(data.size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_EncodeBase64);

void BM_DecodeBase64(benchmark::State& state) {
    std::vector<unsigned char> data = randomBytes(1 << 20);
    std::string text((data.size() + 2) / 3 * 4, '\0');
    sString::encodeBase64(data.data(), text.data(), int64(data.size()));
    // 1398104 characters give 1048578 bytes, two more than the data, which covers the padded last
    // group.
    std::vector<unsigned char> decoded(text.size() * 3 / 4);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            sString::decodeBase64(text.c_str(), decoded.data(), int64(text.size())));
    // Counts encoded characters, whereas the encoding benchmark counts raw bytes, so the two rates
    // differ in unit.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_DecodeBase64);

// Reads a file of short CR LF lines (a message of about 1 MB) through a 2048-byte carry.
void BM_DescriptorReadLine(benchmark::State& state) {
    FILE* file = tmpfile();
    if (file == nullptr) {
        state.SkipWithError("no temporary file");
        return;
    }
    std::string content;
    while (content.size() < (1 << 20))
        content += "Received: from relay.example.org by mail.example.org with SMTP\r\n";
    fwrite(content.data(), 1, content.size(), file);
    // The loop reads through the descriptor, which bypasses the stream's buffer; unflushed text
    // would be missing from the file.
    fflush(file);
    int descriptor = fileno(file);
    char carry[2048];
    for (auto _ : state) {
        lseek(descriptor, 0, SEEK_SET);
        // Emptied along with the seek, so that no bytes carried over from the previous pass
        // precede the first line.
        uint64 carryLength = 0;
        while (char* line = sString::ReadLine(descriptor, carry, sizeof carry, &carryLength, 0))
            delete[] line;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(content.size()));
    fclose(file);
}
BENCHMARK(BM_DescriptorReadLine);

void BM_StreamReadLine(benchmark::State& state) {
    FILE* file = tmpfile();
    if (file == nullptr) {
        state.SkipWithError("no temporary file");
        return;
    }
    std::string content;
    while (content.size() < (1 << 20))
        content += "ServerName \"news host\" 119 # a settings line\n";
    fwrite(content.data(), 1, content.size(), file);
    for (auto _ : state) {
        // Also writes out what fwrite left buffered, as a stream must be repositioned between
        // writing and reading.
        rewind(file);
        while (char* line = sString::ReadLine(file, 0))
            delete[] line;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(content.size()));
    fclose(file);
}
BENCHMARK(BM_StreamReadLine);

} // namespace
