// The named choices of save's options: the codings with the depths each
// stores, the text wraps and the permissions. The options' parsers, their
// messages and the command's synopsis and help all read these tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vntool {

// The depths a save stores at all, as the writer takes them.
extern const int32_t kSaveDepths[5];

struct Coding {
    const char* name;
    int32_t formatCode;
    const int32_t* depths;
    size_t depthCount;

    bool takes(int32_t depth) const;
};

// The codings by name; the first is the default.
extern const Coding kCodings[];

// The coding by name: true, or false after printing the names it takes.
bool parseCoding(const char* name, const Coding** chosen);
// The wrap by name: true with its flag, or false after printing the names
// it takes.
bool parseWrap(const char* name, uint32_t* flag);
// A comma-separated list of permission names: true and the bits, or false
// after printing the unknown name and the known ones.
bool parsePermissions(const char* list, uint32_t* bits);

// The depth a picture of its own depth is stored at: its own when the
// coding takes it, else the next the coding takes above it, else the
// deepest the coding takes.
int32_t defaultDepth(const Coding& coding, int32_t ownDepth);

// The names of a table of choices, as the synopsis and help show them.
enum class ChoiceList { kCodings, kWraps, kPermissions, kDepths };
// Each name with separator between them and last before the last one:
// ("|", "|") gives "raw|g3|...", (", ", " or ") gives "print, ... or none".
std::string choiceNames(ChoiceList list, const char* separator, const char* last);

}  // namespace vntool
