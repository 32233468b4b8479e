/*
 * Turns the values read from the organise page's controls into launch decisions, an operation's
 * configuration and display texts, without touching a widget. The folder checks and the filter
 * checks each stop at the first refusal and return it as one alert. The capture then copies the
 * same controls, joined with the live sort configuration, and checks nothing again, so both checks
 * belong before it. The label and summary functions only build text from what they are given. No
 * state is kept between calls.
 */
#include "pages/organise_rules.h"

#include "platform/numeric.h"
#include "platform/os.h"
#include "platform/sort_date.h"
#include "sorting/protected_paths.h"
#include "sorting/source_filter.h"
#include "sorting/tables.h"
#include "texts/texts.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <system_error>

namespace quenza::pages {

namespace {

// The path's native character is wide on Windows; both possible separators fit in a plain char, so
// the cast loses nothing.
constexpr char kSep = static_cast<char>(fs::path::preferred_separator);

// A std::string can hold a zero byte, but a system call that takes a C string stops reading there
// and would look at a different, shorter path.
bool a_nul(std::string_view s) { return s.find('\0') != std::string_view::npos; }

std::string minuscules(std::string s) {
    for (char& ch : s) {
        // tolower is undefined for negative values, which bytes above 127 become where char is
        // signed; the inner cast keeps them in range.
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    }
    return s;
}

// Gives one element per code point, so that the label shortening can drop characters one by one
// without cutting a UTF-8 sequence in half. toUcs4 joins the surrogate pairs QString uses inside.
std::u32string u32(const std::string& s) {
    const QList<uint> v = QString::fromStdString(s).toUcs4();
    std::u32string out;
    out.reserve(static_cast<std::size_t>(v.size()));
    for (uint c : v) {
        out.push_back(static_cast<char32_t>(c));
    }
    return out;
}

std::string u8(const std::u32string& s) {
    return QString::fromUcs4(s.data(), static_cast<qsizetype>(s.size())).toStdString();
}

RefusLancement refus(std::string cle, std::string kind, std::string titre, std::string message) {
    return RefusLancement{std::move(cle), std::move(kind), std::move(titre), std::move(message)};
}

// The final component after normalisation; a root keeps the whole path.
std::string nom_final(const std::string& chemin) {
    std::string normal = sorting::normaliser_chemin(chemin);
    std::string nom = fs::path(normal).filename().string();
    return nom.empty() ? chemin : nom;
}

}  // namespace

std::string _trim(std::string_view s) {
    const char* blancs = " \t\n\r\f\v";
    const auto debut = s.find_first_not_of(blancs);
    if (debut == std::string_view::npos) {
        return {};
    }
    // A non-blank character exists at this point, so fin is a real position. For "  ab " debut is
    // 2 and fin is 3, which gives a length of 2.
    const auto fin = s.find_last_not_of(blancs);
    return std::string(s.substr(debut, fin - debut + 1));
}

// ---- paths

bool _emplacement_systeme_protege(const std::string& chemin) {
    const auto forme = sorting::_norm(chemin);
    if (!forme) {
        return true;  // a folder that cannot be judged is never used
    }
    const auto& jamais = quenza::NOMS_DOSSIERS_JAMAIS_PARCOURUS();
    // Each component is tested, not just the last, so a folder lying inside such a folder is
    // refused as well. The component is lowered before the lookup, which means the names in the
    // table must be in lower case to match.
    for (const auto& composant : fs::path(*forme)) {
        if (jamais.count(minuscules(composant.string())) != 0) {
            return true;
        }
    }
    return sorting::_chemins_systeme_proteges().protege(*forme);
}

// ---- launch checks

namespace {

// A bind mount reaches a folder by a path that shares nothing with the
// other one, or shows it inside the other: what each walk goes through on
// its device tells them apart.
bool imbriques_sur_disque(const std::string& a, const std::string& b) {
    const auto da = platform::folders_reached(a);
    const auto db = platform::folders_reached(b);
    // Without both lists there is nothing to compare, and the caller's comparison of the path
    // texts decides alone.
    if (!da || !db) {
        return false;
    }
    for (const auto& x : *da) {
        for (const auto& y : *db) {
            // Equal paths on two devices are different folders, so the device must match first.
            // Containment is tried both ways because either folder may be the outer one.
            if (x.device == y.device &&
                (sorting::sous_ou_egal(x.path, y.path) || sorting::sous_ou_egal(y.path, x.path))) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

// The order goes from plain values to work on the disk: action, blank folders, access, comparison
// forms, protected places, nesting. Later steps rely on earlier ones, since both forms must exist
// before they are dereferenced.
std::optional<RefusLancement> _verifier_dossiers_operation(const ControlesOrganiser& c) {
    const texts::Language lang = c.lang;
    auto titre_erreur = [&] { return texts::texte(lang, "msg_error_title"); };

    // An empty optional differs from both strings, so no choice at all is refused here too. With
    // tri_entreprise set, the action mode is not looked at.
    if (!c.tri_entreprise && c.action_mode != "move" && c.action_mode != "copy") {
        return refus("no_action", "warning", titre_erreur(), _message_aucune_action(lang));
    }
    if (_trim(c.dossier_source).empty() || _trim(c.dossier_destination).empty()) {
        return refus("msg_missing_folders_body", "warning",
                     texts::texte(lang, "msg_missing_folders_title"),
                     texts::texte(lang, "msg_missing_folders_body"));
    }
    // The zero byte is ruled out before the file system is asked. The error_code overload turns a
    // failed query into a plain false instead of an exception.
    auto acces = [](const std::string& p) {
        if (a_nul(p)) {
            return false;
        }
        std::error_code ec;
        return fs::is_directory(fs::path(p), ec) && !ec;
    };
    if (!acces(c.dossier_source) || !acces(c.dossier_destination)) {
        return refus("err_folders_access", "error", titre_erreur(),
                     texts::ui_texte(lang, "err_folders_access"));
    }
    const auto verif = [&] {
        return refus("err_folders_check", "error", titre_erreur(),
                     texts::ui_texte(lang, "err_folders_check"));
    };
    // Both forms are made before the protected check, because that check answers true for a path
    // it cannot judge: a failure here is reported as err_folders_check and not as a protected
    // location.
    const auto src = sorting::_norm(c.dossier_source);
    if (!src) {
        return verif();
    }
    const auto dst = sorting::_norm(c.dossier_destination);
    if (!dst) {
        return verif();
    }
    if (_emplacement_systeme_protege(*src) || _emplacement_systeme_protege(*dst)) {
        return refus("protected", "error", titre_erreur(), _message_emplacement_protege(lang));
    }
    // Folders are nested when their common folder is one of them: /a/b and /a/b/c share /a/b,
    // which is the source, while /a/b and /a/c share /a, which is neither. The walk on disk stands
    // last in the condition, so it runs only when the texts show no nesting.
    const auto commun = sorting::_chemin_commun(*src, *dst);
    if (*src == *dst || (commun && (*commun == *src || *commun == *dst)) ||
        imbriques_sur_disque(c.dossier_source, c.dossier_destination)) {
        return refus("err_folders_nested", "error", titre_erreur(),
                     texts::ui_texte(lang, "err_folders_nested"));
    }
    return std::nullopt;
}

std::optional<RefusLancement> _verifier_filtres_operation(const ControlesOrganiser& c) {
    if (c.tri_entreprise) {
        return std::nullopt;
    }
    const texts::Language lang = c.lang;
    auto titre_erreur = [&] { return texts::texte(lang, "msg_error_title"); };
    if (c.filter_name_enabled && _trim(c.filter_name_query).empty()) {
        return refus("filter_name_empty", "warning", titre_erreur(),
                     texts::texte(lang, "filter_name_empty"));
    }
    // Index 4 is the custom range; with another period the date boxes are not read, so leftover
    // text in them cannot block a launch.
    if (c.period_idx != 4) {
        return std::nullopt;
    }
    const std::string debut_texte = _trim(c.date_debut);
    const std::string fin_texte = _trim(c.date_fin);
    std::optional<SortDate> debut;
    std::optional<SortDate> fin;
    // An empty box means that end is open and is no error. Only a box with text that lire_jour
    // cannot read clears the flag, and one refusal covers both boxes.
    bool lisible = true;
    if (!debut_texte.empty()) {
        debut = sorting::lire_jour(debut_texte);
        lisible = lisible && debut.has_value();
    }
    if (!fin_texte.empty()) {
        fin = sorting::lire_jour(fin_texte);
        lisible = lisible && fin.has_value();
    }
    if (!lisible) {
        return refus("err_date_format", "error", titre_erreur(),
                     texts::ui_texte(lang, "err_date_format"));
    }
    // Both are midnight of their day: a start after the end's day is later
    // than the end's last second too.
    if (debut && fin && *debut > *fin) {
        return refus("err_date_order", "error", titre_erreur(),
                     texts::ui_texte(lang, "err_date_order"));
    }
    return std::nullopt;
}

// ---- capture

sorting::OperationConfig _capturer_configuration_operation(const ControlesOrganiser& c,
                                                          const sorting::SortConfig& config_tri) {
    sorting::CategoryMap categories;
    for (const auto& [cle, coches] : c.categories) {
        // The page's boxes carry no date mode, so it comes from the live configuration. A category
        // absent there, or without a mode of its own, keeps "modification".
        std::string mode = "modification";
        if (const auto* live = config_tri.categories.find(cle); live && live->date_mode) {
            mode = *live->date_mode;
        }
        categories.set(cle, sorting::CategoryOptions::make(coches.iso, coches.annee, coches.mois, mode));
    }

    sorting::OperationConfig cfg;
    cfg.lang = c.lang.str();
    // A path that cannot be resolved is kept as the control gave it, so the field is filled either
    // way.
    cfg.source = sorting::_chemin_reel(c.dossier_source).value_or(c.dossier_source);
    cfg.destination = sorting::_chemin_reel(c.dossier_destination).value_or(c.dossier_destination);
    cfg.ignore_sys = c.ignore_sys;
    // Converting an infinity or NaN to an integer is undefined, so those become 0. The fraction is
    // dropped: 12.9 gives 12.
    cfg.min_size_kb = std::isfinite(c.min_size) ? static_cast<std::int64_t>(std::trunc(c.min_size)) : 0;
    cfg.period_idx = c.period_idx;
    cfg.date_debut = _trim(c.date_debut);
    cfg.date_fin = _trim(c.date_fin);
    cfg.filter_name_enabled = c.filter_name_enabled;
    cfg.filter_name_query = _trim(c.filter_name_query);
    // Anything other than "contains" falls back to "starts_with", so the operation sees just these
    // two values.
    cfg.filter_name_mode = c.filter_name_mode == "contains" ? "contains" : "starts_with";
    cfg.clean_empty = c.clean_empty;
    cfg.format_mois = config_tri.format_mois.empty() ? std::string("chiffre_nom") : config_tri.format_mois;
    cfg.date_personnalisee_active = config_tri.date_personnalisee_active;
    cfg.date_personnalisee_categories = config_tri.date_personnalisee_categories;
    cfg.categories = std::move(categories);
    // An Organise-page operation never follows the plan, even when it is on.
    cfg.plan_rangement = nullptr;
    // False for "copy" and also for no choice; the folder check lets the latter through only with
    // tri_entreprise.
    cfg.is_move = c.action_mode == "move";
    return cfg;
}

// ---- path labels

std::int64_t mesure_estimee(const std::string& texte) {
    // Counts characters and not bytes, so an accented letter of two bytes still measures 7.
    return static_cast<std::int64_t>(utf8_length(texte)) * 7;
}

// Tries ever shorter forms and returns the first that fits: the whole path, a shrinking start with
// the full final component, that component alone behind a marker, then its end.
std::string _raccourcir_chemin_affiche(const std::string& chemin, std::string_view prefixe,
                                       std::int64_t largeur_label, const MesureTexte& mesure,
                                       const std::string& aucun) {
    if (chemin.empty()) {
        return aucun;
    }
    // Calling an empty std::function throws, hence the estimate in its place. The conditional
    // yields a temporary, and binding it to a const reference keeps it alive until the function
    // returns.
    const MesureTexte& largeur = mesure ? mesure : MesureTexte(mesure_estimee);
    // A label of 300 leaves 296, while one of 100 would leave 96 and is raised to 120.
    const std::int64_t disponible = std::max<std::int64_t>(largeur_label - 4, 120);
    auto tient = [&](const std::u32string& texte) { return largeur(u8(texte)) <= disponible; };

    const std::u32string tete = u32(std::string(prefixe) + " ");
    const std::u32string complet = tete + u32(chemin);
    if (tient(complet)) {
        return u8(complet);
    }
    const std::u32string sep(1, static_cast<char32_t>(kSep));
    const std::u32string marque = U"\u2026" + sep;
    const std::u32string marque_double = marque + U"\u2026";

    const std::u32string chemin32 = u32(chemin);
    const std::u32string nom = u32(nom_final(chemin));
    // The final component's own place, not an earlier folder of that name.
    const auto pos = chemin32.rfind(nom);
    // At least one character stays on the left, also when the name is not found because
    // normalisation changed it. For "/home/u/docs" the name starts at 8, so the left part is
    // "/home/u/".
    const std::size_t coupe =
        pos == std::u32string::npos ? 1 : std::max<std::size_t>(static_cast<std::size_t>(pos), 1);
    std::u32string gauche = chemin32.substr(0, std::min(coupe, chemin32.size()));

    // The left part loses its last character at each turn: "/home/u/…/docs", then "/home/u…/docs".
    // With one character left the loop gives up, as the start no longer tells anything.
    while (gauche.size() > 1) {
        const std::u32string candidat = tete + gauche + marque + nom;
        if (tient(candidat)) {
            return u8(candidat);
        }
        gauche.pop_back();
    }
    if (tient(tete + marque + nom)) {
        return u8(tete + marque + nom);
    }
    std::u32string queue = nom;
    // Cutting from the front keeps the end of the name, extension included. At 8 characters the
    // loop stops, and the last return hands back the result unmeasured, so it may still be wider
    // than the label.
    while (queue.size() > 8) {
        const std::u32string candidat = tete + marque_double + queue;
        if (tient(candidat)) {
            return u8(candidat);
        }
        queue.erase(0, 1);
    }
    return u8(tete + marque + queue);
}

// ---- summary and periods

std::vector<std::string> _periodes_traduites(texts::Language lang, int annee) {
    const std::vector<std::string> table = texts::texte_liste(lang, "periods");
    const std::string champ = "{year}";
    const std::string valeur = std::to_string(annee);
    std::vector<std::string> out;
    for (std::string label : table) {
        // The search resumes after the inserted year, so replaced text is not scanned again and
        // the loop moves forward even when a label holds the field twice.
        for (auto p = label.find(champ); p != std::string::npos; p = label.find(champ, p + valeur.size())) {
            label.replace(p, champ.size(), valeur);
        }
        out.push_back(std::move(label));
    }
    return out;
}

std::vector<std::string> periodes_traduites(texts::Language lang) {
    return _periodes_traduites(lang, SortDate::now().year());
}

std::optional<int> _indice_periode_menu(const std::vector<std::string>& valeurs_menu, const std::string& choisi) {
    // With two equal labels the first one's index is returned.
    const auto it = std::find(valeurs_menu.begin(), valeurs_menu.end(), choisi);
    if (it == valeurs_menu.end()) {
        return std::nullopt;
    }
    return static_cast<int>(it - valeurs_menu.begin());
}

std::string _nom_dossier_resume(const std::string& chemin) {
    if (chemin.empty()) {
        return "—";
    }
    return nom_final(chemin);
}

std::string _texte_resume_config(const ControlesOrganiser& c, const sorting::SortConfig& config_tri,
                                 const std::vector<std::string>& periodes) {
    auto r = [&c](const char* cle) { return texts::texte_page(c.lang, "resume", cle); };
    const std::string action = c.action_mode == "move" ? r("move") : c.action_mode == "copy" ? r("copy") : r("aucune");

    int configurees = 0;
    for (const auto& [cle, coches] : c.categories) {
        // A category counts once, however many of its boxes are ticked.
        if (coches.iso || coches.annee || coches.mois) {
            ++configurees;
        }
    }
    const std::int64_t ko = std::isfinite(c.min_size) ? static_cast<std::int64_t>(std::trunc(c.min_size)) : 0;

    std::string periode;
    // An index outside the list leaves the period blank instead of reading past the end.
    if (c.period_idx >= 0 && static_cast<std::size_t>(c.period_idx) < periodes.size()) {
        periode = periodes[static_cast<std::size_t>(c.period_idx)];
        if (c.period_idx == 4) {
            // The custom period's label loses its parenthesis, as the dates themselves follow in
            // one: "Custom (dates)" is shown as "Custom".
            if (const auto p = periode.find(" ("); p != std::string::npos) {
                periode.resize(p);
            }
        }
    }
    std::string plage;
    if (c.period_idx == 4) {
        const std::string d = _trim(c.date_debut);
        const std::string f = _trim(c.date_fin);
        // One date is enough to show the range, with a dash for the open end; with none the range
        // is left out.
        if (!d.empty() || !f.empty()) {
            plage = " (" + (d.empty() ? std::string("—") : d) + " → " + (f.empty() ? std::string("—") : f) + ")";
        }
    }

    std::string texte = std::string("⚙  ") + action;
    texte += "\n•  " + std::to_string(configurees) + " " + r("configured");
    texte += "\n▸ " + _nom_dossier_resume(c.dossier_source) + "  →  " + _nom_dossier_resume(c.dossier_destination);
    texte += std::string("\n▸ ") + r("min") + r("colon") + std::to_string(ko) + " Ko";
    texte += std::string("\n▸ ") + r("period") + r("colon") + periode + plage;
    if (c.filter_name_enabled) {
        const std::string requete = _trim(c.filter_name_query);
        texte += std::string("\n•   ") + r("filtre") + r("colon") + (requete.empty() ? std::string("—") : requete) + " • " +
                 (c.filter_name_mode == "contains" ? r("contains") : r("starts_with"));
    }
    if (config_tri.date_personnalisee_active) {
        int m = 0;
        for (const auto& [cle, options] : config_tri.categories) {
            // Counting goes through the configured categories, so a ticked key that no longer
            // names one of them is not counted. A key without an entry counts as unticked.
            const bool* coche = config_tri.date_personnalisee_categories.find(cle);
            if (coche && *coche) {
                ++m;
            }
        }
        texte += std::string("\n▸ ") + r("custom") + r("colon") + std::to_string(m) + " " + r("configured");
    }
    return texte;
}

}  // namespace quenza::pages
