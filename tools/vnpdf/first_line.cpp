// The part of reading a password's line that every system shares: the reads
// until the line ends, and where the bytes read end it.
#include "password_source.h"

namespace vntool {

void readLineWith(char* line, size_t want, FirstLine* read,
                  const std::function<size_t(char* into, size_t room)>& readSome)
{
    while (!read->ended && read->length <= want) {
        size_t got = readSome(line + read->length, want + 1 - read->length);
        if (got == 0)
            return;
        size_t end = read->length + got;
        for (size_t i = read->length; i < end; ++i)
            if (line[i] == '\r' || line[i] == '\n') {
                read->ended = true;
                end = i;
                break;
            }
        read->length = end;
    }
}

}  // namespace vntool
