// The system's words for a Windows error, for the tool's messages.
#pragma once

#include <string>

#include <windows.h>

namespace vntool {

// Without the line end and full stop the system ends them in; "error N"
// when the system has no words for it.
std::string errorText(DWORD error);

}  // namespace vntool
