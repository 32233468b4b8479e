/*
 * Finds the rule that takes a file and works out the folder names it leads to. plan_trouver_regle
 * picks the rule, plan_besoin_date tells the caller whether to fetch a date, and
 * plan_segments_destination fills in the folder text. The last two must agree on what counts as a
 * date variable, hence the shared motif_variable and sorte_de: otherwise a year variable could be
 * met without a date having been read.
 */
#include "sorting/plan_rules.h"

#include "sorting/plan_text.h"
#include "sorting/settings.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace quenza::sorting {

namespace {

QString qtexte(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

enum class Variable { Annee, Mois, Client };

// One compiled pattern per thread: workers share no regular-expression state.
const QRegularExpression& motif_variable() {
    thread_local const QRegularExpression re(PLAN_MOTIF_VARIABLE().pattern(), PLAN_MOTIF_VARIABLE().patternOptions());
    return re;
}

// Names are compared as lower-case UTF-8, so the letter case typed does not matter. A name in
// neither set becomes a client variable, a misspelt year name included.
Variable sorte_de(const QString& nom) {
    const std::string bas = nom.toLower().toStdString();
    if (PLAN_VARIABLES_DATE().count(bas) != 0) return Variable::Annee;
    if (PLAN_VARIABLES_MOIS().count(bas) != 0) return Variable::Mois;
    return Variable::Client;
}

}  // namespace

const std::unordered_set<std::string>& PLAN_VARIABLES_DATE() {
    static const std::unordered_set<std::string> s = {"annee", "année", "year", "ano", "año", "anno"};
    return s;
}

const std::unordered_set<std::string>& PLAN_VARIABLES_MOIS() {
    static const std::unordered_set<std::string> s = {"mois", "month", "mes", "mese", "mês"};
    return s;
}

// Both separators count on every platform: "C:\docs\a.b.pdf" gives "a.b". "C:notes.txt" has no
// separator, so only its drive prefix is removed, which gives "notes".
std::string _plan_nom_de_base(std::string_view filepath) {
    std::string_view nom = filepath;
    const std::size_t sep = nom.find_last_of("/\\");
    if (sep != std::string_view::npos) {
        nom.remove_prefix(sep + 1);
    } else if (nom.size() >= 2 && nom[1] == ':') {
        nom.remove_prefix(2);
    }
    const std::size_t point = nom.rfind('.');
    // Leading dots alone do not start an extension: ".bashrc" is a name.
    if (point != std::string_view::npos && nom.find_first_not_of('.') < point) {
        nom = nom.substr(0, point);
    }
    return std::string(nom);
}

// Rules are tried in plan order, so an early broad rule hides later ones. The pointer aims into
// plan.regles: it is valid only while the plan lives and its rule list is not changed.
const PlanRule* plan_trouver_regle(const SortingPlan& plan, std::string_view filepath, std::string_view categorie) {
    const std::string nom_norm = _plan_normaliser_texte(_plan_nom_de_base(filepath));
    for (const PlanRule& regle : plan.regles) {
        // The type test is a plain comparison; it comes before any keyword.
        if (regle.type != "all" && regle.type != categorie) continue;
        // Declared outside the branch below because mots may point to it until the keywords have
        // been tested.
        std::vector<std::string> analyses;
        const std::vector<std::string>* mots = nullptr;
        if (regle._mots_norm) {
            mots = &*regle._mots_norm;
        } else {
            analyses = _plan_mots_cles(regle.mots);
            mots = &analyses;
        }
        // A rule with a type and no keywords takes each file of that type.
        if (mots->empty()) return &regle;
        for (const auto& mot : *mots) {
            if (_plan_mot_correspond(mot, nom_norm)) return &regle;
        }
    }
    return nullptr;
}

bool plan_besoin_date(const PlanRule& regle) {
    if (regle.annee || regle.mois) return true;
    auto it = motif_variable().globalMatch(qtexte(regle.dossier));
    while (it.hasNext()) {
        if (sorte_de(it.next().captured(1)) != Variable::Client) return true;
    }
    return false;
}

// With the folder text "Clients/" plus a client variable, the year flag set and a 2026 date,
// "2026-10-15_Durand_Devis.pdf" gives "Clients", "Durand", "2026". The six-level limit covers the
// folder text alone, so the two flags can bring the list to eight names.
std::optional<std::vector<std::string>> plan_segments_destination(const PlanRule& regle, std::string_view filepath,
                                                                  const std::optional<SortDate>& date_fichier,
                                                                  std::string_view libelle_mois,
                                                                  std::string_view libelle_sans_client) {
    // The minimum date stands for a file whose date could not be read: it
    // gives neither a year folder ("1") nor a month folder ("01_Janvier").
    const bool sans_date_lisible = date_fichier && date_fichier->is_min();
    const QString annee = date_fichier && !sans_date_lisible ? QString::number(date_fichier->year()) : QString();
    const QString mois = sans_date_lisible ? QString() : qtexte(libelle_mois);
    // Every client variable of one call gets the value the first one fixed.
    std::optional<QString> client;
    bool annee_utilisee = false;
    bool mois_utilise = false;

    std::vector<std::string> noms;
    for (const std::string& brut : _plan_segments_dossier(regle.dossier)) {
        const QString texte = qtexte(brut);
        QString rempli;
        qsizetype apres = 0;
        auto it = motif_variable().globalMatch(texte);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            rempli += texte.mid(apres, m.capturedStart() - apres);
            switch (sorte_de(m.captured(1))) {
                case Variable::Annee:
                    annee_utilisee = true;
                    rempli += annee;
                    break;
                case Variable::Mois:
                    mois_utilise = true;
                    rempli += mois;
                    break;
                case Variable::Client:
                    if (!client) {
                        const auto extrait = _plan_extraire_client(filepath);
                        client = qtexte(extrait ? *extrait : std::string(libelle_sans_client));
                    }
                    rempli += *client;
                    break;
            }
            apres = m.capturedEnd();
        }
        rempli += texte.mid(apres);
        // Cleaning after the replacement keeps a client name or month label
        // from adding a folder level or exceeding the name limit.
        std::string nom = _plan_nettoyer_segment(rempli.toStdString());
        // A variable without a value can leave the name empty; that level is dropped and deeper
        // ones move up.
        if (!nom.empty()) noms.push_back(std::move(nom));
    }
    // Tested before the flags add folders, so a rule whose own text came out empty gives no
    // destination instead of a bare year folder under the root.
    if (noms.empty()) return std::nullopt;

    if (regle.annee && !annee.isEmpty() && !annee_utilisee) {
        noms.push_back(annee.toStdString());
    }
    if (regle.mois && !mois.isEmpty() && !mois_utilise) {
        std::string nom = _plan_nettoyer_segment(mois.toStdString());
        if (!nom.empty()) noms.push_back(std::move(nom));
    }
    return noms;
}

std::optional<std::string> _plan_extraire_client(std::string_view nom_fichier) {
    // Checks the shape, not the calendar: "2026-10-15", "2026.10.15" and "20261015" pass, and so
    // does "20269999".
    thread_local const QRegularExpression date(QStringLiteral(R"(\A\d{4}[-.]?\d{2}[-.]?\d{2}\z)"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    const QStringList brutes = qtexte(_plan_nom_de_base(nom_fichier)).split(QLatin1Char('_'));
    QStringList parties;
    // Empty parts are dropped before counting, so "2026-10-15__Durand.pdf" still gives "Durand",
    // while "2026-10-15_.pdf" has a single part and no client.
    for (const QString& p : brutes) {
        const QString t = p.trimmed();
        if (!t.isEmpty()) parties.push_back(t);
    }
    if (parties.size() < 2 || !date.match(parties[0]).hasMatch()) return std::nullopt;
    std::string client = _plan_nettoyer_segment(parties[1].toStdString());
    if (client.empty()) return std::nullopt;
    return client;
}

}  // namespace quenza::sorting
