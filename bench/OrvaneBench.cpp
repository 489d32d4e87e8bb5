// The router's engines over a store of realistic size, with another process storing: the start
// of the router program (from exec to the end line of its engines' last first full rescan, in
// total and per engine) and how long a quit waits for a full rescan under way; then, in this
// process, the rate at which a commit of 10,000 new messages is routed, and the hand-off
// latency from a single store in the other process to the processor's addEntryReference.
//
// Usage: orvane_bench [messages]. The store (default 100,000 messages of about 5 KB with 20
// headers: a fifth each "Old" for "Orvane", "local", "news" and "outside", a fifth "New" for
// "local") is built once per build folder, beside this program. Its message files never change
// (the engines write attributes only), so each run removes the files an earlier run added and
// copies the saved database back: the store's node identity rests on inode numbers, so copied
// message files would not be the same nodes. A run within six minutes of another first waits
// for the inodes the clean-up freed (waitForFreedInodes).
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "AttributeStore.h"
#include "BAttributeBatch.h"
#include "BNode.h"
#include "BPath.h"
#include "BVolume.h"
#include "BVolumeRoster.h"
#include "BenchSupport.h"
#include "DurableSync.h"
#include "OS.h"
#include "Settings.h"
#include "TypeConstants.h"
#include "fs_index.h"
#include "mMessage822.h"

namespace fs = std::filesystem;

namespace {

using bench_support::percentile;
using bench_support::readAll;
using bench_support::writeAll;

const char* const kRules = "Target local TargetPattern *@example.org\n"
                           "Target news Newsgroups comp.*\n"
                           "Target forward TargetPattern *@forward.example.net\n"
                           "Target outside Default\n"
                           "Redirect forward\n"
                           "desk@example.org\n"
                           "\n"
                           "Expire Orvane Status Old Age 7\n"
                           "Expire local Status Old Age 30\n"
                           "Folder Archive Query \"Kessaly:target == news\"\n";

const int kBurst = 10000;
const int kHandOffs = 1000;
const bigtime_t kHandOffGap = 20000;
const int kBuildBatch = 1000;
const size_t kBodyBytes = 3900; // with the headers, about 5 KB a file
const bigtime_t kPatience = 600000000;
const time_t kInodeRecency = 361;

// ---- Messages ----

// A message of about 5 KB with 20 headers, as the store's users make them.
void fillMessage(mMessage822* message, const std::string& id, const std::string& to,
                 const char* newsgroups) {
    message->AddLine("Return-Path: <sender@client.example.net>");
    message->AddLine("Delivered-To: mailbox@example.org");
    message->AddLine("From: A Sender <sender@client.example.net>");
    message->AddLine(("To: " + to).c_str());
    message->AddLine(newsgroups != NULL ? (std::string("Newsgroups: ") + newsgroups).c_str()
                                        : "Cc: copies@client.example.net");
    message->AddLine(("Subject: Report " + id).c_str());
    message->AddLine("Date: Wed, 01 Jan 2020 10:00:00 +0000");
    message->AddLine(("Message-ID: <" + id + "@client.example.net>").c_str());
    message->AddLine("MIME-Version: 1.0");
    message->AddLine("Content-Type: text/plain; charset=us-ascii");
    message->AddLine("Content-Transfer-Encoding: 7bit");
    message->AddLine("X-Mailer: Bench Mailer 1.0");
    message->AddLine("X-Priority: 3");
    message->AddLine("List-Id: <reports.example.org>");
    message->AddLine("X-Spam-Score: 0.0");
    message->AddLine("Thread-Topic: Reports");
    message->AddLine("References: <earlier@client.example.net>");
    message->AddLine("In-Reply-To: <earlier@client.example.net>");
    message->AddLine("Reply-To: sender@client.example.net");
    message->AddLine("");
    std::string line(71, 'b');
    for (size_t written = 0; written < kBodyBytes; written += line.size() + 2)
        message->AddLine(line.c_str());
    message->AddReceivedBy("192.0.2.1", "mx.example.org", "SMTP");
}

// A new message as the SMTP server stores it: one recipient at example.org, one elsewhere.
bool storeNew(const std::string& id, std::string* leaf = NULL) {
    mMessage822 message;
    std::string local = "u." + id + "@example.org";
    std::string other = "w." + id + "@elsewhere.net";
    fillMessage(&message, id, local + ", " + other, NULL);
    message.AddRecipient(local.c_str());
    message.AddRecipient(other.c_str());
    message.setSource("");
    if (!message.StoreMessage() || message.GetMessageFileName() == NULL)
        return false;
    if (leaf != NULL) {
        std::string name = message.GetMessageFileName();
        *leaf = name.substr(name.rfind('/') + 1);
    }
    return true;
}

// ---- The store, built once and restored for each run ----

struct Template {
    std::string folder;
    std::string root() const { return folder + "/root"; }
    std::string savedDatabase() const { return folder + "/database"; }
    std::string manifest() const { return folder + "/manifest"; }
    std::string ready() const { return folder + "/ready"; }
    // Its modification time is when a run last removed files from the store.
    std::string lastRemoval() const { return folder + "/last-removal"; }
};

std::string programFolder() {
    char buffer[4096];
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length <= 0)
        return ".";
    buffer[length] = '\0';
    return fs::path(buffer).parent_path().string();
}

// The attribute store's files in the root folder.
std::vector<fs::path> databaseFiles(const std::string& root) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(root)) {
        std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && storage::AttributeStore::isStoreFile(root, name.c_str()))
            files.push_back(entry.path());
    }
    return files;
}

// In a process of its own, so that this one opens the store only once it is complete.
int buildStore(const Template& store, int messages) {
    setenv("KESSALY_ROOT", store.root().c_str(), 1);
    BVolumeRoster volumes;
    BVolume boot;
    if (volumes.GetBootVolume(&boot) != B_OK)
        return 1;
    for (const char* index :
         {"Kessaly:target", "Kessaly:status", "Kessaly:recipients", "Kessaly:folder"})
        fs_create_index(boot.Device(), index, B_STRING_TYPE, 0);
    struct Kind {
        const char* status;
        const char* target;
        const char* newsgroups;
    };
    const Kind kinds[] = {{"Old", "Orvane", NULL},
                          {"Old", "local", NULL},
                          {"Old", "news", "comp.lang.c"},
                          {"Old", "outside", NULL},
                          {"New", "local", NULL}};
    BNode volumeRoot("/boot");
    bigtime_t start = system_time();
    for (int first = 0; first < messages; first += kBuildBatch) {
        BAttributeBatch batch(&volumeRoot);
        for (int i = first; i < std::min(messages, first + kBuildBatch); i++) {
            const Kind& kind = kinds[i % 5];
            std::string id = "stored." + std::to_string(i);
            mMessage822 message;
            std::string to = kind.newsgroups != NULL ? "" : "r." + id + "@example.org";
            fillMessage(&message, id, to, kind.newsgroups);
            if (!to.empty())
                message.AddRecipient(to.c_str());
            message.setStatus(kind.status);
            message.setTarget(kind.target);
            message.setSource("");
            if (!message.StoreMessage()) {
                fprintf(stderr, "building the store: message %d failed\n", i);
                return 1;
            }
        }
        if (batch.Commit() != B_OK)
            return 1;
        if ((first + kBuildBatch) % 10000 == 0) {
            printf("  %d messages stored, %.0f s\n", first + kBuildBatch,
                   static_cast<double>(system_time() - start) / 1e6);
            fflush(stdout);
        }
    }
    return 0;
}

// Everything in the template's store folder, so that a run can remove what it added.
bool saveTemplate(const Template& store) {
    std::ofstream manifest(store.manifest());
    for (const auto& entry : fs::recursive_directory_iterator(store.root() + "/home"))
        manifest << entry.path().string() << "\n";
    fs::create_directories(store.savedDatabase());
    setenv("KESSALY_ROOT", store.root().c_str(), 1);
    for (const fs::path& file : databaseFiles(store.root())) {
        std::string name = file.filename().string();
        if (name.size() > 4 && name.compare(name.size() - 4, 4, "-shm") == 0)
            continue;
        fs::copy_file(file, store.savedDatabase() + "/" + name,
                      fs::copy_options::overwrite_existing);
    }
    std::ofstream(store.ready()) << "built\n";
    return manifest.good();
}

bool prepareTemplate(const Template& store, int messages) {
    if (fs::exists(store.ready()))
        return true;
    std::error_code ignored;
    fs::remove_all(store.folder, ignored);
    fs::create_directories(store.root());
    printf("building a store of %d messages in %s (once per build folder)\n", messages,
           store.folder.c_str());
    fflush(stdout);
    pid_t builder = fork();
    if (builder == 0)
        _exit(buildStore(store, messages));
    int status = 0;
    if (builder < 0 || waitpid(builder, &status, 0) != builder || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return false;
    return saveTemplate(store);
}

// Back to the store as built: added files and folders removed, the database copied back, every
// message modified just now (so that no expiry rule finds one old enough).
bool restoreTemplate(const Template& store) {
    std::set<std::string> kept;
    std::ifstream manifest(store.manifest());
    for (std::string line; std::getline(manifest, line);)
        kept.insert(line);
    std::vector<fs::path> added;
    for (const auto& entry : fs::recursive_directory_iterator(store.root() + "/home")) {
        if (kept.count(entry.path().string()) == 0)
            added.push_back(entry.path());
    }
    std::error_code error;
    for (const fs::path& path : added)
        fs::remove_all(path, error);
    if (!added.empty())
        std::ofstream(store.lastRemoval()) << "files removed\n";
    setenv("KESSALY_ROOT", store.root().c_str(), 1);
    for (const fs::path& file : databaseFiles(store.root()))
        fs::remove(file, error);
    for (const auto& entry : fs::directory_iterator(store.savedDatabase()))
        fs::copy_file(entry.path(), store.root() + "/" + entry.path().filename().string());
    for (const std::string& path : kept)
        utimensat(AT_FDCWD, path.c_str(), NULL, 0);
    printf("store restored: %zu added entries removed, database copied back\n", added.size());
    return true;
}

// Without a journal, ext4 gives no new file an inode freed in the last minute, or in the last
// six while that part of the inode table is not written back (as the files a run creates keep
// it); after removing a run's files, each file the next run creates would first step over
// thousands of them.
void waitForFreedInodes(const Template& store) {
    struct stat st;
    if (stat(store.lastRemoval().c_str(), &st) != 0)
        return;
    time_t ready = st.st_mtime + kInodeRecency;
    time_t now = time(NULL);
    if (now >= ready)
        return;
    printf("waiting %ld s for the inodes freed by the last clean-up\n",
           static_cast<long>(ready - now));
    fflush(stdout);
    snooze(static_cast<bigtime_t>(ready - now) * 1000000);
}

// ---- The storing process ----

// What the storing process answers: when the store returned, and the file's leaf name; for a
// batch also when it began and when its last message was stored.
struct Stored {
    bigtime_t time;
    bigtime_t began;
    bigtime_t written;
    char leaf[256];
};

// 'B': stores kBurst messages in one batch and answers with the time of its commit. 'S':
// stores one message and answers with the time StoreMessage returned.
[[noreturn]] void storeOnRequest(int requests, int answers) {
    char request;
    int sequence = 0;
    const std::string prefix = "new." + std::to_string(getpid()) + ".";
    while (readAll(requests, &request, 1)) {
        Stored answer{};
        answer.time = -1;
        if (request == 'B') {
            answer.began = system_time();
            BNode volumeRoot("/boot");
            BAttributeBatch batch(&volumeRoot);
            bool stored = true;
            for (int i = 0; i < kBurst && stored; i++)
                stored = storeNew(prefix + std::to_string(sequence++));
            answer.written = system_time();
            if (batch.Commit() == B_OK && stored)
                answer.time = system_time();
        } else {
            std::string leaf;
            if (storeNew(prefix + std::to_string(sequence++), &leaf)) {
                answer.time = system_time();
                snprintf(answer.leaf, sizeof(answer.leaf), "%s", leaf.c_str());
            }
        }
        if (!writeAll(answers, &answer, sizeof(answer)))
            break;
    }
    _exit(0);
}

// ---- The engines, timed ----

class Progress {
public:
    void rescanned() {
        std::lock_guard<std::mutex> lock(mutex);
        rescans++;
        changed.notify_all();
    }
    void arrived(const entry_ref* ref) {
        bigtime_t now = system_time();
        std::lock_guard<std::mutex> lock(mutex);
        if (ref->name != NULL && arrivals.count(ref->name) == 0)
            arrivals[ref->name] = now;
    }
    void processed() {
        bigtime_t now = system_time();
        std::lock_guard<std::mutex> lock(mutex);
        done++;
        lastDone = now;
        changed.notify_all();
    }
    bool waitFor(const std::function<bool()>& condition) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::microseconds(kPatience), condition);
    }

    std::mutex mutex;
    std::condition_variable changed;
    int rescans = 0;                           // guarded by mutex
    int done = 0;                              // guarded by mutex
    bigtime_t lastDone = 0;                    // guarded by mutex
    std::map<std::string, bigtime_t> arrivals; // guarded by mutex: first report per leaf
};

Progress progress;

template <typename Engine> class Timed : public Engine {
public:
    void rescan() override {
        Engine::rescan();
        progress.rescanned();
    }
    void end() {
        this->Lock();
        this->Quit();
    }
};

class TimedProcessor : public Timed<mProcessor> {
public:
    // Time spent handling entries inside their groups, before the groups' commits.
    std::atomic<bigtime_t> handling{0};

    bool addEntryReference(const entry_ref* ref) override {
        progress.arrived(ref);
        return mProcessor::addEntryReference(ref);
    }
    void processingDone(const entry_ref*, const char*) override { progress.processed(); }
    void processingFailed(const entry_ref* ref) override {
        fprintf(stderr, "not processed: %s\n", ref->name != NULL ? ref->name : "?");
    }

protected:
    Handling handleEntry(const entry_ref& ref) override {
        bigtime_t start = system_time();
        Handling handled = mProcessor::handleEntry(ref);
        handling += system_time() - start;
        return handled;
    }
};

double seconds(bigtime_t microseconds) {
    return static_cast<double>(microseconds) / 1e6;
}

// ---- The router program ----

// One line of the program's standard output and when it arrived.
struct TimedLine {
    bigtime_t time;
    std::string text;
};

// The router program (beside this one's build folder: bin/Orvane) on the store, headless, its
// standard output read line by line with the time each line arrived.
class RouterProgram {
public:
    bool start(const std::string& errorsPath) {
        int output[2];
        if (pipe(output) != 0)
            return false;
        const std::string program = programFolder() + "/../bin/Orvane";
        startedAt = system_time();
        pid = fork();
        if (pid == 0) {
            dup2(output[1], STDOUT_FILENO);
            int errors = open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (errors >= 0)
                dup2(errors, STDERR_FILENO);
            setenv("KESSALY_HEADLESS", "1", 1);
            execl(program.c_str(), program.c_str(), static_cast<char*>(NULL));
            _exit(127);
        }
        close(output[1]);
        fd = output[0];
        return pid > 0;
    }
    // Reads lines until done says so or the output ends; false when it ended first.
    bool readUntil(const std::function<bool(const TimedLine&)>& done) {
        for (;;) {
            size_t end;
            while ((end = pending.find('\n')) != std::string::npos) {
                lines.push_back({system_time(), pending.substr(0, end)});
                pending.erase(0, end + 1);
                if (done(lines.back()))
                    return true;
            }
            char buffer[65536];
            ssize_t got = read(fd, buffer, sizeof(buffer));
            if (got <= 0)
                return false;
            pending.append(buffer, static_cast<size_t>(got));
        }
    }
    // Sends the signal and waits for the end; the time it took, or -1 for another end.
    bigtime_t stop(int signal) {
        const bigtime_t sent = system_time();
        kill(pid, signal);
        // What it prints meanwhile is read, so a full pipe never holds it up.
        readUntil([](const TimedLine&) { return false; });
        int status = 0;
        struct rusage usage;
        wait4(pid, &status, 0, &usage);
        processorTime = seconds(usage.ru_utime.tv_sec * 1000000 + usage.ru_utime.tv_usec +
                                usage.ru_stime.tv_sec * 1000000 + usage.ru_stime.tv_usec);
        close(fd);
        const bigtime_t took = system_time() - sent;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? took : -1;
    }

    bigtime_t startedAt = 0;
    std::vector<TimedLine> lines;
    // The process's own processor time (user and system), once it ended: on a loaded machine
    // the wall clock also counts the time it waited for a processor.
    double processorTime = 0;

private:
    pid_t pid = -1;
    int fd = -1;
    std::string pending;
};

bool startsWith(const std::string& text, const char* prefix) {
    return text.compare(0, strlen(prefix), prefix) == 0;
}

// The start and end lines of each kind of engine.
struct RescanLines {
    const char* engine;
    const char* start; // a prefix
    const char* end;
};
const RescanLines kRescanLines[] = {
    {"processor", "Processing new messages...", "Processing new messages is done."},
    {"redirector", "Redirecting messages...", "Redirecting messages is done."},
    {"remover", "Removing expired messages...", "Removing expired messages is done"},
    {"manipulator", "Setting attribute \"", "Setting attribute is done"},
};

// The program's start: from exec to the end line of the last of its engines' first full
// rescans, and each rescan's span from its start line to its end line.
bool measureProgramStart(const Template& store, int engines) {
    RouterProgram router;
    if (!router.start(store.folder + "/router-errors"))
        return false;
    int ends = 0;
    size_t reported = 0;
    bool ok = router.readUntil([&](const TimedLine& line) {
        for (const RescanLines& kind : kRescanLines) {
            if (line.text == kind.end)
                ends++;
        }
        if (startsWith(line.text, "Set attribute ") || startsWith(line.text, "Adding ") ||
            startsWith(line.text, "Redirected ") || startsWith(line.text, "Removed "))
            reported++;
        return ends >= engines;
    });
    if (!ok) {
        fprintf(stderr, "the router ended before its engines' first full rescans\n");
        return false;
    }
    const bigtime_t last = router.lines.back().time;
    bigtime_t up = 0;
    printf("router program start: %d engines' first full rescans done %.2f s after exec "
           "(target < 2 s); %zu messages reported done\n",
           engines, seconds(last - router.startedAt), reported);
    const RescanLines* open = NULL;
    bigtime_t openedAt = 0;
    std::string openLine;
    for (const TimedLine& line : router.lines) {
        if (line.text == "Orvane is up and running.")
            up = line.time;
        for (const RescanLines& kind : kRescanLines) {
            if (open == NULL && startsWith(line.text, kind.start)) {
                open = &kind;
                openedAt = line.time;
                openLine = line.text;
            } else if (open == &kind && line.text == kind.end) {
                printf("  %-11s %.2f s to %.2f s: %.2f s  %s\n", kind.engine,
                       seconds(openedAt - router.startedAt), seconds(line.time - router.startedAt),
                       seconds(line.time - openedAt), openLine.c_str());
                open = NULL;
            }
        }
    }
    printf("  \"Orvane is up and running.\" at %.2f s\n", seconds(up - router.startedAt));
    const bigtime_t quit = router.stop(SIGTERM);
    printf("  then SIGTERM: ended with status 0 after %.3f s; the process used %.2f s of "
           "processor time in all\n",
           seconds(quit), router.processorTime);
    return quit >= 0;
}

// A quit while the folder rule's full rescan (20,000 entries) is under way waits for it.
bool measureQuitDuringRescan(const Template& store) {
    RouterProgram router;
    if (!router.start(store.folder + "/router-errors"))
        return false;
    bigtime_t startedRescan = 0;
    bool ok = router.readUntil([&](const TimedLine& line) {
        if (startsWith(line.text, "Setting attribute \"Kessaly:folder\"")) {
            startedRescan = line.time;
            return true;
        }
        return false;
    });
    if (!ok)
        return false;
    const size_t before = router.lines.size();
    const bigtime_t quit = router.stop(SIGTERM);
    bool finished = false;
    size_t set = 0;
    for (size_t i = before; i < router.lines.size(); i++) {
        finished = finished || router.lines[i].text == "Setting attribute is done";
        set += startsWith(router.lines[i].text, "Set attribute \"Kessaly:folder\"") ? 1 : 0;
    }
    printf("quit during a full rescan: SIGTERM %.3f s after the folder rule's start line; the "
           "router ended with status 0 after %.3f s, the rescan %s (%zu attributes set after "
           "the signal)\n",
           seconds(system_time() - quit - startedRescan), seconds(quit),
           finished ? "finished first" : "was cut short", set);
    return quit >= 0 && finished;
}

} // namespace

int main(int argc, char** argv) {
    // Each figure shows as soon as it is known, also when the output goes to a file.
    setvbuf(stdout, NULL, _IOLBF, 0);
    int messages = argc > 1 ? atoi(argv[1]) : 100000;
    if (messages <= 0) {
        fprintf(stderr, "usage: %s [messages]\n", argv[0]);
        return 2;
    }
    Template store{programFolder() + "/orvane-bench-store-" + std::to_string(messages)};
    if (!prepareTemplate(store, messages)) {
        fprintf(stderr, "building the store failed\n");
        return 1;
    }
    restoreTemplate(store);
    waitForFreedInodes(store);
    setenv("KESSALY_ROOT", store.root().c_str(), 1);

    // The router program on the store with the same rules, before anything else runs on it.
    const std::string settingsFolder = store.root() + "/home/config/settings";
    fs::create_directories(settingsFolder);
    std::ofstream(settingsFolder + "/Orvane_settings") << kRules;
    const int programEngines = 6;
    if (!measureProgramStart(store, programEngines) || !measureQuitDuringRescan(store)) {
        fprintf(stderr, "the router program did not run through\n");
        restoreTemplate(store);
        return 1;
    }
    // The settings go first, so that the restore finds no file the runs added (it would then
    // wait for the inodes it frees).
    std::error_code ignored;
    fs::remove_all(store.root() + "/home/config", ignored);
    restoreTemplate(store);
    waitForFreedInodes(store);
    setenv("KESSALY_ROOT", store.root().c_str(), 1);

    // The storing process is forked before this one starts any thread.
    int requestPipe[2];
    int answerPipe[2];
    if (pipe(requestPipe) != 0 || pipe(answerPipe) != 0)
        return 1;
    pid_t child = fork();
    if (child < 0)
        return 1;
    if (child == 0) {
        close(requestPipe[1]);
        close(answerPipe[0]);
        storeOnRequest(requestPipe[0], answerPipe[1]);
    }
    close(requestPipe[0]);
    close(answerPipe[1]);

    // The engines, as the router makes them, each with its first full rescan.
    std::string rulePath = store.folder + "/Orvane_settings";
    std::ofstream(rulePath) << kRules;
    Settings* settings = new Settings();
    settings->readSettings(rulePath.c_str());
    bigtime_t startUp = system_time();
    auto* processor = new TimedProcessor();
    processor->SetConfiguration(settings->GetProcessorConfiguration());
    auto* remover = new Timed<mRemover>();
    remover->SetConfiguration(settings->GetRemoverConfiguration());
    auto* redirector = new Timed<mRedirector>();
    redirector->SetConfiguration(settings->GetRedirectorConfiguration(0));
    std::vector<Timed<mManipulator>*> manipulators;
    for (uint32 i = 0; i < settings->GetManipulatorConfigurationCount(); i++) {
        manipulators.push_back(new Timed<mManipulator>());
        manipulators.back()->SetConfiguration(settings->GetManipulatorConfiguration(i));
    }
    const int engines = 3 + static_cast<int>(manipulators.size());
    bool ok = progress.waitFor([&] { return progress.rescans >= engines; });
    printf("%d engines made their first full rescan in %.2f s\n", engines,
           seconds(system_time() - startUp));

    // Throughput: one commit of kBurst new messages, until the last is routed.
    if (ok) {
        char request = 'B';
        Stored answer{};
        const storage::DurableCommitCounts before = storage::durableCommitCounts();
        const bigtime_t handledBefore = processor->handling.load();
        ok = writeAll(requestPipe[1], &request, 1) &&
             readAll(answerPipe[0], &answer, sizeof(answer)) && answer.time > 0;
        ok = ok && progress.waitFor([&] { return progress.done >= kBurst; });
        if (ok) {
            bigtime_t elapsed;
            {
                std::lock_guard<std::mutex> lock(progress.mutex);
                elapsed = progress.lastDone - answer.time;
            }
            const storage::DurableCommitCounts after = storage::durableCommitCounts();
            const int64 groups = after.transactions - before.transactions;
            printf("throughput: %d messages committed at once, routed in %.2f s: %.0f "
                   "messages/s (target >= 5000)\n",
                   kBurst, seconds(elapsed), kBurst / seconds(elapsed));
            // Where the time went: the store's own write path for the same messages, the
            // engines' handling and their durable group commits.
            printf("  the other process stored them in %.2f s (%.0f messages/s) and committed "
                   "in %.2f s\n",
                   seconds(answer.written - answer.began),
                   kBurst / seconds(answer.written - answer.began),
                   seconds(answer.time - answer.written));
            printf("  the processor handled them for %.2f s; %" PRId64 " durable group commits "
                   "(%.1f messages each), %" PRId64 " files and %" PRId64 " log syncs\n",
                   seconds(processor->handling.load() - handledBefore), groups,
                   groups > 0 ? static_cast<double>(kBurst) / static_cast<double>(groups) : 0.0,
                   after.stores - before.stores, after.logSyncs - before.logSyncs);
        }
    }

    // Hand-off: single stores kHandOffGap apart, from StoreMessage to addEntryReference.
    std::vector<bigtime_t> latencies;
    for (int i = 0; ok && i < kHandOffs; i++) {
        snooze(kHandOffGap);
        char request = 'S';
        Stored answer{};
        ok = writeAll(requestPipe[1], &request, 1) &&
             readAll(answerPipe[0], &answer, sizeof(answer)) && answer.time > 0;
        std::string leaf = answer.leaf;
        ok = ok && progress.waitFor([&] { return progress.arrivals.count(leaf) != 0; });
        if (ok) {
            std::lock_guard<std::mutex> lock(progress.mutex);
            latencies.push_back(progress.arrivals[leaf] - answer.time);
        }
    }
    if (!latencies.empty())
        // A report may come before StoreMessage has returned in the other process: below 0.
        printf("hand-off: %zu single stores %" PRId64 " ms apart: min %.3f ms, p50 %.3f ms, "
               "p99 %.3f ms (target p99 < 5 ms), max %.3f ms\n",
               latencies.size(), kHandOffGap / 1000, percentile(latencies, 0.0) / 1000.0,
               percentile(latencies, 0.5) / 1000.0, percentile(latencies, 0.99) / 1000.0,
               percentile(latencies, 1.0) / 1000.0);

    close(requestPipe[1]);
    waitpid(child, NULL, 0);
    processor->end();
    remover->end();
    redirector->end();
    for (Timed<mManipulator>* manipulator : manipulators)
        manipulator->end();
    settings->releaseSettings();
    // What this run added goes now, so that the next run rarely waits for freed inodes.
    restoreTemplate(store);
    if (!ok)
        fprintf(stderr, "the benchmark did not complete\n");
    return ok ? 0 : 1;
}
