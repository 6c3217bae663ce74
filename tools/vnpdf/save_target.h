// Where save writes a new file: a temporary file in the output's folder,
// renamed over the output only when the save succeeded, so that a failed
// save leaves whatever was there.
#pragma once

#include <string>

namespace vntool {

struct NewFileTarget {
    std::string output;     // the file to replace: the output, or the file its symbolic link names
    std::string temporary;  // the file the filter writes; empty when there is none
    int descriptor = -1;    // the temporary file, held open to give it its mode at the end
    unsigned mode = 0;      // the mode the output gets
    bool replacing = false; // an existing output is replaced: its owner is kept where allowed
    unsigned owner = 0;
    unsigned group = 0;
};

// Creates the temporary file (private until it is complete). An output that
// is there must be writable. True, or false after printing why.
bool createNewFileTarget(const char* output, NewFileTarget* target);
// Gives the temporary file the mode (and, where allowed, the owner) of the
// file it replaces, or the mode the filter gives a new file, and renames it
// over the output: true, or false after printing why, with the temporary
// file removed.
bool commitNewFileTarget(NewFileTarget* target);
// Removes the temporary file, if any.
void discardNewFileTarget(NewFileTarget* target);

}  // namespace vntool
