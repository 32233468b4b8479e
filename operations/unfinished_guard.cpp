/*
 * Decides whether a new sort may start at once or has to be asked for twice. The history entries
 * show which operations still have something to undo; the summaries are then walked from the last
 * to the first until one belongs to such an operation, and its status alone gives the answer. The
 * guard object keeps one piece of state, the end of the confirmation window: a warning sets it,
 * and a confirmed start or the choice to undo clears it.
 */
#include "operations/unfinished_guard.h"

#include "operations/undo_store.h"
#include "platform/error_log.h"
#include "platform/text_format.h"
#include "texts/page_texts.h"

#include <set>

namespace quenza::operations {

namespace {

// The operation id as the guard compares it: the text of `operation_id`,
// "" when missing, null or empty.
std::string operation_key(const Json& record) {
    const Json* v = member(record, "operation_id");
    // Entries and summaries both get their key here, so their ids compare alike; records without
    // an id share the key "".
    if (is_empty_value(v)) {
        return {};
    }
    return v->is_string() ? v->get<std::string>() : value_text(v);
}

}  // namespace

std::optional<Json> _tri_precedent_inacheve() {
    try {
        const std::vector<Json> entries = _charger_historique_brut();
        if (entries.empty()) {
            return std::nullopt;
        }
        std::set<std::string> actives;
        for (const Json& e : entries) {
            if (!e.is_object()) {
                continue;
            }
            const Json* s = member(e, "status");
            // An entry without a status counts as committed, while one whose status is not text
            // becomes "" and does not make its operation active.
            const std::string status = s == nullptr ? "committed" : (s->is_string() ? s->get<std::string>() : "");
            if (status == "committed" || status == "pending") {
                actives.insert(operation_key(e));
            }
        }
        if (actives.empty()) {
            return std::nullopt;
        }
        const std::vector<Json> summaries = _charger_historique_resume();
        for (auto it = summaries.rbegin(); it != summaries.rend(); ++it) {
            if (actives.count(operation_key(*it)) == 0) {
                continue;
            }
            const Json* s = member(*it, "status");
            const std::string status = s != nullptr && s->is_string() ? s->get<std::string>() : "";
            if (status == "stopped" || status == "partial" || status == "pending") {
                return *it;
            }
            // The newest summary of an undoable operation ended in some other way, so older ones
            // are not looked at.
            return std::nullopt;
        }
        return std::nullopt;
    } catch (...) {
        log_exception("Erreur en cherchant un tri précédent inachevé");
        return std::nullopt;
    }
}

GardeTriPrecedent::GardeTriPrecedent(Alerte alerte, std::function<void()> lancer_annulation, Horloge horloge)
    : alerte_(std::move(alerte)), lancer_annulation_(std::move(lancer_annulation)), horloge_(std::move(horloge)) {}

std::chrono::steady_clock::time_point GardeTriPrecedent::maintenant() const {
    return horloge_ ? horloge_() : std::chrono::steady_clock::now();
}

bool GardeTriPrecedent::fenetre_ouverte() const { return continuer_jusqua_ && maintenant() < *continuer_jusqua_; }

bool GardeTriPrecedent::_garde_tri_precedent(texts::Language lang) {
    if (fenetre_ouverte()) {
        // The window serves once: the next request is checked again.
        continuer_jusqua_.reset();
        return true;
    }
    std::optional<Json> precedent = _tri_precedent_inacheve();
    if (!precedent) {
        return true;
    }
    // With a warning at 0 s, a request at 119 s passes; at 120 s the strict comparison fails and
    // the warning returns.
    continuer_jusqua_ = maintenant() + FENETRE;
    const texts::TextesGarde t = texts::textes_garde(lang);
    const std::int64_t n = read_count(*precedent, "count");
    const std::string message = format_text(t.message, {{"n", static_cast<long long>(n)}});
    if (alerte_) {
        alerte_(t.titre, message, t.action, [this] { _annuler_avant(); });
    }
    return false;
}

void GardeTriPrecedent::_annuler_avant() {
    continuer_jusqua_.reset();
    if (lancer_annulation_) {
        lancer_annulation_();
    }
}

}  // namespace quenza::operations
