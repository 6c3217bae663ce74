/*
 * Renders a file with the Ghostscript library, loaded at run time, and keeps its pages as bitmaps.
 * The constructor starts an instance, connects the display callbacks and runs the file;
 * Ghostscript reports the image's layout and address through size, then calls page for each
 * finished page, which copies the image. The callbacks share one global pointer, so two objects
 * must not be constructed at the same time. The bitmaps belong to the object and are freed with
 * it.
 */
#include "support/display_pages.h"

#include <cstddef>

#include <ghostscript/gdevdsp.h>

#include <cstring>
#include <dlfcn.h>

namespace vn::test {

namespace {

// The capture the callbacks fill: their first argument is not the handle
// given to the instance, so they find it here.
struct Capture {
    // raster is the distance in bytes between rows, which may exceed width * 3. The image is
    // Ghostscript's memory and is only borrowed.
    int32_t width = 0, height = 0, raster = 0;
    unsigned char* image = nullptr;
    std::vector<vnk::Bitmap*>* pages = nullptr;
};
Capture* current = nullptr;

// Answering 0 means the end of the input, so Ghostscript never waits for a key.
int quietInput(void*, char*, int) { return 0; }
// Answering the full length reports the text as written, though it is dropped.
int quietOutput(void*, const char*, int length) { return length; }
int none(void*, void*) { return 0; }
int presize(void*, void*, int, int, int, unsigned int) { return 0; }
int size(void*, void*, int width, int height, int raster, unsigned int, unsigned char* image)
{
    current->width = width;
    current->height = height;
    current->raster = raster;
    current->image = image;
    return 0;
}
int page(void*, void*, int, int)
{
    // The next page is drawn into the same image, so each page needs its own copy. Rows are copied
    // singly because the two images may pad them differently.
    vnk::Bitmap* copy = vnk::createBitmap(current->width, current->height, 24, vnk::kRowOrderBottomUp, 72, 72);
    if (copy) {
        for (int32_t row = 0; row < current->height; ++row)
            std::memcpy(vnk::bitmapRow(copy, row), current->image + size_t(row) * size_t(current->raster),
                        size_t(current->width) * 3);
        current->pages->push_back(copy);
    }
    return 0;
}
int update(void*, void*, int, int, int, int) { return 0; }

// The size and version tell Ghostscript which fields exist. The null allocation functions leave
// the image's memory to Ghostscript.
display_callback_v1_s callbacks = {sizeof(display_callback_v1_s), 1, 0, none, none, none, presize,
                                   size, none, page, update, nullptr, nullptr};

int32_t roundedPoints(int32_t pixels, int32_t resolution)
{
    double value = double(pixels) * 72.0 / resolution;
    int32_t whole = int32_t(value);
    return value - whole > 0.5 ? whole + 1 : whole;
}

}  // namespace

DisplayPages::DisplayPages(const std::string& file, const std::vector<std::string>& arguments)
{
    void* library = dlopen("libgs.so.10", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return;
    auto newInstance = reinterpret_cast<int (*)(void**, void*)>(dlsym(library, "gsapi_new_instance"));
    auto setStdio = reinterpret_cast<int (*)(void*, void*, void*, void*)>(dlsym(library, "gsapi_set_stdio"));
    auto setDisplay = reinterpret_cast<int (*)(void*, void*)>(dlsym(library, "gsapi_set_display_callback"));
    auto init = reinterpret_cast<int (*)(void*, int, char**)>(dlsym(library, "gsapi_init_with_args"));
    auto run = reinterpret_cast<int (*)(void*, const char*, int, int*)>(dlsym(library, "gsapi_run_string"));
    auto exit = reinterpret_cast<int (*)(void*)>(dlsym(library, "gsapi_exit"));
    auto remove = reinterpret_cast<void (*)(void*)>(dlsym(library, "gsapi_delete_instance"));
    Capture capture;
    capture.pages = &pages_;
    // This must be set before the instance runs, and it points to a local, so it is cleared before
    // the constructor returns.
    current = &capture;
    void* instance = nullptr;
    if (newInstance && setStdio && setDisplay && init && run && exit && remove &&
        newInstance(&instance, nullptr) == 0) {
        setStdio(instance, reinterpret_cast<void*>(quietInput), reinterpret_cast<void*>(quietOutput),
                 reinterpret_cast<void*>(quietOutput));
        setDisplay(instance, &callbacks);
        // The library takes writable strings, so the arguments are copied; the copies must not
        // move while pointers refers to them.
        std::vector<std::string> copies = arguments;
        std::vector<char*> pointers;
        for (std::string& a : copies)
            pointers.push_back(&a[0]);
        pointers.push_back(nullptr);
        int exitCode = 0;
        // The path becomes a PostScript string as it stands, so it must hold no backslash or
        // unbalanced parenthesis.
        const std::string command = "(" + file + ") run\n";
        if (init(instance, int(copies.size()), pointers.data()) == 0)
            ok_ = run(instance, command.c_str(), 0, &exitCode) == 0;
        // An instance must be exited before it is deleted, also when init failed.
        exit(instance);
        remove(instance);
    }
    current = nullptr;
    dlclose(library);
}

DisplayPages::~DisplayPages()
{
    for (vnk::Bitmap* page : pages_)
        vnk::freeBitmap(page);
}

std::vector<std::string> postScriptJobArguments(const std::string& file, int32_t resolution, int32_t width,
                                                int32_t height, const std::vector<std::string>& extra)
{
    // The page size is passed in points: 1275 pixels at 150 dpi become 612.
    const std::string r = std::to_string(resolution);
    std::vector<std::string> arguments = {
        "-dNOPLATFONTS", "-dDisplayFormat=198660", "-dTextAlphaBits=4", "-dGraphicsAlphaBits=4", "-dFIXEDRESOLUTION",
        "-dDEVICEXRESOLUTION=" + r, "-dDEVICEYRESOLUTION=" + r, "-dNOPAUSE",
        "-dDEVICEWIDTHPOINTS=" + std::to_string(roundedPoints(width, resolution)),
        "-dDEVICEHEIGHTPOINTS=" + std::to_string(roundedPoints(height, resolution)), "-dFIXEDMEDIA",
        "-dBitsPerPixel=24", "-dNOPAUSE", "-dNOPAUSE", "-sDEVICE=display", "--permit-file-read=" + file};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
}

}  // namespace vn::test
