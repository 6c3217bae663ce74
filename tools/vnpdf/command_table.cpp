/*
 * Holds the table of the tool's commands and turns it into the help and usage texts. The rows
 * carry text with marks such as {depths}: withChoices puts the names of the choice tables in their
 * place, then indented lays out the lines. Filling in must come before the layout, because the
 * names change how long a line is. synopsisLines and toolHelp join the two steps, and commandUsage
 * prints the synopsis of one row, found by findCommand, for a command that rejects its arguments.
 */
#include "command_table.h"

#include "save_choices.h"

#include <cstdio>
#include <cstring>

namespace vntool {

// A mark in braces must be spelled as in kChoiceMarks, or the help shows it as it stands. The
// depths of render's --bpp are written out by hand, so they do not follow a change of the {depths}
// table.
const Command kCommands[] = {
    {"save",
     "IMAGE.png OUT.pdf [--bpp {depths}] [--dpi-size]\n"
     "[--coding {codings}] [--wrap {wraps}]\n"
     "[--quality F] [--kernel-coders] [--strong] [--permissions LIST]\n"
     "[--user-password-file FILE|-] [--owner-password-file FILE|-]\n"
     "[--append | --insert N | --replace N]",
     "write the PNG image as a one-page raster PDF. --bpp picks the stored\n"
     "depth (default: the image's own, as the coding takes it); --dpi-size\n"
     "sizes the page by the image's resolution instead of one point per\n"
     "pixel. --coding picks the image data, --wrap an ASCII85 or ASCIIHex\n"
     "text wrap, --quality the compression factor of jpeg422 and jpeg420 (2\n"
     "best, up to 255; jpeg is always stored at the best), --kernel-coders\n"
     "the kernel's coders instead of the codec libraries.\n"
     "A password (first line of the file, - for standard input; up to 32\n"
     "bytes) encrypts the file with a 40-bit key, or 128-bit with --strong;\n"
     "--permissions lists {permissions}, comma-separated (default none).\n"
     "--strong and --permissions need a password. A new file replaces\n"
     "OUT.pdf only once it is written whole; OUT.pdf may not be IMAGE.png.\n"
     "With --append, --insert N or --replace N the page goes into an\n"
     "existing file of this filter by an incremental update: after the\n"
     "last page, before page N, or in place of page N; an encrypted file\n"
     "takes its own passwords, --strong and permissions again. The file\n"
     "must be there.\n",
     runSave},
    {"delete", "FILE --page N [--password-file FILE|-]",
     "remove page N (the last page when N is beyond it) by an incremental\n"
     "update; with a password file the file must open with it first, and\n"
     "an encrypted file needs one.\n",
     runDelete},
    {"repair", "FILE",
     "cut off the unfinished update that a killed process left after a\n"
     "file of this filter, once the file up to its stored length proves an\n"
     "intact file of this filter; says how many bytes it removed. Anything\n"
     "else is refused and left as it was.\n",
     runRepair},
    {"info",
     "FILE [--page N] [--dpi X[,Y]] [--bpp B] [--whole-page] [--json]\n"
     "[--password-file FILE|-]",
     "describe one page of a PDF, PostScript or EPS file: format, size in\n"
     "pixels at the resolution (default 72), bits per pixel, page and page\n"
     "count, image size. The password is read from the file's first line\n"
     "(- reads standard input).\n",
     runInfo},
    {"render",
     "FILE -o OUT.png [--page N|--pages all] [--dpi X[,Y]]\n"
     "[--bpp 1|4|8|16|24|32] [--whole-page] [--password-file FILE|-]\n"
     "[--jobs N] [--timeout SECONDS]",
     "rasterise a page (default 1, or every page with --pages all and one\n"
     "%d in OUT.png for the page number) as fltLoad delivers it, at the\n"
     "resolution (default 72) and depth (default: as fltInfo chooses), and\n"
     "store it as a PNG image. Each page renders in a process of its own,\n"
     "up to N at once (--jobs, 1 to 256; default: one a processor); a page\n"
     "whose interpreter crashes, or runs longer than --timeout SECONDS (1\n"
     "to 86400; default: no limit), fails alone: the others go on, and\n"
     "the failed pages are listed at the end.\n",
     runRender},
};
// Counted here because the header declares the array without its bounds, so other files cannot
// take its size.
const size_t kCommandCount = sizeof kCommands / sizeof kCommands[0];

namespace {

// Head and tail go into the help as they stand, through neither withChoices nor indented: a mark
// would not be replaced, and long lines must be broken by hand.
const char kHelpHead[] =
    "usage: vnpdf [--filter LIBRARY] COMMAND ...\n"
    "\n"
    "commands:\n";

const char kHelpTail[] =
    "\n"
    "options:\n"
    "  --filter LIBRARY   the filter library to load (default: $VNPDF_FILTER,\n"
    "                     else the one built beside this program)\n"
    "  --help             this text\n"
    "\n"
    "Failures print the filter's result code and its meaning; the exit status\n"
    "is then 1. A usage error exits with 2: an unknown option, a bad value, an\n"
    "input or output that is no regular file, or a password file that cannot be\n"
    "read, is empty, is a FIFO no program writes to, or holds a password too\n"
    "long (save 32 bytes, the other commands 63).\n";

// The widest line of the help: longer ones are broken at a space.
constexpr size_t kHelpWidth = 78;

// Where a text names a table of choices, and how the names are joined.
struct ChoiceMark {
    const char* mark;
    ChoiceList list;
    const char* separator;
    const char* last;
};

// The first three stand in synopses as alternatives, a|b|c; the permissions stand inside a
// sentence, hence the commas and the " or ".
const ChoiceMark kChoiceMarks[] = {
    {"{depths}", ChoiceList::kDepths, "|", "|"},
    {"{codings}", ChoiceList::kCodings, "|", "|"},
    {"{wraps}", ChoiceList::kWraps, "|", "|"},
    {"{permissions}", ChoiceList::kPermissions, ", ", " or "},
};

// The text with each mark of a table replaced by the table's names.
std::string withChoices(const char* text)
{
    std::string out = text;
    // The search goes on from the place just replaced, so a mark may occur several times in a
    // text. The names put in must not contain the mark itself, or the loop would find it again
    // without end.
    for (const ChoiceMark& mark : kChoiceMarks)
        for (size_t at = out.find(mark.mark); at != std::string::npos; at = out.find(mark.mark, at))
            out.replace(at, std::strlen(mark.mark), choiceNames(mark.list, mark.separator, mark.last));
    return out;
}

// Each line of text after indent, every line ending in "\n"; with width
// set, a longer line goes on at its last space that fits.
std::string indented(const std::string& text, const std::string& indent, const std::string& firstIndent,
                     size_t width = 0)
{
    std::string out;
    size_t at = 0;
    bool first = true;
    while (at < text.size()) {
        // A last line without "\n" runs to the end of the text. After a final "\n", at equals the
        // size and the loop ends, so no empty line is added.
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        // The body runs at least once, so an empty line of the text still gives a line of output.
        do {
            const std::string& lead = first ? firstIndent : indent;
            // A room of 0 means no breaking: that is the case for the default width, and for a
            // lead as wide as the width, where the plain subtraction would wrap around.
            size_t room = width > lead.size() ? width - lead.size() : 0;
            // The space may stand at index room itself, since it is dropped. With width 78 and an
            // indent of 6, room is 72: a line of 80 characters whose last space up to there is at
            // 70 gives 70 characters, then the 9 from index 71 on. Without a space that early, the
            // line goes out whole, wider than width.
            size_t cut = room && line.size() > room ? line.rfind(' ', room) : std::string::npos;
            out += lead + line.substr(0, cut) + "\n";
            line = cut == std::string::npos ? std::string() : line.substr(cut + 1);
            // Cleared after the first line written, not the first line of text, so the rest of a
            // broken first line already takes indent.
            first = false;
        } while (!line.empty());
    }
    return out;
}

}  // namespace

// The name must match exactly, case included. The pointer leads into kCommands, so it stays valid
// and nobody frees it.
const Command* findCommand(const char* name)
{
    for (const Command& command : kCommands)
        if (!std::strcmp(command.name, name))
            return &command;
    return nullptr;
}

std::string synopsisLines(const Command& command, const std::string& prefix)
{
    const std::string head = prefix + command.name + " ";
    // Continuation lines are indented by the length of head: "usage: vnpdf info " has 18
    // characters, so the second line of info's arguments starts after 18 blanks. No width is
    // passed, so the lines break just where the table breaks them.
    return indented(withChoices(command.synopsis), std::string(head.size(), ' '), head);
}

std::string toolHelp()
{
    std::string help = kHelpHead;
    // The help text is broken at kHelpWidth because the names put in for a mark can make a line
    // longer than it was written in the table.
    for (const Command& command : kCommands)
        help += synopsisLines(command, "  ") + indented(withChoices(command.help), "      ", "      ", kHelpWidth);
    return help + kHelpTail;
}

int commandUsage(const char* name)
{
    // A name that is not in the table prints nothing, yet the usage status is still returned.
    if (const Command* command = findCommand(name))
        std::fputs(synopsisLines(*command, "usage: vnpdf ").c_str(), stderr);
    return kExitUsage;
}

}  // namespace vntool
