#pragma once

// What the two source files of the transfer window share that is not one
// of its members. Not for callers outside the window.

#include "operations/journalled_transfer.h"

#include <functional>

namespace quenza::operations::transfer_window_detail {

// A transfer's result, an OS failure of this file only (filesystem_error
// included) being an error of it.
ResultatTransfert essayer(const std::function<ResultatTransfert()>& transfert);

// The test seam's answer before a forced write of "pending" lines: true
// makes it fail as a failing disk would.
bool sync_refusee();

// While a group is settled, its confirmations are kept back and written
// together when it is done. A kill before leaves their "pending" lines, which
// the next start settles from where the files are; a later line, a sync or
// the end of the group writes them first, so the journal keeps their order.
struct ConfirmationsDifferees {
    EtatTri& etat;
    explicit ConfirmationsDifferees(EtatTri& e) : etat(e) { etat.confirmations_differees = true; }
    ~ConfirmationsDifferees() {
        etat.confirmations_differees = false;
        (void)etat.journal.ecrire_differees();
    }
    ConfirmationsDifferees(const ConfirmationsDifferees&) = delete;
    ConfirmationsDifferees& operator=(const ConfirmationsDifferees&) = delete;
};

}  // namespace quenza::operations::transfer_window_detail
