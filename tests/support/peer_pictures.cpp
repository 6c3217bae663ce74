/*
 * Draws PDF pages by running mutool or Ghostscript as a shell command and reading the PNG file it
 * wrote. The command builders turn a PeerDrawing into options, the draw functions run the command
 * and load the picture, and the render functions do this for page 1 under a fixed file name.
 */
#include "support/peer_pictures.h"

#include "support/filter_library.h"

namespace vn::test {

std::string mutoolDrawCommand(const std::string& pdf, const std::string& png, const PeerDrawing& drawing)
{
    std::string command = "mutool draw -q -A 0 -c rgb -r " + std::to_string(drawing.resolution);
    if (!drawing.password.empty())
        command += " -p " + shellQuoted(drawing.password);
    command += " -o " + shellQuoted(png) + " " + shellQuoted(pdf);
    // The page list is an argument after the PDF's name; without one mutool draws the whole
    // document.
    if (!drawing.pages.empty())
        command += " " + drawing.pages;
    return command;
}

std::string ghostscriptDrawCommand(const std::string& pdf, const std::string& png, const PeerDrawing& drawing)
{
    std::string command = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -dTextAlphaBits=1 -dGraphicsAlphaBits=1 -r" +
                          std::to_string(drawing.resolution);
    if (drawing.useCropBox)
        command += " -dUseCropBox";
    if (!drawing.password.empty())
        command += " -sPDFPassword=" + shellQuoted(drawing.password);
    if (!drawing.pages.empty())
        command += " -sPageList=" + drawing.pages;
    // The PDF comes last because Ghostscript handles its arguments in order, and the options must
    // be in force before it opens the file.
    return command + " -sOutputFile=" + shellQuoted(png) + " " + shellQuoted(pdf);
}

vnk::Bitmap* readPicture(const std::string& png)
{
    vnk::Bitmap* bitmap = nullptr;
    if (vnk::readPngFile(png.c_str(), vnk::kRowOrderTopDown, &bitmap) != 1)
        return nullptr;
    return bitmap;
}

vnk::Bitmap* drawWithMutool(const std::string& pdf, const std::string& png, const PeerDrawing& drawing)
{
    // The PNG is read after an exit status of 0 alone, so a failed run does not return a picture
    // left there earlier.
    return runCommand(mutoolDrawCommand(pdf, png, drawing)) == 0 ? readPicture(png) : nullptr;
}

vnk::Bitmap* drawWithGhostscript(const std::string& pdf, const std::string& png, const PeerDrawing& drawing)
{
    return runCommand(ghostscriptDrawCommand(pdf, png, drawing)) == 0 ? readPicture(png) : nullptr;
}

vnk::Bitmap* renderWithMutool(const std::string& pdf, int resolution, const std::string& workFolder)
{
    PeerDrawing drawing;
    drawing.resolution = resolution;
    return drawWithMutool(pdf, workFolder + "/mutool-render.png", drawing);
}

vnk::Bitmap* renderWithGhostscript(const std::string& pdf, int resolution, const std::string& workFolder)
{
    // The defaults supply page 1 and no password. A later call with the same folder writes to the
    // same file name.
    PeerDrawing drawing;
    drawing.resolution = resolution;
    return drawWithGhostscript(pdf, workFolder + "/gs-render.png", drawing);
}

}  // namespace vn::test
