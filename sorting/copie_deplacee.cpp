// A move to another volume in the three steps a sort spreads over its
// threads, and the removal of a moved source.

#include "sorting/transfer.h"
#include "sorting/transfer_detail.h"

#include "sorting/hash_cache.h"

#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace quenza::sorting {

using namespace transfer_detail;

namespace {

// Deletes the source of a finished cross-volume move, but only the file
// that was copied (both files stay otherwise, as when a deletion fails). A
// source opened in its folder held is judged and deleted there by its name
// alone.
FsStatus delete_copied_source(const SourceOuverte& copied, const fs::path& src) {
    if (const TransferFaults* f = faults(); f && f->delete_source) {
        if (std::error_code ec = f->delete_source(src)) {
            return FsStatus::from_os(ec, src.string());
        }
    }
    const int dir = copied.dossier_fd() >= 0 ? copied.dossier_fd() : AT_FDCWD;
    const SignatureSource lue = copied.signature();
    return delete_if_same(dir, dir == AT_FDCWD ? src : fs::path(copied.nom()), src, copied.etat().st_dev,
                          copied.etat().st_ino, &lue);
}

}  // namespace

namespace transfer_detail {

FsStatus copie_verifiee(const std::optional<std::string>& hash_copie, const std::string& reference,
                        const SourceOuverte& lue, const fs::path& src) {
    if (!hash_copie || reference.empty() || *hash_copie != reference) {
        return FsStatus::failure(FsErrorKind::Other, MSG_VERIFICATION_ECHOUEE);
    }
    if (!lue.est_a(src) || !lue.revoir(lue.signature())) {
        return FsStatus::failure(FsErrorKind::SourceChanged, MSG_SOURCE_CHANGEE);
    }
    return FsStatus::success();
}

FsStatus remove_moved_source(const SourceOuverte& lue, const fs::path& src, int dirfd, const fs::path& name,
                             const fs::path& dst, const struct stat& copie) {
    FsStatus supprime = delete_copied_source(lue, src);
    if (supprime.kind == FsErrorKind::SourceChanged) {
        if (lue.est_a(src)) {
            (void)delete_if_same(dirfd, name, dst, copie.st_dev, copie.st_ino);
            return FsStatus::failure(FsErrorKind::SourceChanged, MSG_SOURCE_CHANGEE);
        }
        supprime.kind = FsErrorKind::Other;
    }
    return supprime;
}

}  // namespace transfer_detail

FsStatus _ecrire_copie_deplacee(const fs::path& source, const fs::path& destination, const Checkpoint& checkpoint,
                                const SignatureSource* attendue, const RootGuard* racine, bool hacher_source,
                                CopieDeplacee& out, bool racine_du_groupe) {
    out.temporaire = CopieTemporaire();
    out.hash_copie.reset();
    out.empreinte_source.clear();
    out.publiee = false;
    fs::path dst;
    if (FsStatus st = ouvrir_copie(source, destination, attendue, out.source, dst); !st) {
        return st;
    }
    // The name is not asked of the folder again: the sort has just found it
    // free, and the copy takes it only by a rename that never replaces an
    // entry (on a share each look is a round trip).
    // Forced at once, as a move's copy is: only its name waits for the
    // group.
    CopieEcrite ecrite;
    if (FsStatus st = ecrire_copie(out.source, dst, checkpoint, racine, false,
                                   hacher_source ? &out.empreinte_source : nullptr, true, ecrite, racine_du_groupe);
        !st) {
        return st;
    }
    CopieTemporaire& c = out.temporaire;
    c.prendre(ecrite, dst, racine);
    c.sur_disque_ = true;
    temp_complete_seam(ecrite.temporaire, dst);
    if (::fstat(c.fd_, &out.ecrite) != 0) {
        const std::error_code ec = last_error();
        c.abandonner();
        return FsStatus::from_os(ec, ecrite.temporaire.string());
    }
    c.dev_ = out.ecrite.st_dev;
    c.ino_ = out.ecrite.st_ino;
    // What was written is read back through the temporary's own descriptor.
    std::error_code hec;
    out.hash_copie = _calculer_hash_descripteur(c.fd_, checkpoint, hec);
    if (hec) {
        c.abandonner();
        return FsStatus::from_os(hec, ecrite.temporaire.string());
    }
    return FsStatus::success();
}

FsStatus _publier_copie_deplacee(CopieDeplacee& copie, const std::string& hash_attendu) {
    if (!copie.statut) {
        return copie.statut;
    }
    CopieTemporaire& c = copie.temporaire;
    const auto fail = [&](FsStatus st) {
        c.abandonner();
        return st;
    };
    // Every cross-volume move is verified: against the caller's hash when it
    // holds one, else against the bytes the copy read from the source.
    const std::string& reference = hash_attendu.empty() ? copie.empreinte_source : hash_attendu;
    if (FsStatus st = copie_verifiee(copie.hash_copie, reference, copie.source, copie.source.chemin()); !st) {
        return fail(st);
    }
    const fs::path dst = c.destination();
    FsStatus st = _publier_copie_temporaire(c, true);
    copie.publiee = static_cast<bool>(st);
    if (copie.publiee) {
        // Written down as placed before the source goes, as by a move alone.
        copie_posee(c.dossier_, dst.filename().native(), dst, copie.ecrite, copie.source.etat());
    }
    return st;
}

FsStatus _retirer_source_deplacee(CopieDeplacee& copie) {
    if (!copie.publiee) {
        return FsStatus::failure(FsErrorKind::Other, MSG_VERIFICATION_ECHOUEE);
    }
    const fs::path dst = copie.temporaire.destination();
    FsStatus st = remove_moved_source(copie.source, copie.source.chemin(), copie.temporaire.dossier_fd(),
                                      dst.filename(), dst, copie.ecrite);
    copie.temporaire.abandonner();
    return st;
}

}  // namespace quenza::sorting
