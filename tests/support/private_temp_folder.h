// TMPDIR pointed at a new folder of the test's own for the life of a scope,
// so that the temporary files a call makes or leaves can be seen and
// counted; the folder and TMPDIR's old value go back when the scope ends.
#pragma once

#include "support/folder_entries.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

#include <string>
#include <vector>

namespace vn::test {

class PrivateTemporaryFolder {
public:
#ifdef _WIN32
    // The system's temporary path comes from TMP there.
    PrivateTemporaryFolder() : tmpdir_("TMP", folder_.path().c_str()) {}
#else
    PrivateTemporaryFolder() : tmpdir_("TMPDIR", folder_.path().c_str()) {}
#endif

    const std::string& path() const { return folder_.path(); }
    std::vector<std::string> entries() const { return folderEntries(folder_.path()); }
    int files() const { return int(entries().size()); }

private:
    TempDir folder_;
    ScopedEnvironment tmpdir_;
};

}  // namespace vn::test
