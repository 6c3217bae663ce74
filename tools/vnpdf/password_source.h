// The first line of a password file or of standard input, read with the
// system's own file calls (the part of reading a password that differs
// between systems) in a loop that every system shares.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace vntool {

// What reading the first line found.
struct FirstLine {
    size_t length = 0;      // bytes of the first line kept in line
    bool ended = false;     // a CR or LF ended the line
    bool folder = false;    // the source is a folder, and was not read
    bool fifo = false;      // the source is a FIFO (or named pipe)
    std::string openError;  // the system's words when the source did not open
    std::string readError;  // the system's words when a read failed
};

// Opens source (standard input for "-"; a FIFO without waiting for a
// writer) and reads from it until its first line ends, it ends, or more
// than want bytes are there; line holds want + 1 bytes. While a writer
// holds a FIFO open, its line is awaited.
void readFirstLineOf(const char* source, char* line, size_t want, FirstLine* read);

// Reads with readSome until the first line ends (a CR or LF), the source
// ends or more than want bytes are there: the same on every system.
// readSome reads at most room bytes into into and answers how many, 0 at the
// end or after a failure, which it records in read->readError.
void readLineWith(char* line, size_t want, FirstLine* read,
                  const std::function<size_t(char* into, size_t room)>& readSome);

}  // namespace vntool
