#pragma once

// The time left of the current step of an operation, shown under the
// progress bar. Each progress update feeds the fraction done; the estimate
// blends the mean speed of the step with the speed of the last 20 s or so
// of work, then is smoothed. Paused time is left out using the moments the
// user paused and resumed, so a slow step (long gaps between updates) still
// gets an estimate. Display only; UI thread.

#include "texts/language.h"
#include "toolkit/widget.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quenza::operations {
class OperationState;
}

namespace quenza::pages {

// Seconds of a monotonic clock.
using Horloge = std::function<double()>;
Horloge horloge_monotone();

// The tracking record of the current step.
struct SuiviEtape {
    double ratio = 0.0;        // fraction done at the last update
    double t = 0.0;            // clock at the last update
    double pause_vue = 0.0;    // paused seconds counted up to the last update
    double actif = 0.0;        // active seconds of the counted intervals
    double gain = 0.0;         // progress over the counted intervals
    std::vector<std::pair<double, double>> fenetre;  // (active seconds, fraction), oldest first
    std::optional<double> eta;  // last estimate shown
};

// "moins d'une minute", "≈ {n} min" (minutes rounded up) or "≈ {h} h {m:02d}".
std::string _formater_duree_restante(double secondes, texts::Language lang);

class TempsRestant {
public:
    explicit TempsRestant(Horloge horloge = horloge_monotone());

    // The label it writes (the action bar's `lbl_progress_eta`); optional.
    void set_label(std::weak_ptr<toolkit::W> label) { label_ = std::move(label); }

    // The engine's pause and resume moments (the Pause button's command,
    // after the engine has switched). A second pause or a resume without a
    // pause is ignored.
    void pause();
    void reprise();

    // An update with the fraction of the step done: the label's new text,
    // or none when the label keeps its text. "" empties it.
    std::optional<std::string> maj(double ratio, texts::Language lang);
    // No record and no pause: every end of an operation, and the start of
    // an undo.
    void effacer();

    // The two handlers over the label. Emptying the label never raises;
    // writing an estimate may (the progress handler ignores it).
    void _maj_eta(double ratio, texts::Language lang);
    void _effacer_eta();

    const std::optional<SuiviEtape>& suivi() const { return suivi_; }
    bool en_pause() const { return debut_pause_.has_value(); }

private:
    double pause_cumulee(double maintenant) const;
    void vider_label() noexcept;

    Horloge horloge_;
    std::weak_ptr<toolkit::W> label_;
    std::optional<SuiviEtape> suivi_;
    double pause_totale_ = 0.0;
    std::optional<double> debut_pause_;
};

// The Pause button's command: the engine pauses or resumes, then the
// estimate notes that moment.
void basculer_pause_avec_eta(operations::OperationState& etat, TempsRestant& eta);

}  // namespace quenza::pages
