#include "sorting/hash_cache.h"
#include "fuzz_data_support.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

// The bytes are the hash cache file. A cache that loads saves to a text that
// loads as the same cache.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quenza;
    using namespace quenza::sorting;
    const fs::path file = fuzz::fresh_data_folder() / "hash_cache.json";
    fuzz::put_file(file, data, size);
    const HashCache cache = charger_cache_hashes_depuis(file);
    const std::string text = cache_hashes_texte(cache);
    fuzz::put_file(file, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    const HashCache again = charger_cache_hashes_depuis(file);
    if (cache_hashes_texte(again) != text) std::abort();
    const FileStatus status{};
    for (const auto& [key, value] : cache) {
        (void)value;
        (void)hash_cache_lookup(cache, key, status);
    }
    return 0;
}
