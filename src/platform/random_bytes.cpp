// The random source the layer draws from: the system's own, or one a test
// put in its place. The system's draw is the platform's (system_random.h).
#include "platform/system_random.h"
#include "platform/system_services.h"

#include <atomic>

namespace vn::sys {

namespace {

std::atomic<RandomSource> randomSource{systemRandomBytes};

}  // namespace

bool randomBytes(void* bytes, uint32_t count)
{
    if (!bytes)
        return false;
    return randomSource.load(std::memory_order_acquire)(bytes, count);
}

void setRandomSource(RandomSource source)
{
    randomSource.store(source ? source : systemRandomBytes, std::memory_order_release);
}

}  // namespace vn::sys
