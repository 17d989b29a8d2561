#include "platform/system/FileTypeWords.h"

namespace sonvale {

std::string specialFileInWords(const std::filesystem::path& path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    switch (fs::status(path, ec).type()) {
    case fs::file_type::regular:
    case fs::file_type::directory:
    case fs::file_type::not_found:
        return {};
    case fs::file_type::fifo:
        return "not a regular file (a named pipe)";
    case fs::file_type::block:
    case fs::file_type::character:
        return "not a regular file (a device)";
    case fs::file_type::socket:
        return "not a regular file (a socket)";
    default:
        return "not a regular file";
    }
}

} // namespace sonvale
