#include "services/anonymiser.h"

#include "platform/error_log.h"
#include "sorting/settings.h"
#include "sorting/tables.h"

#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace quenza::services {

namespace {

// The longest extension kept without being a known file kind.
constexpr qsizetype EXTENSION_COURTE = 3;

QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// The last component after `sep`; "" when the value ends with it.
std::string dernier_element(const std::string& valeur, char sep) {
    if (valeur.empty() || valeur.back() == sep) return {};
    const auto p = valeur.rfind(sep);
    return p == std::string::npos ? valeur : valeur.substr(p + 1);
}

// "[chemin]" or "[fichier]" and the extension, lower-cased, when it is kept.
QString remplacement(const char* quoi, const QString& extension) {
    const QString ext = extension.toLower();
    QString out = QString::fromLatin1(quoi);
    if (extension_gardee(ext.toStdString())) out += QStringLiteral(".") + ext;
    return out;
}

// An absolute POSIX path or one under "~": not a slash inside a word, a
// number or a date ("et/ou", "50/100"), not the tail of an address, and not
// a lone slash. A doubled leading slash still starts one: "//nas/partage"
// is a share as Qt writes it, and names the same folder as "/nas" here.
// It ends as a Windows path does.
const QRegularExpression& re_chemin_posix() {
    static const QRegularExpression re(
        QStringLiteral(R"((?<![\w:/.~])~?/+(?=[^\s/"'<>|])(?:[^\r\n"'<>|]|(?<=[\p{L}\p{N}])'(?=[\p{L}\p{N}]))*)"),
        QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

QString remplacer_chemins(const QString& texte, const QRegularExpression& re) {
    QString out;
    qsizetype dernier = 0;
    auto it = re.globalMatch(texte);
    while (it.hasNext()) {
        const auto m = it.next();
        out += texte.mid(dernier, m.capturedStart() - dernier);
        const auto e = RE_EXT().match(m.captured(0));
        out += remplacement("[chemin]", e.hasMatch() ? e.captured(1) : QString());
        dernier = m.capturedEnd();
    }
    out += texte.mid(dernier);
    return out;
}

// A stack frame as the C library's backtrace prints it, one a line: the
// module's full path, the symbol and offset in parentheses, then (mostly)
// the address. Only the module's base name and the parenthesis stay.
const QRegularExpression& re_cadre() {
    static const QRegularExpression re(QStringLiteral(
        R"((?m)^([ \t]*(?:#\d+[ \t]+)?)(?:[^\r\n]*/)?([^/\s()]+)\(([^()\s]*\+0x[0-9A-Fa-f]+)\)(?:[ \t]*\[0x[0-9A-Fa-f]+\])?[ \t]*$)"));
    return re;
}

const QRegularExpression& re_email() {
    static const QRegularExpression re(
        QStringLiteral(R"([\p{L}\p{N}._%+\-]+@[\p{L}\p{N}\-]+(?:\.[\p{L}\p{N}\-]+)+)"),
        QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// The characters of one part of a name; an apostrophe only between two
// letters or digits ("L'Oréal").
#define QZ_PART R"((?:[\p{L}\p{N}_\-~$()&+#!.]|(?<=[\p{L}\p{N}])['’](?=[\p{L}\p{N}])))"
// What may not stand just before a relative path or a file name: it would
// then be the middle of something else (a word, a number, an address).
#define QZ_AVANT R"((?<![\p{L}\p{N}_\-~$.\\/:@\]]))"

// Relative paths. With backslashes, anything from the first part on is a
// path, up to the end of the line as for a drive path; with slashes, a run
// that ends on a file name with an extension ("Documents/notes.txt"), or
// three parts or more holding a letter ("a/b/c"), so that "et/ou" and
// dates stay.
const QRegularExpression& re_relatif_antislash() {
    static const QRegularExpression re(
        QStringLiteral(QZ_AVANT QZ_PART R"(+\\(?:[^\r\n"'<>|]|(?<=[\p{L}\p{N}])'(?=[\p{L}\p{N}]))*)"),
        QRegularExpression::UseUnicodePropertiesOption);
    return re;
}
const QRegularExpression& re_relatif_fichier() {
    static const QRegularExpression re(
        QStringLiteral(QZ_AVANT QZ_PART R"(+/[^\r\n"<>|]*?\.([A-Za-z0-9]{1,5})(?![\p{L}\p{N}_\-+(]|\.[\p{L}\p{N}]))"),
        QRegularExpression::UseUnicodePropertiesOption);
    return re;
}
const QRegularExpression& re_relatif_dossiers() {
    static const QRegularExpression re(
        QStringLiteral(QZ_AVANT R"((?=\S*\p{L}))" QZ_PART R"(+(?:/)" QZ_PART R"(+){2,})"),
        QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// A file name: a word ending in a dot and an extension of 1 to 5 letters
// or digits, not followed by more of a name (so "libc.so.6+0x1f" and
// version numbers stay).
const QRegularExpression& re_nom_fichier() {
    static const QRegularExpression re(
        QStringLiteral(QZ_AVANT R"((?:[\p{L}\p{N}_\-~$()&+#!]|(?<=[\p{L}\p{N}])['’](?=[\p{L}\p{N}])|\.(?=[\p{L}\p{N}]))+)"
                       R"(\.([A-Za-z0-9]{1,5})(?![\p{L}\p{N}_\-+(@]|\.[\p{L}\p{N}]))"),
        QRegularExpression::UseUnicodePropertiesOption);
    return re;
}
#undef QZ_PART
#undef QZ_AVANT

bool a_une_lettre(const QString& s) {
    for (const QChar c : s) {
        if (c.isLetter()) return true;
    }
    return false;
}


QString remplacer_relatifs(const QString& texte) {
    QString t = texte;
    for (const QRegularExpression* re : {&re_relatif_antislash(), &re_relatif_fichier(), &re_relatif_dossiers()}) {
        QString out;
        qsizetype dernier = 0;
        auto it = re->globalMatch(t);
        while (it.hasNext()) {
            const auto m = it.next();
            out += t.mid(dernier, m.capturedStart() - dernier);
            QString ext = m.lastCapturedIndex() >= 1 ? m.captured(1) : QString();
            if (ext.isEmpty()) {
                const auto e = RE_EXT().match(m.captured(0));
                if (e.hasMatch()) ext = e.captured(1);
            }
            out += remplacement("[chemin]", ext);
            dernier = m.capturedEnd();
        }
        out += t.mid(dernier);
        t = out;
    }
    return t;
}

// A word before a file name that belongs to it: one that starts with a
// capital or a digit, or holds a digit ("Devis 2024 Martin.pdf"); a word in
// lower case ("le fichier") or punctuation ends the name.
bool mot_du_nom(const QString& mot) {
    if (mot.isEmpty()) return false;
    static const QString permis = QStringLiteral("_-~$()&+#!.'’");
    bool chiffre = false;
    for (const QChar c : mot) {
        if (!c.isLetterOrNumber() && !permis.contains(c)) return false;
        if (c.isDigit()) chiffre = true;
    }
    const QChar premier = mot.front();
    return chiffre || premier.isUpper() || premier == u'(';
}

QString remplacer_noms_de_fichiers(const QString& t) {
    QString out;
    qsizetype dernier = 0;
    auto it = re_nom_fichier().globalMatch(t);
    while (it.hasNext()) {
        const auto m = it.next();
        const QString ext = m.captured(1);
        const QString tige = m.captured(0).left(m.capturedLength(0) - ext.size() - 1);
        // An extension is a letter group ("pdf", "mp3", "7z"), never a
        // number ("1.1.3", "3.5").
        if (!a_une_lettre(ext) || (!ext.front().isLetter() && !a_une_lettre(tige))) continue;
        qsizetype debut = m.capturedStart();
        // Spaces inside the name: earlier words that belong to it.
        for (int mots = 0; mots < 8; ++mots) {
            qsizetype i = debut;
            if (i <= dernier || t[i - 1] != u' ') break;
            --i;
            qsizetype j = i;
            while (j > dernier && !t[j - 1].isSpace()) --j;
            if (j == i || !mot_du_nom(t.mid(j, i - j))) break;
            debut = j;
        }
        out += t.mid(dernier, debut - dernier);
        out += remplacement("[fichier]", ext);
        dernier = m.capturedEnd();
    }
    out += t.mid(dernier);
    return out;
}

// The extension of a marked name: that of its last part, as the session
// record takes it ("Clients/v1.2 notes/devis.PDF" gives "PDF"), so that a
// dotted folder or word inside the name gives nothing away.
QString extension_du_nom(const QString& nom) {
    static const QRegularExpression re(QStringLiteral(R"((?<=[^/\\.])\.([A-Za-z0-9]{1,5})$)"));
    const qsizetype barre = std::max(nom.lastIndexOf(u'/'), nom.lastIndexOf(u'\\'));
    const auto m = re.match(nom.mid(barre + 1));
    return m.hasMatch() ? m.captured(1) : QString();
}

// The names the program marked in its own records, first: each span from
// an opening mark to the next closing one on its line becomes "[chemin]"
// and its extension, whatever the name looks like. An opening mark with no
// closing one on its line (a record cut short) runs to the line end; a
// closing mark alone is dropped.
QString remplacer_noms_marques(const QString& t) {
    const QChar ouvre = QChar(static_cast<char16_t>(LOG_NAME_OPEN));
    const QChar ferme = QChar(static_cast<char16_t>(LOG_NAME_CLOSE));
    if (!t.contains(ouvre) && !t.contains(ferme)) return t;
    QString out;
    out.reserve(t.size());
    for (qsizetype i = 0; i < t.size();) {
        const QChar c = t[i];
        if (c == ferme) {
            ++i;
            continue;
        }
        if (c != ouvre) {
            out += c;
            ++i;
            continue;
        }
        qsizetype fin = i + 1;
        while (fin < t.size() && t[fin] != ferme && t[fin] != u'\n' && t[fin] != u'\r') ++fin;
        out += remplacement("[chemin]", extension_du_nom(t.mid(i + 1, fin - i - 1)));
        i = fin < t.size() && t[fin] == ferme ? fin + 1 : fin;
    }
    return out;
}

bool nom_exempte(const QString& nom) {
    const QString bas = nom.toLower();
    return bas == u"quenza" || bas == u"user" || bas == u"windows" || bas == u"admin";
}

// Byte offset of the code point that starts `n` code points before the end.
std::size_t debut_des_derniers(std::string_view s, std::size_t n) {
    std::size_t i = s.size();
    std::size_t vus = 0;
    while (i > 0 && vus < n) {
        --i;
        while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
        ++vus;
    }
    return i;
}

std::size_t points(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s) {
        if ((c & 0xC0) != 0x80) ++n;
    }
    return n;
}

}  // namespace

// An extension tells what kind of file stood there, which a report needs;
// the dotted tail of a name ("Facture.Marie") tells whose it is.
bool extension_gardee(std::string_view extension) {
    const QString ext = q(extension).toLower();
    if (ext.isEmpty() || ext == QStringLiteral("py")) return false;
    return ext.toUcs4().size() <= EXTENSION_COURTE || EXTENSION_TO_CATEGORY().count("." + ext.toStdString()) != 0;
}

std::string _anonymiser(std::string_view texte) {
    QString t = remplacer_noms_marques(q(texte));
    t.replace(re_cadre(), QStringLiteral("\\1\\2(\\3)"));
    t.replace(re_email(), QStringLiteral("[e-mail]"));
    t = remplacer_chemins(t, RE_CHEMIN());
    t = remplacer_chemins(t, re_chemin_posix());
    t = remplacer_relatifs(t);
    t = remplacer_noms_de_fichiers(t);
    const std::vector<std::string> candidats = {env("USERNAME"), dernier_element(env("USERPROFILE"), '\\'),
                                                env("USER"), env("LOGNAME"), dernier_element(env("HOME"), '/')};
    for (const std::string& candidat : candidats) {
        const QString nom = q(candidat);
        if (nom.toUcs4().size() < 3 || nom_exempte(nom)) continue;
        const QRegularExpression re(QStringLiteral("(?<![A-Za-z0-9])") + QRegularExpression::escape(nom) +
                                        QStringLiteral("(?![A-Za-z0-9])"),
                                    QRegularExpression::CaseInsensitiveOption);
        t.replace(re, QStringLiteral("[utilisateur]"));
    }
    return t.toStdString();
}

std::string _fin_par_lignes(std::string_view texte, std::size_t n) {
    if (points(texte) <= n) return std::string(texte);
    const std::string_view fin = texte.substr(debut_des_derniers(texte, n));
    const auto saut = fin.find('\n');
    if (saut == std::string_view::npos) return {};
    return std::string(fin.substr(saut + 1));
}

}  // namespace quenza::services
