#include "operations/operation_result.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace fs = std::filesystem;
using quenza::operations::cle_groupe;

// The group key of a target folder is its path under the destination, in
// whatever form either path comes; a folder outside has none.
TEST(CleGroupe, IsThePathUnderTheDestination) {
    struct Case {
        const char* dossier;
        const char* racine;
        std::optional<std::string> cle;
    };
    const Case cases[] = {
        {"/dest/2024/Photos", "/dest", "2024/Photos"},
        {"/dest", "/dest", "."},
        {"/dest/", "/dest", "."},
        {"/dest/2024/", "/dest/", "2024"},
        {"/dest/./2024/../2025", "/dest", "2025"},
        {"/dest2/2024", "/dest", std::nullopt},
        {"/de", "/dest", std::nullopt},
        {"/other/2024", "/dest", std::nullopt},
        {"/dest/../x", "/dest", std::nullopt},
        {"/a/b", "/", "a/b"},
        {"/", "/", "."},
        {"/dest/.cache/..x", "/dest", ".cache/..x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dossier) + " under " + c.racine);
        EXPECT_EQ(cle_groupe(fs::path(c.dossier), fs::path(c.racine)), c.cle);
    }
}
