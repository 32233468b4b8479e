#include "operations/transfer_window.h"

#include "operations/duplicates.h"
#include "operations/transfer_window_detail.h"
#include "platform/error_log.h"
#include "sorting/posix_io.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

// The copy side of the transfer window: the copy threads, and the settling
// of a group of copies or of moves made as copies.

namespace quenza::operations {

using transfer_window_detail::ConfirmationsDifferees;
using transfer_window_detail::essayer;
using transfer_window_detail::sync_refusee;

void FenetreTransferts::copier(Copie& c) const {
    if (deplacements_) {
        c.deplacee.emplace();
        if (c.refusee) {
            c.deplacee->statut = sorting::FsStatus::failure(sorting::FsErrorKind::Other, "journal d'annulation impossible à écrire");
            return;
        }
        // The root is looked at once for the group, when it is settled.
        c.deplacee->statut = sorting::_ecrire_copie_deplacee(c.source, c.destination, etat_.checkpoint, &c.signature,
                                                             _racine_tenue(etat_), c.hacher_source, *c.deplacee, true);
        return;
    }
    // The root is looked at once for the group, when it is settled.
    c.faite =
        _copier_et_relire(c.source, c.destination, etat_.checkpoint, &c.signature, _racine_tenue(etat_), false, true);
}

void FenetreTransferts::travailler() {
    for (;;) {
        fs::path source;
        fs::path destination;
        sorting::SignatureSource signature;
        bool hacher_source = false;
        bool refusee = false;
        std::size_t numero = 0;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            travail_.wait(lock, [this] { return arret_ || suivante_ < derniere_; });
            if (arret_) {
                return;
            }
            numero = suivante_++;
            const Copie& c = copies_faites_[numero - premiere_];
            source = c.source;
            destination = c.destination;
            signature = c.signature;
            hacher_source = c.hacher_source;
            refusee = c.refusee;
        }
        Copie c{std::move(source), std::move(destination), signature, {}, {}, hacher_source, refusee};
        try {
            copier(c);
        } catch (const std::exception& e) {
            c.faite.emplace().statut = sorting::FsStatus::failure(sorting::FsErrorKind::Other, e.what());
        } catch (...) {
            c.faite.emplace().statut = sorting::FsStatus::failure(sorting::FsErrorKind::Other, "copie impossible");
        }
        if (c.faite && c.deplacee) {
            // Failed midway: the move's copy goes, its source untouched.
            c.deplacee->temporaire.abandonner();
            c.deplacee->statut = c.faite->statut;
            c.faite.reset();
        } else if (deplacements_ && c.faite) {
            c.deplacee.emplace().statut = c.faite->statut;
            c.faite.reset();
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            Copie& case_ = copies_faites_[numero - premiere_];
            case_.faite = std::move(c.faite);
            case_.deplacee = std::move(c.deplacee);
            ++faites_;
        }
        fini_.notify_all();
    }
}

void FenetreTransferts::vider_copies() {
    en_reglement_ = true;
    // The lines of a group of moves are forced while its last copies are
    // written.
    const bool lignes_refusees = deplacements_ && sync_refusee();
    if (deplacements_ && !lignes_refusees) {
        etat_.journal.lancer_sync();
    }
    std::deque<Copie> faites = recueillir_copies();
    std::deque<Fichier> groupe = prendre(fichiers_.size());
    if (deplacements_) {
        const bool durable = !lignes_refusees && etat_.journal.fin_sync();
        regler_deplacements_copies(groupe, faites, durable);
        en_reglement_ = false;
        return;
    }
    const bool ecarts_durables = forcer_copies(groupe, faites);
    voir_racine(faites);
    arrivees_.clear();
    arrivees_avant_.clear();
    // The group's confirmations go to the journal in one write once its
    // copies have their names.
    const ConfirmationsDifferees confirmations(etat_);
    CopiesEnReglement r(groupe, faites, ecarts_durables);
    publier_sans_ecart(r);
    journaliser_ecarts_du_groupe(r);
    conclure_copies(r);
    en_reglement_ = false;
}

std::deque<FenetreTransferts::Copie> FenetreTransferts::recueillir_copies() {
    std::deque<Copie> faites;
    if (fils_.empty()) {
        // No thread: each copy of the group is written here, in order.
        std::lock_guard<std::mutex> lock(mutex_);
        for (Copie& c : copies_faites_) {
            copier(c);
        }
        faites.swap(copies_faites_);
    } else {
        std::unique_lock<std::mutex> lock(mutex_);
        fini_.wait(lock, [this] { return faites_ == copies_faites_.size(); });
        faites.swap(copies_faites_);
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        premiere_ += faites.size();
        suivante_ = std::max(suivante_, premiere_);
        faites_ = 0;
    }
    return faites;
}

bool FenetreTransferts::forcer_copies(const std::deque<Fichier>& groupe, std::deque<Copie>& faites) {
    // One flush for the whole group's bytes, before any copy takes its name.
    std::vector<sorting::CopieTemporaire*> a_forcer;
    for (Copie& c : faites) {
        if (c.faite && c.faite->statut) {
            a_forcer.push_back(&c.faite->temporaire);
        }
    }
    // A newer copy on disk moves aside just before the file that displaces
    // it: the group's lines are forced once, on the journal's thread while
    // the copies' bytes are, before the first of them moves.
    const bool ecarts = std::any_of(groupe.begin(), groupe.end(), [](const Fichier& f) { return f.ecart.has_value(); });
    const bool ecarts_refuses = ecarts && sync_refusee();
    if (ecarts && !ecarts_refuses) {
        etat_.journal.lancer_sync();
    }
    if (const std::error_code ec = sorting::_forcer_copies_temporaires(a_forcer)) {
        log_error("Copies non écrites sur le disque : " + ec.message());
    }
    // The folders the copies take their names in are looked at again.
    _revoir_dossiers(etat_);
    return ecarts && !ecarts_refuses && etat_.journal.fin_sync();
}

void FenetreTransferts::voir_racine(std::deque<Copie>& faites) const {
    // The root the group's copies were written beneath, looked at once for
    // the group before any takes its name (none did for itself): a root cut
    // off, or no longer at its path, leaves each copy of the group failed,
    // its temporary gone, as when a copy of its own found it so.
    const sorting::RootGuard* racine = _racine_tenue(etat_);
    if (!racine) {
        return;
    }
    const sorting::FsStatus st = racine->check();
    if (st) {
        return;
    }
    for (Copie& c : faites) {
        if (c.faite && c.faite->statut) {
            c.faite->temporaire.abandonner();
            c.faite->statut = st;
        }
        if (c.deplacee && c.deplacee->statut) {
            c.deplacee->temporaire.abandonner();
            c.deplacee->statut = st;
        }
    }
}

FenetreTransferts::CopiesEnReglement::CopiesEnReglement(std::deque<Fichier>& g, std::deque<Copie>& f, bool durables)
    : groupe(g), faites(f), ecarts_durables(durables), publiees(g.size()), echecs(g.size()), du_lot(g.size(), false) {}

bool FenetreTransferts::peut_publier(CopiesEnReglement& r) {
    // Each copy's own checkpoint, right before it takes its name, as a
    // move's before its rename: a stop leaves it and every copy after it
    // that has no name yet as temporaries, dropped.
    if (!r.stoppee && !sorting::continue_at(etat_.checkpoint)) {
        r.stoppee = true;
        arretee_ = true;
    }
    return !r.stoppee;
}

void FenetreTransferts::publier_sans_ecart(CopiesEnReglement& r) {
    // Every copy that displaces nothing takes its name and is confirmed
    // first, in the group's order: the newer copies of the group are then
    // there, and the lines of their moves aside are forced together, once,
    // before any of them moves. The results are told in the group's order.
    // Each folder the copies go into is looked at once for the group, each
    // copy still looked for at its path once it has its name.
    sorting::PublicationsDuGroupe publications;
    const std::vector<std::optional<sorting::FsStatus>> nommees = nommer_ensemble(r, publications);
    for (std::size_t i = 0; i < r.groupe.size(); ++i) {
        if (r.groupe[i].ecartee_de) {
            continue;
        }
        if (nommees.empty() ? !peut_publier(r) : i >= nommees.size()) {
            break;
        }
        const sorting::FsStatus* nommee = i < nommees.size() && nommees[i] ? &*nommees[i] : nullptr;
        r.publiees[i] = essayer(
            [&] { return _achever_copie(etat_, r.groupe[i].prepare, *r.faites[i].faite, &publications, nommee); });
        if (r.publiees[i]->issue == IssueTransfert::Confirme) {
            r.arrivees_du_groupe.insert(r.groupe[i].prepare.dest_path.native());
        }
    }
}

std::vector<std::optional<sorting::FsStatus>> FenetreTransferts::nommer_ensemble(
    CopiesEnReglement& r, sorting::PublicationsDuGroupe& publications) {
    std::vector<std::optional<sorting::FsStatus>> nommees;
    if (!etat_.destination_distante || !_racine_tenue(etat_)) {
        return nommees;
    }
    // On a share, the copies that displace nothing take their names side by
    // side; what follows (the confirmations, the results) stays in the
    // group's order, on this thread. Each copy's checkpoint is passed
    // before any takes its name: a stop leaves the copies from the first
    // one it reached on as temporaries, dropped.
    std::vector<std::size_t> indices;
    std::vector<sorting::CopieTemporaire*> copies;
    std::size_t jusqu_a = 0;
    for (; jusqu_a < r.groupe.size(); ++jusqu_a) {
        if (r.groupe[jusqu_a].ecartee_de) {
            continue;
        }
        if (!peut_publier(r)) {
            break;
        }
        CopieFaite& faite = *r.faites[jusqu_a].faite;
        if (_copie_publiable(faite, r.groupe[jusqu_a].prepare)) {
            indices.push_back(jusqu_a);
            copies.push_back(&faite.temporaire);
        }
    }
    nommees.resize(jusqu_a);
    std::vector<sorting::FsStatus> statuts = publications.publier_ensemble(copies, FILS_DE_NOMMAGE);
    for (std::size_t k = 0; k < indices.size(); ++k) {
        nommees[indices[k]] = std::move(statuts[k]);
    }
    return nommees;
}

void FenetreTransferts::journaliser_ecarts_du_groupe(CopiesEnReglement& r) {
    const std::uint64_t ouverture_lot = etat_.journal.ouverture();
    for (std::size_t i = 0; i < r.groupe.size() && !r.stoppee; ++i) {
        Fichier& f = r.groupe[i];
        if (!f.ecart_apres_arrivee || !r.arrivees_du_groupe.count(f.ecartee_de->native()) ||
            !_copie_publiable(*r.faites[i].faite, f.prepare)) {
            continue;
        }
        sorting::FsStatus erreur;
        std::size_t position = 0;
        const IssueTransfert ligne = _journaliser_ecart(etat_, *f.ecartee_de, f.ecartee_vers, f.prepare.file_hash,
                                                        *f.ecart_apres_arrivee, false, position, erreur);
        f.ecart_apres_arrivee.reset();
        if (ligne != IssueTransfert::Confirme) {
            f.ecartee_de.reset();
            r.echecs[i] = ResultatTransfert{ligne, std::move(erreur)};
            continue;
        }
        f.ecart = position;
        r.du_lot[i] = true;
        r.lot.push_back(i);
    }
    if (!r.lot.empty() &&
        (sync_refusee() || !etat_.journal.sync() || etat_.journal.ouverture() != ouverture_lot)) {
        // Their records go, the last ones of the run, newest first; each
        // newer copy stays, and the copy that was to displace it is dropped.
        for (auto it = r.lot.rbegin(); it != r.lot.rend(); ++it) {
            Fichier& f = r.groupe[*it];
            etat_.historique_deplacement.erase(*f.ecart);
            f.ecart.reset();
            f.ecartee_de.reset();
            r.du_lot[*it] = false;
            noter_echec(etat_, f.prepare.filepath, "journal d'annulation impossible à écrire");
            r.echecs[*it] = ResultatTransfert{IssueTransfert::Ignore, {}};
        }
    }
}

void FenetreTransferts::conclure_copies(CopiesEnReglement& r) {
    for (std::size_t i = 0; i < r.groupe.size(); ++i) {
        Fichier& f = r.groupe[i];
        if (r.publiees[i]) {
            conclure_(f, *r.publiees[i]);
            if (r.publiees[i]->issue == IssueTransfert::Confirme && f.prepare.file_hash) {
                arrivees_.insert(f.prepare.dest_path.native());
            }
            continue;
        }
        if (r.echecs[i]) {
            conclure_(f, *r.echecs[i]);
            continue;
        }
        regler_copie(r, i);
    }
}

void FenetreTransferts::regler_copie(CopiesEnReglement& r, std::size_t i) {
    Fichier& f = r.groupe[i];
    if (!peut_publier(r)) {
        // Its newer copy was not moved aside: nothing to put back.
        f.ecart_apres_arrivee.reset();
        f.ecartee_de.reset();
        if (r.faites[i].faite) {
            r.faites[i].faite->temporaire.abandonner();
        }
        etat_.echecs.push_back({f.prepare.filepath, "opération arrêtée avant son déplacement"});
        conclure_(f, {IssueTransfert::Ignore, {}});
        return;
    }
    if (f.ecart && !r.du_lot[i] && (!r.ecarts_durables || f.ouverture != etat_.journal.ouverture())) {
        // Its line may not be on the disk: the newer copy stays where it
        // is, and this copy is dropped (its record, as a stop's, names a
        // file never moved).
        f.ecart.reset();
        f.ecartee_de.reset();
        noter_echec(etat_, f.prepare.filepath, "journal d'annulation impossible à écrire");
        conclure_(f, {IssueTransfert::Ignore, {}});
        return;
    }
    CopieFaite& faite = *r.faites[i].faite;
    // A copy that will not take its name displaces nothing, nor does one
    // whose newer copy of the group was taken back: the newer copy stays,
    // its record (if made) naming a file never moved.
    const bool reprise = r.du_lot[i] && !arrivee(f.ecartee_de->native());
    if (f.ecartee_de && (reprise || !_copie_publiable(faite, f.prepare))) {
        f.ecart.reset();
        f.ecart_apres_arrivee.reset();
        f.ecartee_de.reset();
    }
    // A newer copy goes aside first (one of the group itself, whose line
    // was not forced with the others, once it has arrived); the copy then
    // stays a temporary, dropped, unless it did.
    if (f.ecartee_de && !ecarter_avant(f)) {
        return;
    }
    conclure_arrivee(f, [&] { return _achever_copie(etat_, f.prepare, faite); });
}

void FenetreTransferts::regler_deplacements_copies(std::deque<Fichier>& groupe, std::deque<Copie>& faites,
                                                   bool durable) {
    arrivees_.clear();
    arrivees_avant_.clear();
    if (!durable || !au_journal_ouvert(groupe)) {
        retirer_deplacements_copies(groupe, faites);
        return;
    }
    // Their lines and bytes are on the disk: the root and the folders the
    // copies take their names in are looked at again.
    voir_racine(faites);
    _revoir_dossiers(etat_);
    // The group's confirmations go to the journal in one write once its
    // sources are removed.
    const ConfirmationsDifferees confirmations(etat_);
    DeplacementsEnReglement r(groupe, faites, abandon_);
    publier_deplacements(r);
    forcer_dossiers(r);
    retirer_sources(r);
    conclure_deplacements(r);
}

bool FenetreTransferts::au_journal_ouvert(const std::deque<Fichier>& groupe) const {
    // A line that went to a journal deleted since is not on the disk.
    return std::all_of(groupe.begin(), groupe.end(),
                       [&](const Fichier& f) { return f.ouverture == etat_.journal.ouverture(); });
}

void FenetreTransferts::retirer_deplacements_copies(std::deque<Fichier>& groupe, std::deque<Copie>& faites) {
    // No file of the group moves, nor any newer copy it would have moved
    // aside: their records leave the run's list, newest first, as records
    // whose line failed never enter it (the group's are the run's last).
    std::vector<std::size_t> positions;
    for (Fichier& f : groupe) {
        positions.push_back(f.prepare.position);
        if (f.ecart) {
            positions.push_back(*f.ecart);
        }
        f.ecart.reset();
        f.ecartee_de.reset();
    }
    std::sort(positions.rbegin(), positions.rend());
    for (const std::size_t position : positions) {
        if (position < etat_.historique_deplacement.size()) {
            etat_.historique_deplacement.erase(position);
        }
    }
    for (std::size_t i = 0; i < groupe.size(); ++i) {
        if (faites[i].deplacee) {
            faites[i].deplacee->temporaire.abandonner();
        }
        noter_echec(etat_, groupe[i].prepare.filepath, "journal d'annulation impossible à écrire");
        conclure_(groupe[i], {IssueTransfert::Ignore, {}});
    }
}

FenetreTransferts::DeplacementsEnReglement::DeplacementsEnReglement(std::deque<Fichier>& g, std::deque<Copie>& f,
                                                                    bool abandon)
    : groupe(g), faites(f), stoppee(abandon), issues(g.size()), dossier_de(g.size(), 0) {}

void FenetreTransferts::publier_deplacements(DeplacementsEnReglement& r) {
    if (etat_.destination_distante && _racine_tenue(etat_)) {
        publier_deplacements_ensemble(r);
        return;
    }
    for (std::size_t i = 0; i < r.groupe.size(); ++i) {
        if (peut_nommer_deplacement(r, i) && ecarter_avant_nom(r, i) &&
            nommer_deplacement(r, i, essayer([&] { return nommer_copie(r, i); }))) {
            noter_dossier(r, i);
        }
    }
}

void FenetreTransferts::publier_deplacements_ensemble(DeplacementsEnReglement& r) {
    // On a share the copies take their names side by side, each after its
    // checkpoint, passed first for all: a stop leaves the copies from the
    // first one it reached on as temporaries. A newer copy to move aside
    // goes here, at its file's checkpoint, before any name is taken. The
    // outcomes and the folders are then noted in the group's order, here.
    std::vector<std::size_t> a_nommer;
    for (std::size_t i = 0; i < r.groupe.size(); ++i) {
        if (peut_nommer_deplacement(r, i) && ecarter_avant_nom(r, i)) {
            a_nommer.push_back(i);
        }
    }
    std::vector<ResultatTransfert> nommees(a_nommer.size());
    sorting::_cote_a_cote(a_nommer.size(), FILS_DE_NOMMAGE, [&](std::size_t k) {
        try {
            nommees[k] = nommer_copie(r, a_nommer[k]);
        } catch (const std::exception& e) {
            nommees[k] = {IssueTransfert::Erreur, sorting::FsStatus::failure(sorting::FsErrorKind::Other, e.what())};
        }
    });
    for (std::size_t k = 0; k < a_nommer.size(); ++k) {
        if (nommer_deplacement(r, a_nommer[k], std::move(nommees[k]))) {
            noter_dossier(r, a_nommer[k]);
        }
    }
}

bool FenetreTransferts::peut_nommer_deplacement(DeplacementsEnReglement& r, std::size_t i) {
    // Each copy's own checkpoint, right before it takes its name: a stop
    // leaves it and every one after it as temporaries, dropped, and their
    // sources where they are.
    if (!r.stoppee && !sorting::continue_at(etat_.checkpoint)) {
        r.stoppee = true;
        arretee_ = true;
    }
    if (r.stoppee) {
        r.faites[i].deplacee->temporaire.abandonner();
        // Its newer copy was not moved aside: nothing to put back.
        r.groupe[i].ecartee_de.reset();
        etat_.echecs.push_back({r.groupe[i].prepare.filepath, "opération arrêtée avant son déplacement"});
        r.issues[i] = ResultatTransfert{IssueTransfert::Ignore, {}};
        return false;
    }
    return true;
}

bool FenetreTransferts::ecarter_avant_nom(DeplacementsEnReglement& r, std::size_t i) {
    Fichier& f = r.groupe[i];
    if (!f.ecart || !f.ecartee_de) {
        return true;
    }
    sorting::CopieDeplacee& c = *r.faites[i].deplacee;
    if (!c.statut) {
        // A copy that will not take its name displaces nothing: the newer
        // copy stays, its record naming a file never moved.
        f.ecart.reset();
        f.ecartee_de.reset();
        return true;
    }
    // Its line was forced with the group's. The newer copy goes aside on
    // the destination's volume before this file's copy takes its name, as
    // when the file moved alone; if the copy then takes none, the newer
    // copy comes back at its conclusion.
    ResultatTransfert ecart = essayer([&]() -> ResultatTransfert {
        sorting::FsStatus erreur;
        const IssueTransfert issue =
            _ecarter_prepare(etat_, *f.ecart, *f.ecartee_de, f.ecartee_vers, f.prepare.file_hash, erreur);
        return {issue, std::move(erreur)};
    });
    if (ecart.issue == IssueTransfert::Confirme) {
        return true;
    }
    f.ecartee_de.reset();
    c.temporaire.abandonner();
    r.issues[i] = std::move(ecart);
    return false;
}

ResultatTransfert FenetreTransferts::nommer_copie(DeplacementsEnReglement& r, std::size_t i) const {
    const sorting::FsStatus st = sorting::_publier_copie_deplacee(
        *r.faites[i].deplacee, r.groupe[i].prepare.file_hash.value_or(std::string()));
    if (!st) {
        return {IssueTransfert::Erreur, st};
    }
    return {IssueTransfert::Confirme, {}};
}

bool FenetreTransferts::nommer_deplacement(DeplacementsEnReglement& r, std::size_t i, ResultatTransfert nommee) {
    r.issues[i] = std::move(nommee);
    if (r.issues[i]->issue != IssueTransfert::Confirme) {
        r.faites[i].deplacee->temporaire.abandonner();
        return false;
    }
    r.issues[i].reset();
    return true;
}

void FenetreTransferts::noter_dossier(DeplacementsEnReglement& r, std::size_t i) {
    const Fichier& f = r.groupe[i];
    const int fd = r.faites[i].deplacee->temporaire.dossier_fd();
    dev_t dev = 0;
    ino_t ino = 0;
    if (!sorting::identite_tenue(fd, dev, ino)) {
        // A folder that cannot be told apart is not known to be forced:
        // its copy's source stays.
        r.dossier_de[i] = r.dossiers.size();
        r.dossiers.push_back(
            {0, 0, f.prepare.dest_path.parent_path(), -1, std::error_code(errno, std::generic_category())});
        return;
    }
    const auto d = std::find_if(r.dossiers.begin(), r.dossiers.end(), [&](const DossierForce& x) {
        return x.fd >= 0 && x.dev == dev && x.ino == ino;
    });
    r.dossier_de[i] = static_cast<std::size_t>(d - r.dossiers.begin());
    if (d == r.dossiers.end()) {
        r.dossiers.push_back({dev, ino, f.prepare.dest_path.parent_path(), fd, {}});
    }
}

void FenetreTransferts::forcer_dossiers(DeplacementsEnReglement& r) {
    // Every new name of the group on the disk, one flush per folder, before
    // any source goes; a folder that cannot be forced keeps its sources.
    for (DossierForce& d : r.dossiers) {
        if (d.fd >= 0) {
            d.force = sorting::_synchroniser_dossier_copies(d.chemin, d.fd);
        }
    }
}

void FenetreTransferts::retirer_sources(DeplacementsEnReglement& r) {
    for (std::size_t i = 0; i < r.groupe.size(); ++i) {
        if (r.issues[i]) {
            continue;
        }
        Fichier& f = r.groupe[i];
        sorting::CopieDeplacee& c = *r.faites[i].deplacee;
        const DossierForce& d = r.dossiers[r.dossier_de[i]];
        r.issues[i] = essayer([&]() -> ResultatTransfert {
            DeplacementFait fait;
            if (d.force) {
                fait.statut = sorting::FsStatus::from_os(d.force, d.chemin.string());
            } else {
                fait.statut = sorting::_retirer_source_deplacee(c);
            }
            // The copy's status as the look beneath the root found it.
            if (const struct stat* posee = c.temporaire.posee()) {
                fait.arrivee.connue = true;
                fait.arrivee.etat = *posee;
            }
            return _confirmer_deplacement(etat_, f.prepare, fait);
        });
    }
}

void FenetreTransferts::conclure_deplacements(DeplacementsEnReglement& r) {
    for (std::size_t i = 0; i < r.groupe.size(); ++i) {
        r.faites[i].deplacee->temporaire.abandonner();
        Fichier& f = r.groupe[i];
        conclure_(f, *r.issues[i]);
        if (r.issues[i]->issue == IssueTransfert::Confirme && f.prepare.file_hash) {
            arrivees_.insert(f.prepare.dest_path.native());
        }
    }
}

}  // namespace quenza::operations
