#pragma once

// A file-system question that may hang (a dead network mount blocks any call
// that reaches it) asked from the UI thread: the question runs on the
// program's one query thread and the caller waits at most a set time. A
// question still running when the program ends is not waited for: the
// thread is then left to the end of the process, since a call blocked in
// the kernel cannot be interrupted.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quenza::platform {

// How long a folder check drawn on screen may hold the UI thread.
inline constexpr std::chrono::milliseconds LIMITE_QUESTION_DOSSIER{1500};

// Runs `travail` on the query thread, in order after the questions already
// asked; true when it finished within `limite`. An exception it raises is
// caught there and counts as finished.
bool executer_avec_limite(std::function<void()> travail, std::chrono::milliseconds limite);

// The answer of `question`, or none when it did not come in time (or the
// question raised).
template <class T>
std::optional<T> demander_avec_limite(std::function<T()> question, std::chrono::milliseconds limite) {
    // Shared with the query thread, which may write it after the caller gave
    // up; the caller reads it only when the end was signalled.
    auto reponse = std::make_shared<std::optional<T>>();
    const bool fini = executer_avec_limite([reponse, question = std::move(question)] { *reponse = question(); }, limite);
    if (!fini) return std::nullopt;
    return *reponse;
}

}  // namespace quenza::platform
