#include "interp/page_selection.h"

#include "interp/render_arguments.h"

#include <cstdio>

namespace vn {

namespace {

// For the other reasons (copypage, device deactivation) the EndPage
// procedures answer false: left with the page count instead of a boolean it
// would make every later setpagedevice of the file fail.
constexpr char kSelectionTemplate[] =
    "<< /EndPage { 0 eq {\n%d eq\t\ndup not { erasepage } if\n} { pop false } ifelse\n} bind\n"
    "/BeginPage { %d gt { //systemdict /quit get exec } if } bind\n>> setpagedevice";
constexpr char kRangeSelectionTemplate[] =
    "<< /EndPage { 0 eq exch %d le and } bind\n"
    "/BeginPage { %d gt { //systemdict /quit get exec } if } bind\n>> setpagedevice";
// quit is looked up in systemdict when it runs, so that a file's own
// definition of the name cannot keep the run going.
constexpr char kFirstPageEnd[] = "<< /BeginPage { 0 gt { //systemdict /quit get exec } if } bind\n>> setpagedevice";

std::string formatted(const char* format, int32_t earlier)
{
    char text[256];
    std::snprintf(text, sizeof text, format, earlier, earlier);
    return text;
}

}  // namespace

std::string pageSelectionText(int32_t earlier) { return formatted(kSelectionTemplate, earlier); }

std::string pageRangeSelectionText(int32_t earlier) { return formatted(kRangeSelectionTemplate, earlier); }

std::string firstPageEndText() { return kFirstPageEnd; }

std::string sectionsCommandFor(const char* fileName, const PageSections& sections)
{
    // //input is replaced by the file object as the procedure is read, while
    // the dictionary that names it is still on the dictionary stack.
    std::string text = "1 dict begin /input " + postScriptStringFor(fileName) + " (r) file def\n{";
    for (int32_t i = 0; i < sections.count; ++i) {
        char range[128];
        std::snprintf(range, sizeof range,
                      " //input %u setfileposition //input %u () /SubFileDecode filter cvx exec\n",
                      sections.ranges[i].begin, sections.ranges[i].end - sections.ranges[i].begin);
        text += range;
    }
    return text + "} end exec\n";
}

}  // namespace vn
