/*
 * Turns the words given to save's options into format codes, flags and depths by looking them up
 * in constant tables. A parser that finds no match builds its message from the same table through
 * nameList, and choiceNames hands those lists to other code, so a row added to a table is accepted
 * and shown at once. The parsers return false after printing and leave the exit status to their
 * caller.
 */
#include "save_choices.h"

#include "tool_checks.h"

#include "vnpdf/codecs.h"
#include "vnpdf/permissions.h"
#include "vnpdf/records.h"

#include <cstdio>
#include <cstring>

namespace vntool {

// Keep each depth list ascending: defaultDepth takes the first entry that is not below the
// picture's depth.
const int32_t kSaveDepths[5] = {1, 2, 4, 8, 24};

namespace {

constexpr int32_t kFaxDepths[] = {1};
constexpr int32_t kJpegDepths[] = {8, 24};

// The count is deduced from the array, so it can't disagree with it. The row keeps a pointer to
// the array, which must therefore outlive it.
template <size_t count>
constexpr Coding codingRow(const char* name, int32_t formatCode, const int32_t (&depths)[count])
{
    return {name, formatCode, depths, count};
}

struct Wrap {
    const char* name;
    uint32_t flag;
};

const Wrap kWraps[] = {{"a85", kSaveAscii85}, {"hex", kSaveAsciiHex}};

struct Permission {
    const char* name;
    uint32_t bits;
};

// The permission bits of the standard security handler by name.
const Permission kPermissions[] = {
    {"print", kPermitPrint},         {"modify", kPermitModify},   {"copy", kPermitCopy},
    {"annotate", kPermitAnnotate},   {"fill", kPermitFillForms},  {"extract", kPermitExtract},
    {"assemble", kPermitAssemble},   {"print-high", kPermitPrintHighQuality},
    {"all", kPermitAll},             {"none", 0},
};

// Works on any row type with a name member. The first row is tested before the last, so a single
// row gets no separator; kWraps with ", " and " or " gives "a85 or hex".
template <typename Row, size_t count>
std::string nameList(const Row (&rows)[count], const char* separator, const char* last)
{
    std::string list;
    for (size_t i = 0; i < count; ++i)
        list += std::string(i == 0 ? "" : i + 1 == count ? last : separator) + rows[i].name;
    return list;
}

}  // namespace

const Coding kCodings[] = {
    codingRow("raw", kSaveFormatRaw, kSaveDepths),          codingRow("g3", kSaveFormatFaxG3OneD, kFaxDepths),
    codingRow("g3-2d", kSaveFormatFaxG3TwoD, kFaxDepths),   codingRow("g4", kSaveFormatFaxG4, kFaxDepths),
    codingRow("jpeg", kSaveFormatJpeg444, kJpegDepths),     codingRow("jpeg422", kSaveFormatJpeg422, kJpegDepths),
    codingRow("jpeg420", kSaveFormatJpeg420, kJpegDepths),  codingRow("lzw", kSaveFormatLzw, kSaveDepths),
};

bool Coding::takes(int32_t depth) const
{
    for (size_t i = 0; i < depthCount; ++i)
        if (depths[i] == depth)
            return true;
    return false;
}

bool parseCoding(const char* name, const Coding** chosen)
{
    // On a match the caller gets a pointer into the static table; without one, *chosen keeps its
    // earlier value.
    for (const Coding& coding : kCodings)
        if (!std::strcmp(name, coding.name)) {
            *chosen = &coding;
            return true;
        }
    std::fprintf(stderr, "vnpdf: --coding takes %s, not %s\n", nameList(kCodings, ", ", " or ").c_str(),
                 printableName(name).c_str());
    return false;
}

// Sets one flag rather than adding to it; save combines the flags of repeated --wrap options
// itself.
bool parseWrap(const char* name, uint32_t* flag)
{
    for (const Wrap& wrap : kWraps)
        if (!std::strcmp(name, wrap.name)) {
            *flag = wrap.flag;
            return true;
        }
    std::fprintf(stderr, "vnpdf: --wrap takes %s, not %s\n", nameList(kWraps, ", ", " or ").c_str(),
                 printableName(name).c_str());
    return false;
}

bool parsePermissions(const char* list, uint32_t* bits)
{
    *bits = 0;
    // An empty list gives 0 and succeeds, and so does a trailing comma as in "print,". A leading
    // or doubled comma leaves a name of length 0, which matches no row and fails.
    const char* at = list;
    while (*at) {
        size_t length = std::strcspn(at, ",");
        bool known = false;
        // The length must match as well, or "print" would also match the start of "print-high".
        // Bits accumulate, so "none,print" equals "print".
        for (const Permission& permission : kPermissions)
            if (std::strlen(permission.name) == length && !std::strncmp(at, permission.name, length)) {
                *bits |= permission.bits;
                known = true;
            }
        if (!known) {
            std::fprintf(stderr, "vnpdf: unknown permission \"%s\"; known: %s\n",
                         printableName(std::string(at, length).c_str()).c_str(),
                         nameList(kPermissions, ", ", ", ").c_str());
            return false;
        }
        at += length;
        if (*at == ',')
            ++at;
    }
    return true;
}

int32_t defaultDepth(const Coding& coding, int32_t ownDepth)
{
    // For jpeg, with 8 and 24, a 1-bit picture gets 8. For g4, with 1 alone, an 8-bit picture runs
    // past the loop and gets 1.
    for (size_t i = 0; i < coding.depthCount; ++i)
        if (coding.depths[i] >= ownDepth)
            return coding.depths[i];
    return coding.depths[coding.depthCount - 1];
}

std::string choiceNames(ChoiceList list, const char* separator, const char* last)
{
    switch (list) {
    case ChoiceList::kCodings:
        return nameList(kCodings, separator, last);
    case ChoiceList::kWraps:
        return nameList(kWraps, separator, last);
    case ChoiceList::kPermissions:
        return nameList(kPermissions, separator, last);
    case ChoiceList::kDepths:
        break;
    }
    // Depths are numbers without a name member, so nameList can't join them; the same separator
    // rule is repeated here, and "|" twice gives "1|2|4|8|24".
    std::string depths;
    for (size_t i = 0; i < sizeof kSaveDepths / sizeof kSaveDepths[0]; ++i)
        depths += std::string(i == 0 ? "" : i + 1 == sizeof kSaveDepths / sizeof kSaveDepths[0] ? last : separator) +
                  std::to_string(kSaveDepths[i]);
    return depths;
}

}  // namespace vntool
