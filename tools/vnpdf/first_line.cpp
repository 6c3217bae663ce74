// The part of reading a password's line that every system shares: where the
// bytes read end the line.
#include "password_source.h"

namespace vntool {

void keepReadBytes(const char* line, size_t got, FirstLine* read)
{
    size_t end = read->length + got;
    for (size_t i = read->length; i < end; ++i)
        if (line[i] == '\r' || line[i] == '\n') {
            read->ended = true;
            end = i;
            break;
        }
    read->length = end;
}

}  // namespace vntool
