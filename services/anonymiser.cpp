#include "services/anonymiser.h"

#include "sorting/settings.h"

#include <QRegularExpression>
#include <QString>

#include <cstdlib>
#include <vector>

namespace quenza::services {

namespace {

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

// An absolute POSIX path or one under "~": not a slash inside a word, a
// number or a date ("et/ou", "50/100"), not the tail of an address, and not
// a lone slash. It ends as a Windows path does.
const QRegularExpression& re_chemin_posix() {
    static const QRegularExpression re(
        QStringLiteral(R"((?<![\w:/.~])~?/(?=[^\s/"'<>|])(?:[^\r\n"'<>|]|(?<=[\p{L}\p{N}])'(?=[\p{L}\p{N}]))*)"),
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
        const QString ext = e.hasMatch() ? e.captured(1).toLower() : QString();
        out += QStringLiteral("[chemin]");
        if (!ext.isEmpty() && ext != QStringLiteral("py")) out += QStringLiteral(".") + ext;
        dernier = m.capturedEnd();
    }
    out += texte.mid(dernier);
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

std::string _anonymiser(std::string_view texte) {
    QString t = q(texte);
    t = remplacer_chemins(t, RE_CHEMIN());
    t = remplacer_chemins(t, re_chemin_posix());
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
