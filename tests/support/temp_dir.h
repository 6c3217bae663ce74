// Test helpers: a temporary folder removed with its files, whole-file reads.
#pragma once

#include <string>
#include <vector>

namespace vn::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const;
    // Writes bytes into a file of the folder and answers its path.
    std::string write(const std::string& name, const std::string& bytes) const;
    // Writes bytes into the file at path.
    static void writeTo(const std::string& path, const std::string& bytes);

private:
    std::string path_;
};

std::string readFile(const std::string& path);
bool fileExists(const std::string& path);

}  // namespace vn::test
