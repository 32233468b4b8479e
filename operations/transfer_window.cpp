#include "operations/transfer_window.h"

#include "operations/duplicates.h"
#include "operations/transfer_window_detail.h"
#include "platform/os.h"
#include "platform/worker_thread.h"
#include "sorting/paths.h"

#include <QString>

#include <algorithm>
#include <functional>
#include <mutex>
#include <system_error>
#include <unordered_set>
#include <utility>
#include <vector>


namespace quenza::operations {

namespace {

std::mutex g_sync_fault_mutex;
ScopedJournalSyncFault::Refus* g_sync_fault = nullptr;

// A rename whose confirmation comes later, an OS failure of this file only
// (filesystem_error included) being its failure.
DeplacementFait renommer_seul(const EtatTri& etat, const TransfertPrepare& prepare) {
    DeplacementFait fait;
    try {
        fait = _deplacer_sans_confirmer(etat, prepare);
    } catch (const std::system_error& e) {
        fait.statut = sorting::FsStatus::failure(sorting::FsErrorKind::Other, e.what());
    }
    return fait;
}

}  // namespace

namespace transfer_window_detail {

ResultatTransfert essayer(const std::function<ResultatTransfert()>& transfert) {
    try {
        return transfert();
    } catch (const std::system_error& e) {
        return {IssueTransfert::Erreur, sorting::FsStatus::failure(sorting::FsErrorKind::Other, e.what())};
    }
}

bool sync_refusee() {
    std::lock_guard<std::mutex> lock(g_sync_fault_mutex);
    return g_sync_fault && (*g_sync_fault)();
}

}  // namespace transfer_window_detail

using transfer_window_detail::ConfirmationsDifferees;
using transfer_window_detail::essayer;
using transfer_window_detail::sync_refusee;

ScopedJournalSyncFault::ScopedJournalSyncFault(Refus refuser) {
    std::lock_guard<std::mutex> lock(g_sync_fault_mutex);
    g_sync_fault = new Refus(std::move(refuser));
}

ScopedJournalSyncFault::~ScopedJournalSyncFault() {
    std::lock_guard<std::mutex> lock(g_sync_fault_mutex);
    delete g_sync_fault;
    g_sync_fault = nullptr;
}

std::size_t FenetreTransferts::fils_copie_defaut() {
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 2 : std::min<std::size_t>(4, n);
}

std::size_t FenetreTransferts::groupe_defaut(bool copies, bool deplacements_par_copie) {
    if (!copies) {
        return GROUPE_DEPLACEMENTS;
    }
    const std::optional<std::size_t> limite = platform::descriptor_limit();
    const std::size_t n = limite ? std::clamp(*limite / 8, GROUPE_DEPLACEMENTS, GROUPE_COPIES) : GROUPE_COPIES;
    return deplacements_par_copie ? std::max(GROUPE_DEPLACEMENTS, n / 2) : n;
}

FenetreTransferts::FenetreTransferts(EtatTri& etat, Conclusion conclure, std::size_t fils_copie, std::size_t groupe,
                                     bool deplacements_par_copie)
    : etat_(etat),
      conclure_(std::move(conclure)),
      copies_(!etat.config.is_move || deplacements_par_copie),
      deplacements_(etat.config.is_move && deplacements_par_copie),
      capacite_(groupe != 0 ? groupe : groupe_defaut(copies_, deplacements_)) {
    if (copies_) {
        fils_.reserve(fils_copie);
        for (std::size_t i = 0; i < fils_copie; ++i) {
            try {
                fils_.push_back(platform::start_worker_thread([this] { travailler(); }));
            } catch (const std::system_error&) {
                // Fewer threads only means slower copies; with none, each
                // copy is written on the sort's thread.
                break;
            }
        }
    }
}

FenetreTransferts::~FenetreTransferts() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        arret_ = true;
    }
    travail_.notify_all();
    for (auto& f : fils_) {
        f.join();
    }
    if (renommeur_.joinable()) {
        // A group still under way ends before its next rename; its files
        // are left to the next start, as the window's others are.
        vol_annule_ = true;
        {
            std::lock_guard<std::mutex> lock(mutex_vol_);
            vol_quitter_ = true;
        }
        travail_vol_.notify_all();
        renommeur_.join();
    }
}

std::string ClesReservees::plier(std::string_view texte) {
    const bool ascii = std::all_of(texte.begin(), texte.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        std::string cle(texte);
        for (char& c : cle) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        return cle;
    }
    return QString::fromUtf8(texte.data(), static_cast<qsizetype>(texte.size())).toCaseFolded().toStdString();
}

std::string ClesReservees::cle(const std::string& chemin) {
    // A separator is a whole character of its own: the parts on each side
    // fold as they would within the whole.
    const std::size_t coupe = chemin.rfind('/');
    if (coupe == std::string::npos) {
        return plier(chemin);
    }
    const std::string_view dossier(chemin.data(), coupe);
    auto it = dossiers_.find(dossier);
    if (it == dossiers_.end()) {
        if (dossiers_.size() >= DOSSIERS_MAX) {
            dossiers_.clear();
        }
        it = dossiers_.emplace(std::string(dossier), plier(dossier)).first;
    }
    const std::string& dossier_plie = it->second;
    const std::string nom_plie = plier(std::string_view(chemin).substr(coupe + 1));
    std::string cle;
    cle.reserve(dossier_plie.size() + 1 + nom_plie.size());
    cle.append(dossier_plie).append(1, '/').append(nom_plie);
    return cle;
}

bool FenetreTransferts::contient_hash(const std::string& hash) const { return hashes_.count(hash) != 0; }

const FenetreTransferts::Fichier* FenetreTransferts::place_normale(const std::string& hash) {
    if (!hashes_vol_.empty() && hashes_vol_.count(hash) != 0) {
        conclure_vol();
    }
    if (!contient_hash(hash)) {
        return nullptr;
    }
    for (auto it = fichiers_.rbegin(); it != fichiers_.rend(); ++it) {
        if (!it->is_duplicate && it->prepare.file_hash && *it->prepare.file_hash == hash) {
            return &*it;
        }
    }
    return nullptr;
}

bool FenetreTransferts::reserve(const fs::path& destination) {
    if (reserves_.empty() && reserves_vol_.empty()) {
        return false;
    }
    const std::string cle = cle_reservee(destination);
    if (!reserves_vol_.empty() && reserves_vol_.count(cle) != 0) {
        conclure_vol();
    }
    return reserves_.count(cle) != 0;
}

void FenetreTransferts::ajouter(Fichier fichier) {
    const std::int64_t octets = std::max<std::int64_t>(0, fichier.prepare.signature.size);
    // Its lines are written: the journal a group settled first opens again
    // is not the one they went to.
    fichier.ouverture = etat_.journal.ouverture();
    if (copies_ && !fichiers_.empty() && octets_ + octets > GROUPE_OCTETS_COPIES) {
        vider();
    }
    if (!copies_ && fichier.ecart_apres_arrivee) {
        ecarter_directement(fichier);
    }
    if (fichier.prepare.file_hash && !fichier.prepare.file_hash->empty()) {
        hashes_.insert(*fichier.prepare.file_hash);
    }
    fichier.reservees.push_back(cle_reservee(fichier.prepare.dest_path));
    if (fichier.ecartee_de) {
        fichier.reservees.push_back(cle_reservee(*fichier.ecartee_de));
        fichier.reservees.push_back(cle_reservee(fichier.ecartee_vers));
    }
    for (const std::string& cle : fichier.reservees) {
        reserves_.insert(cle);
    }
    fichiers_.push_back(std::move(fichier));
    octets_ += octets;
    if (copies_) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const TransfertPrepare& p = fichiers_.back().prepare;
            Copie c{p.filepath, p.dest_path, p.signature, {}, {}, false};
            c.hacher_source = deplacements_ && (!p.file_hash || p.file_hash->empty());
            // A move's "pending" line is in the journal file before its copy
            // begins, forced later with its group's: a kill meanwhile leaves
            // no copy the next start cannot find. One that cannot be written
            // makes no copy (nor will its group's sync say yes).
            c.refusee = deplacements_ && !etat_.journal.ecrire_differees();
            copies_faites_.push_back(std::move(c));
            ++derniere_;
        }
        if (!fils_.empty()) {
            travail_.notify_one();
        }
    }
    if (copies_) {
        if (fichiers_.size() >= capacite_) {
            vider();
        }
    } else if (fichiers_.size() - scelles_ >= capacite_) {
        // A full group: the one sealed before is settled (its sync has had
        // this group's time to end), and this one is sealed in turn.
        if (scelles_ != 0) {
            regler_scelles(true);
        }
        if (!fichiers_.empty()) {
            sceller();
        }
    }
}

void FenetreTransferts::ecarter_directement(Fichier& f) {
    // Only a copy of the group not sealed yet: its line has not left.
    for (std::size_t i = fichiers_.size(); i-- > scelles_;) {
        Fichier& copie = fichiers_[i];
        if (copie.prepare.dest_path != *f.ecartee_de) {
            continue;
        }
        // A copy that moves one aside itself keeps the usual way.
        if (copie.is_duplicate || copie.ecartee_de || copie.normale_ecartee ||
            copie.ouverture != etat_.journal.ouverture() || copie.prepare.meme_volume != true ||
            !copie.prepare.file_hash || copie.prepare.file_hash != f.prepare.file_hash ||
            !_rediriger_prepare(etat_, copie.prepare, f.ecartee_vers)) {
            return;
        }
        copie.normale_ecartee = *f.ecartee_de;
        f.ecart_apres_arrivee.reset();
        f.ecart_direct = true;
        liberer_dossier(copie.normale_ecartee->parent_path());
        return;
    }
}

void FenetreTransferts::liberer_dossier(const fs::path& dossier) {
    const sorting::RootGuard* racine = _racine_tenue(etat_);
    if (!racine) {
        return;
    }
    // Still the folder of a file to come: it stays for that file. Paths in
    // the normal absolute form the run writes are compared by their text,
    // with no folder path made per file of the window.
    const std::string& texte = dossier.native();
    const bool normal = sorting::est_absolu_normal(texte);
    const auto dans_le_dossier = [&](const fs::path& chemin) {
        const std::string& c = chemin.native();
        if (!normal || !sorting::est_absolu_normal(c)) {
            return chemin.parent_path() == dossier;
        }
        const std::size_t coupe = c.rfind('/');
        return coupe == 0 ? texte.size() == 1 : texte.size() == coupe && c.compare(0, coupe, texte) == 0;
    };
    for (const std::deque<Fichier>* files : {&fichiers_, &en_vol_}) {
        for (const Fichier& autre : *files) {
            if (dans_le_dossier(autre.prepare.dest_path)) {
                return;
            }
        }
    }
    racine->remove_made_if_empty(dossier);
}

bool FenetreTransferts::lie_a_son_ecart(const Fichier& f) const {
    return f.ecart_direct && f.ecartee_de && arrivee(f.ecartee_vers.native());
}

void FenetreTransferts::sceller() {
    scelles_ = fichiers_.size();
    scelle_refuse_ = sync_refusee();
    if (!scelle_refuse_) {
        etat_.journal.lancer_sync();
    }
}

void FenetreTransferts::regler_scelles(bool en_vol) {
    const std::size_t n = std::exchange(scelles_, 0);
    const bool durable = scelle_durable_ ? *std::exchange(scelle_durable_, std::nullopt)
                                         : !std::exchange(scelle_refuse_, false) && etat_.journal.fin_sync();
    ++groupes_regles_;
    // The group before is concluded first: results, records and lines keep
    // the walk's order.
    conclure_vol();
    if (en_vol && peut_voler(n, durable)) {
        envoler(n);
        return;
    }
    vider_deplacements(n, durable);
}

void FenetreTransferts::vider() {
    if (en_reglement_) {
        return;
    }
    conclure_vol();
    if (fichiers_.empty()) {
        return;
    }
    ++groupes_regles_;
    if (copies_) {
        vider_copies();
        return;
    }
    if (scelles_ != 0) {
        regler_scelles(false);
    }
    if (!fichiers_.empty()) {
        vider_deplacements(fichiers_.size(), std::nullopt);
    }
    arrivees_.clear();
    arrivees_avant_.clear();
}

void FenetreTransferts::abandonner() {
    if (copies_) {
        // Moves made as copies publish nothing: their sources stay.
        abandon_ = deplacements_;
        vider();
        abandon_ = false;
        return;
    }
    if (en_reglement_) {
        return;
    }
    // A group under way stops before its next rename; what it moved is
    // concluded as usual.
    conclure_vol(true);
    if (fichiers_.empty()) {
        return;
    }
    if (scelles_ != 0) {
        scelles_ = 0;
        if (scelle_durable_) {
            scelle_durable_.reset();
        } else if (!std::exchange(scelle_refuse_, false)) {
            (void)etat_.journal.fin_sync();
        }
    }
    std::deque<Fichier> groupe = prendre(fichiers_.size());
    arrivees_.clear();
    arrivees_avant_.clear();
    laisser(groupe);
}

std::deque<FenetreTransferts::Fichier> FenetreTransferts::prendre(std::size_t n) {
    std::deque<Fichier> groupe;
    if (n >= fichiers_.size()) {
        groupe.swap(fichiers_);
        hashes_.clear();
        reserves_.clear();
        octets_ = 0;
        return groupe;
    }
    // The files after them stay in the window's questions.
    const auto retirer = [](std::unordered_multiset<std::string>& ensemble, const std::string& cle) {
        if (const auto it = ensemble.find(cle); it != ensemble.end()) {
            ensemble.erase(it);
        }
    };
    for (std::size_t i = 0; i < n; ++i) {
        groupe.push_back(std::move(fichiers_.front()));
        fichiers_.pop_front();
        const Fichier& f = groupe.back();
        if (f.prepare.file_hash && !f.prepare.file_hash->empty()) {
            retirer(hashes_, *f.prepare.file_hash);
        }
        for (const std::string& cle : f.reservees) {
            retirer(reserves_, cle);
        }
        octets_ -= std::max<std::int64_t>(0, f.prepare.signature.size);
    }
    return groupe;
}

void FenetreTransferts::laisser(std::deque<Fichier>& groupe) {
    for (Fichier& f : groupe) {
        laisser_fichier(f);
    }
}

void FenetreTransferts::laisser_fichier(Fichier& f) {
    // A copy not moved aside has nothing to put back.
    f.ecartee_de.reset();
    etat_.echecs.push_back({f.prepare.filepath, "opération arrêtée avant son déplacement"});
    conclure_(f, {IssueTransfert::Ignore, {}});
}

bool FenetreTransferts::peut_voler(std::size_t n, bool durable) const {
    if (!durable || racine_perdue_ || n == 0 || n > fichiers_.size()) {
        return false;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const Fichier& f = fichiers_[i];
        if (f.ouverture != etat_.journal.ouverture() || !f.prepare.meme_volume) {
            return false;
        }
    }
    return true;
}

void FenetreTransferts::envoler(std::size_t n) {
    if (!renommeur_essaye_) {
        renommeur_essaye_ = true;
        try {
            renommeur_ = platform::start_worker_thread([this] { renommer(); });
        } catch (const std::system_error&) {
            // Without it each group is renamed on the sort's thread.
        }
    }
    if (!renommeur_.joinable()) {
        vider_deplacements(n, true);
        return;
    }
    std::deque<Fichier> groupe = prendre(n);
    for (const Fichier& f : groupe) {
        if (f.prepare.file_hash && !f.prepare.file_hash->empty()) {
            hashes_vol_.insert(*f.prepare.file_hash);
        }
        for (const std::string& cle : f.reservees) {
            reserves_vol_.insert(cle);
        }
    }
    arrivees_avant_ = std::move(arrivees_);
    arrivees_.clear();
    en_vol_ = std::move(groupe);
    faits_vol_.assign(en_vol_.size(), DeplacementFait{});
    {
        std::lock_guard<std::mutex> lock(mutex_vol_);
        vol_fini_ = false;
        vol_donne_ = true;
        vol_faits_ = 0;
        vol_arret_ = false;
        vol_laisse_ = false;
        vol_erreur_ = nullptr;
    }
    travail_vol_.notify_one();
}

void FenetreTransferts::renommer() {
    std::unique_lock<std::mutex> lock(mutex_vol_);
    for (;;) {
        travail_vol_.wait(lock, [this] { return vol_quitter_ || vol_donne_; });
        if (!vol_donne_) {
            return;
        }
        vol_donne_ = false;
        lock.unlock();
        // The group's lines are on the disk: the folders it goes to are
        // looked at again before the first of its files moves.
        _revoir_dossiers(etat_);
        std::size_t i = 0;
        bool arret = false;
        bool laisse = false;
        std::exception_ptr erreur;
        try {
            for (; i < en_vol_.size(); ++i) {
                if (vol_annule_) {
                    laisse = true;
                    break;
                }
                Fichier& f = en_vol_[i];
                // A file that moves a copy aside has lines written between
                // its moves: it and the files after it are settled on the
                // sort's thread, as a group is there.
                if (f.ecartee_de && !f.ecart_direct) {
                    break;
                }
                // Each file's own checkpoint, right before its rename: a
                // pause waits here, a stop leaves it and the rest unmoved
                // (a file whose copy went aside straight then ends that move
                // as the group is concluded).
                if (!sorting::continue_at(etat_.checkpoint)) {
                    arret = true;
                    break;
                }
                faits_vol_[i] = renommer_seul(etat_, f.prepare);
                // Its descriptor is done with: closed here, off the sort's thread.
                f.prepare.source = sorting::SourceOuverte();
            }
        } catch (...) {
            erreur = std::current_exception();
        }
        lock.lock();
        vol_faits_ = i;
        vol_arret_ = arret;
        vol_laisse_ = laisse;
        vol_erreur_ = erreur;
        vol_fini_ = true;
        fini_vol_.notify_all();
    }
}

void FenetreTransferts::conclure_vol(bool annuler) {
    if (en_vol_.empty()) {
        return;
    }
    Vol vol;
    std::exception_ptr erreur;
    {
        if (annuler) {
            vol_annule_ = true;
        }
        std::unique_lock<std::mutex> lock(mutex_vol_);
        fini_vol_.wait(lock, [this] { return vol_fini_; });
        vol.coupe = vol_faits_;
        vol.arret = vol_arret_;
        vol.laisse = vol_laisse_;
        erreur = std::exchange(vol_erreur_, nullptr);
        vol_annule_ = false;
    }
    std::deque<Fichier> groupe;
    groupe.swap(en_vol_);
    vol.faits.swap(faits_vol_);
    hashes_vol_.clear();
    reserves_vol_.clear();
    if (erreur) {
        std::rethrow_exception(erreur);
    }
    // The sealed group's forcing is answered first: a line forced alone
    // below begins one of its own, and one runs at a time.
    if (scelles_ != 0 && !scelle_durable_) {
        scelle_durable_ = !std::exchange(scelle_refuse_, false) && etat_.journal.fin_sync();
    }
    // In the group's order, as if settled here: the files that move a copy
    // aside are moved now, the others concluded from the thread's renames.
    regler_groupe(groupe, true, &vol);
    // Nothing more goes into a root gone: the run sees it after this file.
    if (!racine_perdue_ && racines_perdues_ && racines_perdues_()) {
        racine_perdue_ = true;
        ++groupes_regles_;
    }
}

void FenetreTransferts::conclure_arrivee(Fichier& f, const std::function<ResultatTransfert()>& transfert) {
    if (regler(f, transfert) == IssueTransfert::Confirme && f.prepare.file_hash) {
        arrivees_.insert(f.prepare.dest_path.native());
    }
}

bool FenetreTransferts::arrivee(const std::string& destination) const {
    return arrivees_.count(destination) != 0 || arrivees_avant_.count(destination) != 0;
}

bool FenetreTransferts::regler_en_forcant() {
    if (en_reglement_) {
        return false;
    }
    synchro_.reset();
    const bool stop_avant = arretee_;
    vider();
    if (synchro_) {
        return *synchro_;
    }
    if (arretee_ && !stop_avant) {
        return false;
    }
    return etat_.journal.sync();
}

IssueTransfert FenetreTransferts::regler(const Fichier& f, const std::function<ResultatTransfert()>& transfert) {
    const ResultatTransfert r = essayer(transfert);
    conclure_(f, r);
    return r.issue;
}

FenetreTransferts::LigneEcart FenetreTransferts::ecrire_ligne_ecart(Fichier& f, EcartEnAttente& attente) {
    sorting::FsStatus erreur;
    const std::int64_t taille = *f.ecart_apres_arrivee;
    f.ecart_apres_arrivee.reset();
    if (!arrivee(f.ecartee_de->native())) {
        // The newer copy never arrived: nothing to move aside, the file
        // takes the normal place as any other.
        f.ecartee_de.reset();
        return LigneEcart::Aucune;
    }
    // Its line only now, the copy being there, forced before it moves.
    attente.ouverture = etat_.journal.ouverture();
    const IssueTransfert ligne = _journaliser_ecart(etat_, *f.ecartee_de, f.ecartee_vers, f.prepare.file_hash,
                                                    taille, true, attente.position, erreur);
    if (ligne != IssueTransfert::Confirme) {
        f.ecartee_de.reset();
        conclure_(f, {ligne, std::move(erreur)});
        return LigneEcart::Echec;
    }
    return LigneEcart::Ecrite;
}

bool FenetreTransferts::finir_ecart(Fichier& f, const EcartEnAttente& attente, bool force) {
    if (!force || etat_.journal.ouverture() != attente.ouverture) {
        // Its record goes (the last one), and the file stays.
        etat_.historique_deplacement.erase(attente.position);
        f.ecartee_de.reset();
        noter_echec(etat_, f.prepare.filepath, "journal d'annulation impossible à écrire");
        conclure_(f, {IssueTransfert::Ignore, {}});
        return false;
    }
    f.ecart = attente.position;
    return ecarter_journalise(f);
}

bool FenetreTransferts::ecarter_avant(Fichier& f) {
    if (f.ecart_apres_arrivee) {
        EcartEnAttente attente;
        switch (ecrire_ligne_ecart(f, attente)) {
            case LigneEcart::Aucune:
                return true;
            case LigneEcart::Echec:
                return false;
            case LigneEcart::Ecrite:
                return finir_ecart(f, attente, !sync_refusee() && etat_.journal.sync());
        }
    }
    return !f.ecart || ecarter_journalise(f);
}

bool FenetreTransferts::ecarter_journalise(Fichier& f) {
    sorting::FsStatus erreur;
    const IssueTransfert ecart =
        _ecarter_prepare(etat_, *f.ecart, *f.ecartee_de, f.ecartee_vers, f.prepare.file_hash, erreur);
    if (ecart != IssueTransfert::Confirme) {
        f.ecartee_de.reset();
        conclure_(f, {ecart, std::move(erreur)});
        return false;
    }
    return true;
}

void FenetreTransferts::vider_deplacements(std::size_t n, std::optional<bool> synchro) {
    std::deque<Fichier> groupe = prendre(n);
    if (racine_perdue_) {
        laisser(groupe);
        return;
    }
    arrivees_avant_ = std::move(arrivees_);
    arrivees_.clear();
    regler_groupe(groupe, synchro, nullptr);
}

void FenetreTransferts::regler_groupe(std::deque<Fichier>& groupe, std::optional<bool> synchro, const Vol* vol) {
    en_reglement_ = true;
    // The group's confirmations go to the journal in one write once its
    // renames are done.
    const ConfirmationsDifferees confirmations(etat_);
    // A group renamed on its own thread: its lines were forced before, and
    // its checkpoints were seen there.
    bool synchronise = vol != nullptr;
    // The thread's rename of file `i` when it made one, else one made here.
    const auto deplacer = [&](std::size_t i) -> ResultatTransfert {
        const Fichier& f = groupe[i];
        if (vol && i < vol->coupe) {
            return _confirmer_deplacement(etat_, f.prepare, vol->faits[i]);
        }
        return _deplacer_prepare(etat_, f.prepare);
    };
    EcartEnCours en_cours;
    for (std::size_t i = 0; i < groupe.size(); ++i) {
        // Each file's own checkpoint, right before its rename: a pause
        // waits here, and a stop leaves this file and the rest of the group
        // where they are (their "pending" lines name files never moved).
        // Past the files the thread took, the group goes on here unless a
        // stop, or the window's end, left the rest.
        const bool du_fil = vol && i < vol->coupe;
        const bool laisse = vol && !du_fil && (vol->arret || vol->laisse);
        const bool lie = !du_fil && lie_a_son_ecart(groupe[i]);
        if (lie && !laisse) {
            (void)sorting::continue_at(etat_.checkpoint);
        }
        if (!du_fil && !lie && (laisse || !sorting::continue_at(etat_.checkpoint))) {
            rattraper(groupe, en_cours);
            arretee_ = arretee_ || !vol || !vol->laisse;
            laisser_depuis(groupe, i);
            break;
        }
        if (!synchronise) {
            synchronise = true;
            if (!forcer_groupe(groupe, synchro)) {
                break;
            }
        }
        Fichier& f = groupe[i];
        if (en_cours.attendu && f.ecartee_de) {
            rattraper(groupe, en_cours);
        }
        if (f.ecart_direct && f.ecartee_de && !arrivee(f.ecartee_vers.native())) {
            // Its newer copy did not arrive: it takes the normal place as
            // any other.
            f.ecartee_de.reset();
        }
        if (en_cours.attendu) {
            en_cours.avances.emplace_back(i, renommer_seul(etat_, f.prepare));
            continue;
        }
        if (f.ecart_apres_arrivee) {
            const LigneEcart ligne = ecrire_ligne_ecart(f, en_cours.attente);
            if (ligne == LigneEcart::Echec) {
                continue;
            }
            if (ligne == LigneEcart::Ecrite) {
                en_cours.refusee = sync_refusee();
                if (!en_cours.refusee) {
                    etat_.journal.lancer_sync();
                }
                en_cours.attendu = i;
                continue;
            }
        }
        // The newer copy it displaces goes aside first; the file stays where
        // it is unless it did.
        if (f.ecartee_de && !ecarter_avant(f)) {
            continue;
        }
        conclure_arrivee(f, [&] { return deplacer(i); });
    }
    rattraper(groupe, en_cours);
    en_reglement_ = false;
}

void FenetreTransferts::rattraper(std::deque<Fichier>& groupe, EcartEnCours& en_cours) {
    if (!en_cours.attendu) {
        return;
    }
    Fichier& f = groupe[*std::exchange(en_cours.attendu, std::nullopt)];
    const bool force = !en_cours.refusee && etat_.journal.fin_sync();
    if (finir_ecart(f, en_cours.attente, force)) {
        conclure_arrivee(f, [&] { return _deplacer_prepare(etat_, f.prepare); });
    }
    for (auto& avance : en_cours.avances) {
        Fichier& g = groupe[avance.first];
        conclure_arrivee(g, [&] { return _confirmer_deplacement(etat_, g.prepare, avance.second); });
    }
    en_cours.avances.clear();
}

void FenetreTransferts::laisser_depuis(std::deque<Fichier>& groupe, std::size_t i) {
    for (std::size_t j = i; j < groupe.size(); ++j) {
        if (lie_a_son_ecart(groupe[j])) {
            conclure_arrivee(groupe[j], [&] { return _deplacer_prepare(etat_, groupe[j].prepare); });
            continue;
        }
        laisser_fichier(groupe[j]);
    }
}

bool FenetreTransferts::forcer_groupe(std::deque<Fichier>& groupe, std::optional<bool> synchro) {
    // One sync for the whole group, before any of its files moves. A line
    // that went to a journal deleted since cannot be forced: then no file of
    // the group moves, as when a single line cannot be written.
    bool durable = synchro ? *synchro : !sync_refusee() && etat_.journal.sync();
    // Only a sync made here covers every line written so far.
    if (!synchro) {
        synchro_ = durable;
    }
    durable = durable && au_journal_ouvert(groupe);
    if (!durable) {
        retirer_groupe(groupe);
        return false;
    }
    // Their lines are on the disk: the folders they go to are looked at
    // again before the first of them moves.
    _revoir_dossiers(etat_);
    return true;
}

void FenetreTransferts::retirer_groupe(std::deque<Fichier>& groupe) {
    // Their records leave the run's list, newest first, as records whose
    // line failed never enter it. Only the records of the files that joined
    // since come after them: those move up.
    std::size_t retirees = 0;
    for (auto it = groupe.rbegin(); it != groupe.rend(); ++it) {
        const std::optional<std::size_t> positions[] = {it->prepare.position, it->ecart};
        for (const std::optional<std::size_t>& position : positions) {
            if (position && *position < etat_.historique_deplacement.size()) {
                etat_.historique_deplacement.erase(*position);
                ++retirees;
            }
        }
    }
    for (Fichier& suivant : fichiers_) {
        suivant.prepare.position -= retirees;
        if (suivant.ecart) {
            *suivant.ecart -= retirees;
        }
    }
    for (Fichier& f : groupe) {
        // A copy not moved aside has nothing to put back.
        f.ecartee_de.reset();
        noter_echec(etat_, f.prepare.filepath, "journal d'annulation impossible à écrire");
        conclure_(f, {IssueTransfert::Ignore, {}});
    }
}

}  // namespace quenza::operations
