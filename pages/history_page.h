#pragma once

// The History page: a refresh clears the list and shows a loading text, a
// worker thread reads the history, and the result comes back through the UI
// queue to be drawn, rows newest first in batches. Overlapping refreshes
// are told apart by a generation number, so only the latest one draws.
// Also the details window of the newest sort and the main Undo button's
// state.

#include "operations/ui_queue.h"
#include "pages/history_data.h"
#include "platform/worker_thread.h"
#include "notices/alert.h"
#include "toolkit/button.h"
#include "toolkit/frame.h"
#include "toolkit/label.h"
#include "toolkit/scrollable.h"
#include "toolkit/textbox.h"
#include "toolkit/toplevel.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <cstdint>
#include <thread>
#include <vector>

namespace quenza::pages {

// The page's widgets, built by the main window.
struct HistoryWidgets {
    std::weak_ptr<toolkit::W> page_history;
    std::weak_ptr<toolkit::KitLabel> history_title;
    std::weak_ptr<toolkit::KitLabel> history_summary_label;
    std::weak_ptr<toolkit::KitScrollableFrame> history_body;
};

class HistoryPage : public std::enable_shared_from_this<HistoryPage> {
public:
    // Runs one loader's work off the UI thread.
    using Lanceur = std::function<void(std::function<void()> travail)>;

    struct Params {
        // Colours, language, texts and window icons; outlives the page.
        notices::ApplicationFenetres* app = nullptr;
        // The main window: master of the details window and of the timers.
        std::weak_ptr<toolkit::W> fenetre;
        HistoryWidgets widgets;
        // The application's UI queue.
        operations::UiPoster poster;
        // The undo of the last sort (its launcher's command).
        std::function<void()> annuler_dernier_tri;
        // Tests hold loaders back; by default each runs on a thread of the
        // page's own, joined when the page goes.
        Lanceur lanceur;
    };

    static std::shared_ptr<HistoryPage> creer(Params params);
    explicit HistoryPage(Params params);
    ~HistoryPage();
    HistoryPage(const HistoryPage&) = delete;
    HistoryPage& operator=(const HistoryPage&) = delete;

    // The refresh: on every showing of the page, on a language switch while
    // it is shown, and when an undo has finished. UI thread.
    void _afficher_historique();

    // Command of the newest row's undo button.
    void _annuler_dernier_tri_depuis_historique();

    // The modal window listing the file movements of `operation`.
    std::shared_ptr<toolkit::KitToplevel> _afficher_details_historique(const HistoryOperation& operation);

    int generation() const { return _history_render_generation; }

    // What the page shows, for tests and callers.
    std::shared_ptr<toolkit::KitButton> bouton_voir_fichiers() const { return voir_.lock(); }
    std::shared_ptr<toolkit::KitButton> bouton_annuler() const { return annuler_.lock(); }
    std::vector<std::shared_ptr<toolkit::KitFrame>> lignes() const;
    const std::optional<HistoryLoadResult>& dernier_resultat() const { return dernier_; }

    // Waits for every loader thread started so far (tests; the destructor).
    void joindre_chargeurs();

private:
    struct Rendu;

    void _afficher_resultat(HistoryLoadResult resultat, const std::shared_ptr<Rendu>& rendu);
    void _rendre_lot(const std::shared_ptr<Rendu>& rendu, std::size_t position);
    void construire_ligne(const Rendu& rendu, std::size_t idx);
    void lancer(std::function<void()> travail);

    Params p_;
    int _history_render_generation = 0;
    std::weak_ptr<toolkit::KitButton> voir_, annuler_;
    std::vector<std::weak_ptr<toolkit::KitFrame>> lignes_;
    std::optional<HistoryLoadResult> dernier_;

    platform::WorkerThreads chargeurs_;
};

// The main Undo button from the undo records: enabled in the fixed red when
// the last sort still has files to put back and no operation runs, else
// disabled in the palette's "disabled" colour with the greyed label it is
// built with (the operation lock gives it a lighter one while an operation
// runs), so that with nothing to undo it always looks as it does at start.
// A failure to enable falls back to the disabled form; a failure there
// reaches the caller.
void _verifier_etat_undo_interne(toolkit::KitButton& btn_undo, const look::Palette& palette,
                                 bool operation_en_cours = false);
// The check, then the running-operation lock applied again.
void _verifier_etat_undo(toolkit::KitButton& btn_undo, const look::Palette& palette, bool operation_en_cours,
                         const std::function<void()>& reappliquer_verrouillage);

// The same form for an answer already read: `actif` enables the button.
void _appliquer_etat_undo(toolkit::KitButton& btn_undo, const look::Palette& palette, bool actif);

// Records up to this size (the details and the journal together) are read
// for the Undo button at once, in a few milliseconds; larger ones off the
// UI thread.
inline constexpr std::uintmax_t TAILLE_LECTURE_UNDO_IMMEDIATE = 8u * 1024u * 1024u;
bool registre_undo_volumineux();

// The undo records read off the UI thread for the main Undo button, so a
// very large record never holds the window back. Each answer comes back on
// the UI thread through the queue; only the newest request's is given, an
// older one is dropped. Its threads are joined when it goes, and an answer
// still queued then is dropped too.
class VerificationUndo {
public:
    explicit VerificationUndo(operations::UiPoster poster);
    ~VerificationUndo();
    VerificationUndo(const VerificationUndo&) = delete;
    VerificationUndo& operator=(const VerificationUndo&) = delete;

    // `reponse(a_annuler)` on the UI thread: true when the last sort still
    // has files to put back (unreadable records: false).
    void demander(std::function<void(bool a_annuler)> reponse);

private:
    operations::UiPoster poster_;
    std::shared_ptr<std::atomic<std::uint64_t>> generation_;
    platform::WorkerThreads fils_;
};

inline constexpr const char* UNDO_ENABLED_COLOUR = "#EF4444";
// The label colour of the disabled Undo button: the button's own default,
// the one it shows at start.
toolkit::Value undo_disabled_text_colour();

}  // namespace quenza::pages
