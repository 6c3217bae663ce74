#include "private_temp_folder.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vntool {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// Folders inside the folder are followed this deep; the filter and the
// interpreter make none, render one for each page's process.
constexpr int kMaxDepth = 8;
constexpr int kMaxPasses = 16;

// Set before the handlers are installed and never changed after, so that a
// signal handler may read it.
char folderPath[4096];
volatile sig_atomic_t folderMade = 0;

// The child processes that may write into the folder: a signal ends and
// reaps them before the folder goes, so that nothing new appears in it
// behind the removal. Slots hold a process id or 0.
constexpr int kMaxWriters = 256;
volatile sig_atomic_t writers[kMaxWriters];

// The kernel's directory entry record, read with getdents64: opendir and
// readdir may allocate, which a signal handler must not.
struct DirectoryEntry {
    uint64_t inode;
    int64_t offset;
    unsigned short length;
    unsigned char type;
    char name[1];
};

// Removes everything inside the open folder; async-signal-safe. Entries are
// unlinked while they are listed, so the listing starts again until a pass
// finds nothing left.
void emptyFolder(int folder, int depth)
{
    alignas(8) char buffer[4096];
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        if (lseek(folder, 0, SEEK_SET) != 0)
            return;
        bool found = false;
        for (;;) {
            long count = syscall(SYS_getdents64, folder, buffer, sizeof buffer);
            if (count <= 0)
                break;
            for (long at = 0; at < count;) {
                auto* entry = reinterpret_cast<DirectoryEntry*>(buffer + at);
                at += entry->length;
                const char* name = entry->name;
                if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                    continue;
                found = true;
                if (unlinkat(folder, name, 0) == 0 || depth >= kMaxDepth)
                    continue;
                int inner = openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (inner >= 0) {
                    emptyFolder(inner, depth + 1);
                    close(inner);
                }
                unlinkat(folder, name, AT_REMOVEDIR);
            }
        }
        if (!found)
            return;
    }
}

// Async-signal-safe.
void endWriters()
{
    for (int i = 0; i < kMaxWriters; ++i) {
        pid_t writer = pid_t(writers[i]);
        if (writer > 0) {
            kill(writer, SIGKILL);
            waitpid(writer, nullptr, 0);
            writers[i] = 0;
        }
    }
}

// Async-signal-safe.
void removeFolder()
{
    if (!folderMade)
        return;
    folderMade = 0;
    endWriters();
    removeFolderTree(folderPath);
}

void removeAtExit() { removeFolder(); }

// The folder goes, then the signal is raised again with its default action
// (SA_RESETHAND has put it back), so that the exit status tells the signal.
void onSignal(int signal)
{
    int saved = errno;
    removeFolder();
    raise(signal);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    errno = saved;
}

}  // namespace

bool usePrivateTempFolder()
{
    const char* outer = std::getenv("TMPDIR");
    if (!outer || !*outer)
        outer = "/tmp";
    int length = std::snprintf(folderPath, sizeof folderPath, "%s/vnpdf-XXXXXX", outer);
    if (length < 0 || size_t(length) >= sizeof folderPath)
        return false;
    // No signal may find the folder made and not yet known.
    sigset_t signals, previous;
    sigemptyset(&signals);
    for (int signal : kSignals)
        sigaddset(&signals, signal);
    sigprocmask(SIG_BLOCK, &signals, &previous);
    bool made = mkdtemp(folderPath) != nullptr;
    if (made) {
        folderMade = 1;
        std::atexit(removeAtExit);
        struct sigaction action = {};
        action.sa_handler = onSignal;
        action.sa_mask = signals;
        action.sa_flags = SA_RESETHAND;
        for (int signal : kSignals) {
            struct sigaction old = {};
            // A signal the tool was started to ignore stays ignored.
            if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
                sigaction(signal, &action, nullptr);
        }
        made = setenv("TMPDIR", folderPath, 1) == 0;
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    return made;
}

void removeFolderTree(const char* path)
{
    int folder = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder >= 0) {
        emptyFolder(folder, 0);
        close(folder);
    }
    rmdir(path);
}

bool addFolderWriter(pid_t writer)
{
    for (int i = 0; i < kMaxWriters; ++i)
        if (writers[i] == 0) {
            writers[i] = sig_atomic_t(writer);
            return true;
        }
    return false;
}

void dropFolderWriter(pid_t writer)
{
    for (int i = 0; i < kMaxWriters; ++i)
        if (writers[i] == sig_atomic_t(writer))
            writers[i] = 0;
}

void disownPrivateTempFolder()
{
    folderMade = 0;
    for (int i = 0; i < kMaxWriters; ++i)
        writers[i] = 0;
    for (int signal : kSignals) {
        struct sigaction old = {};
        if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == onSignal)
            std::signal(signal, SIG_DFL);
    }
}

void blockFolderSignals(sigset_t* previous)
{
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : kSignals)
        sigaddset(&signals, signal);
    sigprocmask(SIG_BLOCK, &signals, previous);
}

}  // namespace vntool
