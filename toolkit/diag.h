#pragma once

// The display diagnostic log ("affichage.log" in the logs folder) and the
// error record of a failing UI callback. Neither ever throws.

#include "toolkit/value.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quenza::toolkit {

constexpr std::uintmax_t DIAG_MAX_BYTES = 1'000'000;

std::filesystem::path diag_log_path();

// Appends "YYYY-MM-DD HH:MM:SS | message" to the display log. With values,
// the printf-style placeholders of fmt (%s, %d, %.Nf, %%) are filled; with
// none, fmt is written as it stands. With exc_info, the exception being
// handled follows on the next lines. A file above DIAG_MAX_BYTES is deleted
// first. The logs folder is never created here.
void _diag(std::string_view fmt, const std::vector<Value>& args = {}, bool exc_info = false);

// printf-style filling as _diag does it; throws std::invalid_argument when
// placeholders and values do not match.
std::string printf_format(std::string_view fmt, const std::vector<Value>& args);

// Multi-line text of the exception being handled, ending with its type and
// message; a fixed text when none is being handled.
std::string format_current_exception();

// Writes the exception being handled to the error log as
// "Exception dans un rappel de l'interface :\n<trace>". Safe from any thread.
void _log_exc();

}  // namespace quenza::toolkit
