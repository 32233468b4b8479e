/*
 * Turns a stream of progress fractions into a smoothed remaining-time text. _maj_eta hands each
 * fraction to maj, which updates the step's record and answers with new text, "" to empty the
 * label, or none to leave it alone. pause and reprise keep the paused total that maj takes out of
 * each interval, so all three read the same clock.
 */
#include "pages/time_left.h"

#include "operations/operation_state.h"
#include "platform/text_format.h"
#include "texts/texts.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>

namespace quenza::pages {

namespace {

constexpr double RECUL = 0.000000001;  // a smaller fraction than this back is a new step
constexpr double FENETRE_S = 20.0;
constexpr double RECENTE_MIN_S = 10.0;
// The mean speed of the step keeps at least 15% of the weight.
constexpr double POIDS_MAX = 0.85;
constexpr double ACTIF_MIN_S = 3.0;
constexpr double RATIO_MIN = 0.02;

void ecrire(const std::weak_ptr<toolkit::W>& label, const std::string& texte) {
    // The label is not owned here and may already be gone; the text is then dropped.
    auto w = label.lock();
    if (!w || !w->winfo_exists()) return;
    w->configure({{"text", texte}});
}

}  // namespace

Horloge horloge_monotone() {
    return [] {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    };
}

std::string _formater_duree_restante(double secondes, texts::Language lang) {
    // Negated so that NaN also ends here and never reaches the integer cast.
    if (!(secondes >= 60)) {
        return texts::ui_texte(lang, "eta_lt_min");
    }
    // A runaway figure is still written as hours rather than overflowing.
    const double borne = std::min(secondes, 1e12);
    // Rounding up comes before the choice of form: 3541 s gives 60 minutes, so it reads as 1 h and
    // 0 min.
    const auto minutes = static_cast<std::int64_t>(std::ceil(borne / 60.0));
    if (minutes < 60) {
        return format_text(texts::ui_texte(lang, "eta_min"), {{"n", minutes}});
    }
    return format_text(texts::ui_texte(lang, "eta_hm"), {{"h", minutes / 60}, {"m", minutes % 60}});
}

TempsRestant::TempsRestant(Horloge horloge) : horloge_(horloge ? std::move(horloge) : horloge_monotone()) {}

double TempsRestant::pause_cumulee(double maintenant) const {
    return pause_totale_ + (debut_pause_ ? std::max(0.0, maintenant - *debut_pause_) : 0.0);
}

void TempsRestant::pause() {
    if (!debut_pause_) debut_pause_ = horloge_();
}

void TempsRestant::reprise() {
    if (!debut_pause_) return;
    // The total must be taken before the reset, since pause_cumulee reads the start of the pause.
    pause_totale_ = pause_cumulee(horloge_());
    debut_pause_.reset();
}

std::optional<std::string> TempsRestant::maj(double ratio, texts::Language lang) {
    // NaN fails this test too.
    if (!(ratio > 0.0 && ratio < 1.0)) {
        suivi_.reset();
        return std::string();
    }
    const double maintenant = horloge_();
    const double pause = pause_cumulee(maintenant);

    // The first update of a step only sets a baseline; a speed needs two points.
    if (!suivi_ || ratio < suivi_->ratio - RECUL) {
        SuiviEtape s;
        s.ratio = ratio;
        s.t = maintenant;
        s.pause_vue = pause;
        s.fenetre = {{0.0, ratio}};
        suivi_ = std::move(s);
        return std::string();
    }
    SuiviEtape& s = *suivi_;
    // The interval less the time spent paused within it.
    const double ecart = (maintenant - s.t) - (pause - s.pause_vue);
    const double precedent = s.ratio;
    // The marks move even when the interval is not counted, so progress made inside a pause stays
    // out of `gain`.
    s.t = maintenant;
    s.pause_vue = pause;
    s.ratio = ratio;
    // Two updates at the same active instant (or wholly inside a pause).
    if (!(ecart > 0.0)) return std::nullopt;

    s.actif += ecart;
    s.gain += ratio - precedent;
    s.fenetre.emplace_back(s.actif, ratio);
    // Keeps as front the newest point at least 20 active seconds old, once there is one.
    while (s.fenetre.size() > 2 && s.actif - s.fenetre[1].first >= FENETRE_S) {
        s.fenetre.erase(s.fenetre.begin());
    }
    if (s.actif < ACTIF_MIN_S || s.gain <= 0.0 || ratio < RATIO_MIN) return std::nullopt;

    double vitesse = s.gain / s.actif;
    const auto& [t0, r0] = s.fenetre.front();
    const double duree_fenetre = s.actif - t0;
    if (duree_fenetre >= RECENTE_MIN_S && ratio > r0) {
        const double recente = (ratio - r0) / duree_fenetre;
        // A 12 s window weighs 0.6; from 17 s on the cap of 0.85 holds.
        const double poids = std::min(POIDS_MAX, duree_fenetre / FENETRE_S);
        vitesse = poids * recente + (1.0 - poids) * vitesse;
    }
    double restant = (1.0 - ratio) / vitesse;
    // The last estimate, less the active time since, counts for half: 100 s shown, 10 s later a
    // raw 80 s gives 0.5 * 90 + 0.5 * 80 = 85 s.
    if (s.eta) restant = 0.5 * std::max(0.0, *s.eta - ecart) + 0.5 * restant;
    s.eta = restant;
    return format_text(texts::ui_texte(lang, "eta_left"), {{"t", _formater_duree_restante(restant, lang)}});
}

void TempsRestant::effacer() {
    suivi_.reset();
    pause_totale_ = 0.0;
    debut_pause_.reset();
}

void TempsRestant::vider_label() noexcept {
    try {
        ecrire(label_, "");
    } catch (...) {
        // Emptying a label that has gone is of no consequence.
    }
}

void TempsRestant::_maj_eta(double ratio, texts::Language lang) {
    auto texte = maj(ratio, lang);
    if (!texte) return;
    if (texte->empty()) {
        vider_label();
    } else {
        ecrire(label_, *texte);
    }
}

void TempsRestant::_effacer_eta() {
    effacer();
    vider_label();
}

void basculer_pause_avec_eta(operations::OperationState& etat, TempsRestant& eta) {
    etat._basculer_pause_operation();
    // Read after the switch, so this is the new state.
    if (etat.en_pause()) {
        eta.pause();
    } else {
        eta.reprise();
    }
}

}  // namespace quenza::pages
