#include "sorting/sized_file.h"

namespace quenza::sorting {

std::optional<SizedFile> open_sized(const std::filesystem::path& p) {
    SizedFile file;
    file.stream.open(p, std::ios::binary);
    if (!file.stream) {
        return std::nullopt;
    }
    file.stream.seekg(0, std::ios::end);
    const std::streamoff size = file.stream.tellg();
    if (size < 0) {
        return std::nullopt;
    }
    file.stream.seekg(0, std::ios::beg);
    file.size = static_cast<std::uint64_t>(size);
    return file;
}

}  // namespace quenza::sorting
