/*
 * Builds the table of named colours afresh at each call and hands it over by value, so a caller
 * may change its copy without touching what other windows draw with.
 */
#include "look/palette.h"

namespace quenza::look {

namespace {

// The light colour comes first, the dark one second; their place is all that tells them apart.
toolkit::Value paire(const char* clair, const char* sombre) { return toolkit::List{clair, sombre}; }

}  // namespace

// The map sorts by name, so the order of the entries is free, but a name entered twice would
// silently keep its first colour.
Palette palette() {
    return {
        {"bg", paire("#F8FAFC", "#0B1220")},
        {"sidebar", paire("#FFFFFF", "#101A2E")},
        {"surface", paire("#FFFFFF", "#16233A")},
        {"surface2", paire("#F1F5FB", "#1D2B45")},
        {"input", paire("#F8FAFE", "#101B30")},
        {"border", paire("#D9E3F0", "#2B3D5B")},
        {"text", paire("#172A46", "#F8FAFC")},
        {"muted", paire("#70819A", "#91A4BF")},
        {"accent", paire("#A78BFA", "#A78BFA")},
        {"accent_hover", paire("#9270E8", "#8B6FE8")},
        {"cyan", paire("#93C5FD", "#7DB5F8")},
        {"cyan_dark", paire("#6A9EE5", "#0B8CC4")},
        {"success", paire("#86D19D", "#86D19D")},
        {"success_bg", paire("#ECF8EF", "#173326")},
        {"danger", paire("#FCA5A5", "#FCA5A5")},
        {"pause", paire("#FCA5A5", "#E98D8D")},
        {"pause_hover", paire("#F28E8E", "#D97878")},
        {"danger_bg", paire("#FFF1F1", "#3A2226")},
        {"disabled", paire("#E5E7EB", "#4A4760")},
        {"disabled_text", paire("#667085", "#D1D9E6")},
        {"white", paire("#FFFFFF", "#FFFFFF")},
        {"business", paire("#F4B183", "#F4B183")},
    };
}

}  // namespace quenza::look
