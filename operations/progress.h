#pragma once

// The progress display and the progress phases of the two operation
// workers. Phase callbacks run on the worker thread and only post; the
// display runs on the UI thread, reached through the UI queue.

#include "operations/operation_ui.h"
#include "operations/ui_queue.h"
#include "texts/language.h"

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

// Phase callbacks of the simulation.
ProgressCallback _progress_source(UiPoster poster, Language lang);
ProgressCallback _progress_dates(UiPoster poster, Language lang);
ProgressCallback _progress_destination(UiPoster poster, Language lang);
// Phase callbacks of the sort (its date phase is the simulation's).
ProgressCallback _progress_count(UiPoster poster, Language lang);
ProgressCallback _progress_index(UiPoster poster, Language lang);

// The simulation's first post, before the scan: 0 and "0 / 0".
void _poster_debut_simulation(const UiPoster& poster, Language lang);
// The sort's post between the scan and the date pass: 0 and "0 / total".
void _poster_debut_dates(const UiPoster& poster, Language lang, std::int64_t total);

// Per-file loop: a post when the index (from 1) is a multiple of 100 or the
// last; the ratio is min(1, done / total) with a total of 0 read as 1.
bool _poster_fichier(std::int64_t index, std::int64_t nombre);
double _ratio_poids(double poids_fait, double poids_total);
// "status_simulating" with plain numbers; "status_scanning_duplicates" spaced.
std::string _message_simulation(Language lang, std::int64_t index, std::int64_t total);
std::string _message_tri(Language lang, std::int64_t index, std::int64_t total);

}  // namespace quenza::operations
