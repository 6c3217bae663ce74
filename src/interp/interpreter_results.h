// The interpreter's own result codes that the render jobs and page delivery
// tell apart.
#pragma once

#include <cstdint>

namespace vn {

constexpr int32_t kInterpreterInvalidExit = -8;
constexpr int32_t kInterpreterIoError = -12;
constexpr int32_t kInterpreterTypeCheck = -20;
constexpr int32_t kInterpreterUndefined = -21;
constexpr int32_t kInterpreterVmError = -25;
constexpr int32_t kInterpreterQuit = -101;

}  // namespace vn
