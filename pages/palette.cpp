/*
 * Holds the colour table as literal values and finds a pair in it by name. The table is built
 * afresh at each call, so changing one copy leaves the others as they were.
 */
#include "pages/palette.h"

namespace quenza::pages {

Palette _palette() {
    return {
        {"bg", {"#F8FAFC", "#0B1220"}},
        {"sidebar", {"#FFFFFF", "#101A2E"}},
        {"surface", {"#FFFFFF", "#16233A"}},
        {"surface2", {"#F1F5FB", "#1D2B45"}},
        {"input", {"#F8FAFE", "#101B30"}},
        {"border", {"#D9E3F0", "#2B3D5B"}},
        {"text", {"#172A46", "#F8FAFC"}},
        {"muted", {"#70819A", "#91A4BF"}},
        {"accent", {"#A78BFA", "#A78BFA"}},
        {"accent_hover", {"#9270E8", "#8B6FE8"}},
        {"cyan", {"#93C5FD", "#7DB5F8"}},
        {"cyan_dark", {"#6A9EE5", "#0B8CC4"}},
        {"success", {"#86D19D", "#86D19D"}},
        {"success_bg", {"#ECF8EF", "#173326"}},
        {"danger", {"#FCA5A5", "#FCA5A5"}},
        {"pause", {"#FCA5A5", "#E98D8D"}},
        {"pause_hover", {"#F28E8E", "#D97878"}},
        {"danger_bg", {"#FFF1F1", "#3A2226"}},
        {"disabled", {"#E5E7EB", "#4A4760"}},
        {"disabled_text", {"#667085", "#D1D9E6"}},
        {"white", {"#FFFFFF", "#FFFFFF"}},
        {"business", {"#F4B183", "#F4B183"}},
    };
}

// Names are compared exactly and in order, and null means no such name. The pointer leads into the
// palette passed in: it must not outlive it, so a temporary palette cannot be used beyond the same
// expression.
const ColourPair* palette_find(const Palette& palette, std::string_view name) {
    for (const auto& [key, pair] : palette)
        if (key == name) return &pair;
    return nullptr;
}

}  // namespace quenza::pages
