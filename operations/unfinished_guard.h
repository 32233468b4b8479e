#pragma once

// The guard in front of every new sort. Only the last sort can be undone, so
// starting a new one while the previous sort is unfinished (stopped,
// partial, or settled at start-up) but still undoable would silently give up
// its undo. The first click warns and offers to undo it first; a second
// click within 120 seconds starts the new sort anyway.

#include "platform/json.h"
#include "texts/language.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quenza::operations {

// The summary of the unfinished, still undoable previous sort: the newest
// summary of an operation that still has "pending" or "committed" entries,
// when its status is "stopped", "partial" or "pending". nullopt otherwise.
// Never throws: an error is logged and counts as nothing unfinished.
std::optional<Json> _tri_precedent_inacheve();

class GardeTriPrecedent {
public:
    // A monotonic clock, so a change of the system time neither opens nor
    // closes the window. Tests give their own.
    using Horloge = std::function<std::chrono::steady_clock::time_point()>;
    // Shows the warning: title, message, action label and the action.
    using Alerte = std::function<void(const std::string& titre, const std::string& message,
                                      const std::string& texte_action, std::function<void()> action)>;

    static constexpr std::chrono::seconds FENETRE{120};

    // `lancer_annulation` starts the undo of the last sort.
    GardeTriPrecedent(Alerte alerte, std::function<void()> lancer_annulation, Horloge horloge = {});

    // True when the new sort may start; false when the warning is now on
    // screen and the sort must not start. UI thread.
    bool _garde_tri_precedent(texts::Language lang);

    // The warning's action: closes the window, then starts the undo.
    void _annuler_avant();

    // The second-click window is open.
    bool fenetre_ouverte() const;

private:
    std::chrono::steady_clock::time_point maintenant() const;

    Alerte alerte_;
    std::function<void()> lancer_annulation_;
    Horloge horloge_;
    // `_continuer_malgre_precedent_jusqua`; empty means no window.
    std::optional<std::chrono::steady_clock::time_point> continuer_jusqua_;
};

}  // namespace quenza::operations
