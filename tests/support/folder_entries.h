// What a folder holds, for tests that count the files a call makes or
// leaves behind, or the descriptors a process has open.
#pragma once

#include <string>
#include <vector>

namespace vn::test {

// The names in a folder, "." and ".." left out; none when it cannot be read.
std::vector<std::string> folderEntries(const std::string& folder);
// The files at any depth below the folder, folders not counted.
int filesBelow(const std::string& folder);

}  // namespace vn::test
