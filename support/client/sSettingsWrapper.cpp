// Finding a settings file, watching it, and swapping in a freshly read settings object after
// every completed save, while readers in other threads keep the objects they hold.
#include "sSettingsWrapper.h"

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "BApplication.h"
#include "BDirectory.h"
#include "BEntry.h"
#include "BFile.h"
#include "BMessage.h"
#include "BMessenger.h"
#include "BNode.h"
#include "BPath.h"
#include "FindDirectory.h"
#include "NodeMonitor.h"
#include "OS.h"
#include "sSettings.h"

namespace {

// How long after being emptied a file's writer surely shows in its descriptor table.
constexpr bigtime_t kEmptiedFileSettleTime = 100000;

constexpr int32 kPortCapacity = 100;
constexpr int64 kMicrosecondsPerSecond = 1000000;
constexpr int64 kNanosecondsPerMicrosecond = 1000;

// True when test holds for one of the entries of folder named by a number: in /proc those
// stand for processes and for descriptors.
template <typename Test> bool anyNumberedEntry(const std::string& folder, Test test) {
    DIR* entries = opendir(folder.c_str());
    if (entries == NULL)
        return false;
    bool found = false;
    while (!found) {
        dirent* entry = readdir(entries);
        if (entry == NULL)
            break;
        if (entry->d_name[0] >= '0' && entry->d_name[0] <= '9')
            found = test(entry->d_name);
    }
    closedir(entries);
    return found;
}

// True when the descriptor described by the fdinfo file at path was opened for writing.
bool descriptorWrites(const std::string& path) {
    static const char flagsField[] = "flags:";
    const size_t flagsFieldLength = sizeof flagsField - 1;
    FILE* infoFile = fopen(path.c_str(), "re");
    if (infoFile == NULL)
        return false;
    bool writes = false;
    char line[128];
    while (fgets(line, sizeof(line), infoFile) != NULL) {
        if (strncmp(line, flagsField, flagsFieldLength) == 0) {
            // The flags are written in octal.
            unsigned long flags = strtoul(line + flagsFieldLength, NULL, 8);
            writes = (flags & O_ACCMODE) != O_RDONLY;
            break;
        }
    }
    fclose(infoFile);
    return writes;
}

// True when the process holds a descriptor on the target node that it opened for writing.
bool processWrites(const std::string& process, const struct stat& target) {
    const std::string processFolder = "/proc/" + process;
    return anyNumberedEntry(processFolder + "/fd", [&](const char* descriptor) {
        struct stat info;
        std::string link = processFolder + "/fd/" + descriptor;
        return stat(link.c_str(), &info) == 0 && info.st_dev == target.st_dev &&
               info.st_ino == target.st_ino &&
               descriptorWrites(processFolder + "/fdinfo/" + descriptor);
    });
}

// True when some process holds the file open for writing. The host tells only through each
// process's descriptor table; processes we may not inspect cannot write our files anyway.
bool isOpenForWriting(const char* path) {
    struct stat target;
    if (path == NULL || stat(path, &target) != 0)
        return false;
    return anyNumberedEntry("/proc",
                            [&](const char* process) { return processWrites(process, target); });
}

} // namespace

sSettingsWrapper::sSettingsWrapper()
    : BLooper("sSettingsWrapper", B_NORMAL_PRIORITY, kPortCapacity), fileEntry(NULL),
      folderEntry(NULL), writableFile(NULL), currentSettings(NULL), writers(0),
      loadedStampValid(false) {
    Run();
}

sSettingsWrapper::~sSettingsWrapper() {
    stopWatching();
    replaceSettings(NULL);
    delete fileEntry;
    delete folderEntry;
    delete writableFile;
}

void sSettingsWrapper::settingsChanged() const {}

bool sSettingsWrapper::initSettings(const char* name) {
    if (!Lock())
        return false;
    stopWatching();
    delete fileEntry;
    fileEntry = NULL;
    delete folderEntry;
    folderEntry = NULL;
    replaceSettings(NULL);
    settingsName = name != NULL ? name : "";
    leafName.clear();
    loadedStampValid = false;

    bool result = false;
    sSettings* settings = getNewSettings();
    if (settings == NULL) {
        settingsChanged();
    } else {
        result = startOn(settings);
    }
    Unlock();
    return result;
}

bool sSettingsWrapper::startOn(sSettings* settings) {
    assert(IsLocked());
    // The file, with links followed, and the folder it stands in.
    BEntry* found = getEntryforFile(settingsName.c_str(), false);
    BEntry* folder = new BEntry();
    char leaf[B_FILE_NAME_LENGTH];
    bool usable = found->InitCheck() == B_OK && found->GetParent(folder) == B_OK &&
                  found->GetName(leaf) == B_OK;
    if (usable && found->IsSymLink()) {
        BPath linkPath;
        usable = found->GetPath(&linkPath) == B_OK && found->SetTo(linkPath.Path(), true) == B_OK;
    }
    BPath path;
    usable = usable && found->InitCheck() == B_OK && folder->InitCheck() == B_OK &&
             found->GetPath(&path) == B_OK;
    if (usable) {
        // Watch and read it; only both together make it the file in force.
        fileEntry = found;
        folderEntry = folder;
        leafName = leaf;
        // Watching first: a save that lands during the read is reported and read again.
        bool watching = startWatching();
        FileStamp after;
        loadedStampValid = stampOf(path.Path(), &loadedStamp);
        bool read = settings->readSettings(path.Path());
        loadedStampValid = loadedStampValid && stampOf(path.Path(), &after) && after == loadedStamp;
        if (read && watching) {
            replaceSettings(settings);
            return true;
        }
        stopWatching();
        fileEntry = NULL;
        folderEntry = NULL;
        leafName.clear();
        if (read) {
            // Unwatched, but what was read stays in force.
            delete found;
            delete folder;
            replaceSettings(settings);
            return false;
        }
    }
    // No file to read: the settings' defaults are in force.
    delete found;
    delete folder;
    settings->readSettings("");
    replaceSettings(settings);
    return false;
}

BEntry* sSettingsWrapper::getEntryforFile(const char* name, bool traverse) const {
    BEntry* entry = new BEntry();
    if (name == NULL || name[0] == '\0')
        return entry;
    BPath settingsFolder;
    if (name[0] != '/' && find_directory(B_USER_SETTINGS_DIRECTORY, &settingsFolder) == B_OK) {
        std::string path = std::string(settingsFolder.Path()) + "/" + name;
        if (entry->SetTo(path.c_str(), traverse) == B_OK && entry->Exists())
            return entry;
    }
    // An absolute name would otherwise be found where it points: it is never looked for
    // outside the settings folder.
    entry->Unset();
    if (name[0] == '/')
        return entry;
    if (entry->SetTo(name, traverse) == B_OK && entry->Exists())
        return entry;
    entry->Unset();
    app_info info;
    BEntry executable;
    BEntry executableFolder;
    BPath folderPath;
    if (be_app != NULL && be_app->GetAppInfo(&info) == B_OK &&
        executable.SetTo(&info.ref) == B_OK && executable.GetParent(&executableFolder) == B_OK &&
        executableFolder.GetPath(&folderPath) == B_OK) {
        std::string path = std::string(folderPath.Path()) + "/" + name;
        if (entry->SetTo(path.c_str(), traverse) == B_OK && entry->Exists())
            return entry;
    }
    entry->Unset();
    return entry;
}

bool sSettingsWrapper::startWatching() {
    if (fileEntry == NULL || folderEntry == NULL || fileEntry->InitCheck() != B_OK ||
        folderEntry->InitCheck() != B_OK)
        return false;
    node_ref fileNode;
    node_ref folderNode;
    if (fileEntry->GetNodeRef(&fileNode) != B_OK || folderEntry->GetNodeRef(&folderNode) != B_OK)
        return false;
    // Held open while the watch is set: the monitor finds a node outside the volume's known
    // folders only among the nodes the process has open.
    BNode openFile(fileEntry);
    BMessenger self(this);
    return watch_node(&fileNode, B_WATCH_STAT, self) == B_OK &&
           watch_node(&folderNode, B_WATCH_DIRECTORY, self) == B_OK;
}

bool sSettingsWrapper::stopWatching() {
    return stop_watching(BMessenger(this)) == B_OK;
}

void sSettingsWrapper::renewWatching() {
    stopWatching();
    startWatching();
}

sSettings* sSettingsWrapper::obtainSettingsPointer() {
    std::lock_guard<std::mutex> lock(currentMutex);
    return currentSettings != NULL ? currentSettings->obtainSettings() : NULL;
}

void sSettingsWrapper::replaceSettings(sSettings* settings) {
    sSettings* old;
    {
        std::lock_guard<std::mutex> lock(currentMutex);
        old = currentSettings;
        currentSettings = settings;
    }
    // Readers that took the old object before the swap keep it alive; once the wrapper's own
    // reference is given back, nobody can obtain it any more.
    if (old != NULL)
        old->releaseSettings();
}

bool sSettingsWrapper::stampOf(const char* path, FileStamp* stamp) {
    struct stat info;
    if (path == NULL || stat(path, &info) != 0)
        return false;
    stamp->device = static_cast<uint64>(info.st_dev);
    stamp->node = static_cast<uint64>(info.st_ino);
    stamp->size = static_cast<int64>(info.st_size);
    stamp->modifiedSeconds = static_cast<int64>(info.st_mtim.tv_sec);
    stamp->modifiedNanoseconds = static_cast<int64>(info.st_mtim.tv_nsec);
    stamp->changedSeconds = static_cast<int64>(info.st_ctim.tv_sec);
    stamp->changedNanoseconds = static_cast<int64>(info.st_ctim.tv_nsec);
    return true;
}

bool sSettingsWrapper::readStable(sSettings* settings, const char* path, FileStamp* stamp) {
    FileStamp after;
    if (!stampOf(path, stamp))
        return false;
    if (!settings->readSettings(path))
        return false;
    // An open that empties the file does so before its descriptor shows in the writer's
    // table, and nothing can be written before it shows: a file that was emptied just now may
    // belong to a writer we cannot see yet.
    if (stamp->size == 0) {
        timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        int64 age =
            (static_cast<int64>(now.tv_sec) - stamp->changedSeconds) * kMicrosecondsPerSecond +
            (static_cast<int64>(now.tv_nsec) - stamp->changedNanoseconds) /
                kNanosecondsPerMicrosecond;
        if (age >= 0 && age < kEmptiedFileSettleTime)
            snooze(kEmptiedFileSettleTime - age);
    }
    // A writer that has the file open still (it may not have written yet), or that came and
    // went meanwhile: its close reports the save again, and that read will be whole. The
    // stamp is taken last, so a writer that closes after the check has changed it.
    return !isOpenForWriting(path) && stampOf(path, &after) && after == *stamp;
}

sSettings* sSettingsWrapper::obtainWritableSettings() {
    if (!Lock())
        return NULL;
    if (fileEntry == NULL) {
        Unlock();
        return NULL;
    }
    if (writers == 0) {
        delete writableFile;
        writableFile = new BFile(fileEntry, B_WRITE_ONLY);
        if (writableFile->InitCheck() != B_OK || writableFile->Lock() != B_OK) {
            delete writableFile;
            writableFile = NULL;
            Unlock();
            return NULL;
        }
    }
    writers++;
    sSettings* settings = currentSettings;
    Unlock();
    return settings;
}

void sSettingsWrapper::releaseWritableSettings() {
    if (!Lock())
        return;
    if (writers > 0 && --writers == 0) {
        delete writableFile;
        writableFile = NULL;
        // Closing the file reports a save of our own; that report must not reload what the
        // writers just wrote from the settings in force.
        BPath path;
        loadedStampValid = fileEntry != NULL && fileEntry->GetPath(&path) == B_OK &&
                           stampOf(path.Path(), &loadedStamp);
    }
    Unlock();
}

bool sSettingsWrapper::writeSettings() const {
    sSettingsWrapper* self = const_cast<sSettingsWrapper*>(this);
    if (!self->Lock())
        return false;
    bool written = writableFile != NULL && currentSettings != NULL && self->replaceFile();
    self->Unlock();
    return written;
}

bool sSettingsWrapper::replaceFile() {
    assert(IsLocked());
    BPath path;
    if (fileEntry == NULL || fileEntry->GetPath(&path) != B_OK)
        return false;
    // The new content goes into a file of its own beside the old one, which stays whole until
    // the rename puts the new one in its place.
    std::string target = path.Path();
    std::string folder = target.substr(0, target.rfind('/'));
    std::string temporary = folder + "/." + leafName + ".XXXXXX";
    int descriptor = mkstemp(temporary.data());
    if (descriptor < 0)
        return false;
    struct stat old;
    bool ready = stat(target.c_str(), &old) == 0 && fchmod(descriptor, old.st_mode & 07777) == 0;
    close(descriptor);
    BFile* replacement = new BFile(temporary.c_str(), B_WRITE_ONLY);
    ready = ready && replacement->InitCheck() == B_OK && replacement->Lock() == B_OK &&
            currentSettings->writeSettings(replacement) && replacement->Sync() == B_OK &&
            rename(temporary.c_str(), target.c_str()) == 0;
    if (!ready) {
        unlink(temporary.c_str());
        delete replacement;
        return false;
    }
    // The rename is on disk once the folder is.
    int folderDescriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool synced = folderDescriptor >= 0 && fsync(folderDescriptor) == 0;
    if (folderDescriptor >= 0)
        close(folderDescriptor);
    // The lock moves with the name; the reports of our own rename bring nothing to load.
    delete writableFile;
    writableFile = replacement;
    loadedStampValid = stampOf(target.c_str(), &loadedStamp);
    renewWatching();
    return synced;
}

void sSettingsWrapper::MessageReceived(BMessage* message) {
    int32 opcode;
    if (message->what != B_NODE_MONITOR || message->FindInt32("opcode", &opcode) != B_OK)
        return;
    switch (opcode) {
    case B_ENTRY_CREATED:
    case B_ENTRY_MOVED: {
        int64 directory;
        int32 device;
        const char* name;
        const char* directoryField = opcode == B_ENTRY_CREATED ? "directory" : "to directory";
        if (message->FindInt64(directoryField, &directory) != B_OK ||
            message->FindInt32("device", &device) != B_OK ||
            message->FindString("name", &name) != B_OK)
            return;
        node_ref folderNode;
        if (folderEntry == NULL || folderEntry->GetNodeRef(&folderNode) != B_OK ||
            folderNode != node_ref(static_cast<dev_t>(device), static_cast<ino_t>(directory)) ||
            leafName != name)
            return;
        followReplacedFile();
        break;
    }
    case B_STAT_CHANGED:
        handleStatChanged(message);
        break;
    default:
        // Removing the file leaves the settings in force.
        break;
    }
}

void sSettingsWrapper::followReplacedFile() {
    assert(IsLocked());
    BEntry* found = getEntryforFile(settingsName.c_str(), true);
    BPath path;
    if (found->InitCheck() != B_OK || found->GetPath(&path) != B_OK) {
        delete found;
        return;
    }
    // Whatever the read gives, the new file is the one to watch from now on: its next save
    // must reach us.
    delete fileEntry;
    fileEntry = found;
    renewWatching();
    if (writers > 0)
        return;
    // A file created in place is usually still being written; its writer's close reports the
    // save, now that the new node is watched (reading it now would only print the parse errors
    // of a half-written file). A writer that closed before the watch began reports nothing,
    // so the file is read now unless somebody is writing it.
    if (!isOpenForWriting(path.Path()))
        reloadFrom(path.Path());
}

void sSettingsWrapper::handleStatChanged(BMessage* message) {
    int64 node;
    int32 device;
    if (message->FindInt64("node", &node) != B_OK || message->FindInt32("device", &device) != B_OK)
        return;
    node_ref fileNode;
    if (fileEntry == NULL || fileEntry->GetNodeRef(&fileNode) != B_OK ||
        fileNode != node_ref(static_cast<dev_t>(device), static_cast<ino_t>(node)))
        return;
    if (writers > 0)
        return;
    BPath path;
    if (fileEntry->GetPath(&path) != B_OK)
        return;
    reloadFrom(path.Path());
}

void sSettingsWrapper::reloadFrom(const char* path) {
    assert(IsLocked());
    // Several reports can stand for one save (the writer's close, the rename that put the file
    // in place, a link count change): a file unchanged since it was loaded, or since our own
    // writers closed it, has nothing new.
    FileStamp now;
    if (loadedStampValid && stampOf(path, &now) && now == loadedStamp)
        return;
    sSettings* settings = getNewSettings();
    if (settings == NULL)
        return;
    FileStamp stamp;
    if (!readStable(settings, path, &stamp)) {
        settings->releaseSettings();
        return;
    }
    loadedStamp = stamp;
    loadedStampValid = true;
    replaceSettings(settings);
    settingsChanged();
}
