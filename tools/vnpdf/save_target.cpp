/*
 * Saves by way of a temporary file beside the output. createNewFileTarget settles the real path,
 * mode and owner and opens the temporary file; once that is filled, commitNewFileTarget renames it
 * into place or discardNewFileTarget removes it. One of these two must follow each successful
 * create, since they also put the signal actions back. The handler finds the temporary file
 * through file-wide variables, so only one save may be under way at a time.
 */
#include "save_target.h"

#include "tool_checks.h"

#include "vnkernel_host.h"
#include "vnpdf/results.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vntool {

namespace {

constexpr char kTemporaryName[] = ".vnpdf-XXXXXX";
// What the filter gives a file it creates, less the umask.
constexpr mode_t kNewFileMode = 0644;

// The temporary file of the save under way, for the handlers that remove it
// when the process is stopped by a signal.
char pendingTemporary[PATH_MAX];
// Nonzero only while pendingTemporary holds a complete path; the type lets a signal handler read
// it at whatever moment it runs.
volatile sig_atomic_t temporaryPending = 0;
constexpr int kStoppingSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previousActions[sizeof kStoppingSignals / sizeof kStoppingSignals[0]];

void removePendingTemporary(int signal)
{
    if (temporaryPending)
        unlink(pendingTemporary);
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    sigaction(signal, &standard, nullptr);
    // The signal is blocked while its own handler runs, so this one is delivered on return and
    // meets the default action: the parent process sees a death by signal, not an ordinary exit.
    raise(signal);
}

void watchSignals(const std::string& temporary)
{
    // A path that does not fit with its NUL is not watched: the flag stays 0, and unwatchSignals
    // then leaves the signal actions alone.
    if (temporary.size() >= sizeof pendingTemporary)
        return;
    std::memcpy(pendingTemporary, temporary.c_str(), temporary.size() + 1);
    // The path is copied before the flag is set, and the flag before the handlers go in, so a
    // handler never meets half a path.
    temporaryPending = 1;
    struct sigaction action = {};
    action.sa_handler = removePendingTemporary;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < sizeof kStoppingSignals / sizeof kStoppingSignals[0]; ++i)
        sigaction(kStoppingSignals[i], &action, &previousActions[i]);
}

void unwatchSignals()
{
    if (!temporaryPending)
        return;
    for (size_t i = 0; i < sizeof kStoppingSignals / sizeof kStoppingSignals[0]; ++i)
        sigaction(kStoppingSignals[i], &previousActions[i], nullptr);
    temporaryPending = 0;
}

// The output cannot be created: told as the filter tells it, with the cause.
void reportUnwritable(const char* output, const std::string& cause)
{
    std::fprintf(stderr, "vnpdf: writing %s failed: %d (%s): %s\n", printableName(output).c_str(),
                 vn::kErrorCreateFailed, vnkResultMessage(vn::kErrorCreateFailed), cause.c_str());
}

std::string folderOf(const std::string& path)
{
    // "out/a.pdf" gives "out", "/a.pdf" gives "/" and a bare "a.pdf" gives ".".
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool createNewFileTarget(const char* output, NewFileTarget* target)
{
    *target = NewFileTarget{};
    target->output = output;
    struct stat st;
    // A link's file is replaced, not the link.
    if (lstat(output, &st) == 0 && S_ISLNK(st.st_mode)) {
        // Follows the whole chain of links and fails when its end does not exist. The string comes
        // from malloc, hence the free below.
        char* resolved = realpath(output, nullptr);
        if (!resolved) {
            reportUnwritable(output, std::string("the symbolic link leads nowhere: ") + std::strerror(errno));
            return false;
        }
        target->output = resolved;
        std::free(resolved);
    }
    if (stat(target->output.c_str(), &st) == 0) {
        // A rename needs write access to the folder, not to the file, so without this test a
        // read-only output would be replaced.
        if (access(target->output.c_str(), W_OK) != 0) {
            reportUnwritable(output, std::strerror(errno));
            return false;
        }
        target->replacing = true;
        target->mode = st.st_mode & 07777;
        target->owner = st.st_uid;
        target->group = st.st_gid;
    } else {
        // The umask can be read only by setting it, so it is put back at once. With 027, a new
        // file gets 0644 & ~027 = 0640.
        mode_t mask = umask(0);
        umask(mask);
        target->mode = kNewFileMode & ~mask;
    }
    std::string folder = folderOf(target->output);
    std::string name = (folder == "/" ? folder : folder + "/") + kTemporaryName;
    // mkostemp writes the name it chose over the X's and creates the file with mode 0600. In the
    // output's own folder, the later rename stays within one file system.
    target->descriptor = mkostemp(&name[0], O_CLOEXEC);
    if (target->descriptor < 0) {
        // Kept because outputCause makes system calls that can change errno.
        const int error = errno;
        std::string cause = outputCause(output);
        reportUnwritable(output, cause.empty() ? std::strerror(error) : cause);
        return false;
    }
    target->temporary = name;
    watchSignals(target->temporary);
    return true;
}

bool commitNewFileTarget(NewFileTarget* target)
{
    const int fd = target->descriptor;
    // A new owner clears the set-user and set-group bits: the mode comes
    // after. Where another's file cannot be given back to them, it stays ours.
    bool ownerKept = !target->replacing || fchown(fd, uid_t(target->owner), gid_t(target->group)) == 0 ||
                     fchown(fd, uid_t(-1), gid_t(target->group)) == 0;
    static_cast<void>(ownerKept);
    // The data is flushed before the rename, so the output's name does not pass to contents still
    // unwritten.
    bool done = fchmod(fd, mode_t(target->mode)) == 0 && fsync(fd) == 0;
    int error = errno;
    close(fd);
    target->descriptor = -1;
    if (done && rename(target->temporary.c_str(), target->output.c_str()) != 0) {
        done = false;
        error = errno;
    }
    if (!done) {
        std::fprintf(stderr, "vnpdf: cannot put the file written in place of %s: %s\n",
                     printableName(target->output.c_str()).c_str(), std::strerror(error));
        // The descriptor is already -1 here, so this does not close it a second time.
        discardNewFileTarget(target);
        return false;
    }
    // The temporary name no longer exists; cleared, it gives a later discard nothing to unlink.
    target->temporary.clear();
    unwatchSignals();
    return true;
}

void discardNewFileTarget(NewFileTarget* target)
{
    if (target->descriptor >= 0)
        close(target->descriptor);
    target->descriptor = -1;
    if (!target->temporary.empty())
        unlink(target->temporary.c_str());
    target->temporary.clear();
    unwatchSignals();
}

}  // namespace vntool
