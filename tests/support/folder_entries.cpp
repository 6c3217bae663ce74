/*
 * Lists a folder with readdir and counts the files of a tree by calling that listing again on each
 * subfolder.
 */
#include "support/folder_entries.h"

#include <dirent.h>
#include <sys/stat.h>

namespace vn::test {

std::vector<std::string> folderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(dir);
    }
    return names;
}

int filesBelow(const std::string& folder)
{
    int files = 0;
    for (const std::string& name : folderEntries(folder)) {
        struct stat st;
        const std::string path = folder + "/" + name;
        // lstat does not follow links, so a link to a folder counts as one file and a loop of
        // links cannot keep the recursion going.
        if (lstat(path.c_str(), &st) == 0)
            files += S_ISDIR(st.st_mode) ? filesBelow(path) : 1;
    }
    return files;
}

}  // namespace vn::test
