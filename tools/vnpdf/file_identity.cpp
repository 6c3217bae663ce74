/*
 * Compares two names by device and inode number; stat follows symbolic links, and a failed stat
 * answers false.
 */
#include "file_identity.h"

#include <sys/stat.h>

namespace vntool {

bool sameFile(const char* first, const char* second)
{
    struct stat one;
    struct stat other;
    return stat(first, &one) == 0 && stat(second, &other) == 0 && one.st_dev == other.st_dev &&
           one.st_ino == other.st_ino;
}

}  // namespace vntool
