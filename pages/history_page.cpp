/*
 * Draws the History page, opens the details window of a sort and sets the state of the Undo
 * button. A refresh clears the list, has a worker run _preparer, and posts the result back to the
 * interface, which shows the notices and then the rows in batches. One Rendu goes with a refresh
 * through these steps, and its generation number lets a late step see that a newer refresh has
 * taken over and stop. Callbacks hold weak pointers to the page, so they do nothing once it is
 * gone. VerificationUndo uses the same numbering to deliver just the newest answer about the
 * button.
 */
#include "pages/history_page.h"

#include "operations/undo_store.h"
#include "platform/error_log.h"
#include "platform/text_format.h"
#include "platform/worker_thread.h"
#include "sorting/settings.h"
#include "texts/texts.h"
#include "toolkit/core.h"
#include "toolkit/fonts.h"
#include "toolkit/frame.h"

#include <exception>
#include <filesystem>

namespace quenza::pages {

using toolkit::KitButton;
using toolkit::KitFont;
using toolkit::KitFrame;
using toolkit::KitLabel;
using toolkit::KitToplevel;
using toolkit::List;
using toolkit::Options;
using toolkit::Value;
using toolkit::W;

namespace {

// Colours a shorter palette may lack, before the fallback palette's.
const look::Palette& couleurs_historique() {
    static const look::Palette c = {{"danger", Value("#EF4444")},
                                    {"success", Value("#22C55E")},
                                    {"white", Value("#FFFFFF")},
                                    {"disabled", Value(List{"#E5E7EB", "#4A4760"})}};
    return c;
}

}  // namespace

// What one refresh hands its renderer and its row batches.
struct HistoryPage::Rendu {
    // The number of the refresh this belongs to, compared with the page's counter before anything
    // is drawn.
    int generation = 0;
    texts::Language lang;
    look::Palette c;
    // Weak because the label belongs to the list, and a newer refresh may already have destroyed
    // it.
    std::weak_ptr<KitLabel> chargement;
    HistoryLoadResult resultat;
    // Newest first, the reverse of the loader's operation_order.
    std::vector<std::string> ordered_ops;
    std::optional<std::string> last_active_id;
};

// The page has to be owned by a shared_ptr: its callbacks are built on weak_from_this, which would
// give an empty pointer for an object held in another way.
std::shared_ptr<HistoryPage> HistoryPage::creer(Params params) { return std::make_shared<HistoryPage>(std::move(params)); }

HistoryPage::HistoryPage(Params params) : p_(std::move(params)) {}

// Waits for the loaders still running, so destroying the page can take as long as a history read.
HistoryPage::~HistoryPage() { joindre_chargeurs(); }

void HistoryPage::joindre_chargeurs() { chargeurs_.join_all(); }

// When a launcher was supplied it receives the work, and chargeurs_ is not used; where and when
// the work then runs is up to that launcher.
void HistoryPage::lancer(std::function<void()> travail) {
    if (p_.lanceur) {
        p_.lanceur(std::move(travail));
        return;
    }
    // Finished loaders are joined as new ones start, so threads never pile
    // up.
    if (const Status parti = chargeurs_.start(std::move(travail)); !parti) {
        log_error("Historique : lecture impossible à démarrer : " + parti.message);
    }
}

// lignes_ holds weak pointers, so rows that were destroyed since are left out here without being
// removed from the list.
std::vector<std::shared_ptr<KitFrame>> HistoryPage::lignes() const {
    std::vector<std::shared_ptr<KitFrame>> out;
    for (const auto& l : lignes_) {
        if (auto s = l.lock(); s && s->winfo_exists()) out.push_back(s);
    }
    return out;
}

// Starts a refresh and returns before the history is read. What is on screen is replaced by a
// loading label at once, and _afficher_resultat carries on when the worker's result arrives.
// Without a page widget nothing happens.
void HistoryPage::_afficher_historique() {
    if (!p_.widgets.page_history.lock()) {
        return;
    }
    const texts::Language lang = p_.app != nullptr ? p_.app->lang() : texts::Language();
    auto rendu = std::make_shared<Rendu>();
    rendu->lang = lang;
    // Language and palette are fixed here for the whole refresh, so that rows drawn in later
    // batches match the first ones even if a setting changes in between.
    rendu->c = look::completee(p_.app != nullptr ? p_.app->_palette() : look::palette_de_repli(),
                               couleurs_historique());
    const std::string chargement = texts::texte(lang, "history_loading");
    if (auto titre = p_.widgets.history_title.lock()) {
        titre->configure({{"text", "↶  " + texts::texte(lang, "history")}});
    }
    if (auto resume = p_.widgets.history_summary_label.lock()) {
        resume->configure({{"text", chargement}});
    }
    // Raised before the old rows are destroyed: from here on a result or batch of an earlier
    // refresh finds another number and stops. With the counter going from 3 to 4, a load started
    // as 3 is dropped when it arrives.
    rendu->generation = ++_history_render_generation;

    auto body = p_.widgets.history_body.lock();
    if (!body || !body->winfo_exists()) {
        return;  // the window is going away
    }
    try {
        for (auto& enfant : body->winfo_children()) {
            enfant->destroy();
        }
    } catch (const std::runtime_error&) {
        return;
    }
    // The widgets these pointers referred to were children of the list and have just been
    // destroyed.
    lignes_.clear();
    voir_.reset();
    annuler_.reset();
    auto label = W::make<KitLabel>(
        body, Options{{"text", chargement}, {"font", look::police(13)}, {"text_color", look::couleur(rendu->c, "muted")}});
    label->pack({{"pady", 35}});
    rendu->chargement = label;

    // The worker gets a weak pointer and its own copy of the poster, and touches no member of the
    // page, which may be gone by the time the read ends.
    std::weak_ptr<HistoryPage> faible = weak_from_this();
    operations::UiPoster poster = p_.poster;
    lancer([faible, poster, rendu] {
        // Stands outside the try because _preparer reports its failures in the result's error
        // field; the handler below is for the posting.
        HistoryLoadResult r = _preparer();
        try {
            // The page is locked inside the posted call and not in the worker, so the worker does
            // not keep the page alive during the read.
            poster._poster_ui(0, [faible, rendu, r = std::move(r)]() mutable {
                if (auto page = faible.lock()) page->_afficher_resultat(std::move(r), rendu);
            });
        } catch (const std::exception&) {
            // The application is closing: the result is dropped.
        }
    });
}

// Shows one result: the summary line, then notices about damaged files, then the rows. The notices
// come before the test for an empty list, so they appear even when there is no row to show.
void HistoryPage::_afficher_resultat(HistoryLoadResult resultat, const std::shared_ptr<Rendu>& rendu) {
    if (_history_render_generation != rendu->generation) {
        return;  // a newer refresh owns the page
    }
    if (auto l = rendu->chargement.lock()) {
        l->destroy();
    }
    auto body = p_.widgets.history_body.lock();
    if (!body || !body->winfo_exists()) {
        return;
    }
    // After a failed load the lists are emptied, so the code below shows the error notice followed
    // by the text for an empty history, and compter_operations gives zeros.
    if (resultat.error) {
        resultat.operations.clear();
        resultat.operation_order.clear();
    }
    // Copied here, because the result is moved into the Rendu at the end of this function.
    dernier_ = resultat;
    const texts::Language lang = rendu->lang;
    const HistoryCounts n = compter_operations(resultat);
    std::string resume = texts::texte(lang, "history_summary");
    // The values put in are digits, so replacing one placeholder cannot create another and the
    // order of the pairs does not matter.
    for (auto [cle, v] : {std::pair{"{total}", n.total}, std::pair{"{committed}", n.committed},
                          std::pair{"{partial}", n.partial}, std::pair{"{stopped}", n.stopped},
                          std::pair{"{pending}", n.pending}}) {
        resume = remplacer(resume, cle, std::to_string(v));
    }
    if (auto label = p_.widgets.history_summary_label.lock()) {
        label->configure({{"text", resume}});
    }

    // A damaged history is said as such, never passed off as an empty one.
    if (resultat.incomplete()) {
        // The text with the number of skipped records is used when that is the sole problem. A
        // failed load or an unreadable file takes the general error text, as a count would suggest
        // that the rest was read.
        const std::string texte =
            resultat.records_skipped > 0 && !resultat.error && !resultat.file_unreadable
                ? remplacer(texts::texte(lang, "history_records_skipped"),
                            "{n}", std::to_string(resultat.records_skipped))
                : texts::texte(lang, "history_read_error");
        W::make<KitLabel>(body, Options{{"text", texte},
                                        {"font", look::police(13)},
                                        {"text_color", look::couleur(rendu->c, "danger")},
                                        {"wraplength", 850},
                                        {"justify", "left"}})
            ->pack({{"pady", List{12, 4}}});
    }

    // A history set aside as damaged: the list below began after it.
    if (!resultat.history_set_aside.empty()) {
        W::make<KitLabel>(body, Options{{"text", format_text(texts::texte(lang, "history_set_aside"),
                                                             {{"fichier", resultat.history_set_aside}})},
                                        {"font", look::police(13)},
                                        {"text_color", look::couleur(rendu->c, "danger")},
                                        {"wraplength", 850},
                                        {"justify", "left"}})
            ->pack({{"pady", List{12, 4}}});
    }

    // A damaged record of the last sort is said as such, with where it was
    // kept: its files are not "nothing to undo".
    if (resultat.details_endommages) {
        // Two degrees of damage: nothing of the record could be read, or part of it was read and
        // is offered. Both texts name the place where the record was kept.
        const std::string texte =
            format_text(texts::texte(lang, resultat.details_illisibles ? "history_record_unreadable" : "history_record_partly_read"),
                        {{"fichier", resultat.details_conserves}});
        W::make<KitLabel>(body, Options{{"text", texte},
                                        {"font", look::police(13)},
                                        {"text_color", look::couleur(rendu->c, "danger")},
                                        {"wraplength", 850},
                                        {"justify", "left"}})
            ->pack({{"pady", List{12, 4}}});
    }

    if (resultat.operations.empty()) {
        W::make<KitLabel>(body, Options{{"text", texts::texte(lang, "msg_undo_none")},
                                        {"font", look::police(13)},
                                        {"text_color", look::couleur(rendu->c, "muted")}})
            ->pack({{"pady", 35}});
        return;
    }
    // Worked out while resultat still holds the data; the move two lines further on empties it.
    rendu->last_active_id = choisir_last_active_id(resultat);
    // An id stored twice in the history gives two rows, both drawn from the one record kept for
    // it.
    rendu->ordered_ops.assign(resultat.operation_order.rbegin(), resultat.operation_order.rend());
    rendu->resultat = std::move(resultat);
    // The first batch is drawn at once, the others from a timer.
    _rendre_lot(rendu, 0);
}

// Draws up to HISTORY_BATCH rows from the given position and schedules the next batch. With 30
// rows and batches of 12 the calls cover 0 to 11, 12 to 23 and 24 to 29; in between the window can
// handle other events, which one long loop would hold up.
void HistoryPage::_rendre_lot(const std::shared_ptr<Rendu>& rendu, std::size_t position) {
    // A refresh may have run between two batches. Its list is a new one, and rows of the old
    // result must not be added to it.
    if (_history_render_generation != rendu->generation) {
        return;
    }
    const std::size_t total = rendu->ordered_ops.size();
    const std::size_t fin = std::min(position + HISTORY_BATCH, total);
    for (std::size_t idx = position; idx < fin; ++idx) {
        construire_ligne(*rendu, idx);
    }
    // The number is compared once more so that no timer is set for a refresh that has been
    // replaced.
    if (fin < total && _history_render_generation == rendu->generation) {
        std::weak_ptr<HistoryPage> faible = weak_from_this();
        auto hote = p_.fenetre.lock();
        // The window is the preferred carrier of the timer, with the list itself as a substitute.
        // When both are gone there is nothing left to draw on.
        std::shared_ptr<W> minuteur = hote ? hote : std::static_pointer_cast<W>(p_.widgets.history_body.lock());
        if (!minuteur) {
            return;
        }
        try {
            // The callback shares ownership of the Rendu, which keeps the result alive until the
            // last batch is done.
            minuteur->after(1, toolkit::Callback([faible, rendu, fin] {
                if (auto page = faible.lock()) page->_rendre_lot(rendu, fin);
            }));
        } catch (const std::runtime_error&) {
            // Nothing more is drawn; the rows built so far stay.
        }
    }
}

// Builds the row at idx, where 0 is the newest operation. That row alone gets the two buttons; the
// others end after their four labels. A list that is gone raises KitError, which ends the batch.
void HistoryPage::construire_ligne(const Rendu& rendu, std::size_t idx) {
    auto body = p_.widgets.history_body.lock();
    if (!body) {
        throw toolkit::KitError("history list destroyed");
    }
    const std::string& op_id = rendu.ordered_ops[idx];
    const HistoryOperation& op = rendu.resultat.operations.at(op_id);
    const look::Palette& c = rendu.c;
    const texts::Language lang = rendu.lang;

    auto row = W::make<KitFrame>(body, Value(), 190, Options{{"fg_color", look::couleur(c, "surface2")}, {"corner_radius", 10}});
    row->pack({{"fill", "x"}, {"padx", 6}, {"pady", 3}});
    // Keeps the row at its height of 190 whatever its labels ask for, so that long paths do not
    // stretch it.
    row->pack_propagate(false);
    lignes_.push_back(row);

    // The action bar is packed first so that long folder paths can never
    // squeeze the buttons out of the fixed-height row.
    auto barre = W::make<KitFrame>(row, Value(), 36, Options{{"fg_color", "transparent"}});
    barre->pack({{"side", "bottom"}, {"fill", "x"}, {"padx", 12}, {"pady", List{4, 10}}});
    barre->pack_propagate(false);

    const StatutLigne st = statut_ligne(op.statuses);
    // The number shown when the record has none, counted from the oldest: with 3 operations idx 0
    // gives 3 and idx 2 gives 1.
    const std::size_t numero = rendu.resultat.operation_order.size() - idx;
    W::make<KitLabel>(row, Options{{"text", ligne_titre(op, numero, lang)},
                                   {"font", look::police(14, "bold")},
                                   {"text_color", look::couleur(c, st.couleur)}})
        ->pack({{"anchor", "w"}, {"padx", 12}, {"pady", List{8, 2}}});
    W::make<KitLabel>(row, Options{{"text", ligne_comptes(op, lang)}, {"font", look::police(12)}, {"text_color", look::couleur(c, "text")}})
        ->pack({{"anchor", "w"}, {"padx", 12}, {"pady", 1}});
    W::make<KitLabel>(row, Options{{"text", ligne_source(op, lang)},
                                   {"font", look::police(12)},
                                   {"text_color", look::couleur(c, "text")},
                                   {"wraplength", 850},
                                   {"justify", "left"},
                                   {"anchor", "w"}})
        ->pack({{"fill", "x"}, {"padx", 12}, {"pady", 1}});
    W::make<KitLabel>(row, Options{{"text", ligne_destination(op, lang)},
                                   {"font", look::police(12)},
                                   {"text_color", look::couleur(c, "muted")},
                                   {"wraplength", 850},
                                   {"justify", "left"},
                                   {"anchor", "w"}})
        ->pack({{"fill", "x"}, {"padx", 12}, {"pady", List{1, 4}}});

    // The details and the undo concern the last sort, and the loader attaches file entries to that
    // operation alone.
    if (idx != 0) {
        return;
    }
    std::weak_ptr<HistoryPage> faible = weak_from_this();
    // The command captures its own copy of the operation, because the Rendu that op refers to may
    // be released while the button still stands.
    auto voir = W::make<KitButton>(barre, 150, 30,
                                   Options{{"text", texts::texte(lang, "history_view_files")},
                                           {"command", toolkit::Callback([faible, op] {
                                                if (auto page = faible.lock()) page->_afficher_details_historique(op);
                                            })},
                                           {"fg_color", look::couleur(c, "surface")},
                                           {"hover_color", look::couleur(c, "border")},
                                           {"text_color", look::couleur(c, "text")},
                                           {"corner_radius", 8}});
    voir->pack({{"side", "right"}, {"anchor", "e"}});
    voir_ = voir;
    // An empty last_active_id is unequal to any id, so the button is disabled when there is
    // nothing to undo or when the undo would act on another sort.
    const bool actif = rendu.last_active_id == op_id;
    Options o{{"text", texts::texte(lang, "btn_undo")},
              {"command", toolkit::Callback([faible] {
                   if (auto page = faible.lock()) page->_annuler_dernier_tri_depuis_historique();
               })}};
    if (actif) {
        o.insert(o.end(), {{"fg_color", look::couleur(c, "accent")},
                           {"hover_color", look::couleur(c, "accent_hover")},
                           {"text_color", look::couleur(c, "white")},
                           {"state", "normal"}});
    } else {
        o.insert(o.end(), {{"fg_color", look::couleur(c, "surface")},
                           {"hover_color", look::couleur(c, "border")},
                           {"text_color", look::couleur(c, "muted")},
                           {"state", "disabled"}});
    }
    auto annuler = W::make<KitButton>(barre, 125, 32, o);
    annuler->pack({{"side", "left"}, {"anchor", "w"}});
    annuler_ = annuler;
    // The damage is repeated beside the Undo button, where it bears on what the undo can cover.
    if (rendu.resultat.details_endommages) {
        W::make<KitLabel>(barre, Options{{"text", texts::texte(lang, "history_row_record_damaged")},
                                         {"font", look::police(12, "bold")},
                                         {"text_color", look::couleur(c, "danger")}})
            ->pack({{"side", "left"}, {"padx", 12}});
    }
}

// Hands the undo to the supplied callback and then schedules a refresh. The refresh is scheduled
// even when no callback was given, but not when the window is gone.
void HistoryPage::_annuler_dernier_tri_depuis_historique() {
    if (p_.annuler_dernier_tri) {
        p_.annuler_dernier_tri();
    }
    // The reload shows the undo under way; the undo's end reloads again
    // once the records are final.
    std::weak_ptr<HistoryPage> faible = weak_from_this();
    if (auto hote = p_.fenetre.lock()) {
        try {
            // The short delay lets the current click finish first. The refresh destroys the rows,
            // and with them the button whose command is running now.
            hote->after(50, toolkit::Callback([faible] {
                if (auto page = faible.lock()) page->_afficher_historique();
            }));
        } catch (const std::runtime_error&) {
        }
    }
}

// Opens the window that lists the files of one sort. It works from the operation passed in and
// does not read the history again, so it shows the state as of the refresh that drew the row.
std::shared_ptr<KitToplevel> HistoryPage::_afficher_details_historique(const HistoryOperation& operation) {
    const texts::Language lang = p_.app != nullptr ? p_.app->lang() : texts::Language();
    const look::Palette c = look::completee(p_.app != nullptr ? p_.app->_palette() : look::palette_de_repli(),
                                            couleurs_historique());
    // May be null when the main window is gone; the new window is then made without a parent and
    // is not tied to one below.
    auto maitre = p_.fenetre.lock();
    auto fen = W::make<KitToplevel>(maitre);
    if (p_.app != nullptr) {
        // The icon is decoration: a failure to set it must not keep the window from opening.
        try {
            p_.app->_appliquer_icone_fenetre(*fen);
        } catch (const toolkit::KitError&) {
        }
    }
    fen->title(texts::texte(lang, "history_details_title"));
    fen->geometry("900x620");
    fen->minsize(700, 450);
    if (maitre) {
        fen->transient(Value(maitre));
    }
    fen->grab_set();
    fen->configure({{"fg_color", look::couleur(c, "bg")}});

    auto tete = W::make<KitFrame>(fen, Options{{"fg_color", look::couleur(c, "surface")},
                                               {"corner_radius", 14},
                                               {"border_width", 1},
                                               {"border_color", look::couleur(c, "border")}});
    tete->pack({{"fill", "x"}, {"padx", 18}, {"pady", List{18, 10}}});
    W::make<KitLabel>(tete, Options{{"text", titre_mouvements(operation.entries.size(), lang)},
                                    {"font", look::police(16, "bold")},
                                    {"text_color", look::couleur(c, "text")}})
        ->pack({{"anchor", "w"}, {"padx", 18}, {"pady", 14}});
    auto boite = W::make<toolkit::KitTextbox>(fen, Options{{"fg_color", look::couleur(c, "surface")},
                                                          {"text_color", look::couleur(c, "text")},
                                                          {"border_width", 1},
                                                          {"border_color", look::couleur(c, "border")},
                                                          {"font", look::police(12)},
                                                          {"wrap", "none"}});
    boite->pack({{"fill", "both"}, {"expand", true}, {"padx", 18}, {"pady", 10}});
    // One insert of the whole text: a sort of many thousands of files
    // would freeze the window with one insert per file.
    boite->insert("end", texte_mouvements(operation.entries, lang));
    // Disabled after the text is in, so that the list can be read but not edited.
    boite->configure({{"state", "disabled"}});
    // The button belongs to the window, so a strong pointer in its command would make the window
    // keep itself alive.
    std::weak_ptr<KitToplevel> faible = fen;
    W::make<KitButton>(fen, 130, 36,
                       Options{{"text", texts::texte(lang, "btn_close")},
                               {"command", toolkit::Callback([faible] {
                                    if (auto f = faible.lock()) f->destroy();
                                })},
                               {"fg_color", look::couleur(c, "accent")},
                               {"hover_color", look::couleur(c, "accent_hover")}})
        ->pack({{"anchor", "e"}, {"padx", 18}, {"pady", List{4, 18}}});
    return fen;
}

// Puts the button in its enabled or disabled form. If the enabled form cannot be applied, the code
// goes on to the disabled one, so a failure does not leave an undo on offer.
void _appliquer_etat_undo(KitButton& btn_undo, const look::Palette& palette, bool actif) {
    if (actif) {
        try {
            btn_undo.configure({{"state", "normal"}, {"fg_color", UNDO_ENABLED_COLOUR}});
            return;
        } catch (const std::exception&) {
            // Falls back to the disabled form.
        }
    }
    // The palette is completed first because a shorter one may have no "disabled" colour.
    btn_undo.configure({{"state", "disabled"},
                        {"fg_color", look::couleur(look::completee(palette, couleurs_historique()), "disabled")},
                        {"text_color_disabled", undo_disabled_text_colour()}});
}

// Reads the undo records on the calling thread and sets the button from the answer.
// VerificationUndo does the same reading on a thread of its own, for records too large to read
// while the window waits.
void _verifier_etat_undo_interne(KitButton& btn_undo, const look::Palette& palette, bool operation_en_cours) {
    bool actif = false;
    try {
        actif = bouton_undo_actif_enregistre(operation_en_cours);
    } catch (const std::exception&) {
        // Unreadable records: nothing to undo.
    }
    _appliquer_etat_undo(btn_undo, palette, actif);
}

// Tells whether the undo records are too large for an immediate read. The sizes of the details and
// the journal are added, since the verdict needs both; a total exactly at the limit still counts
// as small.
bool registre_undo_volumineux() {
    std::uintmax_t total = 0;
    for (const std::filesystem::path& f : {UNDO_DETAILS_FILE(), UNDO_JOURNAL_FILE()}) {
        std::error_code ec;
        // With an error code file_size does not throw but returns the largest value of its type.
        // Adding that would wrap the total, so a file that is missing or cannot be queried is left
        // out and counts as 0.
        const std::uintmax_t n = std::filesystem::file_size(f, ec);
        if (!ec) total += n;
    }
    return total > TAILLE_LECTURE_UNDO_IMMEDIATE;
}

// The counter is held by shared_ptr because answers waiting in the interface's queue read it and
// may outlive this object.
VerificationUndo::VerificationUndo(operations::UiPoster poster)
    : poster_(std::move(poster)), generation_(std::make_shared<std::atomic<std::uint64_t>>(0)) {}

VerificationUndo::~VerificationUndo() {
    // An answer still in the queue belongs to no request any more.
    generation_->fetch_add(1);
    // Joined after the counter was raised: a reader that has not begun its read then sees that it
    // is out of date and skips it, which shortens the wait.
    fils_.join_all();
}

void VerificationUndo::demander(std::function<void(bool a_annuler)> reponse) {
    // fetch_add returns the value before the addition, so adding 1 gives the number this request
    // now owns: a counter at 4 becomes 5 and the request is number 5.
    const std::uint64_t numero = generation_->fetch_add(1) + 1;
    // Finished readers are joined as new ones start, so threads never pile
    // up. A reader that cannot start gives no answer: the button keeps its
    // state, as for a request overtaken by a newer one.
    const Status parti = fils_.start([poster = poster_, generation = generation_, numero, reponse = std::move(reponse)]() mutable {
        bool a_annuler = false;
        try {
            // The number is compared before the read, so a request already overtaken does not go
            // through large files for nothing. It still posts false, which the test on delivery
            // then drops.
            a_annuler = generation->load() == numero && cle_a_annuler_enregistree().has_value();
        } catch (...) {
            // Unreadable records: nothing to undo.
        }
        try {
            poster._poster_ui(0, [generation, numero, reponse = std::move(reponse), a_annuler] {
                // Compared again on delivery, because a newer request may have been made during
                // the read or while the answer was queued. An outdated answer would otherwise
                // overwrite the state set by the newer one.
                if (generation->load() == numero) reponse(a_annuler);
            });
        } catch (...) {
            // The application is closing: the answer is dropped.
        }
    });
    if (!parti) log_error("Bouton Annuler : lecture impossible à démarrer : " + parti.message);
}

// Looks the colour up in the defaults of the button class, so the disabled Undo matches the other
// buttons. If the class has no such entry an empty value is returned.
toolkit::Value undo_disabled_text_colour() {
    for (const auto& [cle, valeur] : KitButton::klass().defaults) {
        if (cle == "text_color_disabled") return valeur;
    }
    return toolkit::Value();
}

void _verifier_etat_undo(KitButton& btn_undo, const look::Palette& palette, bool operation_en_cours,
                         const std::function<void()>& reappliquer_verrouillage) {
    // The check sets the button's state without regard to a lock on the controls, so the lock has
    // to be applied again after it; in the reverse order the check could enable a locked button.
    _verifier_etat_undo_interne(btn_undo, palette, operation_en_cours);
    if (reappliquer_verrouillage) {
        reappliquer_verrouillage();
    }
}

}  // namespace quenza::pages
