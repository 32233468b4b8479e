// The undo of automatic sorting and sort again: the engine's side, on the
// UI thread. The file work runs on the undo thread (auto_undo.h).

#include "autosort/auto_engine.h"

#include "autosort/auto_wal.h"
#include "operations/undo_cleanup.h"
#include "platform/error_log.h"
#include "platform/text_format.h"
#include "texts/enterprise_texts.h"

#include <QTimer>

#include <algorithm>
#include <sys/stat.h>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

namespace quenza::autosort {

namespace {

// Page rebuild after an undo starts, so that the page shows it running.
constexpr int RECONSTRUCTION_ANNULATION_MS = 10;
// A released file's wait counts as over: longer ago than the longest delay.
constexpr double DEJA_ATTENDU_S = 301.0;

// Duration_cast is needed because the steady clock counts in whole ticks while the shift comes in
// fractional seconds. A negative value moves back: with -301.0 the result lies 301 seconds before
// `t`.
AutoEngine::Instant decaler(AutoEngine::Instant t, double secondes) {
    return t + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(secondes));
}

// A missing key and a value that is not a string both give an empty text, so a hole in the text
// table never throws in the middle of an undo.
std::string texte_de(const Json& txt, const char* cle) {
    if (auto it = txt.find(cle); it != txt.end() && it->is_string()) {
        return it->get<std::string>();
    }
    return {};
}

}  // namespace

// ---- what the user is told or asked

void AutoEngine::alerter(const std::string& titre, const std::string& message, const std::string& kind,
                         const std::string& action_text, std::function<void()> action) {
    Annonce a;
    a.genre = Annonce::Genre::Alerte;
    a.titre = titre;
    a.message = message;
    a.kind = kind;
    a.action_text = action_text;
    a.action = std::move(action);
    host_.annoncer(std::move(a));
}

// The host may run `sur_ok` well after this returns, when the engine may be gone, so callers
// capture the `vivant_` token weakly and check it first. On Cancel, or without a window, the
// callback is simply dropped.
void AutoEngine::demander(const std::string& titre, const std::string& texte, std::function<void()> sur_ok) {
    Annonce a;
    a.genre = Annonce::Genre::Question;
    a.titre = titre;
    a.message = texte;
    a.action = std::move(sur_ok);
    host_.annoncer(std::move(a));
}

// ---- threads

void AutoEngine::attendre_annulation() { annulateur_.join_all(); }

void AutoEngine::attendre_fonds() { fonds_.join_all(); }

// `travail` runs off the UI thread, so it must not touch the engine's members directly. When the
// thread cannot start, the work is lost with a log line and the caller is not told.
void AutoEngine::en_fond(std::function<void()> travail) {
    // Threads that have finished are joined before a new one starts.
    const Status parti = fonds_.start([travail = std::move(travail)] {
        // An exception leaving a thread's function would end the whole program, so it stops here
        // and goes to the log.
        try {
            travail();
        } catch (...) {
            log_exception("Erreur non rattrapée dans un fil de travail");
        }
    });
    if (!parti) {
        log_error("Fil de travail impossible à démarrer : " + parti.message);
    }
}

std::string AutoEngine::libelle(std::string_view cle) const {
    return texts::ent_texte(langue_, cle);
}

const Json& AutoEngine::textes() const { return texts::_ent_textes(langue_); }

// Callers are in the middle of their own sequence (the end of an undo, a timer), so a page that
// fails to rebuild must not cut that sequence short.
void AutoEngine::annoncer_journal() {
    try {
        host_.changement(Changement::Journal);
    } catch (...) {
        log_exception("Exception dans un rappel de l'interface :");
    }
}

// ---- marking

void AutoEngine::marquer_remis(ActivityEntry& e, const std::string& chemin, const FileSignature& sig,
                               const std::string& annule_le) {
    // `annule` and `bloque` are set together: the first keeps the entry out of later undos, the
    // second keeps the next pass from filing the file straight back where it was undone from.
    e.annule = true;
    e.bloque = true;
    e.restaure = chemin;
    // The order is fixed, size first and then the modification time in nanoseconds. It describes
    // the file as it came back.
    e.sig = std::vector<std::int64_t>{sig.taille, sig.mtime_ns};
    e.annule_le = annule_le;
    // The same names leave the entry's leftover keys, so that an entry does not carry two values
    // for one fact.
    for (const char* cle : {"annule", "bloque", "restaure", "sig", "annule_le"}) {
        e.autres.erase(cle);
    }
    // Its name under which it came back leaves the folder's snapshot: the
    // block, not the snapshot, keeps it from being filed again.
    const fs::path p(chemin);
    // The snapshot is found by the key of the folder the file came back to; a folder without a
    // snapshot needs nothing.
    if (NameSet* s = _auto_deja_la.trouver(_auto_cle_dossier(p.parent_path().string()))) {
        s->retirer(p.filename().string());
    }
}

// Works on the journal in memory, so the journal must be loaded first. It can run twice on the
// same write-ahead file without harm to the entries: those already marked undone are skipped.
void AutoEngine::reprendre_annulation() {
    const fs::path wal = chemins().fichier(RoleFichier::Annulation);
    std::error_code ec;
    // The link itself is looked at, not its target, so a dangling link under this name still
    // counts as present. The error code keeps an unreadable path from throwing.
    if (!fs::exists(fs::symlink_status(wal, ec))) {
        // What an undo made and could not remove (a folder out of reach).
        retirer_faits_avance(wal, true);
        return;
    }
    const RepriseAnnulation r = _auto_reconcilier_annulation(wal);
    bool change = false;
    const std::string maintenant = horodatage_local(horloge_.locale_maintenant());
    for (const auto& remis : r.remis) {
        for (ActivityEntry& e : _auto_activite) {
            if (e.id_texte() == remis.id) {
                if (!e.est_annule()) {
                    // The time noted when the file was put back is preferred. The present time,
                    // read once for all entries, stands in only when none was noted.
                    marquer_remis(e, remis.chemin, remis.sig, remis.annule_le.empty() ? maintenant : remis.annule_le);
                    change = true;
                }
                break;
            }
        }
    }
    if (r.incertains > 0) {
        log_error("Reprise d'une annulation du rangement automatique : " + std::to_string(r.incertains) +
                  " fichier(s) laissé(s) tel(s) quel(s).");
    }
    // The journal may not be written here, so the marks live in memory only. The write-ahead file
    // stays, as the one lasting trace of what was put back.
    if (journal_protege_) {
        return;
    }
    // When nothing changed, the journal already says it all and the file can go. Otherwise it goes
    // only after a successful save; a failed one leaves it for the next start.
    if (!change || _auto_sauver_activite()) {
        effacer_journal_avance(wal);
    }
}

// The texts are copied out on the UI thread, so the undo thread never reads the engine's language,
// which may change while it works.
TextesAnnulation AutoEngine::textes_annulation() const {
    const Json& txt = textes();
    TextesAnnulation t;
    t.autre_fichier = texte_de(txt, "act_err_other_file");
    t.lecteur_absent = texte_de(txt, "act_err_drive");
    t.journal_impossible = texte_de(txt, "act_err_journal");
    t.interrompu = texte_de(txt, "act_err_stopped");
    return t;
}

// ---- entry points

void AutoEngine::annuler_un(const std::string& ident) { lancer_annulation({ident}); }

void AutoEngine::annuler_jour() {
    // The day is fixed when the question is asked. Entry times begin with the ISO date, so a
    // prefix test is enough: on 2025-03-09, entries whose time starts with "2025-03-09" are taken.
    const std::string jour = horloge_.locale_maintenant().date_iso();
    std::vector<std::string> ids;
    for (const ActivityEntry& e : _auto_activite) {
        if (e.t_texte().rfind(jour, 0) == 0 && !e.est_annule()) {
            ids.push_back(e.id_texte());
        }
    }
    const Json& txt = textes();
    std::weak_ptr<bool> vivant = vivant_;
    demander(texte_de(txt, "act_title"),
             format_text(texte_de(txt, "act_confirm_today"), {{"n", static_cast<std::int64_t>(ids.size())}}),
             [this, vivant, ids] {
                 if (vivant.lock()) lancer_annulation(ids);
             });
}

void AutoEngine::annuler_tout() {
    // The ids are gathered before the question, so a file sorted while it is open is not undone by
    // the answer, and the number shown stays the most that can be undone.
    std::vector<std::string> ids;
    for (const ActivityEntry& e : _auto_activite) {
        if (!e.est_annule()) {
            ids.push_back(e.id_texte());
        }
    }
    const Json& txt = textes();
    std::weak_ptr<bool> vivant = vivant_;
    demander(texte_de(txt, "act_title"),
             format_text(texte_de(txt, "act_confirm_all"), {{"n", static_cast<std::int64_t>(ids.size())}}),
             [this, vivant, ids] {
                 if (vivant.lock()) lancer_annulation(ids);
             });
}

// The number shown is the count of ids received. Entries undone in the meantime are dropped later,
// in `lancer_annulation`.
void AutoEngine::annuler_liste(const std::string& date_txt, const std::vector<std::string>& ids) {
    const Json& txt = textes();
    std::weak_ptr<bool> vivant = vivant_;
    demander(texte_de(txt, "act_title"),
             format_text(texte_de(txt, "act_confirm_day"),
                         {{"n", static_cast<std::int64_t>(ids.size())}, {"date", date_txt}}),
             [this, vivant, ids] {
                 if (vivant.lock()) lancer_annulation(ids);
             });
}

// All undo requests end here. Ids are checked against the journal as it is now, so unknown ids and
// entries already undone fall out silently.
void AutoEngine::lancer_annulation(const std::vector<std::string>& ids) {
    const std::unordered_set<std::string> voulus(ids.begin(), ids.end());
    std::vector<ActivityEntry> travail;
    for (const ActivityEntry& e : _auto_activite) {
        if (voulus.count(e.id_texte()) != 0 && !e.est_annule()) {
            // Entries are copied: the thread works on its own list while the UI thread goes on
            // changing the journal.
            travail.push_back(e);
        }
    }
    // Times are compared as text, which follows the order of time because they start with the
    // year. Entries with equal times keep their journal order.
    std::stable_sort(travail.begin(), travail.end(),
                     [](const ActivityEntry& a, const ActivityEntry& b) { return a.t_texte() > b.t_texte(); });
    if (travail.empty() || _auto_annulation_en_cours) {
        return;
    }
    // Set on the UI thread before the worker starts, and cleared in `_auto_fin_annulation` or when
    // the start fails. While it is set, further requests are ignored, not queued.
    _auto_annulation_en_cours = true;
    {
        std::weak_ptr<bool> vivant = vivant_;
        QTimer::singleShot(RECONSTRUCTION_ANNULATION_MS, this, [this, vivant] {
            if (vivant.lock()) annoncer_journal();
        });
    }

    OptionsAnnulation options;
    options.journal_avance = chemins().fichier(RoleFichier::Annulation);
    options.textes = textes_annulation();
    // The flag is atomic because the undo thread reads it while the UI thread may set it.
    options.arret = [this] { return arret_.load(); };
    options.horloge_locale = [h = horloge_] { return h.locale_maintenant(); };
    // A copy of the list, so a folder added or removed during the undo does not affect it.
    options.dossiers_surveilles = reglages_.dossiers;

    attendre_annulation();
    const Status parti = annulateur_.start([this, travail = std::move(travail), options,
                                            vivant = std::weak_ptr<bool>(vivant_)]() mutable {
        // `r` is declared outside the try so that the end is posted even after an exception.
        // Otherwise the running flag would stay set and block later undos.
        std::vector<UndoResult> r;
        try {
            r = _auto_worker_annulation(travail, options);
        } catch (...) {
            log_exception("Erreur non rattrapée dans un fil de travail");
        }
        host_.poster_ui([this, vivant, r = std::move(r)]() mutable {
            // The token is checked on the UI thread, at the moment the posted work runs, because
            // the engine may have gone between the post and its turn.
            if (vivant.lock()) {
                _auto_fin_annulation(std::move(r));
            }
        });
    });
    if (!parti) {
        // Nothing will be posted in this case, so the flag has to be cleared here.
        _auto_annulation_en_cours = false;
        log_error("Annulation du rangement automatique : fil de travail impossible à démarrer : " + parti.message);
    }
}

// ---- end of undo

void AutoEngine::_auto_fin_annulation(std::vector<UndoResult> resultats) {
    _auto_annulation_en_cours = false;
    // Posting this call is the worker's last act, so the join waits only for the thread to finish
    // leaving.
    attendre_annulation();
    const Json& txt = textes();

    // The map points into `resultats`, which must stay unchanged while it is used.
    std::unordered_map<std::string, const UndoResult*> par_id;
    for (const UndoResult& r : resultats) {
        par_id[r.id] = &r;
    }
    const std::string maintenant = horodatage_local(horloge_.locale_maintenant());
    // Old destinations are grouped by root, in journal order, so that the clean-up runs once per
    // root. Three files from two roots give two calls.
    std::vector<std::pair<std::string, std::vector<std::string>>> par_racine;
    for (ActivityEntry& e : _auto_activite) {
        auto it = par_id.find(e.id_texte());
        if (it == par_id.end() || !it->second->remis()) {
            continue;
        }
        const UndoResult& r = *it->second;
        marquer_remis(e, r.chemin, r.sig, maintenant);
        const std::string racine = e.racine.value_or(std::string());
        auto pos = std::find_if(par_racine.begin(), par_racine.end(), [&](const auto& p) { return p.first == racine; });
        if (pos == par_racine.end()) {
            par_racine.emplace_back(racine, std::vector<std::string>{});
            pos = std::prev(par_racine.end());
        }
        pos->second.push_back(e.dst.value_or(std::string()));
    }
    for (const auto& [racine, chemins] : par_racine) {
        // The catch sits inside the loop: one root that cannot be cleaned stops neither the other
        // roots nor the saving of the journal below.
        try {
            operations::_nettoyer_dossiers_vides_destination(chemins, racine);
        } catch (...) {
            log_exception("Exception dans un rappel de l'interface :");
        }
    }
    _auto_indexer_bloques();
    // The write-ahead file goes only once the journal holds what it says.
    if (_auto_sauver_activite()) {
        effacer_journal_avance(chemins().fichier(RoleFichier::Annulation));
    }

    const bool a_signaler = std::any_of(resultats.begin(), resultats.end(),
                                        [](const UndoResult& r) { return r.etat != UndoResult::Etat::Ok; });
    std::optional<fs::path> rapport;
    if (a_signaler) {
        rapport = _auto_ecrire_rapport(resultats);
        if (rapport) {
            // Replaced only when a report was really written, so an earlier report stays reachable
            // after an undo that produced none.
            _auto_dernier_rapport = rapport;
        }
    }
    const MessageFinAnnulation m = message_fin_annulation(resultats, txt, rapport);
    annoncer_journal();
    try {
        // Without a report the callback stays empty and so does its label, which leaves the alert
        // without a button.
        std::function<void()> ouvrir;
        if (rapport) {
            std::weak_ptr<bool> vivant = vivant_;
            ouvrir = [this, vivant] {
                if (vivant.lock()) ouvrir_rapport();
            };
        }
        alerter(texte_de(txt, "act_done_title"), m.message, m.avertissement ? "warning" : "success",
                rapport ? texte_de(txt, "act_report") : std::string(), std::move(ouvrir));
    } catch (...) {
        log_exception("Exception dans un rappel de l'interface :");
    }
}

std::optional<fs::path> AutoEngine::_auto_ecrire_rapport(const std::vector<UndoResult>& resultats) {
    const std::string texte = texte_rapport_annulation(resultats, textes(), horloge_.locale_maintenant());
    // The clock is read again for the name.
    return ecrire_rapport_annulation(chemins().dossier_rapports, texte, horloge_.locale_maintenant());
}

void AutoEngine::ouvrir_rapport() {
    try {
        // Set only by an undo of this run, so there is nothing to open before the first one that
        // wrote a report.
        if (!_auto_dernier_rapport || _auto_dernier_rapport->empty()) {
            return;
        }
        // Only a plain file is handed to the system: never what a link
        // planted under a report's name points at.
        struct stat st {};
        if (::lstat(_auto_dernier_rapport->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            return;
        }
        Annonce a;
        a.genre = Annonce::Genre::Fichier;
        a.fichier = *_auto_dernier_rapport;
        host_.annoncer(std::move(a));
    } catch (...) {
        log_exception("Exception dans un rappel de l'interface :");
    }
}

// ---- sort again

void AutoEngine::ranger_a_nouveau(const std::optional<std::string>& ident) {
    // Without `ident` the filter takes every blocked entry. Capturing it by reference is enough,
    // since the filter is used up before this call returns.
    _auto_ranger_a_nouveau([&ident](const ActivityEntry& e) {
        return e.est_bloque() && (!ident || e.id_texte() == *ident);
    });
}

void AutoEngine::ranger_a_nouveau_ids(const std::vector<std::string>& ids) {
    const std::unordered_set<std::string> voulus(ids.begin(), ids.end());
    _auto_ranger_a_nouveau([&voulus](const ActivityEntry& e) { return voulus.count(e.id_texte()) != 0; });
}

void AutoEngine::_auto_ranger_a_nouveau(const std::function<bool(const ActivityEntry&)>& garder) {
    const Instant maintenant = horloge_.maintenant();
    for (std::size_t i = 0; i < _auto_activite.size(); ++i) {
        if (!garder(_auto_activite[i])) {
            continue;
        }
        // Both values are copied before the release, so nothing it does to the entry can alter
        // them.
        const std::string id = _auto_activite[i].id_texte();
        const std::string restaure = _auto_activite[i].restaure.value_or(std::string());
        // Passing false puts off the saving: the two saves after the loop cover all the entries at
        // once.
        _auto_debloquer(id, false);
        if (!restaure.empty()) {
            struct stat st {};
            if (::stat(restaure.c_str(), &st) == 0) {
                // A first sighting is made up with the file's present signature. With the longest
                // delay of 300 seconds, one dated 301 seconds ago is already 1 second past it. A
                // file that no longer answers gets no sighting.
                _auto_vus[restaure] = Vu{_auto_signature(st), decaler(maintenant, -DEJA_ATTENDU_S)};
            }
        }
    }
    _auto_indexer_bloques();
    _auto_sauver_activite();
    _auto_sauver_deja_la();
    // The pass is not run here: it is only made due, and the next tick picks it up.
    _auto_prochain_scan = horloge_.maintenant();
    // Marks the coming pass as asked for by the user, so that its batch can be told apart from an
    // ordinary one.
    action_en_attente_ = true;
    host_.changement(Changement::Journal);
}

}  // namespace quenza::autosort
