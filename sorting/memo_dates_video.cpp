/*
 * Keeps a per-thread stack of memos: each constructor saves the pointer it replaces and the
 * destructor puts it back, so nested memos must end in reverse order on their own thread. Entries
 * go in through noter and come back through trouver, both under the key built by cle.
 */
#include "sorting/memo_dates_video.h"

namespace quenza::sorting {

namespace {

thread_local MemoDatesVideo* t_memo = nullptr;

}  // namespace

MemoDatesVideo::MemoDatesVideo() : precedent_(t_memo) { t_memo = this; }

MemoDatesVideo::~MemoDatesVideo() { t_memo = precedent_; }

MemoDatesVideo* MemoDatesVideo::installe() { return t_memo; }

MemoDatesVideo::Cle MemoDatesVideo::cle(const struct ::stat& st, const std::string& extension) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::int64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtim.tv_sec),
            static_cast<std::int64_t>(st.st_mtim.tv_nsec), extension};
}

std::optional<std::optional<SortDate>> MemoDatesVideo::trouver(const struct ::stat& st,
                                                              const std::string& extension) const {
    const auto it = dates_.find(cle(st, extension));
    if (it == dates_.end()) return std::nullopt;
    // Wrapped once more on return: a file read without finding a date gives an engaged outer
    // optional holding an empty one.
    return it->second;
}

void MemoDatesVideo::noter(const struct ::stat& st, const std::string& extension, const std::optional<SortDate>& date) {
    dates_.insert_or_assign(cle(st, extension), date);
}

}  // namespace quenza::sorting
