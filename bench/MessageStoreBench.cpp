// Benchmarks of storing messages: StoreMessage from one thread, StoreMessageDurably in batches
// of 32 from one thread and from 32 threads at once, each beside the floor of the same work done
// with plain SQLite and system calls in the same run. Both volumes first hold
// KESSALY_BENCH_MESSAGES messages (default 100000) of 5 KB with 20 headers and 28 attributes.
// Rates are wall-clock (items_per_second); "group" is the mean number of messages per synced
// commit.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <mutex>
#include <sqlite3.h>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "BAttributeBatch.h"
#include "BDirectory.h"
#include "DurableSync.h"
#include "ScratchFolder.h"
#include "TypeConstants.h"
#include "fs_index.h"
#include "mMessage822.h"

namespace {

// Timings run against two volumes, one behind the message class and one of plain files beside an
// SQLite database. Each is built and filled on first use, then kept, so later benchmarks add to
// what earlier ones stored. Both sides take their text from messageText: compose feeds it to a
// message object, rawMessage turns it into file bytes and rows. The raw benchmarks share one
// connection and its prepared statements, so rows go in from one thread at a time, and a benchmark
// that raises the synchronous setting puts it back. With several threads, thread 0 sets up before
// the timed loop and reports after it, relying on the library to hold all threads together at both
// ends.
constexpr int kHeaders = 20;
// A lower bound: messageText adds whole body lines until the count reaches it, so a message ends
// less than one line above 5000.
constexpr size_t kMessageBytes = 5000;
constexpr int kBatch = 32;
constexpr int kThreads = 32;
// Messages per transaction while filling, on both sides. The default 100000 messages take 391
// rounds, the last one holding 160.
constexpr int kFillBatch = 256;

// The indices the router declares, and two a user's settings commonly add.
const char* const kDeclaredIndices[] = {"Kessaly:target",     "Kessaly:status",
                                        "Kessaly:recipients", "Kessaly:folder",
                                        "Message822:Subject", "Message822:From"};

// Unset, zero, negative or non-numeric settings all fall back to 100000, since atol gives 0 for
// text without a leading number.
int64_t messagesStored() {
    const char* count = getenv("KESSALY_BENCH_MESSAGES");
    long value = count != nullptr ? atol(count) : 0;
    return value > 0 ? value : 100000;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// ---- The messages ----

struct Header {
    std::string name;
    std::string value;
};

// Message index: 20 headers (each name once) and a body that brings the text to about 5 KB.
struct MessageText {
    std::vector<Header> headers;
    std::vector<std::string> body;
};

// The result depends on index alone, so both sides can build the same message independently. Index
// 0 refers to a predecessor numbered -1, which is harmless because the number is only text.
MessageText messageText(int64_t index) {
    const std::string n = std::to_string(index);
    MessageText text;
    text.headers = {
        {"Return-Path", "<sender" + n + "@example.com>"},
        {"Received", "from mail.example.com (mail.example.com [192.0.2.7]) by mx.example.org"
                     " with ESMTP id " +
                         n + "; Mon, 5 Feb 2024 10:00:00 +0000"},
        {"Message-ID", "<" + n + ".bench@example.com>"},
        {"Date", "Mon, 5 Feb 2024 10:00:00 +0000"},
        {"From", "Sender " + n + " <sender" + n + "@example.com>"},
        {"To", "Someone <someone@example.org>"},
        {"Cc", "Another <another@example.org>"},
        {"Subject", "Report number " + n + " about the quarterly figures"},
        {"MIME-Version", "1.0"},
        {"Content-Type", "text/plain; charset=utf-8"},
        {"Content-Transfer-Encoding", "8bit"},
        {"X-Mailer", "Bench Mailer 1.0"},
        {"Reply-To", "sender" + n + "@example.com"},
        {"References", "<" + std::to_string(index - 1) + ".bench@example.com>"},
        {"In-Reply-To", "<" + std::to_string(index - 1) + ".bench@example.com>"},
        {"List-Id", "Figures <figures.example.com>"},
        {"List-Unsubscribe", "<mailto:figures-leave@example.com>"},
        {"Precedence", "list"},
        {"X-Priority", "3"},
        {"Organization", "Example Company"},
    };
    size_t bytes = 2;
    for (const Header& header : text.headers)
        bytes += header.name.size() + header.value.size() + 4;
    for (int line = 0; bytes < kMessageBytes; line++) {
        std::string body = "Line " + std::to_string(line) + " of message " + n +
                           ": the figures of the quarter are as expected, more or less.";
        bytes += body.size() + 2;
        text.body.push_back(std::move(body));
    }
    return text;
}

// Gives the message object the same lines that rawMessage writes into its file, then the
// recipients, status and target that rawMessage adds as rows.
void compose(mMessage822& message, int64_t index) {
    MessageText text = messageText(index);
    for (const Header& header : text.headers)
        message.AddLine((header.name + ": " + header.value).c_str());
    // The empty line ends the headers; without it the body lines would still be offered as header
    // text.
    message.AddLine("");
    for (const std::string& line : text.body)
        message.AddLine(line.c_str());
    message.AddRecipients("someone@example.org, another@example.org");
    message.setStatus("New");
    message.setTarget("Orvane");
}

// ---- The store's volume ----

class StoreVolume {
public:
    StoreVolume() : scratch("kessaly-store-bench") {
        if (!scratch.wasMade()) {
            fprintf(stderr, "cannot make a temporary volume: %s\n", strerror(scratch.error()));
            abort();
        }
        // The root has to be set before the indices are made and the first message is stored.
        use();
        struct stat st;
        stat(scratch.root().c_str(), &st);
        // Declared before the fill, so the indices are there while every message is stored, as
        // they are on the raw side.
        for (const char* name : kDeclaredIndices)
            fs_create_index(st.st_dev, name, B_STRING_TYPE, 0);
        fill(messagesStored());
    }

    // The root is a process-wide environment variable, so this must not run while other threads
    // are storing.
    void use() { setenv("KESSALY_ROOT", scratch.root().c_str(), 1); }
    // Hands out the next message index and counts it as stored in one step; the loops in fill
    // advance only through this call.
    int64_t next() { return stored++; }

private:
    void fill(int64_t count) {
        auto start = std::chrono::steady_clock::now();
        BDirectory anchor(scratch.root().c_str());
        while (stored < count) {
            // One batch object per round: its scope ends before the next round opens another.
            BAttributeBatch batch(&anchor);
            for (int i = 0; i < kFillBatch && stored < count; i++) {
                mMessage822 message;
                compose(message, next());
                if (!message.StoreMessage()) {
                    // The count has already moved past the failing message, so a failure at index
                    // 0 is printed as message 1.
                    fprintf(stderr, "filling the volume failed at message %lld\n",
                            static_cast<long long>(stored));
                    abort();
                }
            }
        }
        fprintf(stderr, "store volume: %lld messages in %.1f s\n", static_cast<long long>(count),
                secondsSince(start));
    }

    testing_support::ScratchVolume scratch;
    int64_t stored = 0;
};

// The first call pays for the whole fill, so benchmarks call this before their timed loop. Later
// calls only point the environment back at this volume.
StoreVolume& storeVolume() {
    static StoreVolume* volume = new StoreVolume;
    volume->use();
    return *volume;
}

// Messages per log sync ("group") and per transaction.
void reportGroups(benchmark::State& state, const storage::DurableCommitCounts& before) {
    // The counters run for the whole process, so only the difference from the snapshot belongs to
    // this benchmark: 3200 more stores over 100 more log syncs give a group of 32. A counter whose
    // divisor did not grow is left out rather than divided by zero.
    storage::DurableCommitCounts after = storage::durableCommitCounts();
    const double stored = static_cast<double>(after.stores - before.stores);
    if (after.logSyncs > before.logSyncs)
        state.counters["group"] = stored / static_cast<double>(after.logSyncs - before.logSyncs);
    if (after.transactions > before.transactions)
        state.counters["transaction"] =
            stored / static_cast<double>(after.transactions - before.transactions);
}

void BM_StoreMessage(benchmark::State& state) {
    StoreVolume& volume = storeVolume();
    for (auto _ : state) {
        state.PauseTiming();
        mMessage822 message;
        // Composing happens with the clock stopped, so the time covers storing and not the
        // building of the text.
        compose(message, volume.next());
        state.ResumeTiming();
        if (!message.StoreMessage()) {
            state.SkipWithError("StoreMessage failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_StoreMessageDurablyInBatches(benchmark::State& state) {
    StoreVolume& volume = storeVolume();
    // Taken after storeVolume, so that the commits of the fill do not count towards the groups.
    storage::DurableCommitCounts before = storage::durableCommitCounts();
    BDirectory anchor("/boot");
    for (auto _ : state) {
        state.PauseTiming();
        // Declared before the batch, so the messages are destroyed after it and are still alive
        // whenever the batch finishes its work.
        std::vector<std::unique_ptr<mMessage822>> messages;
        for (int i = 0; i < kBatch; i++) {
            messages.emplace_back(new mMessage822);
            compose(*messages.back(), volume.next());
        }
        state.ResumeTiming();
        BAttributeBatch batch(&anchor);
        for (auto& message : messages) {
            if (!message->StoreMessageDurably()) {
                state.SkipWithError("StoreMessageDurably failed");
                return;
            }
        }
        // One durable commit covers the 32 stores above. It lies inside the timed part, so the
        // cost of making them durable is spread over the batch.
        if (batch.CommitDurably() != B_OK) {
            state.SkipWithError("CommitDurably failed");
            return;
        }
    }
    // An iteration stores a whole batch, so 100 iterations count as 3200 items.
    state.SetItemsProcessed(state.iterations() * kBatch);
    reportGroups(state, before);
}

void BM_StoreMessageDurablyFromThreads(benchmark::State& state) {
    // Static because every thread runs this function with its own locals; the snapshot and the
    // index counter must be common to all of them.
    static storage::DurableCommitCounts before;
    static std::atomic<int64_t> next{0};
    // The other threads cannot enter the loop until thread 0 reaches it too, so the fill, the
    // environment change and the snapshot are finished before any of them stores.
    if (state.thread_index() == 0) {
        storeVolume();
        before = storage::durableCommitCounts();
        // Starts far above the default fill count, so the new messages do not repeat the text of
        // the filled ones. The atomic increment gives each thread a different index.
        next = 1000000000;
    }
    for (auto _ : state) {
        state.PauseTiming();
        mMessage822 message;
        compose(message, next++);
        state.ResumeTiming();
        if (!message.StoreMessageDurably()) {
            state.SkipWithError("StoreMessageDurably failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
    // The library adds up counters over the threads, so only one thread may set the group; 32
    // threads doing so would report 32 times the value. By now all threads have left the loop.
    if (state.thread_index() == 0)
        reportGroups(state, before);
}

// ---- The floor: the same work with plain SQLite and system calls ----

// The store's tables and indices, written here as a plain program would.
const char kRawSchema[] =
    "PRAGMA journal_mode = WAL;"
    "CREATE TABLE nodes(id INTEGER PRIMARY KEY, device INTEGER NOT NULL, inode INTEGER NOT NULL,"
    " directory INTEGER NOT NULL, name TEXT NOT NULL, onVolume INTEGER NOT NULL,"
    " created INTEGER NOT NULL);"
    "CREATE INDEX nodesByInode ON nodes(device, inode);"
    "CREATE TABLE attributes(node INTEGER NOT NULL, name TEXT NOT NULL, type INTEGER NOT NULL,"
    " size INTEGER NOT NULL, comparable, value BLOB NOT NULL, PRIMARY KEY(node, name))"
    " WITHOUT ROWID;"
    "CREATE TABLE journal(seq INTEGER PRIMARY KEY AUTOINCREMENT, node INTEGER NOT NULL,"
    " device INTEGER NOT NULL, inode INTEGER NOT NULL, directory INTEGER NOT NULL,"
    " name TEXT NOT NULL, removed INTEGER NOT NULL, time INTEGER NOT NULL);";

// One message as the floor stores it: its file text and its attribute rows.
struct RawMessage {
    struct Row {
        std::string name;
        int64 type;
        std::string value;
        // Chooses what goes into the comparable column: the integer below when true, otherwise the
        // text of value, and then comparable is ignored.
        bool number;
        int64 comparable;
    };
    std::string content;
    std::vector<Row> rows;
};

// Builds 28 rows: one for each of the 20 headers, one for the file type and seven for the delivery
// attributes.
RawMessage rawMessage(int64_t index) {
    MessageText text = messageText(index);
    RawMessage message;
    auto addString = [&](const std::string& name, const std::string& value) {
        // The terminating zero is part of the stored value, so "New" becomes 4 bytes.
        message.rows.push_back({name, B_STRING_TYPE, value + '\0', false, 0});
    };
    for (const Header& header : text.headers) {
        message.content += header.name + ": " + header.value + "\r\n";
        if (header.name == "Date") {
            // The Date header of messageText, 5 Feb 2024 10:00:00 UTC, as seconds since 1970. It
            // is fixed like the header, so changing one means changing both. Its 4 raw bytes
            // become the value, and the same number the comparable.
            int32 seconds = 1707127200;
            message.rows.push_back({"Message822:Date", B_TIME_TYPE,
                                    std::string(reinterpret_cast<char*>(&seconds), 4), true,
                                    seconds});
        } else {
            addString("Message822:" + header.name, header.value);
        }
    }
    message.content += "\r\n";
    for (const std::string& line : text.body)
        message.content += line + "\r\n";
    // Stored without a terminating zero, unlike the strings around it, so its size is 14.
    message.rows.push_back({"BEOS:TYPE", B_MIME_STRING_TYPE, "message/rfc822", false, 0});
    addString("Kessaly:fromname", "Sender " + std::to_string(index));
    addString("Kessaly:fromAddress", "sender" + std::to_string(index) + "@example.com");
    addString("Kessaly:recipients", "someone@example.org,another@example.org");
    addString("Kessaly:status", "New");
    addString("Kessaly:target", "Orvane");
    addString("Kessaly:source", "");
    addString("Kessaly:folder", "None");
    return message;
}

// A plain program's pool of threads that sync files handed to it.
class SyncPool {
public:
    explicit SyncPool(int threads) {
        for (int i = 0; i < threads; i++)
            workers.emplace_back([this] { work(); });
    }
    // Files still queued are synced and closed before the threads end, because a worker returns
    // only once the queue is empty, even when stopping is set.
    ~SyncPool() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        for (std::thread& worker : workers)
            worker.join();
    }
    // Takes over the descriptor: a worker closes it after the sync, so the caller must not use or
    // close it afterwards.
    void sync(int fd) {
        std::lock_guard<std::mutex> lock(mutex);
        queue.push_back(fd);
        outstanding++;
        wake.notify_one();
    }
    // Waits on the count of unfinished files rather than on an empty queue, since a file taken off
    // the queue may still be in the middle of its sync.
    void wait() {
        std::unique_lock<std::mutex> lock(mutex);
        done.wait(lock, [this] { return outstanding == 0; });
    }

private:
    void work() {
        std::unique_lock<std::mutex> lock(mutex);
        while (true) {
            wake.wait(lock, [this] { return stopping || !queue.empty(); });
            if (queue.empty())
                return;
            int fd = queue.front();
            queue.pop_front();
            // The lock is released for the slow calls; holding it would make the workers sync one
            // file at a time and block the thread that hands over new ones.
            lock.unlock();
            fsync(fd);
            close(fd);
            lock.lock();
            if (--outstanding == 0)
                done.notify_all();
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    std::deque<int> queue; // guarded by mutex
    // Files handed over and not yet closed: those in the queue plus those a worker is syncing.
    int outstanding = 0;   // guarded by mutex
    bool stopping = false; // guarded by mutex
    std::vector<std::thread> workers;
};

// A message file the floor wrote: its descriptor (the caller closes it), key, name and stat.
struct RawFile {
    int fd = -1;
    int64 key = 0;
    std::string name;
    struct stat st;
};

// Holds the raw files in one folder and their rows in a database beside it. The open connection
// and statements are reused for every message, so the floor does not pay for opening or preparing
// anything while it is timed.
class RawVolume {
public:
    RawVolume() : scratch("kessaly-raw-bench"), folder(scratch.path("messages")) {
        if (!scratch.wasMade()) {
            fprintf(stderr, "cannot make a temporary folder: %s\n", strerror(scratch.error()));
            abort();
        }
        std::filesystem::create_directory(folder);
        sqlite3_open(scratch.path("raw.db").c_str(), &database);
        sqlite3_busy_timeout(database, 5000);
        sqlite3_exec(database, kRawSchema, nullptr, nullptr, nullptr);
        for (const char* name : kDeclaredIndices) {
            // An index statement cannot take bound parameters, so the name is formatted in: %w
            // escapes it inside the quoted identifier and %Q makes it a string literal.
            // "Kessaly:status" gives an index named "value:Kessaly:status" that covers only the
            // rows with that attribute name.
            char* sql = sqlite3_mprintf("CREATE INDEX \"value:%w\" ON attributes(comparable)"
                                        " WHERE name = %Q",
                                        name, name);
            sqlite3_exec(database, sql, nullptr, nullptr, nullptr);
            sqlite3_free(sql);
        }
        // In WAL mode this setting leaves out the sync at each commit. The durable benchmarks
        // switch to FULL and return to this value.
        sqlite3_exec(database, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
        // Has to follow the schema, because a statement cannot be prepared against tables that do
        // not exist yet.
        prepare();
        // Kept open for two uses: message files are created relative to it, and syncing it makes
        // their directory entries durable.
        folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        auto start = std::chrono::steady_clock::now();
        int64_t count = messagesStored();
        while (stored < count) {
            sqlite3_exec(database, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            for (int i = 0; i < kFillBatch && stored < count; i++) {
                RawMessage message = rawMessage(stored++);
                // The fill writes its files without syncing them; only the durable benchmarks do
                // that.
                RawFile file = writeFile(message);
                insertRows(file, message);
                close(file.fd);
            }
            sqlite3_exec(database, "COMMIT", nullptr, nullptr, nullptr);
        }
        fprintf(stderr, "raw volume: %lld messages in %.1f s\n", static_cast<long long>(count),
                secondsSince(start));
    }

    int64_t next() { return stored++; }
    sqlite3* db() { return database; }
    int folderDescriptor() const { return folderFd; }

    // The message's file with its key; any thread.
    RawFile writeFile(const RawMessage& message) {
        RawFile file;
        // The atomic counter gives each file its own key, even with several threads writing. The
        // key names the file, is stored in its extended attribute and becomes the node id of its
        // rows, so key 5 is "message.5" and node 5.
        file.key = nextKey++;
        file.name = "message." + std::to_string(file.key);
        // O_EXCL makes a name that already exists an error instead of overwriting another
        // message's file.
        file.fd =
            openat(folderFd, file.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (file.fd < 0 || write(file.fd, message.content.data(), message.content.size()) < 0 ||
            fsetxattr(file.fd, "user.kessaly.id", &file.key, sizeof(file.key), XATTR_CREATE) != 0 ||
            fstat(file.fd, &file.st) != 0) {
            fprintf(stderr, "raw store failed: %s\n", strerror(errno));
            abort();
        }
        return file;
    }

    // The node, attribute and journal rows of the message, in the open transaction; one thread
    // at a time.
    void insertRows(const RawFile& file, const RawMessage& message) {
        // The strings are bound as SQLITE_STATIC, so SQLite keeps only pointers to them. They stay
        // valid because file and message outlive the call and each step runs before it returns.
        step(insertNode, [&](sqlite3_stmt* s) {
            sqlite3_bind_int64(s, 1, file.key);
            sqlite3_bind_int64(s, 2, static_cast<int64>(file.st.st_dev));
            sqlite3_bind_int64(s, 3, static_cast<int64>(file.st.st_ino));
            sqlite3_bind_text(s, 4, file.name.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_int64(s, 5, time(nullptr));
        });
        for (const RawMessage::Row& row : message.rows) {
            step(insertAttribute, [&](sqlite3_stmt* s) {
                sqlite3_bind_int64(s, 1, file.key);
                sqlite3_bind_text(s, 2, row.name.c_str(), -1, SQLITE_STATIC);
                sqlite3_bind_int64(s, 3, row.type);
                sqlite3_bind_int64(s, 4, static_cast<int64>(row.value.size()));
                // The column has no declared type, so integers and text are kept as they are
                // bound. Text is read up to its first zero: "New" is compared as 3 characters,
                // while its blob and size count 4 bytes.
                if (row.number)
                    sqlite3_bind_int64(s, 5, row.comparable);
                else
                    sqlite3_bind_text(s, 5, row.value.c_str(), -1, SQLITE_STATIC);
                sqlite3_bind_blob(s, 6, row.value.data(), static_cast<int>(row.value.size()),
                                  SQLITE_STATIC);
            });
        }
        step(insertJournal, [&](sqlite3_stmt* s) {
            sqlite3_bind_int64(s, 1, file.key);
            sqlite3_bind_int64(s, 2, static_cast<int64>(file.st.st_dev));
            sqlite3_bind_int64(s, 3, static_cast<int64>(file.st.st_ino));
            sqlite3_bind_text(s, 4, file.name.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_int64(s, 5, time(nullptr));
        });
    }

private:
    void prepare() {
        sqlite3_prepare_v2(database,
                           "INSERT INTO nodes(id, device, inode, directory, name, onVolume,"
                           " created) VALUES(?1, ?2, ?3, 1, ?4, 1, ?5)",
                           -1, &insertNode, nullptr);
        sqlite3_prepare_v2(database,
                           "INSERT INTO attributes(node, name, type, size, comparable, value)"
                           " VALUES(?1, ?2, ?3, ?4, ?5, ?6)",
                           -1, &insertAttribute, nullptr);
        sqlite3_prepare_v2(database,
                           "INSERT INTO journal(node, device, inode, directory, name, removed,"
                           " time) VALUES(?1, ?2, ?3, 1, ?4, 0, ?5)",
                           -1, &insertJournal, nullptr);
    }

    // Binds, runs and resets one prepared insert. An insert returns no rows, so any result other
    // than SQLITE_DONE is a failure and ends the program. The reset makes the statement ready for
    // its next use; bind must set every parameter, since old bindings survive a reset.
    template <typename Bind> void step(sqlite3_stmt* statement, Bind&& bind) {
        bind(statement);
        if (sqlite3_step(statement) != SQLITE_DONE) {
            fprintf(stderr, "raw store failed: %s\n", sqlite3_errmsg(database));
            abort();
        }
        sqlite3_reset(statement);
    }

    // Declared before folder, whose initial value is a path inside it.
    testing_support::ScratchFolder scratch;
    std::string folder;
    int folderFd = -1;
    sqlite3* database = nullptr;
    sqlite3_stmt* insertNode = nullptr;
    sqlite3_stmt* insertAttribute = nullptr;
    sqlite3_stmt* insertJournal = nullptr;
    // A plain integer: the fill and the single-threaded benchmarks use it, while the threaded one
    // numbers its messages with an atomic of its own.
    int64_t stored = 0;
    // Atomic because writeFile runs on many threads at once.
    std::atomic<int64> nextKey{1};
};

// The first call creates and fills the volume, so callers fetch it before their timed loop.
RawVolume& rawVolume() {
    static RawVolume* volume = new RawVolume;
    return *volume;
}

void exec(sqlite3* database, const char* sql) {
    sqlite3_exec(database, sql, nullptr, nullptr, nullptr);
}

void BM_StoreMessageFloor(benchmark::State& state) {
    RawVolume& volume = rawVolume();
    for (auto _ : state) {
        state.PauseTiming();
        RawMessage message = rawMessage(volume.next());
        state.ResumeTiming();
        // The file is written before the transaction opens, so the write lock is held only for the
        // rows. Nothing is synced here, to match a plain StoreMessage.
        RawFile file = volume.writeFile(message);
        exec(volume.db(), "BEGIN IMMEDIATE");
        volume.insertRows(file, message);
        exec(volume.db(), "COMMIT");
        close(file.fd);
    }
    state.SetItemsProcessed(state.iterations());
}

// Files synced by a pool while the next ones are written, the folder once, one synced commit.
void BM_StoreMessageDurablyInBatchesFloor(benchmark::State& state) {
    RawVolume& volume = rawVolume();
    SyncPool pool(8);
    // With FULL each commit syncs the log. SQLite ignores a change of this setting inside a
    // transaction, so it is made before the loop opens one.
    exec(volume.db(), "PRAGMA synchronous = FULL");
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<RawMessage> messages;
        for (int i = 0; i < kBatch; i++)
            messages.push_back(rawMessage(volume.next()));
        state.ResumeTiming();
        exec(volume.db(), "BEGIN IMMEDIATE");
        for (const RawMessage& message : messages) {
            RawFile file = volume.writeFile(message);
            // From here the descriptor belongs to the pool and may already be closed when the rows
            // are inserted. That is fine because insertRows reads only the key, name and stat of
            // the file.
            pool.sync(file.fd);
            volume.insertRows(file, message);
        }
        // The order matters: file contents first, then the folder that names them, then the
        // commit. Committing earlier could leave durable rows for files that a crash has lost.
        pool.wait();
        fsync(volume.folderDescriptor());
        exec(volume.db(), "COMMIT");
    }
    // The connection is shared with the other floor benchmarks, which expect commits without a
    // sync.
    exec(volume.db(), "PRAGMA synchronous = NORMAL");
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.counters["group"] = kBatch;
}

// Writers that write and sync their own files; one committer that syncs the folder once and
// stores the rows of every message waiting in one transaction with a synced commit.
class RawCommitter {
public:
    explicit RawCommitter(RawVolume& raw) : volume(raw) {
        exec(volume.db(), "PRAGMA synchronous = FULL");
        // Started last, when all members exist and the setting is in place. From here until the
        // join, the database connection belongs to this thread alone.
        committer = std::thread([this] { run(); });
    }
    ~RawCommitter() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        // Messages still waiting are committed before the thread ends. Only after the join may
        // this thread use the connection again, to restore the setting.
        committer.join();
        exec(volume.db(), "PRAGMA synchronous = NORMAL");
    }

    // Returns once the message's file, its folder entry and its rows are all synced. Many threads
    // may call it, each with one message in flight, so 32 writers make groups of at most 32.
    void store(const RawMessage& message) {
        // Lives on the caller's stack while the committer holds a pointer to it, so the function
        // must not leave before done is set.
        Waiter waiter{&message, volume.writeFile(message)};
        // Done outside the lock, so the writers sync their files in parallel and the committer
        // receives only files whose contents are already durable.
        fsync(waiter.file.fd);
        std::unique_lock<std::mutex> lock(mutex);
        waiting.push_back(&waiter);
        wake.notify_one();
        settled.wait(lock, [&] { return waiter.done; });
        close(waiter.file.fd);
    }

    // Messages per commit so far, or 0 before the first one. 3200 messages in 200 commits give 16.
    double meanGroup() {
        std::lock_guard<std::mutex> lock(mutex);
        return groups > 0 ? static_cast<double>(messages) / static_cast<double>(groups) : 0;
    }

private:
    struct Waiter {
        const RawMessage* message;
        RawFile file;
        bool done = false; // guarded by mutex
    };

    void run() {
        std::unique_lock<std::mutex> lock(mutex);
        while (true) {
            wake.wait(lock, [this] { return stopping || !waiting.empty(); });
            if (waiting.empty())
                return;
            // Takes everything that is waiting, without holding out for more. Messages that arrive
            // during the commit below gather for the next round, so slower syncs lead to larger
            // groups.
            std::vector<Waiter*> group(waiting.begin(), waiting.end());
            waiting.clear();
            lock.unlock();
            // One sync covers the whole group, since each of its files was created before it
            // joined the queue.
            fsync(volume.folderDescriptor());
            exec(volume.db(), "BEGIN IMMEDIATE");
            for (Waiter* waiter : group)
                volume.insertRows(waiter->file, *waiter->message);
            exec(volume.db(), "COMMIT");
            lock.lock();
            groups++;
            messages += static_cast<int64_t>(group.size());
            // Set under the lock and only after the commit. Once the lock is released a writer may
            // return and its Waiter is gone, so the group's pointers must not be used after this
            // round.
            for (Waiter* waiter : group)
                waiter->done = true;
            // All writers wait on the same condition and the whole group is finished, so waking
            // one would not be enough.
            settled.notify_all();
        }
    }

    RawVolume& volume;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable settled;
    std::deque<Waiter*> waiting; // guarded by mutex
    bool stopping = false;       // guarded by mutex
    int64_t groups = 0;          // guarded by mutex
    int64_t messages = 0;        // guarded by mutex
    std::thread committer;
};

void BM_StoreMessageDurablyFromThreadsFloor(benchmark::State& state) {
    // Shared by all threads: thread 0 creates it before the loop, and the others read the pointer
    // only inside the loop, when it is set.
    static RawCommitter* committer = nullptr;
    static std::atomic<int64_t> next{0};
    if (state.thread_index() == 0) {
        committer = new RawCommitter(rawVolume());
        next = 1000000000;
    }
    for (auto _ : state) {
        state.PauseTiming();
        RawMessage message = rawMessage(next++);
        state.ResumeTiming();
        committer->store(message);
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        state.counters["group"] = committer->meanGroup();
        // All threads have left the loop, so none is still inside store. Deleting it joins the
        // committer and restores the synchronous setting for later benchmarks.
        delete committer;
        committer = nullptr;
    }
}

// Fixed iteration counts make each benchmark and its floor store the same number of messages, and
// keep the growth of the volumes small beside the default fill: 3000 messages here.
BENCHMARK(BM_StoreMessage)->Iterations(3000)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StoreMessageFloor)->Iterations(3000)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StoreMessageDurablyInBatches)
    ->Iterations(100)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreMessageDurablyInBatchesFloor)
    ->Iterations(100)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
// The count applies to each thread, so 32 threads with 100 iterations store 3200 messages, as many
// as the 100 batches of 32 above.
BENCHMARK(BM_StoreMessageDurablyFromThreads)
    ->Threads(kThreads)
    ->Iterations(100)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StoreMessageDurablyFromThreadsFloor)
    ->Threads(kThreads)
    ->Iterations(100)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace
