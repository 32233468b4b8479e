#include "team/team_store.h"

#include "team/team_lock.h"
#include "platform/os.h"
#include "sorting/durable_write.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

namespace quenza::team {

namespace {

std::string env(const char* nom) {
    const char* v = std::getenv(nom);
    return v ? std::string(v) : std::string();
}

bool permis(char32_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

// Length of the UTF-8 sequence at `i`, 1 for a byte that starts none.
std::size_t longueur_utf8(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) return 1;
    for (std::size_t k = 1; k < n; ++k) {
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
    }
    return n;
}

std::string code_erreur(IssueVerrou issue) {
    switch (issue) {
        case IssueVerrou::LectureSeule: return std::string(ERR_LECTURE_SEULE);
        case IssueVerrou::HorsLigne: return std::string(ERR_HORS_LIGNE);
        default: return std::string(ERR_OCCUPE);
    }
}

// The code for a failed write or copy.
std::string code_ecriture(const std::error_code& ec) {
    switch (classer(ec)) {
        case ClasseErreur::LectureSeule: return std::string(ERR_LECTURE_SEULE);
        case ClasseErreur::Absent:
        case ClasseErreur::HorsLigne: return std::string(ERR_HORS_LIGNE);
        case ClasseErreur::Obstacle: return std::string(ERR_OBSTACLE);
        default: return std::string(ERR_ECRITURE);
    }
}

IssueEcriture refus(std::string_view code, std::string raison = {}) {
    IssueEcriture r;
    r.erreur = std::string(code);
    r.raison = std::move(raison);
    return r;
}

std::string format_local(std::chrono::system_clock::time_point t, const char* format) {
    const std::time_t s = std::chrono::system_clock::to_time_t(t);
    std::tm tm {};
    localtime_r(&s, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, format, &tm);
    return buf;
}

// Random names tried once the dated ones are all taken; one is enough
// unless the random source fails and the clock stands in for it.
constexpr int COPIES_NOMS_ALEATOIRES = 8;

// A version copy this save made, in the versions folder it made it in.
struct CopieVersion {
    DossierEquipe versions;
    std::string nom;
    struct stat cree {};
};

// The version copy: exactly the bytes the save read, with their times,
// under a name no other copy has.
std::error_code copier_version(const DossierEquipe& equipe, const TeamPlanRecord& actuel, const FichierLu& lu,
                               std::chrono::system_clock::time_point t, fs::path& copie, CopieVersion& faite) {
    std::error_code ec = ouvrir_sous_dossier(equipe, DOSSIER_VERSIONS, true, faite.versions);
    if (classer(ec) == ClasseErreur::Obstacle) {
        // Anything but a folder at that name would refuse every save for
        // ever: it is moved aside as found, as the lock's non-file is, and
        // the folder made again.
        ec = ecarter_obstacle(equipe, DOSSIER_VERSIONS);
        if (!ec) ec = ouvrir_sous_dossier(equipe, DOSSIER_VERSIONS, true, faite.versions);
    }
    if (ec) {
        copie = equipe.chemin() / DOSSIER_VERSIONS;
        return ec;
    }
    const std::string base =
        "plan_equipe_v" + std::to_string(actuel.revision) + "_" + heure_compacte_locale(t);
    // Every member can compute the dated names, so planting them all must
    // not refuse the save: past them the name takes a random part no one
    // can guess, still read as a copy of this revision.
    for (int n = 1; n <= 100 + COPIES_NOMS_ALEATOIRES; ++n) {
        const std::string nom = n > 100 ? nom_unique(base) + ".json"
                                        : base + (n == 1 ? std::string() : "-" + std::to_string(n)) + ".json";
        copie = faite.versions.chemin() / nom;
        ec = creer_fichier_exclusif(faite.versions, nom, lu.octets, lu.atime_ns, lu.mtime_ns);
        if (!ec) {
            faite.nom = nom;
            if (etat_entree(faite.versions, nom, faite.cree)) faite.nom.clear();
        }
        if (ec != std::errc::file_exists) {
            return ec;
        }
    }
    return std::make_error_code(std::errc::file_exists);
}

// Takes back the copy of a save that replaced nothing in the end, so that
// the versions folder keeps one copy per replaced plan; only when the file
// at its name is still the one made.
void retirer_copie(const CopieVersion& c) {
    auto la_copie = [&](const struct stat& st) {
        return S_ISREG(st.st_mode) && st.st_dev == c.cree.st_dev && st.st_ino == c.cree.st_ino &&
               st.st_size == c.cree.st_size && st.st_mtim.tv_sec == c.cree.st_mtim.tv_sec &&
               st.st_mtim.tv_nsec == c.cree.st_mtim.tv_nsec;
    };
    // A first look leaves another file at the name untouched: not even
    // moved aside and back.
    struct stat st {};
    if (c.nom.empty() || etat_entree(c.versions, c.nom, st) || !la_copie(st)) return;
    (void)retirer_si_le_sien(c.versions, c.nom, ".retire", la_copie);
}

// The team folder of the shared folder `dossier`, opened once as a real
// folder; with `creer`, made first when missing. The shared folder itself
// must be there: it is never made here.
std::error_code ouvrir_equipe(const fs::path& dossier, bool creer, DossierEquipe& equipe, bool& partage_absent) {
    DossierEquipe partage;
    partage_absent = false;
    if (std::error_code ec = ouvrir_dossier_partage(dossier, partage)) {
        partage_absent = true;
        return ec;
    }
    return ouvrir_sous_dossier(partage, DOSSIER_EQUIPE, creer, equipe);
}

// The team folder held open still stands at its name in the shared folder:
// one moved away, or deleted and made again, by another program is a folder
// no other station reads any more.
bool equipe_en_place(const fs::path& dossier, const DossierEquipe& equipe) {
    DossierEquipe partage;
    if (ouvrir_dossier_partage(dossier, partage)) return false;
    struct stat nomme {};
    struct stat tenu {};
    if (etat_entree(partage, DOSSIER_EQUIPE, nomme) || ::fstat(equipe.fd(), &tenu) != 0) return false;
    return S_ISDIR(nomme.st_mode) && nomme.st_dev == tenu.st_dev && nomme.st_ino == tenu.st_ino;
}

LecturePlan lire_plan_une_fois(const DossierEquipe& equipe) {
    LecturePlan l;
    const fs::path chemin = equipe.chemin() / FICHIER_PLAN_EQUIPE;
    l.fichier = lire_fichier_dans(equipe, FICHIER_PLAN_EQUIPE, PLAN_EQUIPE_MAX_OCTETS);
    switch (l.fichier.issue) {
        case IssueFichier::Absent: l.issue = IssuePlan::Absent; return l;
        case IssueFichier::HorsLigne:
            l.issue = IssuePlan::HorsLigne;
            l.raison = l.fichier.raison;
            return l;
        case IssueFichier::Refuse:
            l.issue = IssuePlan::Illisible;
            l.raison = l.fichier.raison;
            return l;
        case IssueFichier::Lu: break;
    }
    std::optional<Json> doc = json_strict(l.fichier.octets);
    if (!doc) {
        l.issue = IssuePlan::Illisible;
        l.raison = chemin.string() + " : pas un document JSON UTF-8 sans BOM";
        return l;
    }
    try {
        l.record = record_depuis_document(*doc);
    } catch (const std::exception& e) {
        l.raison = e.what();
    }
    if (!l.record) {
        l.issue = IssuePlan::Illisible;
        if (l.raison.empty()) l.raison = chemin.string() + " : pas un plan d'équipe";
        return l;
    }
    l.issue = IssuePlan::Lu;
    return l;
}

// A plan is called unreadable only when a second read says so too: the
// first may have met another computer's save on its way (a network
// client's stale view, a file replaced between the look and the open).
LecturePlan lire_plan_dans(const DossierEquipe& equipe) {
    LecturePlan l = lire_plan_une_fois(equipe);
    if (l.issue == IssuePlan::Illisible) l = lire_plan_une_fois(equipe);
    return l;
}

}  // namespace

// ------------------------------------------------------------------ identity

IdentitePoste IdentitePoste::systeme() { return {platform::computer_name(), env("USERNAME"), env("USER")}; }

std::string IdentitePoste::poste() const { return ordinateur.empty() ? std::string("PC") : ordinateur; }

std::string IdentitePoste::modifie_par() const {
    return username.empty() ? poste() : poste() + " (" + username + ")";
}

std::string nettoyer_nom_poste(std::string_view texte) {
    std::string out;
    std::size_t n = 0;
    for (std::size_t i = 0; i < texte.size() && n < ID_POSTE_MAX; ++n) {
        const std::size_t l = longueur_utf8(texte, i);
        out.push_back(l == 1 && permis(static_cast<unsigned char>(texte[i])) ? texte[i] : '_');
        i += l;
    }
    return out;
}

std::string _equipe_id_poste(const IdentitePoste& id) {
    std::string brut = id.poste() + "_" + (id.username.empty() ? id.user : id.username);
    while (!brut.empty() && brut.back() == '_') brut.pop_back();
    return nettoyer_nom_poste(brut);
}

std::string nom_fichier_poste(const Json* poste) {
    std::string t = poste ? texte_depuis_json(poste) : std::string("None");
    if (t.empty()) t = "PC";
    return nettoyer_nom_poste(t) + ".json";
}

// ------------------------------------------------------------------ time

Maintenant horloge_systeme() {
    return [] { return std::chrono::system_clock::now(); };
}

std::string heure_iso_locale(std::chrono::system_clock::time_point t) { return format_local(t, "%Y-%m-%dT%H:%M:%S"); }

std::string heure_compacte_locale(std::chrono::system_clock::time_point t) { return format_local(t, "%Y%m%d-%H%M%S"); }

fs::path _equipe_chemin(const fs::path& dossier, std::initializer_list<std::string_view> parts) {
    fs::path p = dossier / fs::path(std::string(DOSSIER_EQUIPE));
    for (std::string_view part : parts) p /= fs::path(std::string(part));
    return p;
}

// ------------------------------------------------------------------ reading

LecturePlan lire_plan_equipe(const fs::path& dossier) {
    LecturePlan l;
    if (dossier.empty()) {
        return l;
    }
    DossierEquipe equipe;
    bool partage_absent = false;
    if (std::error_code ec = ouvrir_equipe(dossier, false, equipe, partage_absent)) {
        if (partage_absent) {
            l.issue = IssuePlan::HorsLigne;
        } else {
            switch (classer(ec)) {
                case ClasseErreur::Absent: l.issue = IssuePlan::Absent; return l;
                case ClasseErreur::HorsLigne: l.issue = IssuePlan::HorsLigne; break;
                default: l.issue = IssuePlan::Illisible; break;
            }
        }
        l.raison = _equipe_chemin(dossier).string() + " : " + ec.message();
        return l;
    }
    return lire_plan_dans(equipe);
}

std::optional<TeamPlanRecord> _equipe_lire(const fs::path& dossier) { return lire_plan_equipe(dossier).record; }

// ------------------------------------------------------------------ saving

IssueEcriture _equipe_ecrire(const DemandeEcriture& d, const IdentitePoste& id, const Maintenant& maintenant,
                             const std::atomic<bool>* abandon) {
    try {
        DossierEquipe equipe;
        bool partage_absent = false;
        if (std::error_code ec = ouvrir_equipe(d.dossier, true, equipe, partage_absent)) {
            if (partage_absent) {
                return refus(ERR_HORS_LIGNE, d.dossier.string() + " : pas un dossier accessible");
            }
            return refus(code_ecriture(ec), _equipe_chemin(d.dossier).string() + " : " + ec.message());
        }
        const auto t_verrou = maintenant();
        const PriseVerrou prise = _equipe_prendre_verrou(equipe, id.poste(), heure_iso_locale(t_verrou), t_verrou);
        if (prise.issue != IssueVerrou::Pris) {
            return refus(code_erreur(prise.issue), prise.raison);
        }
        struct Liberation {
            const VerrouEquipe& v;
            ~Liberation() { liberer_verrou(v); }
        } liberation{prise.verrou};

        const LecturePlan actuel = lire_plan_dans(equipe);
        if (d.creation) {
            struct stat st {};
            const bool present = !etat_entree(equipe, FICHIER_PLAN_EQUIPE, st);
            if (actuel.issue == IssuePlan::HorsLigne) {
                return refus(ERR_HORS_LIGNE, actuel.raison);
            }
            if (present || actuel.issue != IssuePlan::Absent) {
                return refus(ERR_EXISTE);
            }
        }
        switch (actuel.issue) {
            case IssuePlan::HorsLigne: return refus(ERR_HORS_LIGNE, actuel.raison);
            // Never replaced: the file may hold another station's newer plan
            // that this one cannot read (a sync client's placeholder, a
            // half-copied file, an edit by hand).
            case IssuePlan::Illisible: return refus(ERR_ILLISIBLE, actuel.raison);
            default: break;
        }
        const bool autre_version =
            d.base && actuel.record &&
            (d.base_revision_seule ? actuel.record->revision != d.base->revision
                                   : _equipe_revision(&*actuel.record) != *d.base);
        if (autre_version) {
            IssueEcriture r = refus(ERR_CONFLIT);
            r.conflit = actuel.record;
            return r;
        }
        const std::int64_t revision = actuel.record ? actuel.record->revision : 0;
        if (abandon && abandon->load()) {
            return refus(ERR_HORS_LIGNE, "enregistrement abandonné avant l'écriture");
        }
        CopieVersion faite;
        if (actuel.record) {
            fs::path copie;
            if (std::error_code ec = copier_version(equipe, *actuel.record, actuel.fichier, maintenant(), copie, faite)) {
                return refus(code_ecriture(ec), "copie de version " + copie.string() + " : " + ec.message());
            }
        }

        TeamPlanRecord nouveau;
        nouveau.plan = sorting::plan_normaliser(d.plan);
        nouveau.code = d.code;
        nouveau.revision = revision + 1;
        nouveau.modifie_le = heure_iso_locale(maintenant());
        nouveau.modifie_par = id.modifie_par();
        const std::string octets = dump_json(record_fichier(nouveau));

        bool verrou_perdu = false;
        bool dossier_perdu = false;
        std::error_code ec;
        const IssueRemplacement pose = remplacer_fichier_dans(
            equipe, FICHIER_PLAN_EQUIPE, octets, actuel.record ? &actuel.fichier : nullptr, [&] {
                verrou_perdu = !verrou_toujours_tenu(prise.verrou) || (abandon && abandon->load());
                dossier_perdu = !verrou_perdu && !equipe_en_place(d.dossier, equipe);
                return !verrou_perdu && !dossier_perdu;
            }, ec);
        if (pose == IssueRemplacement::Erreur) {
            return refus(code_ecriture(ec), (equipe.chemin() / FICHIER_PLAN_EQUIPE).string() + " : " + ec.message());
        }
        if (dossier_perdu) {
            retirer_copie(faite);
            return refus(ERR_HORS_LIGNE, _equipe_chemin(d.dossier).string() + " : déplacé pendant l'enregistrement");
        }
        // Another station's plan, saved since the read, is never written over.
        if (pose == IssueRemplacement::Autre) {
            return refus(ERR_OCCUPE, verrou_perdu ? "verrou perdu avant l'écriture"
                                                  : "plan enregistré par un autre poste pendant l'écriture");
        }
        // The lock stayed ours from before the read to after the write, so
        // no other save ran in between: this revision is ours alone.
        if (!verrou_toujours_tenu(prise.verrou)) {
            return refus(ERR_OCCUPE, "verrou perdu pendant l'écriture");
        }
        IssueEcriture r;
        r.ok = true;
        r.ecrit = std::move(nouveau);
        return r;
    } catch (const std::exception& e) {
        return refus(ERR_HORS_LIGNE, e.what());
    } catch (...) {
        return refus(ERR_HORS_LIGNE, "erreur inconnue");
    }
}

// ------------------------------------------------------------------ presence

Json record_presence(const IdentitePoste& id, const TeamPlanRecord* info, const std::string& vu) {
    Json j = Json::object();
    j["id"] = _equipe_id_poste(id);
    j["poste"] = id.poste();
    j["utilisateur"] = id.username;
    j["vu"] = vu;
    j["plan"] = info ? info->modifie_le : std::string();
    return j;
}

std::error_code ecrire_presence(const fs::path& dossier, const IdentitePoste& id, const Json& record) {
    DossierEquipe equipe;
    bool partage_absent = false;
    if (std::error_code ec = ouvrir_equipe(dossier, true, equipe, partage_absent)) {
        return partage_absent ? std::make_error_code(std::errc::no_such_file_or_directory) : ec;
    }
    DossierEquipe postes;
    if (std::error_code ec = ouvrir_sous_dossier(equipe, DOSSIER_POSTES, true, postes)) {
        return ec;
    }
    return ecrire_fichier_dans(postes, _equipe_id_poste(id) + ".json", dump_json(record));
}

bool nom_presence_valide(std::string_view nom) {
    return nom.size() > 5 && nom.substr(nom.size() - 5) == ".json" && nom.find('/') == std::string_view::npos &&
           nom.find('\0') == std::string_view::npos;
}

namespace {

std::error_code ouvrir_postes(const fs::path& dossier, DossierEquipe& postes) {
    DossierEquipe equipe;
    bool partage_absent = false;
    if (std::error_code ec = ouvrir_equipe(dossier, false, equipe, partage_absent)) return ec;
    return ouvrir_sous_dossier(equipe, DOSSIER_POSTES, false, postes);
}

// A text field of a record, "" when missing or not a text.
std::string champ(const Json& record, const char* cle) {
    auto it = record.find(cle);
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The author of a save as the station of a presence record writes it.
std::string auteur_du_record(const Json& record) {
    const std::string poste = champ(record, "poste");
    if (poste.empty()) return {};
    const std::string utilisateur = champ(record, "utilisateur");
    return utilisateur.empty() ? poste : poste + " (" + utilisateur + ")";
}

// Who saved the plan: its current author and those of its newest version
// copies, each once. The version copies' names hold their revision.
std::vector<std::string> auteurs_du_plan(const DossierEquipe& equipe) {
    std::vector<std::string> auteurs;
    auto retenir = [&](const DossierEquipe& d, const std::string& nom) {
        const FichierLu f = lire_fichier_dans(d, nom, PLAN_EQUIPE_MAX_OCTETS);
        if (f.issue != IssueFichier::Lu) return;
        const std::optional<Json> doc = json_strict(f.octets);
        if (!doc || !doc->is_object()) return;
        const std::string auteur = champ(*doc, "modifie_par");
        if (!auteur.empty() && std::find(auteurs.begin(), auteurs.end(), auteur) == auteurs.end()) {
            auteurs.push_back(auteur);
        }
    };
    retenir(equipe, std::string(FICHIER_PLAN_EQUIPE));
    DossierEquipe versions;
    if (ouvrir_sous_dossier(equipe, DOSSIER_VERSIONS, false, versions)) return auteurs;
    const int fd = ::fcntl(versions.fd(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return auteurs;
    DIR* rep = ::fdopendir(fd);
    if (!rep) {
        ::close(fd);
        return auteurs;
    }
    constexpr std::string_view prefixe = "plan_equipe_v";
    std::vector<std::pair<std::int64_t, std::string>> copies;
    for (std::size_t n = 0; n < VERSIONS_MAX_EXAMINEES; ++n) {
        const dirent* e = ::readdir(rep);
        if (!e) break;
        const std::string_view nom = e->d_name;
        if (nom.substr(0, prefixe.size()) != prefixe) continue;
        std::int64_t revision = 0;
        std::size_t i = prefixe.size();
        for (; i < nom.size() && i < prefixe.size() + 18 && nom[i] >= '0' && nom[i] <= '9'; ++i) {
            revision = revision * 10 + (nom[i] - '0');
        }
        if (i == prefixe.size() || i >= nom.size() || nom[i] != '_') continue;
        copies.emplace_back(revision, std::string(nom));
    }
    ::closedir(rep);
    const std::size_t lues = std::min(copies.size(), HISTORIQUE_COPIES_LUES);
    std::partial_sort(copies.begin(), copies.begin() + static_cast<std::ptrdiff_t>(lues), copies.end(),
                      [](const auto& a, const auto& b) { return a > b; });
    for (std::size_t k = 0; k < lues; ++k) retenir(versions, copies[k].second);
    return auteurs;
}

// The station id an author's presence file is named after: "PC (user)" is
// PC_user's; an author without a user name may have one the save did not
// record (USER), so its files are those whose name starts with "PC_".
std::string id_de_l_auteur(const std::string& auteur, bool& prefixe) {
    IdentitePoste id;
    const std::size_t p = auteur.find(" (");
    prefixe = p == std::string::npos || auteur.back() != ')';
    if (prefixe) {
        id.ordinateur = auteur;
    } else {
        id.ordinateur = auteur.substr(0, p);
        id.username = auteur.substr(p + 2, auteur.size() - p - 3);
    }
    return _equipe_id_poste(id);
}

}  // namespace

std::vector<PresencePoste> _equipe_postes(const fs::path& dossier) { return _equipe_postes(dossier, {}, horloge_systeme()); }

std::vector<PresencePoste> _equipe_postes(const fs::path& dossier, const std::string& moi, const Maintenant& maintenant) {
    std::vector<PresencePoste> out;
    if (dossier.empty()) {
        return out;
    }
    DossierEquipe equipe;
    bool partage_absent = false;
    if (ouvrir_equipe(dossier, false, equipe, partage_absent)) {
        return out;
    }
    DossierEquipe postes;
    if (ouvrir_sous_dossier(equipe, DOSSIER_POSTES, false, postes) || faute_injectee(EtapeEquipe::Lire, postes.chemin())) {
        return out;
    }

    // The stations known to be real are looked for by name, however many
    // files others put in the folder: this one and those that saved the plan.
    const std::vector<std::string> auteurs = auteurs_du_plan(equipe);
    std::vector<std::string> ids_auteurs;
    std::vector<std::string> prefixes;
    for (const std::string& a : auteurs) {
        bool prefixe = false;
        const std::string id = id_de_l_auteur(a, prefixe);
        ids_auteurs.push_back(id);
        if (prefixe) prefixes.push_back(id + "_");
    }

    std::unordered_set<std::string> lus;
    auto lire = [&](const std::string& nom) {
        // Only what Remove accepts is listed, so a row's button always works.
        if (!nom_presence_valide(nom) || !lus.insert(nom).second) return;
        const FichierLu f = lire_fichier_dans(postes, nom, POSTE_MAX_OCTETS);
        if (f.issue != IssueFichier::Lu) return;
        std::optional<Json> doc = json_strict(f.octets);
        if (!doc || !doc->is_object()) return;
        out.push_back({std::move(*doc), nom});
    };
    if (!moi.empty()) lire(moi + ".json");
    for (const std::string& id : ids_auteurs) lire(id + ".json");

    std::vector<std::string> connus;
    std::vector<std::string> autres;
    if (const int fd = ::fcntl(postes.fd(), F_DUPFD_CLOEXEC, 0); fd >= 0) {
        if (DIR* rep = ::fdopendir(fd)) {
            for (std::size_t n = 0; n < POSTES_NOMS_MAX_EXAMINES; ++n) {
                const dirent* e = ::readdir(rep);
                if (!e) break;
                const std::string nom = e->d_name;
                if (nom == "." || nom == ".." || !nom_presence_valide(nom)) continue;
                const bool connu = std::any_of(prefixes.begin(), prefixes.end(),
                                               [&](const std::string& p) { return nom.rfind(p, 0) == 0; });
                if (connu && connus.size() < POSTES_CONNUS_MAX) {
                    connus.push_back(nom);
                } else if (autres.size() < POSTES_MAX_EXAMINES) {
                    autres.push_back(nom);
                }
            }
            ::closedir(rep);
        } else {
            ::close(fd);
        }
    }
    for (const std::string& nom : connus) lire(nom);
    for (const std::string& nom : autres) lire(nom);

    // A date ahead of this computer's clock reads as now: a file dated 2099
    // does not stay first for the next seventy years.
    const std::string maintenant_iso = heure_iso_locale(maintenant ? maintenant() : std::chrono::system_clock::now());
    struct Ligne {
        std::size_t indice;
        std::string cle;
        int rang;
        std::string vu;
        bool a_son_nom;
        // The author it claims to be, when its id is none of theirs, and
        // whether its file bears the name that author's station would give it.
        std::string auteur;
        bool nom_d_auteur = false;
    };
    std::vector<Ligne> lignes;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const Json& r = out[i].record;
        Ligne l;
        l.indice = i;
        l.cle = champ(r, "id");
        // A record without an id is a station of its own, by its file.
        if (l.cle.empty()) l.cle = std::string(1, '\0') + out[i].fichier;
        auto vu = r.find("vu");
        l.vu = vu == r.end() ? std::string() : texte_depuis_json(&*vu);
        if (l.vu > maintenant_iso) l.vu = maintenant_iso;
        l.a_son_nom = out[i].fichier == l.cle + ".json";
        const bool id_d_auteur = std::find(ids_auteurs.begin(), ids_auteurs.end(), l.cle) != ids_auteurs.end();
        if (!id_d_auteur && std::find(auteurs.begin(), auteurs.end(), auteur_du_record(r)) != auteurs.end()) {
            l.auteur = auteur_du_record(r);
            bool prefixe = false;
            const std::string id = id_de_l_auteur(l.auteur, prefixe);
            l.nom_d_auteur = out[i].fichier == id + ".json" || (prefixe && out[i].fichier.rfind(id + "_", 0) == 0);
        }
        l.rang = !moi.empty() && l.cle == moi ? 0 : id_d_auteur || !l.auteur.empty() ? 1 : 2;
        lignes.push_back(std::move(l));
    }
    // One row per station id: the file named after it, else the one seen last.
    std::vector<Ligne> gardees;
    std::unordered_map<std::string, std::size_t> par_cle;
    for (Ligne& l : lignes) {
        const auto [place, nouvelle] = par_cle.try_emplace(l.cle, gardees.size());
        if (nouvelle) {
            gardees.push_back(std::move(l));
            continue;
        }
        Ligne* it = &gardees[place->second];
        if ((l.a_son_nom && !it->a_son_nom) || (l.a_son_nom == it->a_son_nom && l.vu > it->vu)) {
            l.rang = std::min(l.rang, it->rang);
            *it = std::move(l);
        } else {
            it->rang = std::min(l.rang, it->rang);
        }
    }
    // Only one row per author on the word of its fields alone: many files
    // claiming one author's name push no other author out.
    std::unordered_map<std::string, std::size_t> par_auteur;
    for (std::size_t k = 0; k < gardees.size(); ++k) {
        Ligne& l = gardees[k];
        if (l.rang != 1 || l.auteur.empty()) continue;
        const auto [place, nouvelle] = par_auteur.try_emplace(l.auteur, k);
        if (nouvelle) continue;
        Ligne& premier = gardees[place->second];
        const auto preference = [](const Ligne& x) { return std::tuple(x.nom_d_auteur, x.a_son_nom, x.vu); };
        const bool mieux = preference(l) > preference(premier);
        (mieux ? premier : l).rang = 2;
        if (mieux) place->second = k;
    }
    std::stable_sort(gardees.begin(), gardees.end(), [](const Ligne& a, const Ligne& b) {
        return a.rang != b.rang ? a.rang < b.rang : a.vu > b.vu;
    });
    std::vector<PresencePoste> liste;
    for (std::size_t k = 0; k < gardees.size() && liste.size() < POSTES_MAX; ++k) {
        liste.push_back(std::move(out[gardees[k].indice]));
    }
    return liste;
}

std::error_code retirer_presence(const fs::path& dossier, const std::string& fichier) {
    if (!nom_presence_valide(fichier)) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    DossierEquipe postes;
    if (std::error_code ec = ouvrir_postes(dossier, postes)) return ec;
    struct stat st {};
    if (std::error_code ec = etat_entree(postes, fichier, st)) return ec;
    if (S_ISDIR(st.st_mode)) {
        return std::make_error_code(std::errc::is_a_directory);
    }
    return supprimer_entree(postes, fichier);
}

// ------------------------------------------------------------------ cache

std::error_code ecrire_cache(const fs::path& fichier, const TeamPlanRecord& r) {
    std::error_code ec;
    fs::create_directories(fichier.parent_path(), ec);
    if (ec) return ec;
    return sorting::write_file_durably(fichier, dump_json(record_en_memoire(r)));
}

std::optional<TeamPlanRecord> lire_cache(const fs::path& fichier) {
    const JsonFileRead lu = read_json_file(fichier);
    if (!lu) {
        return std::nullopt;
    }
    try {
        return record_depuis_cache(lu.value);
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace quenza::team
