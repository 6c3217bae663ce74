// The interpreter's own result codes that the render jobs and page delivery
// tell apart.
#pragma once

#include <cstdint>

namespace vn {

// The interpreter's success, which its binding answers too: the binding and
// the display callbacks speak the interpreter's convention, the render jobs
// the filter's result codes.
constexpr int32_t kInterpreterSuccess = 0;
// The binding's own refusal: no library or entry point, no instance to
// start or end.
constexpr int32_t kInterpreterNotReady = -1;

constexpr int32_t kInterpreterInvalidExit = -8;
constexpr int32_t kInterpreterIoError = -12;
constexpr int32_t kInterpreterTypeCheck = -20;
constexpr int32_t kInterpreterUndefined = -21;
constexpr int32_t kInterpreterVmError = -25;
constexpr int32_t kInterpreterQuit = -101;

}  // namespace vn
