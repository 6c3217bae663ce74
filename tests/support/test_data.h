// The fixtures kept in the tree, below tests/data.
#pragma once

#include <string>

namespace vn::test {

// The path of a fixture, name relative to tests/data ("pdf/x.pdf").
inline std::string testDataFile(const std::string& name) { return std::string(VN_TEST_DATA_DIR) + "/" + name; }

}  // namespace vn::test
