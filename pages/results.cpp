/*
 * Turns the details of a finished or simulated run into what the result windows show and what the
 * export writes. The records are first grouped by label, with the files left behind in a list of
 * their own; the summary model and the text list are then built from such groups and lists. The
 * export takes the finished text, converts its line ends and writes it under a free name. The
 * current time is passed in, and nothing is kept between calls.
 */
#include "pages/results.h"

#include "platform/os.h"
#include "platform/text_format.h"
#include "sorting/category.h"
#include "sorting/durable_write.h"
#include "sorting/settings.h"
#include "texts/page_texts.h"
#include "texts/texts.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <system_error>
#include <unordered_map>


namespace quenza::pages {

namespace {

// Both separators count on each platform, so a path is split the same way wherever the code runs.
bool est_separateur(char c) { return c == '\\' || c == '/'; }

// Length of the drive or share prefix of a Windows path ("D:", "\\srv\share").
std::size_t longueur_prefixe(std::string_view p) {
    if (p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'))) {
        return 2;
    }
    // Two leading separators open a share: the loop passes the server, one separator, then the
    // share. In "\\srv\share\d" it goes from 2 to 5, steps to 6 and stops at 11, so the prefix is
    // "\\srv\share".
    if (p.size() >= 2 && est_separateur(p[0]) && est_separateur(p[1])) {
        std::size_t i = 2;
        for (int parts = 0; parts < 2 && i <= p.size(); ++parts) {
            while (i < p.size() && !est_separateur(p[i])) ++i;
            if (parts == 0 && i < p.size()) ++i;
        }
        return std::min(i, p.size());
    }
    return 0;
}

// A file without a recorded destination goes by its source. The view points into f and must not
// outlive it.
std::string_view nom_affiche(const SortResultFile& f) {
    if (f.final_path && !f.final_path->empty()) {
        return *f.final_path;
    }
    return f.src;
}

std::string nombre(std::int64_t n) { return std::to_string(n); }

std::string deux(int v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

// Removes every U+26A0 U+FE0F, then trims white space at both ends.
std::string sans_signe_alerte(std::string t) {
    static const std::string signe = "\xE2\x9A\xA0\xEF\xB8\x8F";
    // The search restarts from the beginning because an erasure can join two halves into a new
    // sign. Each turn shortens the text, so the loop ends.
    for (auto pos = t.find(signe); pos != std::string::npos; pos = t.find(signe)) {
        t.erase(pos, signe.size());
    }
    const auto debut = t.find_first_not_of(" \t\r\n");
    if (debut == std::string::npos) return {};
    const auto fin = t.find_last_not_of(" \t\r\n");
    return t.substr(debut, fin - debut + 1);
}

}  // namespace

// Goes through u8string to get UTF-8 on every platform; string() would use the narrow code page on
// Windows.
std::string texte_chemin(const fs::path& p) {
    const auto u8 = p.u8string();
    return std::string(reinterpret_cast<const char*>(u8.data()), u8.size());
}

// The inverse of texte_chemin: the bytes are handed over as char8_t so that the path reads them as
// UTF-8 and not in the local encoding.
fs::path chemin_texte(std::string_view texte) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(texte.data()), texte.size()));
}

std::string nom_fichier(std::string_view chemin) {
    // The prefix is set aside first, so "D:a.txt" gives "a.txt" and a bare share gives an empty
    // name.
    const std::size_t prefixe = longueur_prefixe(chemin);
    std::string_view reste = chemin.substr(prefixe);
    const auto pos = reste.find_last_of("\\/");
    return std::string(pos == std::string_view::npos ? reste : reste.substr(pos + 1));
}

std::string dossier_parent(std::string_view chemin) {
    const std::size_t prefixe = longueur_prefixe(chemin);
    std::string_view reste = chemin.substr(prefixe);
    const auto pos = reste.find_last_of("\\/");
    if (pos == std::string_view::npos) {
        // Without a separator just the prefix remains: "D:a" gives "D:" and "a" gives an empty
        // text.
        return std::string(chemin.substr(0, prefixe));
    }
    // Repeated separators are dropped together: in "/a//b" the last one is at 3, fin moves back to
    // 2 and the result is "/a".
    std::size_t fin = pos;
    while (fin > 0 && est_separateur(reste[fin - 1])) --fin;
    // For "C:\a" the prefix is 2 long and fin is 0, so three characters are kept: "C:\".
    if (fin == 0) {
        // The root itself keeps its separator.
        return std::string(chemin.substr(0, prefixe + 1));
    }
    return std::string(chemin.substr(0, prefixe + fin));
}

// Makes one pass to find each source's last record, a second to fill the groups, then sorts the
// groups and the files inside them. No details, or details with nothing in them, give an empty
// result.
ResultatGroupe _quenza_regrouper_details(const std::optional<operations::SortResultDetails>& details,
                                         std::string_view nom_doublons) {
    ResultatGroupe out;
    if (!details || (details->liste.empty() && details->fichiers.empty() && details->noms_illisibles.empty())) {
        return out;
    }
    // The last record of a source is where it ends.
    std::unordered_map<std::string, std::size_t> dernier;
    std::vector<std::string> sources;
    sources.reserve(details->liste.size());
    for (std::size_t i = 0; i < details->liste.size(); ++i) {
        sources.push_back(texte_chemin(details->liste.src(i)));
        // Later records overwrite earlier ones: a source recorded at 0 and 3 ends with 3, and the
        // second pass skips record 0. The sources list stays parallel to the records, so each path
        // is converted once.
        dernier[sources.back()] = i;
    }
    std::map<std::string, std::size_t> index;  // label -> group
    for (std::size_t i = 0; i < details->liste.size(); ++i) {
        if (dernier[sources[i]] != i) {
            continue;
        }
        // Made whole from the run's compact records, one at a time.
        const operations::DetailFichier d = details->liste[i];
        // The internal folder name is swapped for the shown one before the lookup, so a group
        // already bearing the shown name and the duplicates end up together.
        const std::string label =
            d.groupe == quenza::DUPLICATES_FOLDER_NAME ? std::string(nom_doublons) : d.groupe;
        // The index offered is the position the new group will take, so it must be read before the
        // push. For a known label nothing is inserted and the existing position is used.
        auto [it, neuf] = index.try_emplace(label, out.groupes.size());
        if (neuf) {
            out.groupes.push_back(SortResultGroup{label, {}});
        }
        std::optional<std::string> final_path;
        if (d.final_path) {
            final_path = texte_chemin(*d.final_path);
        }
        out.groupes[it->second].fichiers.push_back(SortResultFile{sources[i], std::move(final_path)});
    }
    for (const auto& f : details->fichiers) {
        std::string p = texte_chemin(f);
        // A file set out to process but absent from the records' sources was not handled, whatever
        // the reason.
        if (!dernier.contains(p)) {
            out.non_traites.push_back(UnprocessedFile{std::move(p), ""});
        }
    }
    // Names that are not text were never set out to process: they are left
    // in place and listed with the others, already shown escaped.
    for (const auto& n : details->noms_illisibles) {
        out.non_traites.push_back(UnprocessedFile{n, ""});
    }
    // Labels compared lower-cased, code point by code point: UTF-8 byte
    // order is code point order.
    std::vector<std::pair<bool, std::string>> cles;
    for (const auto& g : out.groupes) {
        // False sorts before true, so the duplicates group comes last whatever its label; the
        // others follow their lowered labels.
        cles.emplace_back(g.label == nom_doublons, sorting::lower_text(g.label));
    }
    std::vector<std::size_t> ordre(out.groupes.size());
    for (std::size_t i = 0; i < ordre.size(); ++i) ordre[i] = i;
    // Positions are sorted and not the groups, because the keys are looked up by original
    // position. The groups are moved once, afterwards; equal keys keep the order of the records.
    std::stable_sort(ordre.begin(), ordre.end(), [&](std::size_t a, std::size_t b) { return cles[a] < cles[b]; });
    std::vector<SortResultGroup> tries;
    tries.reserve(ordre.size());
    for (auto i : ordre) tries.push_back(std::move(out.groupes[i]));
    out.groupes = std::move(tries);
    for (auto& g : out.groupes) {
        std::vector<std::string> noms;
        noms.reserve(g.fichiers.size());
        // Files are ordered by the name that is shown, which is the final one when there is one,
        // so a renamed file sits where a reader looks for it.
        for (const auto& f : g.fichiers) noms.push_back(sorting::lower_text(nom_fichier(nom_affiche(f))));
        std::vector<std::size_t> o(g.fichiers.size());
        for (std::size_t i = 0; i < o.size(); ++i) o[i] = i;
        std::stable_sort(o.begin(), o.end(), [&](std::size_t a, std::size_t b) { return noms[a] < noms[b]; });
        std::vector<SortResultFile> f2;
        f2.reserve(o.size());
        for (auto i : o) f2.push_back(std::move(g.fichiers[i]));
        g.fichiers = std::move(f2);
    }
    return out;
}

std::vector<std::pair<std::string, std::int64_t>> repartition_affichage(const operations::Repartition& repartition,
                                                                        std::string_view nom_doublons) {
    std::vector<std::pair<std::string, std::int64_t>> out;
    // -1 means no duplicates entry was met, which keeps it apart from an entry with a count of 0:
    // the latter still gets its line.
    std::int64_t doublons = -1;
    for (const auto& [cle, n] : repartition) {
        if (cle == quenza::DUPLICATES_FOLDER_NAME) {
            doublons = n;
        } else {
            out.emplace_back(cle, n);
        }
    }
    if (doublons >= 0) {
        // A category may already carry the shown name; the counts are added to avoid two lines
        // with one label. With 4 there and 3 duplicates the line reads 7.
        auto it = std::find_if(out.begin(), out.end(), [&](const auto& l) { return l.first == nom_doublons; });
        if (it != out.end()) {
            it->second += doublons;
        } else {
            out.emplace_back(std::string(nom_doublons), doublons);
        }
    }
    return out;
}

std::int64_t nombre_non_traites(const ResumeEntree& e) {
    // The error count and the list may disagree, so the larger one is used: 2 errors with 5 listed
    // files give 5.
    return std::max<std::int64_t>(e.erreurs, static_cast<std::int64_t>(e.non_traites.size()));
}

// Gathers all texts, counts and flags of the summary in one model. A simulation keeps its own
// titles even with unprocessed files, but the warning part is filled in both cases.
ResumeModele modele_resume(const ResumeEntree& e) {
    auto t = [&](std::string_view cle) { return texts::texte(e.lang, cle); };
    ResumeModele m;
    m.titre_fenetre = e.is_simulation ? t("sim_title") : t("res_title");
    m.titre = m.titre_fenetre;
    m.sous_titre = e.is_simulation ? t("sim_sub") : t("res_sub");
    const std::int64_t n = nombre_non_traites(e);
    if (!e.is_simulation && n > 0) {
        // A sort that left files behind never reads as a plain success,
        // not even in the task bar.
        m.titre = texts::texte_page(e.lang, "non_traites", "titre");
        m.sous_titre = texts::texte_page(e.lang, "non_traites", "sous_titre");
        m.titre_fenetre = m.titre;
    }
    m.texte_fichiers = nombre(e.fichiers_valides);
    m.legende_fichiers = t("res_files");
    m.texte_doublons = nombre(e.doublons);
    m.couleur_doublons = e.doublons > 0 ? COULEUR_DOUBLONS_PRESENTS : COULEUR_DOUBLONS_AUCUN;
    m.legende_doublons = t("res_doubles");
    m.avertissement = n > 0;
    if (m.avertissement) {
        m.titre_avertissement = t("summary_unprocessed_title");
        m.corps_avertissement = format_text(
            t("summary_unprocessed_body"),
            {{"n", n}});
        // Errors may be counted without a file being listed; the warning then stands without
        // preview or hint.
        if (!e.non_traites.empty()) {
            std::string apercu;
            // At most three files are shown and the rest are counted: with 5 files there are three
            // entries, then a line for the other 2.
            const std::size_t k = std::min<std::size_t>(3, e.non_traites.size());
            for (std::size_t i = 0; i < k; ++i) {
                if (i) apercu += "\n";
                apercu += "•  " + nom_fichier(e.non_traites[i].path) + "   —   " + dossier_parent(e.non_traites[i].path);
            }
            if (e.non_traites.size() > 3) {
                apercu += "\n" + format_text(t("v31_and_more"),
                                             {{"n", static_cast<std::int64_t>(e.non_traites.size() - 3)}});
            }
            m.apercu = std::move(apercu);
            m.indice = t("v31_unprocessed_why");
        }
    }
    m.lignes = e.repartition;
    // Sorts a copy by the bytes of the label, so upper-case letters come before lower-case ones,
    // unlike the groups of the file list.
    std::stable_sort(m.lignes.begin(), m.lignes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    m.texte_vide = t("res_no_files");
    m.unite = t("unit_files");
    m.bouton_liste = !e.groupes.empty() || !e.non_traites.empty();
    m.texte_bouton_liste = t("v31_btn_files");
    m.texte_fermer = t("btn_close");
    return m;
}

int hauteur_resume(bool avec_non_traites, std::optional<std::int64_t> hauteur_ecran) {
    const int h = avec_non_traites ? 640 : 560;
    if (!hauteur_ecran) {
        return h;
    }
    // Leaves 120 for the rest of the screen but does not go under 420. With unprocessed files a
    // height of 768 gives 640, 600 gives 480, and 500 gives 420 instead of 380.
    return static_cast<int>(std::max<std::int64_t>(420, std::min<std::int64_t>(h, *hauteur_ecran - 120)));
}

// Builds the whole list as plain text with bare line feeds: a dated heading, the unprocessed files
// if there are any, then one block per group, each closed by an empty line.
std::string _texte_liste(texts::Language lang, bool is_simulation, const std::vector<SortResultGroup>& groupes,
                         const std::vector<UnprocessedFile>& non_traites, const SortDate& maintenant) {
    auto t = [&](std::string_view cle) { return texts::texte(lang, cle); };
    const std::string unite = t("unit_files");
    const std::string depuis = t("v31_from");
    // French sets its colon off with a space; the other languages do not.
    const std::string deux_points = t("v31_colon");
    std::string out;
    auto ligne = [&out](const std::string& l) {
        out += l;
        out += '\n';
    };
    const std::string horodatage = deux(maintenant.day()) + "/" + deux(maintenant.month()) + "/" +
                                   std::to_string(maintenant.year()) + " " + deux(maintenant.hour()) + ":" +
                                   deux(maintenant.minute());
    ligne((is_simulation ? t("sim_title") : t("res_title")) + "  —  " + horodatage);
    if (is_simulation) {
        ligne(t("v31_sim_note"));
    }
    ligne("");
    if (!non_traites.empty()) {
        // The title's own warning sign is taken out because one is put in front here; it would
        // otherwise appear twice.
        ligne("⚠ " + sans_signe_alerte(t("summary_unprocessed_title")) + "  (" +
              nombre(static_cast<std::int64_t>(non_traites.size())) + " " + unite + ")");
        ligne("   " + t("v31_unprocessed_why"));
        for (const auto& u : non_traites) {
            ligne("   •  " + nom_fichier(u.path));
            ligne("      " + depuis + deux_points + u.path);
        }
        ligne("");
    }
    const std::string origine = is_simulation ? depuis : t("v31_came_from");
    const std::string renomme = t("v31_renamed");
    for (const auto& g : groupes) {
        ligne("📂 " + g.label + "  (" + nombre(static_cast<std::int64_t>(g.fichiers.size())) + " " + unite + ")");
        for (const auto& f : g.fichiers) {
            const std::string nom_src = nom_fichier(f.src);
            std::string l = "   •  " + nom_fichier(nom_affiche(f));
            // The old name is added only when the file's name changed. A move to another folder
            // under the same name is not a renaming.
            if (f.final_path && !f.final_path->empty() && nom_fichier(*f.final_path) != nom_src) {
                l += "   (" + renomme + deux_points + nom_src + ")";
            }
            ligne(l);
            ligne("      " + origine + deux_points + dossier_parent(f.src));
        }
        ligne("");
    }
    return out;
}

std::string nom_export(bool is_simulation, const SortDate& maintenant) {
    // The fields run from year to second with two digits each after the year, so names with the
    // same prefix sort by time, as in tri_2024-03-05_09-07-02.txt. Hyphens stand in for the colons
    // that Windows file names do not allow.
    return std::string(is_simulation ? "simulation_" : "tri_") + std::to_string(maintenant.year()) + "-" +
           deux(maintenant.month()) + "-" + deux(maintenant.day()) + "_" + deux(maintenant.hour()) + "-" +
           deux(maintenant.minute()) + "-" + deux(maintenant.second()) + ".txt";
}

// Adds the UTF-8 byte order mark and Windows line ends. The input must have bare line feeds, since
// an existing CR LF would come out as CR CR LF.
std::string contenu_export(std::string_view texte) {
    std::string out = "\xEF\xBB\xBF";
    // An estimate of one line end per 16 bytes; with shorter lines the string simply grows.
    out.reserve(texte.size() + texte.size() / 16 + 3);
    for (char c : texte) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

Result<fs::path> exporter_liste(const fs::path& dossier, bool is_simulation, std::string_view texte,
                                const SortDate& maintenant) {
    std::error_code ec;
    // A folder that already exists is not an error here, so repeated exports pass.
    fs::create_directories(dossier, ec);
    if (ec) {
        return Result<fs::path>::failure(ec.message());
    }
    const std::string nom = nom_export(is_simulation, maintenant);
    const std::string octets = contenu_export(texte);
    // The whole file appears under a name no other export holds.
    const std::string base = nom.substr(0, nom.size() - 4);
    for (int n = 1; n <= 1000; ++n) {
        const fs::path cible = dossier / (n == 1 ? nom : base + "-" + std::to_string(n) + ".txt");
        // A taken name is learnt from the write itself and not from a test beforehand, whose
        // answer could be out of date by the time of writing.
        const std::error_code r = sorting::write_file_durably(cible, octets, sorting::DurableWriteMode::NoReplace);
        if (!r) {
            return Result<fs::path>::success(cible);
        }
        // Only a taken name is worth another number; another failure, such as a full disk, is
        // returned at once.
        if (r != std::errc::file_exists) {
            return Result<fs::path>::failure(r.message());
        }
    }
    return Result<fs::path>::failure(std::make_error_code(std::errc::file_exists).message());
}

std::string titre_liste_fichiers(texts::Language lang, const std::vector<SortResultGroup>& groupes) {
    std::int64_t n = 0;
    // Counts the files in the groups; the unprocessed ones are not part of this figure.
    for (const auto& g : groupes) n += static_cast<std::int64_t>(g.fichiers.size());
    return texts::texte(lang, "v31_files_title") + "  ·  " + nombre(n) + " " + texts::texte(lang, "unit_files");
}

}  // namespace quenza::pages
