/*
 * Turns a system error code, or a kind chosen by the caller, into the FsStatus that file-store
 * operations return.
 */
#include "sorting/fs_status.h"

#include <utility>

namespace quenza::sorting {

FsStatus FsStatus::from_os(std::error_code ec, const std::string& context) {
    FsStatus st;
    st.code = ec;
    // Comparing with std::errc matches by meaning, so codes from different categories work. A code
    // holding no error also ends as Other, never as success.
    if (ec == std::errc::no_such_file_or_directory) {
        st.kind = FsErrorKind::NotFound;
    } else if (ec == std::errc::file_exists) {
        st.kind = FsErrorKind::AlreadyExists;
    } else if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted) {
        st.kind = FsErrorKind::PermissionDenied;
    } else if (ec == std::errc::interrupted) {
        st.kind = FsErrorKind::Interrupted;
    } else {
        st.kind = FsErrorKind::Other;
    }
    st.message = context.empty() ? ec.message() : ec.message() + ": " + context;
    return st;
}

FsStatus FsStatus::failure(FsErrorKind kind, std::string message, std::error_code ec) {
    FsStatus st;
    // A failure passed None becomes Other, since ok() would otherwise report success.
    st.kind = kind == FsErrorKind::None ? FsErrorKind::Other : kind;
    st.code = ec;
    st.message = std::move(message);
    return st;
}

}  // namespace quenza::sorting
