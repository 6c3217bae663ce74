/*
 * Makes a uniquely named folder for a test and deletes it with its contents when the object is
 * destroyed. If mkdtemp fails, path_ stays empty and the destructor removes nothing. Files are
 * written and read in binary mode, so bytes are not translated.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace vn::test {

TempDir::TempDir()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/vnpdf-test-XXXXXX";
    // mkdtemp replaces the trailing X characters in place, so it needs a writable buffer ending in
    // a null.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()))
        path_ = name.data();
}

namespace {

// Removes a folder with everything below it; symbolic links are removed,
// never followed.
void removeTree(const std::string& path)
{
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            std::string full = path + "/" + name;
            struct stat st;
            // lstat describes a link itself, so a link to a folder goes to unlink and its target
            // stays.
            if (lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                removeTree(full);
            else
                unlink(full.c_str());
        }
        closedir(dir);
    }
    // rmdir takes only an empty folder, hence after the loop.
    rmdir(path.c_str());
}

}  // namespace

TempDir::~TempDir()
{
    if (!path_.empty())
        removeTree(path_);
}

std::string TempDir::file(const std::string& name) const { return path_ + "/" + name; }

std::string TempDir::write(const std::string& name, const std::string& bytes) const
{
    std::string full = file(name);
    writeTo(full, bytes);
    return full;
}

void TempDir::writeTo(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string readFile(const std::string& path)
{
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool fileExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

}  // namespace vn::test
