// A path that names a file, or one below a file, is refused with the reason.
#include "examples/ScreenshotFolder.h"

#include <filesystem>

namespace examples {

std::string PrepareScreenshotFolder(const std::string& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (!ec && std::filesystem::is_directory(dir, ec))
        return "";
    return "cannot create the folder " + dir +
           (ec ? ": " + ec.message() : ": a file has that name");
}

}  // namespace examples
