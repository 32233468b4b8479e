/*
 * Builds the enterprise text and help tables on first use and turns help topics into display text.
 * A help topic is a pair of strings that may contain references such as {E:some.path}; each one is
 * replaced by the current label found in one of four source tables, so help wording follows the
 * interface wording. The path runs from topic lookup, through the reference scan, to the raw label
 * lookup and finally a cleanup that strips counters, placeholders and decoration. Lookups that
 * find nothing yield empty strings instead of errors. Tables are cached in function-local statics
 * and passed around by pointer or reference, so they must outlive the calls that use them.
 */
#include "texts/enterprise_texts.h"

#include "texts/plan_texts_source.h"
#include "texts/text_data.h"
#include "texts/text_table.h"
#include "texts/texts.h"

namespace quenza::texts {

namespace {

// Makes \w match accented and non-Latin letters. Without it the leading-symbol pattern in
// nettoyer_label would treat É as decoration and turn "Équipe" into "quipe".
constexpr auto kUnicode = QRegularExpression::UseUnicodePropertiesOption;

// The explicit size keeps embedded null characters and avoids a second length scan.
QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string utf8(const QString& s) {
    QByteArray b = s.toUtf8();
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

// The source map of one letter: the language's map, French when the
// language has none. No per-key fallback: a key missing there gives "".
const Json* source_table(char letter, const HelpSources& sources) {
    // E and T read the same table but interpret the path differently: E walks nested keys, while T
    // takes a position in the "tabs" array. An unknown letter gives null, and a source pointer
    // left null by the caller ends the same way, as an empty label. A new letter must also be
    // added to the pattern in AIDE_REF, or it will never be matched in help text.
    switch (letter) {
        case 'E':
        case 'T': return sources.ent;
        case 'P': return sources.plan;
        case 'X': return sources.texts;
        case 'V': return sources.v42;
        default: return nullptr;
    }
}

// Decimal index in ASCII digits only, so that "1_0" or other scripts'
// digits are not read as a tab number.
bool parse_index(std::string_view path, std::size_t& out) {
    // Nine digits at most keeps the value at or below 999999999, so the accumulation below cannot
    // overflow even a 32-bit size_t.
    if (path.empty() || path.size() > 9) return false;
    std::size_t n = 0;
    for (char c : path) {
        if (c < '0' || c > '9') return false;
        // For "12", n goes from 0 to 1 and then to 12. Leading zeros are accepted, so "02" reads
        // as 2.
        n = n * 10 + static_cast<std::size_t>(c - '0');
    }
    // Written only on success; after a false return the caller's value is unchanged.
    out = n;
    return true;
}

// Returns the label exactly as stored, still carrying its counters and placeholders. A missing
// table, key or index and a value that is not a string all give "", so callers cannot tell them
// apart.
std::string resolve_raw(Language lang, char letter, std::string_view path, const HelpSources& sources) {
    const Json* table = source_table(letter, sources);
    if (!table) return {};
    const Json& map = language_map(*table, lang);
    if (letter == 'T') {
        auto it = map.find("tabs");
        std::size_t index = 0;
        // The order of these tests matters: the iterator is checked before it is dereferenced, and
        // the index is compared only once it has been parsed. The bounds test is essential because
        // operator[] on a const JSON array does not check its range. Indexes are zero-based, so
        // "2" selects the third tab.
        if (it == map.end() || !it->is_array() || !parse_index(path, index) || index >= it->size()) return {};
        const Json& tab = (*it)[index];
        return tab.is_string() ? tab.get<std::string>() : std::string();
    }
    // Walks the tables in place with a pointer, copying nothing until the final string. For "a.b"
    // the first pass takes "a" and moves start to 2; the second finds no further dot, takes "b"
    // and leaves the loop.
    const Json* cur = &map;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = path.find('.', start);
        std::string part(path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        // Every step needs an object, so a path that runs into a string or an array before its
        // last part gives "". Arrays cannot be indexed this way; only the T letter does that.
        if (!cur->is_object()) return {};
        auto it = cur->find(part);
        if (it == cur->end()) return {};
        cur = &*it;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    // A path that stops on a group of keys instead of a single text also resolves to "".
    return cur->is_string() ? cur->get<std::string>() : std::string();
}

Json build_ent_aide() { return build_table(data::ent_aide()); }

}  // namespace

// Parsed once, on the first call, then shared. default_help_sources keeps the address of this
// table, which stays valid because the static is never rebuilt.
const Json& ENT_TEXTS() {
    static const Json table = build_table(data::ent_texts());
    return table;
}

const Json& _ent_textes(Language lang) { return language_map(ENT_TEXTS(), lang); }

std::string ent_texte(Language lang, std::string_view key) { return table_text(ENT_TEXTS(), "ENT_TEXTS", lang, key); }

const Json& ENT_AIDE() {
    static const Json table = build_ent_aide();
    return table;
}

// Group 1 is the source letter and group 2 the path: "{E:some.path}" gives "E" and "some.path",
// and "{T:2}" gives "T" and "2". Plain placeholders such as {n} have no colon and are left in the
// help text. \w also accepts digits of other scripts here, which parse_index then rejects.
const QRegularExpression& AIDE_REF() {
    static const QRegularExpression re(QStringLiteral(R"(\{([EPXVT]):([\w.]+)\})"), kUnicode);
    return re;
}

// Holds addresses, not copies, and calling it builds any of these tables not yet loaded. The
// values are positional, so their order must match the fields of HelpSources.
HelpSources default_help_sources() { return HelpSources{&ENT_TEXTS(), &plan_texts_table(), &TEXTS(), &V42_TEXTS()}; }

// Turns an interface label into words that read well inside a sentence. For example "★ Sort ({n})
// →" loses " ({n})", then "★ ", then " →", and comes out as "Sort". A label made only of symbols
// becomes "".
std::string nettoyer_label(const std::string& label) {
    static const QRegularExpression counter(QStringLiteral(R"(\s*\(\{\w+\}\))"), kUnicode);
    static const QRegularExpression placeholder(QStringLiteral(R"(\{\w+\})"), kUnicode);
    // Opening « “ and ( are spared so that a quoted or bracketed label keeps its first mark; other
    // leading symbols, including emoji, are dropped up to the first word character.
    static const QRegularExpression leading(QStringLiteral("^[^\\w«“(]+"), kUnicode);
    // Only spaces and arrows are cut at the end, so closing quotes and punctuation such as "?"
    // survive.
    static const QRegularExpression trailing(QStringLiteral("[ →]+$"), kUnicode);
    QString s = qs(label);
    // Counters go before bare placeholders: the other way round, "({n})" would be reduced to "()"
    // and the counter pattern would no longer match it.
    s.remove(counter);
    s.remove(placeholder);
    // Trimming has to come before the anchored patterns, although the leading one would also
    // remove spaces left by a deleted placeholder.
    s = s.trimmed();
    s.remove(leading);
    s.remove(trailing);
    return utf8(s.trimmed());
}

std::string ent_aide_label(Language lang, char letter, std::string_view path, const HelpSources& sources) {
    return nettoyer_label(resolve_raw(lang, letter, path, sources));
}

namespace {

// Replaces the references in a single pass from left to right. Inserted labels are not scanned
// again, so a label cannot trigger further lookups or an endless expansion.
std::string resolve_all(const std::string& text, Language lang, const HelpSources& sources) {
    // Match offsets count UTF-16 units, so the slicing is done on the QString; applying them to
    // the UTF-8 text would cut in the wrong place after the first accented letter.
    const QString in = qs(text);
    QString out;
    qsizetype last = 0;
    auto it = AIDE_REF().globalMatch(in);
    while (it.hasNext()) {
        const auto m = it.next();
        // Copies the untouched text between the previous match and this one; last always points
        // just past the part already written.
        out += in.mid(last, m.capturedStart() - last);
        const std::string letter = utf8(m.captured(1));
        // A reference that cannot be resolved disappears from the sentence, since its label is "".
        // The null-character case only guards letter[0] and leads to no table.
        out += qs(ent_aide_label(lang, letter.empty() ? '\0' : letter[0], utf8(m.captured(2)), sources));
        last = m.capturedEnd();
    }
    // Adds what follows the last reference, or the whole text when there was none.
    out += in.mid(last);
    return utf8(out);
}

}  // namespace

// Falls back to French at two levels: for the whole language when its map is missing or empty, and
// for a single topic when that topic is missing or malformed. Labels are still looked up in the
// requested language, so a French topic can contain translated button names. Both strings are
// empty when French has no usable topic either.
std::pair<std::string, std::string> ent_aide_texte(Language lang, std::string_view cle, const Json& aide,
                                                   const HelpSources& sources) {
    const Json* map = nullptr;
    auto it = aide.is_object() ? aide.find(lang.str()) : aide.end();
    // An empty object counts as no translation, so the search starts directly in French.
    if (aide.is_object() && it != aide.end() && it->is_object() && !it->empty()) map = &*it;
    const Json& fr = language_map(aide, "FR");
    if (!map) map = &fr;
    const Json* topic = nullptr;
    // Returns a pointer into aide, valid only while that table lives, or null. A topic must be an
    // array of exactly two strings; checking this here is what lets the get calls at the end run
    // without a type error.
    auto pick = [&](const Json& m) -> const Json* {
        auto t = m.find(std::string(cle));
        if (t == m.end() || !t->is_array() || t->size() != 2 || !(*t)[0].is_string() || !(*t)[1].is_string())
            return nullptr;
        return &*t;
    };
    if (map->is_object()) topic = pick(*map);
    // When map is already the French one this repeats the same failed search, which costs a lookup
    // but changes nothing.
    if (!topic && fr.is_object()) topic = pick(fr);
    if (!topic) return {};
    return {resolve_all((*topic)[0].get<std::string>(), lang, sources),
            resolve_all((*topic)[1].get<std::string>(), lang, sources)};
}

// The usual entry point, bound to the built-in tables. The longer overload takes its tables as
// arguments, so other help and label data can be passed through the same logic.
std::pair<std::string, std::string> ent_aide_texte(Language lang, std::string_view cle) {
    return ent_aide_texte(lang, cle, ENT_AIDE(), default_help_sources());
}

}  // namespace quenza::texts
