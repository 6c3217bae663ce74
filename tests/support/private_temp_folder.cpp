/*
 * Lists the names in a folder in the order readdir gives them, without "." and ".."; a folder that
 * cannot be opened gives an empty list.
 */
#include "support/private_temp_folder.h"

#include <dirent.h>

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

}  // namespace vn::test
