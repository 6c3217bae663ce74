// The first line of a password file or of standard input, read with the
// system's own file calls: the part of reading a password that differs
// between systems.
#pragma once

#include <cstddef>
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

// Keeps the got bytes read into line after the read->length already kept,
// up to a CR or LF, which ends the line: the same on every system.
void keepReadBytes(const char* line, size_t got, FirstLine* read);

}  // namespace vntool
