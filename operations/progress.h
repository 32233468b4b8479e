#pragma once

// The progress display and the progress phases of the two operation
// workers. Phase callbacks run on the worker thread and only post; the
// display runs on the UI thread, reached through the UI queue.

#include "operations/operation_ui.h"
#include "operations/ui_queue.h"
#include "sorting/checkpoint.h"
#include "texts/language.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace quenza::operations {

// (count, total) reported by the scan, the date pass and the indexing.
using ProgressCallback = std::function<void(std::int64_t, std::int64_t)>;

// A worker takes the language of its operation once, at its start, so its
// messages stay in that language whatever the interface switches to.
using texts::Language;

// 1234567 -> "1 234 567" (a plain space between groups of three).
std::string _nombre_espace(std::int64_t n);
// Ratio as a whole percentage, halves to even, then " %": 0.125 -> "12 %".
std::string _texte_pourcentage(double ratio);
// At most `n` code points of a UTF-8 text.
std::string _prefixe_utf8(const std::string& texte, std::size_t n);

// The one progress display. `en_pause` is true while an operation runs
// paused: the status then reads the pause text of the live language while
// the bar still moves.
void _mettre_a_jour_progression(OperationUi& ui, bool en_pause, double ratio, const std::string& texte);

// One operation has one bar that only goes forward: each of its phases
// moves the bar across its own share, in the order the phases run (the scan,
// the date pass, the destination, then the files, which take most of it).
struct PartBarre {
    double debut;
    double fin;
    // `ratio` (0 to 1 within the phase) as a place on the whole bar.
    double sur_la_barre(double ratio) const;
};
inline constexpr PartBarre PART_SOURCE{0.0, 0.05};
inline constexpr PartBarre PART_DATES{0.05, 0.15};
inline constexpr PartBarre PART_DESTINATION{0.15, 0.25};
inline constexpr PartBarre PART_FICHIERS{0.25, 1.0};

// Phase callbacks of the simulation.
ProgressCallback _progress_source(UiPoster poster, Language lang);
ProgressCallback _progress_dates(UiPoster poster, Language lang);
ProgressCallback _progress_destination(UiPoster poster, Language lang);
// Phase callbacks of the sort (its date phase is the simulation's).
ProgressCallback _progress_count(UiPoster poster, Language lang);
ProgressCallback _progress_index(UiPoster poster, Language lang);

// The simulation's first post, before the scan: 0 and "0 / 0".
void _poster_debut_simulation(const UiPoster& poster, Language lang);
// The sort's post between the scan and the date pass: the start of the
// dates' share and "0 / total".
void _poster_debut_dates(const UiPoster& poster, Language lang, std::int64_t total);

// The per-file phase of a run, on its worker thread. The bar never goes
// back within the phase, and a file read in full (for its hash) moves it as
// it is read: a large file takes the bar forward while it is read instead
// of leaving it still, and its weight is never shown before its read.
class ProgressionFichiers {
public:
    using Horloge = std::function<std::chrono::steady_clock::time_point()>;
    // The status text of the file at an index (from 1).
    using Message = std::function<std::string(std::int64_t index)>;
    // A file read this long posts its progress, at most this often.
    static constexpr std::chrono::milliseconds PAS_LECTURE{250};

    ProgressionFichiers(UiPoster poster, double poids_total, Message message, Horloge horloge = {});

    // Posts the ratio of `poids_fait`, on the files' share of the bar, with
    // the text of file `index`, unless it is below the last ratio posted.
    void poster(double poids_fait, std::int64_t index);
    // The current file: the weight of the files before it, its own weight
    // (the most its read may add) and its index.
    void fichier(double poids_avant, double poids_fichier, std::int64_t index);
    // Bytes of the current file read so far; posts once the file has been
    // read for PAS_LECTURE, then at most every PAS_LECTURE.
    void octets_lus(std::uint64_t octets);
    // `checkpoint` counting the blocks it is called before: the hasher calls
    // it before each block it reads of the current file.
    sorting::Checkpoint compter_blocs(sorting::Checkpoint checkpoint);

    double dernier_ratio() const { return dernier_ratio_; }

private:
    std::chrono::steady_clock::time_point maintenant() const;

    UiPoster poster_;
    double poids_total_;
    Message message_;
    Horloge horloge_;
    double dernier_ratio_ = -1.0;
    std::chrono::steady_clock::time_point dernier_post_{};
    double poids_avant_ = 0.0;
    double poids_fichier_ = 0.0;
    std::int64_t index_ = 0;
    std::chrono::steady_clock::time_point debut_fichier_{};
    std::uint64_t blocs_ = 0;
};

// Test seam: while alive, runs whose ProgressionFichiers got no clock of
// their own read this one.
class ScopedHorlogeProgression {
public:
    explicit ScopedHorlogeProgression(ProgressionFichiers::Horloge horloge);
    ~ScopedHorlogeProgression();
    ScopedHorlogeProgression(const ScopedHorlogeProgression&) = delete;
    ScopedHorlogeProgression& operator=(const ScopedHorlogeProgression&) = delete;
};

// Per-file loop: a post when the index (from 1) is a multiple of 100 or the
// last; the ratio is min(1, done / total) with a total of 0 read as 1.
bool _poster_fichier(std::int64_t index, std::int64_t nombre);
double _ratio_poids(double poids_fait, double poids_total);
// "status_simulating" with plain numbers ("1500/20000");
// "status_scanning_duplicates" spaced ("1 500 / 20 000").
std::string _message_simulation(Language lang, std::int64_t index, std::int64_t total);
std::string _message_tri(Language lang, std::int64_t index, std::int64_t total);

}  // namespace quenza::operations
