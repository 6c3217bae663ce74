// The fuzz input as a file of its own, for entry points that open their
// input by name: made with mkstemp in TMPDIR (or /tmp), removed when the
// object goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace vn::fuzz {

class InputFile {
public:
    InputFile(const uint8_t* data, size_t size)
    {
        const char* folder = std::getenv("TMPDIR");
        name_ = std::string(folder && *folder ? folder : "/tmp") + "/vnpdf-fuzz-XXXXXX";
        int fd = mkstemp(&name_[0]);
        if (fd < 0) {
            name_.clear();
            return;
        }
        written_ = size == 0 || write(fd, data, size) == ssize_t(size);
        close(fd);
    }
    ~InputFile()
    {
        if (!name_.empty())
            unlink(name_.c_str());
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // True when the file holds every byte of the input.
    bool ok() const { return !name_.empty() && written_; }
    const char* name() const { return name_.c_str(); }

private:
    std::string name_;
    bool written_ = false;
};

}  // namespace vn::fuzz
