/*
 * Turns file names and the user's keyword lists into one common plain form and decides whether a
 * keyword hits a name. The matcher compares bytes and does no cleaning itself, so both of its
 * arguments must already have been through the normaliser; the keyword splitter does that for each
 * item it returns. No state is kept between calls.
 */
#include "sorting/plan_text.h"

#include "platform/numeric.h"

#include <QChar>
#include <QList>
#include <QString>

#include <algorithm>

namespace quenza::sorting {

namespace {

constexpr std::size_t MAX_MOTS_CLES = 50;
// Keywords this short must be whole words: "bl" would otherwise take "blanc".
constexpr std::size_t LONGUEUR_MOT_ENTIER = 3;

enum class Classe { Lettre, Chiffre, Autre };

// Upper-case letters would land in `Autre` and act as separators, so the text must be lower-cased
// before it gets here.
Classe classe_de(char16_t c) {
    if (c >= u'a' && c <= u'z') return Classe::Lettre;
    if (c >= u'0' && c <= u'9') return Classe::Chiffre;
    return Classe::Autre;
}

}  // namespace

std::string _plan_normaliser_texte(std::string_view texte) {
    if (texte.empty()) {
        return {};
    }
    const QString decompose = QString::fromUtf8(texte.data(), static_cast<qsizetype>(texte.size()))
                                  .normalized(QString::NormalizationForm_KD);
    // Dropping the marks split off by the decomposition takes accents away.
    QList<uint> points = decompose.toUcs4();
    // Done on whole code points, after the decomposition: "É" has become "E" plus an accent, and
    // only the accent has a non-zero combining class.
    points.erase(std::remove_if(points.begin(), points.end(),
                                [](uint cp) { return QChar::combiningClass(static_cast<char32_t>(cp)) != 0; }),
                 points.end());
    const QString minuscule =
        QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), points.size()).toLower();

    std::string out;
    out.reserve(static_cast<std::size_t>(minuscule.size()));
    Classe precedente = Classe::Autre;
    for (const QChar qc : minuscule) {
        const char16_t c = qc.unicode();
        const Classe classe = classe_de(c);
        // A letter with no decomposition to a-z, such as "ß", also ends up here: "Straße" gives
        // "stra e". Names and keywords are cut the same way, so they still match each other.
        if (classe == Classe::Autre) {
            precedente = Classe::Autre;
            continue;
        }
        // A new word starts after a separator and at every letter/digit change.
        if (!out.empty() && classe != precedente) {
            // Resetting `precedente` at separators makes the next character add exactly one space,
            // however long the run was, and leaves none at either end. "IMG2024__Durand.pdf"
            // becomes "img 2024 durand pdf".
            out.push_back(' ');
        }
        out.push_back(static_cast<char>(c));
        precedente = classe;
    }
    return out;
}

std::vector<std::string> _plan_mots_cles(std::string_view texte) {
    std::vector<std::string> mots;
    std::size_t debut = 0;
    // Walking one past the end closes the last item.
    for (std::size_t i = 0; i <= texte.size(); ++i) {
        if (i < texte.size() && texte[i] != ',' && texte[i] != ';' && texte[i] != '\n') {
            continue;
        }
        std::string mot = _plan_normaliser_texte(texte.substr(debut, i - debut));
        debut = i + 1;
        // Duplicates are judged after normalising, so "Facture, fact; FACTURE" gives "facture" and
        // "fact". Blank items vanish here, and the cap below therefore counts only distinct,
        // usable keywords.
        if (!mot.empty() && std::find(mots.begin(), mots.end(), mot) == mots.end()) {
            mots.push_back(std::move(mot));
        }
    }
    if (mots.size() > MAX_MOTS_CLES) {
        mots.resize(MAX_MOTS_CLES);
    }
    return mots;
}

bool _plan_mot_correspond(std::string_view mot, std::string_view nom_norm) {
    if (mot.empty() || nom_norm.empty()) {
        return false;
    }
    // The length includes inner spaces. The `tips` text of each language tells users about this
    // limit of 3, so the constant and those texts have to change together.
    const bool mot_entier = utf8_length(mot) <= LONGUEUR_MOT_ENTIER;
    // A rejected hit doesn't end the search, since a later one may qualify: "bl" fails at the
    // start of "blanc bl 7" but matches at position 6.
    for (std::size_t pos = nom_norm.find(mot); pos != std::string_view::npos; pos = nom_norm.find(mot, pos + 1)) {
        if (pos != 0 && nom_norm[pos - 1] != ' ') {
            // A hit inside a word is refused for long keywords too: "fact" matches "facture 12"
            // but not "artefact 12".
            continue;
        }
        const std::size_t fin = pos + mot.size();
        if (!mot_entier || fin == nom_norm.size() || nom_norm[fin] == ' ') {
            return true;
        }
    }
    return false;
}

}  // namespace quenza::sorting
