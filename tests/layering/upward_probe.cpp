// A program of the platform layer's level that reaches up into the PDF
// reader: by the reader's header, or with VN_PROBE_OWN_DECLARATION by a
// declaration of its own. Built against the platform layer it must not
// compile or must not link; built against the PDF layer it runs and
// answers 0.
#include <cstdint>

#ifdef VN_PROBE_OWN_DECLARATION
namespace vn {
const char* sharedText(const char* text, int32_t length);
}
#else
#include "pdf/shared_text.h"
#endif

int main() { return vn::sharedText("Type", 4) ? 0 : 1; }
