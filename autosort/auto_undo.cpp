#include "autosort/auto_undo.h"

#include "autosort/auto_wal.h"
#include "autosort/auto_worker.h"
#include "platform/error_log.h"
#include "platform/text_format.h"
#include "sorting/durable_write.h"
#include "sorting/paths.h"
#include "sorting/transfer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace quenza::autosort {

namespace {

// Attempts at a free name when another file takes the chosen one between
// the choice and the move.
constexpr int ESSAIS_NOM_LIBRE = 5;
// Reports of one second: a name is always found long before this.
constexpr int MAX_SUFFIXE_RAPPORT = 1000;
// Problem files listed in the alert; the report has them all.
constexpr std::size_t MAX_PROBLEMES_ALERTE = 12;

constexpr const char BOM[] = "\xEF\xBB\xBF";

std::string texte(const Json& txt, const char* cle) {
    if (txt.is_object()) {
        if (auto it = txt.find(cle); it != txt.end() && it->is_string()) {
            return it->get<std::string>();
        }
    }
    return {};
}

fs::path dossier_de(const fs::path& fichier) {
    fs::path d = fichier.parent_path();
    return d.empty() ? fs::path(".") : d;
}

enum class Presence { Rien, Fichier, Autre };

Presence presence(const fs::path& p, struct ::stat* st_out = nullptr) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? Presence::Rien : Presence::Autre;
    }
    if (st_out) {
        *st_out = st;
    }
    return S_ISREG(st.st_mode) ? Presence::Fichier : Presence::Autre;
}

// Something stands at the name, a dangling link included.
bool pris(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

// The folder a watched folder's links lead to, when `dossier` is one of
// the watched folders as set and is there; else none.
std::optional<fs::path> surveille_resolu(const fs::path& dossier, const std::vector<std::string>& surveilles) {
    const std::string d = sorting::normaliser_chemin(dossier.string());
    for (const std::string& s : surveilles) {
        if (!s.empty() && sorting::normaliser_chemin(s) == d) {
            std::error_code ec;
            fs::path reel = fs::canonical(dossier, ec);
            if (ec || reel.empty()) {
                return std::nullopt;
            }
            return reel;
        }
    }
    return std::nullopt;
}

std::string deux(int v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

std::string date_heure_rapport(const SortDate& d) {
    return deux(d.day()) + "/" + deux(d.month()) + "/" + std::to_string(d.year()) + " " + deux(d.hour()) + ":" +
           deux(d.minute());
}

std::string horodatage_fichier(const SortDate& d) {
    char b[32];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d_%02d-%02d-%02d", d.year(), d.month(), d.day(), d.hour(), d.minute(),
                  d.second());
    return b;
}

class Restauration {
public:
    Restauration(const OptionsAnnulation& o, JournalAvance& wal) : o_(o), wal_(wal) {}

    UndoResult operator()(const ActivityEntry& e) {
        UndoResult r;
        r.id = e.id_texte();
        r.src = e.src;
        r.dst = e.dst;
        r.nom = e.nom.value_or(std::string());
        try {
            restaurer(e, r);
        } catch (const std::exception& ex) {
            r.etat = UndoResult::Etat::Erreur;
            r.detail = ex.what();
        } catch (...) {
            r.etat = UndoResult::Etat::Erreur;
            r.detail = "?";
        }
        return r;
    }

private:
    bool arrete() const { return o_.arret && o_.arret(); }

    SortDate maintenant() const { return o_.horloge_locale ? o_.horloge_locale() : SortDate::now(); }

    static void erreur(UndoResult& r, std::string detail) {
        r.etat = UndoResult::Etat::Erreur;
        r.detail = std::move(detail);
    }

    void restaurer(const ActivityEntry& e, UndoResult& r) {
        const std::string src_txt = e.src.value_or(std::string());
        const std::string dst_txt = e.dst.value_or(std::string());
        if (src_txt.empty() || dst_txt.empty()) {
            r.etat = UndoResult::Etat::Introuvable;
            return;
        }
        const fs::path src(src_txt);
        const fs::path dst(dst_txt);
        const std::optional<fs::path> reel = surveille_resolu(dossier_de(src), o_.dossiers_surveilles);
        // What the return makes is written down beside the write-ahead file,
        // below the folders it works in: the one the file goes back to (and
        // where its link leads), the destination it leaves.
        std::optional<TemoinAvance> temoin;
        if (!o_.journal_avance.empty()) {
            std::vector<fs::path> racines = {dossier_de(src)};
            if (reel) {
                racines.push_back(*reel);
            }
            if (e.racine && !e.racine->empty()) {
                racines.emplace_back(*e.racine);
            }
            temoin.emplace(o_.journal_avance, std::move(racines));
        }

        // Only the file that was filed goes back: a regular file (never a
        // link or a folder put there since) of the size, and signature when
        // one is recorded, of the entry.
        struct stat st {};
        if (::lstat(dst.c_str(), &st) != 0) {
            if (errno == ENOENT || errno == ENOTDIR) {
                r.etat = UndoResult::Etat::Introuvable;
            } else {
                erreur(r, std::strerror(errno));
            }
            return;
        }
        const FileSignature actuelle = _auto_signature(st);
        const bool sig_connue = e.sig && e.sig->size() == 2;
        if (!S_ISREG(st.st_mode) || (e.taille && *e.taille != actuelle.taille) ||
            (sig_connue && ((*e.sig)[0] != actuelle.taille || (*e.sig)[1] != actuelle.mtime_ns))) {
            r.etat = UndoResult::Etat::Introuvable;
            r.detail = o_.textes.autre_fichier;
            return;
        }
        if (arrete()) {
            erreur(r, o_.textes.interrompu);
            return;
        }

        const std::vector<fs::path> bases = o_.bases_montage.empty() ? bases_montage_systeme() : o_.bases_montage;
        const sorting::Checkpoint checkpoint = [this] { return !arrete(); };
        // A watched folder reached through a link: the move goes into the
        // folder it leads to (the mover takes no link), and the file keeps
        // the name the engine reads it by, so that its block holds.
        const fs::path lieu = reel ? *reel / src.filename() : src;
        const bool meme_volume = sorting::_meme_volume(dst, dossier_de(lieu));
        for (int essai = 0; essai < ESSAIS_NOM_LIBRE; ++essai) {
            const fs::path cible = pris(lieu) ? _auto_nom_libre(lieu) : lieu;
            const fs::path nomme = reel ? dossier_de(src) / cible.filename() : cible;
            const fs::path dossier = dossier_de(cible);
            std::error_code ec;
            if (!fs::is_directory(dossier, ec) && dossier_sur_lecteur_absent(dossier, bases)) {
                erreur(r, o_.textes.lecteur_absent);
                return;
            }

            ActivityEntry annonce = e;
            annonce.restaure = nomme.string();
            annonce.annule_le = horodatage_local(maintenant());
            if (!wal_.annoncer(annonce)) {
                erreur(r, o_.textes.journal_impossible);
                return;
            }

            // The file judged above, and no other put in its place since,
            // opened in its folder: the rename goes from that folder by its
            // name, so a folder on its way swapped for a link since never has
            // another file of that name moved, not even for the instant
            // before it would go back.
            sorting::SourceOuverte filee;
            sorting::FsStatus m = sorting::SourceOuverte::ouvrir_dans(sorting::DossierSource::ouvrir(dossier_de(dst)),
                                                                      dst, !meme_volume, filee);
            if (m && filee.signature() != sorting::SignatureSource::de_stat(st)) {
                m = sorting::FsStatus::failure(sorting::FsErrorKind::SourceChanged, sorting::MSG_SOURCE_CHANGEE);
            }
            // The mover makes missing folders (never through a link), never
            // replaces what appears at the target, and checks a copy across
            // volumes against the bytes it read before the filed copy goes.
            if (m) {
                m = sorting::_deplacer_fichier_securise(filee, cible, {}, checkpoint, nullptr, meme_volume);
            }
            if (!m) {
                if (m.kind == sorting::FsErrorKind::AlreadyExists) {
                    continue;
                }
                if (m.kind == sorting::FsErrorKind::Interrupted) {
                    erreur(r, o_.textes.interrompu);
                    return;
                }
                // A copy across volumes in place whose filed copy could not
                // be removed: the file is back; the other copy stays.
                if (!meme_contenu(cible, dst)) {
                    erreur(r, m.message.empty() ? m.code.message() : m.message);
                    return;
                }
                log_error("Annulation du rangement automatique : fichier remis, mais sa copie rangée n'a pas pu "
                          "être retirée : " +
                          log_name(dst));
            }
            sorting::sync_folder(dossier);
            sorting::sync_folder(dossier_de(dst));

            struct stat apres {};
            if (::lstat(cible.c_str(), &apres) != 0) {
                erreur(r, std::strerror(errno));
                return;
            }
            // The disk decides after a crash; a lost confirmation costs
            // nothing.
            wal_.confirmer(r.id);
            r.etat = cible == lieu ? UndoResult::Etat::Ok : UndoResult::Etat::Renomme;
            r.chemin = nomme.string();
            r.sig = _auto_signature(apres);
            return;
        }
        erreur(r, std::make_error_code(std::errc::file_exists).message());
    }

    const OptionsAnnulation& o_;
    JournalAvance& wal_;
};

}  // namespace

const char* nom_etat(UndoResult::Etat etat) {
    switch (etat) {
        case UndoResult::Etat::Ok:
            return "ok";
        case UndoResult::Etat::Renomme:
            return "renomme";
        case UndoResult::Etat::Introuvable:
            return "introuvable";
        case UndoResult::Etat::Erreur:
            return "erreur";
    }
    return "erreur";
}

std::vector<fs::path> bases_montage_systeme() { return {"/media", "/run/media", "/mnt"}; }

bool dossier_sur_lecteur_absent(const fs::path& dossier, const std::vector<fs::path>& bases_montage) {
    std::error_code ec;
    if (fs::is_directory(dossier, ec)) {
        return false;
    }
    fs::path a = sorting::chemin_absolu(dossier);
    if (a.empty()) {
        return true;
    }
    while (a.has_relative_path() && !fs::exists(fs::symlink_status(a, ec))) {
        a = a.parent_path();
    }
    if (!a.has_relative_path()) {
        // Nothing of the path but the root is there.
        return true;
    }
    if (!fs::is_directory(a, ec)) {
        // A file in the way: the move itself fails, nothing is made.
        return false;
    }
    // An unmounted mount point is an empty folder.
    if (fs::is_empty(a, ec) || ec) {
        return true;
    }
    const fs::path parent = a.parent_path();
    for (const fs::path& b : bases_montage) {
        const fs::path base(sorting::normaliser_chemin(b.string()));
        if (a == base || parent == base) {
            return true;
        }
    }
    return false;
}

UndoResult _auto_restaurer(const ActivityEntry& entree, const OptionsAnnulation& options) {
    JournalAvance wal(options.journal_avance);
    return Restauration(options, wal)(entree);
}

std::vector<UndoResult> _auto_worker_annulation(const std::vector<ActivityEntry>& entrees,
                                                const OptionsAnnulation& options) {
    std::vector<UndoResult> resultats;
    JournalAvance wal(options.journal_avance);
    Restauration restaurer(options, wal);
    for (const ActivityEntry& e : entrees) {
        if (options.arret && options.arret()) {
            break;
        }
        resultats.push_back(restaurer(e));
    }
    wal.fermer();
    return resultats;
}

RepriseAnnulation _auto_reconcilier_annulation(const fs::path& fichier) {
    RepriseAnnulation r;
    // What the returns made goes first, by what was written down (see
    // _auto_reconcilier).
    std::error_code ec;
    const bool par_noms = !fs::exists(fs::symlink_status(fichier_faits_avance(fichier), ec));
    retirer_faits_avance(fichier, false);
    struct Annonce {
        ActivityEntry entree;
        bool confirme = false;
    };
    std::vector<std::string> ordre;
    std::map<std::string, Annonce> annonces;
    for (LigneAvance& l : lire_journal_avance(fichier)) {
        if (l.abandonne) {
            // Not written by an undo.
            continue;
        }
        if (!l.confirme) {
            // A retry under another name replaces the first announcement.
            auto [it, nouveau] = annonces.try_emplace(l.id);
            if (nouveau) {
                ordre.push_back(l.id);
            }
            it->second.entree = std::move(l.entree);
            it->second.confirme = false;
        } else if (auto it = annonces.find(l.id); it != annonces.end()) {
            it->second.confirme = true;
        }
    }

    for (const std::string& id : ordre) {
        const Annonce& a = annonces[id];
        const fs::path cible(a.entree.restaure.value_or(std::string()));
        const fs::path dst(a.entree.dst.value_or(std::string()));
        if (cible.empty() || dst.empty()) {
            ++r.incertains;
            continue;
        }
        struct stat st {};
        const Presence pc = presence(cible, &st);
        const Presence pd = presence(dst);
        auto remis = [&] {
            struct stat s {};
            presence(cible, &s);
            r.remis.push_back({id, cible.string(), _auto_signature(s), a.entree.annule_le.value_or(std::string())});
        };
        if (pc == Presence::Fichier && pd == Presence::Rien) {
            remis();
        } else if (pc == Presence::Rien && pd == Presence::Fichier) {
            if (par_noms) {
                retirer_copies_temporaires(cible);
            }
            ++r.non_faits;
        } else if (struct stat vu {}; pc == Presence::Fichier && pd == Presence::Fichier &&
                                      !sorting::_meme_volume(dst, dossier_de(cible)) && copie_verifiee(dst, cible, vu)) {
            // The checked copy had taken its place; only the removal of the
            // filed copy was left. Only the file judged goes. On one volume
            // the return is a rename, never at both places: the same bytes
            // there are two files, and both stay.
            // Its name aside is written down, for a kill before it goes.
            const TemoinAvance temoin(fichier, {dossier_de(dst)});
            if (sorting::_supprimer_si_meme_fichier(dst, vu)) {
                sorting::sync_folder(dossier_de(dst));
                remis();
            } else {
                log_error("Reprise d'une annulation du rangement automatique : copie rangée laissée en place : " +
                          log_name(dst));
                remis();
            }
        } else if (pc == Presence::Fichier && a.confirme) {
            remis();
        } else {
            log_error("Reprise d'une annulation du rangement automatique : retour indéterminé laissé tel quel : " +
                      log_name(dst) + " -> " + log_name(cible));
            ++r.incertains;
        }
    }
    return r;
}

std::string texte_rapport_annulation(const std::vector<UndoResult>& resultats, const Json& txt, const SortDate& quand) {
    std::vector<std::string> lignes = {texte(txt, "rep_title"), date_heure_rapport(quand), ""};
    const std::pair<UndoResult::Etat, const char*> groupes[] = {{UndoResult::Etat::Introuvable, "rep_missing"},
                                                                {UndoResult::Etat::Erreur, "rep_error"},
                                                                {UndoResult::Etat::Renomme, "rep_renamed"},
                                                                {UndoResult::Etat::Ok, "rep_ok"}};
    for (const auto& [etat, cle] : groupes) {
        std::vector<const UndoResult*> du_groupe;
        for (const UndoResult& r : resultats) {
            if (r.etat == etat) {
                du_groupe.push_back(&r);
            }
        }
        if (du_groupe.empty()) {
            continue;
        }
        lignes.push_back("=== " + texte(txt, cle) + " (" + std::to_string(du_groupe.size()) + ") ===");
        for (const UndoResult* r : du_groupe) {
            lignes.push_back("- " + r->nom);
            lignes.push_back("    " + texte(txt, "rep_origin") + " : " + r->src.value_or(std::string()));
            if (etat == UndoResult::Etat::Introuvable || etat == UndoResult::Etat::Erreur) {
                lignes.push_back("    " + texte(txt, "rep_expected") + " : " + r->dst.value_or(std::string()));
                if (!r->detail.empty()) {
                    lignes.push_back("    " + r->detail);
                }
            } else if (etat == UndoResult::Etat::Renomme) {
                lignes.push_back("    \u2192 " + r->chemin);
            }
        }
        lignes.emplace_back();
    }
    std::string out;
    for (std::size_t i = 0; i < lignes.size(); ++i) {
        if (i > 0) {
            out += '\n';
        }
        out += lignes[i];
    }
    return out;
}

std::optional<fs::path> ecrire_rapport_annulation(const fs::path& dossier, const std::string& texte,
                                                  const SortDate& quand) {
    std::error_code ec;
    fs::create_directories(dossier, ec);
    if (ec || !fs::is_directory(dossier, ec)) {
        log_error("Rapport d'annulation non écrit : dossier impossible à créer : " + log_name(dossier) +
                  (ec ? " (" + ec.message() + ")" : std::string()));
        return std::nullopt;
    }
    const std::string base = "annulation_" + horodatage_fichier(quand);
    const std::string contenu = std::string(BOM) + texte;
    for (int i = 1; i <= MAX_SUFFIXE_RAPPORT; ++i) {
        const fs::path p = dossier / (base + (i == 1 ? std::string() : "_" + std::to_string(i)) + ".txt");
        const std::error_code wec = sorting::write_file_durably(p, contenu, sorting::DurableWriteMode::NoReplace);
        if (!wec) {
            return p;
        }
        if (wec != std::errc::file_exists) {
            log_error("Rapport d'annulation non écrit : " + log_name(p) + " (" + wec.message() + ")");
            return std::nullopt;
        }
    }
    log_error("Rapport d'annulation non écrit : aucun nom libre pour " + base);
    return std::nullopt;
}

MessageFinAnnulation message_fin_annulation(const std::vector<UndoResult>& resultats, const Json& txt,
                                            const std::optional<fs::path>& rapport) {
    std::int64_t ok = 0;
    std::int64_t renommes = 0;
    std::vector<const UndoResult*> problemes;
    for (const UndoResult& r : resultats) {
        switch (r.etat) {
            case UndoResult::Etat::Ok:
                ++ok;
                break;
            case UndoResult::Etat::Renomme:
                ++renommes;
                break;
            case UndoResult::Etat::Introuvable:
            case UndoResult::Etat::Erreur:
                problemes.push_back(&r);
                break;
        }
    }
    std::vector<std::string> lignes;
    lignes.push_back(format_text(texte(txt, "act_done"), {{"ok", ok + renommes}}));
    if (renommes > 0) {
        lignes.push_back(format_text(texte(txt, "act_renamed"), {{"n", renommes}}));
    }
    if (!problemes.empty()) {
        lignes.push_back(format_text(texte(txt, "act_missing"), {{"n", static_cast<std::int64_t>(problemes.size())}}));
        for (std::size_t i = 0; i < problemes.size() && i < MAX_PROBLEMES_ALERTE; ++i) {
            const std::string dst = problemes[i]->dst.value_or(std::string());
            const std::string dossier = dst.empty() ? std::string() : fs::path(dst).parent_path().string();
            lignes.push_back("\u2022 " + problemes[i]->nom + "  \u2014  " + texte(txt, "rep_expected") + " : " +
                             dossier);
        }
        if (problemes.size() > MAX_PROBLEMES_ALERTE) {
            lignes.push_back("\u2026 +" + std::to_string(problemes.size() - MAX_PROBLEMES_ALERTE));
        }
    }
    if (rapport) {
        lignes.push_back(rapport->string());
    }
    lignes.push_back(texte(txt, "act_ctrlz"));
    MessageFinAnnulation m;
    for (std::size_t i = 0; i < lignes.size(); ++i) {
        if (i > 0) {
            m.message += "\n\n";
        }
        m.message += lignes[i];
    }
    m.avertissement = !problemes.empty();
    return m;
}

}  // namespace quenza::autosort
