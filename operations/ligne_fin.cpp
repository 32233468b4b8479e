/*
 * The three builders only choose text keys and counts; texte() does the lookup and formatting anew
 * at each call, in the language it is given.
 */
#include "operations/ligne_fin.h"

#include "operations/operation_result.h"
#include "platform/text_format.h"
#include "texts/texts.h"

namespace quenza::operations {

std::string LigneFin::texte(texts::Language lang) const {
    std::string out;
    for (const Morceau& m : morceaux) {
        std::vector<FormatArg> args;
        args.reserve(m.nombres.size());
        for (const auto& [nom, valeur] : m.nombres) {
            args.emplace_back(nom, static_cast<long long>(valeur));
        }
        // A key is looked up only in the table its piece names, so the two must be set together.
        const std::string modele =
            m.table == Morceau::Table::Tardive ? texts::_t42(lang, m.cle) : texts::texte(lang, m.cle);
        // The separator is added outside the formatting, so it is never read as part of a
        // template.
        out += m.avant + format_text(modele, args);
    }
    return out;
}

LigneFin ligne_fin_traitement(const ResultatOperation& r, std::size_t nuage) {
    using Morceau = LigneFin::Morceau;
    LigneFin l;
    // The two counts are added: 10 valid files and 2 duplicates show 12, then the next piece names
    // the 2.
    l.morceaux.push_back({Morceau::Table::Principale, r.is_simulation ? "status_sim_done" : "status_sort_done",
                          {{"n", r.fichiers_valides + r.doublons}}, ""});
    if (r.doublons > 0) {
        l.morceaux.push_back({Morceau::Table::Principale, "status_done_duplicates", {{"n", r.doublons}}, ""});
    }
    if (nuage > 0) {
        l.morceaux.push_back(
            {Morceau::Table::Tardive, "cloud_ignored", {{"n", static_cast<std::int64_t>(nuage)}}, "  ·  "});
    }
    return l;
}

LigneFin ligne_fin_annulation(bool copies, std::size_t n) {
    // Zero files still give a piece, with n at 0.
    return {{{LigneFin::Morceau::Table::Principale, copies ? "status_undo_copies_done" : "status_undo_done",
              {{"n", static_cast<std::int64_t>(n)}}, ""}}};
}

LigneFin ligne_fin_arret() { return {{{LigneFin::Morceau::Table::Principale, "status_stopped", {}, ""}}}; }

}  // namespace quenza::operations
