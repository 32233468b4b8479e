/*
 * Supplies the default creation date lookup, handing the path unchanged to the platform layer.
 */
#include "sorting/operation_context.h"

#include "platform/os.h"

namespace quenza::sorting {

std::optional<std::int64_t> OperationContext::date_creation_fichier(const std::filesystem::path& filepath) const {
    return platform::creation_time_ns(filepath);
}

}  // namespace quenza::sorting
