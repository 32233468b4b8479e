/*
 * Turns the counts, weights and bytes a worker reports into positions on a single bar, each with a
 * status text. Phase callbacks make a ratio from (count, total), place it on their share of the
 * bar and hand it to the UiPoster; ProgressionFichiers does the same for the files, from weights
 * and bytes read. _mettre_a_jour_progression is the display end and writes a ratio and text to the
 * OperationUi. Each phase remembers only its own last value, so the bar moves forward from one
 * phase to the next only when they run in the order of their shares.
 */
#include "operations/progress.h"

#include "platform/numeric.h"
#include "platform/text_format.h"
#include "sorting/hash_cache.h"
#include "texts/texts.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

namespace quenza::operations {

// NaN is tested first because std::clamp would let it through. Half of PART_DATES gives 0.05 +
// 0.10 * 0.5 = 0.10.
double PartBarre::sur_la_barre(double ratio) const {
    const double r = std::isnan(ratio) ? 0.0 : std::clamp(ratio, 0.0, 1.0);
    return debut + (fin - debut) * r;
}

namespace {

// count / total, or `si_zero` when nothing is expected.
double ratio_of(std::int64_t count, std::int64_t total, double si_zero) {
    // The counting phases pass 1.0, so an empty folder fills its share; the destination phase
    // passes 0.0, since there a zero total means counting is still going on.
    return total == 0 ? si_zero : static_cast<double>(count) / static_cast<double>(total);
}

// A phase posts on its own share of the bar and never below what it posted
// last: the scan's exact count and its collecting pass both report, and the
// second starts again from 0.
class PostePhase {
public:
    PostePhase(UiPoster poster, PartBarre part) : poster_(std::move(poster)), part_(part) {}
    void operator()(double ratio, const std::string& message) {
        // Only the position is held back, the message is posted as it comes: after a first pass
        // ends PART_SOURCE at 0.05, a second one restarting at 0 keeps the bar at 0.05 while its
        // counts show.
        const double r = std::max(part_.sur_la_barre(ratio), *dernier_);
        *dernier_ = r;
        poster_._poster_progression(r, message);
    }

private:
    UiPoster poster_;
    PartBarre part_;
    // Shared by the copies of the callback the scan makes.
    std::shared_ptr<double> dernier_ = std::make_shared<double>(0.0);
};

ProgressCallback count_total_phase(UiPoster poster, Language lang, std::string_view cle, PartBarre part) {
    // `cle` is a view kept for the life of the callback, so it must refer to text that outlives
    // it; the callers here pass string literals.
    return [poste = PostePhase(std::move(poster), part), lang, cle](std::int64_t count, std::int64_t total) mutable {
        const std::string message = format_text(
            texts::texte(lang, cle), {{"count", _nombre_espace(count)}, {"total", _nombre_espace(total)}});
        poste(ratio_of(count, total, 1.0), message);
    };
}

ProgressCallback destination_phase(UiPoster poster, Language lang) {
    return [poste = PostePhase(std::move(poster), PART_DESTINATION), lang](std::int64_t scanned,
                                                                         std::int64_t total) mutable {
        const std::string_view cle = total == 0 ? "status_counting_destination" : "status_indexing_destination";
        const std::string message = format_text(
            texts::texte(lang, cle), {{"count", _nombre_espace(scanned)}, {"total", _nombre_espace(total)}});
        poste(ratio_of(scanned, total, 0.0), message);
    };
}

}  // namespace

std::string _nombre_espace(std::int64_t n) {
    const bool negatif = n < 0;
    // Through unsigned so the most negative value has a magnitude too.
    std::uint64_t magnitude = negatif ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    std::string digits = std::to_string(magnitude);
    std::string out;
    // The first group takes the remainder, or 3 when there is none, so no space leads the result:
    // 7 digits start with a group of 1, 6 digits with a group of 3.
    const std::size_t first = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
    out.append(digits, 0, first);
    for (std::size_t i = first; i < digits.size(); i += 3) {
        out.push_back(' ');
        out.append(digits, i, 3);
    }
    return negatif ? "-" + out : out;
}

std::string _texte_pourcentage(double ratio) {
    return std::to_string(round_half_even_int(ratio * 100.0)) + " %";
}

std::string _prefixe_utf8(const std::string& texte, std::size_t n) {
    std::size_t points = 0;
    for (std::size_t i = 0; i < texte.size(); ++i) {
        const auto c = static_cast<unsigned char>(texte[i]);
        // Bytes of the form 10xxxxxx continue a code point, so only lead bytes count, and the cut
        // falls just before the lead byte of code point n + 1. "été" with n = 2 returns its first
        // 3 bytes, "ét".
        if ((c & 0xC0) != 0x80) {
            if (points == n) {
                return texte.substr(0, i);
            }
            ++points;
        }
    }
    return texte;
}

void _mettre_a_jour_progression(OperationUi& ui, bool en_pause, double ratio, const std::string& texte) {
    // A NaN would pass any clamp; it reads as no progress.
    double r = std::isnan(ratio) ? 0.0 : std::clamp(ratio, 0.0, 1.0);
    std::string affiche = en_pause ? texts::texte(ui.langue(), "status_paused") : texte;
    // Records the text as displayed, pause text included.
    ui.boite_noire_phase(_prefixe_utf8(affiche, 140));
    ui.progression(r);
    ui.texte_pourcentage(_texte_pourcentage(r));
    ui.texte_statut(affiche);
    try {
        ui.maj_eta(r);
    } catch (...) {
        // The bar, percentage and status are set; a failing estimate is not
        // worth an error.
    }
}

ProgressCallback _progress_source(UiPoster poster, Language lang) {
    return count_total_phase(std::move(poster), lang, "status_counting_source", PART_SOURCE);
}

ProgressCallback _progress_dates(UiPoster poster, Language lang) {
    return count_total_phase(std::move(poster), lang, "status_analyzing_files", PART_DATES);
}

ProgressCallback _progress_destination(UiPoster poster, Language lang) {
    return destination_phase(std::move(poster), lang);
}

ProgressCallback _progress_count(UiPoster poster, Language lang) {
    return count_total_phase(std::move(poster), lang, "status_counting_files", PART_SOURCE);
}

ProgressCallback _progress_index(UiPoster poster, Language lang) {
    return destination_phase(std::move(poster), lang);
}

void _poster_debut_simulation(const UiPoster& poster, Language lang) {
    poster._poster_progression(0.0, format_text(texts::texte(lang, "status_counting_source"),
                                                {{"count", "0"}, {"total", "0"}}));
}

void _poster_debut_dates(const UiPoster& poster, Language lang, std::int64_t total) {
    poster._poster_progression(PART_DATES.debut, format_text(texts::texte(lang, "status_analyzing_files"),
                                                {{"count", "0"}, {"total", _nombre_espace(total)}}));
}

namespace {

std::mutex g_horloge_mutex;
ProgressionFichiers::Horloge g_horloge;

// Returns a copy taken under the lock, so a run keeps its clock after the scope that set it has
// ended.
ProgressionFichiers::Horloge horloge_par_defaut() {
    std::lock_guard lock(g_horloge_mutex);
    return g_horloge;
}

}  // namespace

ScopedHorlogeProgression::ScopedHorlogeProgression(ProgressionFichiers::Horloge horloge) {
    std::lock_guard lock(g_horloge_mutex);
    g_horloge = std::move(horloge);
}

ScopedHorlogeProgression::~ScopedHorlogeProgression() {
    std::lock_guard lock(g_horloge_mutex);
    // Goes back to no override, not to the clock an enclosing scope had set.
    g_horloge = {};
}

// The default clock is read once, here: a ScopedHorlogeProgression must already exist when the
// object is built. With neither clock, maintenant() uses steady_clock.
ProgressionFichiers::ProgressionFichiers(UiPoster poster, double poids_total, Message message, Horloge horloge)
    : poster_(std::move(poster)),
      poids_total_(poids_total),
      message_(std::move(message)),
      horloge_(horloge ? std::move(horloge) : horloge_par_defaut()) {}

std::chrono::steady_clock::time_point ProgressionFichiers::maintenant() const {
    return horloge_ ? horloge_() : std::chrono::steady_clock::now();
}

void ProgressionFichiers::poster(double poids_fait, std::int64_t index) {
    const double r = _ratio_poids(poids_fait, poids_total_);
    // An equal ratio still posts, so the text advances over files that add no weight; the initial
    // -1 lets a first ratio of 0 through.
    if (r < dernier_ratio_) {
        return;
    }
    dernier_ratio_ = r;
    // Also read by octets_lus, so a post made here delays the next one made during a read.
    dernier_post_ = maintenant();
    poster_._poster_progression(PART_FICHIERS.sur_la_barre(r), message_ ? message_(index) : std::string());
}

// Must be called before a file's read is reported: the elapsed time, the block count and the
// weight limit all start from here. It posts nothing itself.
void ProgressionFichiers::fichier(double poids_avant, double poids_fichier, std::int64_t index) {
    poids_avant_ = poids_avant;
    poids_fichier_ = poids_fichier;
    index_ = index;
    debut_fichier_ = maintenant();
    blocs_ = 0;
}

void ProgressionFichiers::octets_lus(std::uint64_t octets) {
    const auto t = maintenant();
    if (t - debut_fichier_ < PAS_LECTURE || t - dernier_post_ < PAS_LECTURE) {
        return;
    }
    // Reading more than the announced weight adds no more than that weight: 130 bytes of a file
    // weighing 100 count as 100.
    const double lu = std::min(static_cast<double>(octets), poids_fichier_);
    // Stricter than poster(): an unchanged ratio is dropped too, since the text would be the same
    // file's.
    if (_ratio_poids(poids_avant_ + lu, poids_total_) <= dernier_ratio_) {
        return;
    }
    poster(poids_avant_ + lu, index_);
}

// The returned callback holds `this`, so this object must outlive it and stay in place. The count
// it uses is a member that fichier() resets, so one callback can serve several files in turn.
sorting::Checkpoint ProgressionFichiers::compter_blocs(sorting::Checkpoint checkpoint) {
    return [this, checkpoint = std::move(checkpoint)] {
        // Called before each block: the blocks before this one are read.
        if (blocs_ > 0) {
            // On the third call blocs_ is 2, so two full blocks are reported; the first call
            // reports nothing.
            octets_lus(blocs_ * sorting::HASH_BLOCK_SIZE);
        }
        ++blocs_;
        return sorting::continue_at(checkpoint);
    };
}

// With 250 files, posts fall at 100, 200 and 250.
bool _poster_fichier(std::int64_t index, std::int64_t nombre) { return index % 100 == 0 || index == nombre; }

double _ratio_poids(double poids_fait, double poids_total) {
    const double total = poids_total == 0.0 ? 1.0 : poids_total;
    // Only the upper end is bounded here; sur_la_barre bounds the lower one. Nothing done out of a
    // total of 0 gives 0 / 1 = 0.
    return std::min(1.0, poids_fait / total);
}

std::string _message_simulation(Language lang, std::int64_t index, std::int64_t total) {
    return format_text(texts::texte(lang, "status_simulating"),
                       {{"index", std::to_string(index)}, {"total", std::to_string(total)}});
}

std::string _message_tri(Language lang, std::int64_t index, std::int64_t total) {
    return format_text(texts::texte(lang, "status_scanning_duplicates"),
                       {{"count", _nombre_espace(index)}, {"total", _nombre_espace(total)}});
}

}  // namespace quenza::operations
