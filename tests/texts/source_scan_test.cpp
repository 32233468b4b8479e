// The sources themselves: every text is read from the text library by key,
// no call site carries a text of its own, no code outside the library
// branches on a language, and every key a call site names exists.

#include "texts/assistant_texts.h"
#include "texts/enterprise_texts.h"
#include "texts/page_texts.h"
#include "texts/texts.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quenza::texts {
namespace {

namespace fs = std::filesystem;

struct Source {
    std::string path;  // relative to the source tree
    QString text;
};

// Every C++ source of the program (not the tests, not the benchmarks),
// comments blanked out so that an example in a comment is not a call.
std::vector<Source> program_sources() {
    const fs::path root(QUENZA_SOURCE_DIR);
    std::vector<Source> out;
    for (const char* folder :
         {"platform", "sorting", "texts", "operations", "autosort", "team", "services", "toolkit", "look", "notices",
          "plan", "pages", "enterprise", "app"}) {
        const fs::path dir = root / folder;
        if (!fs::is_directory(dir)) continue;
        for (const auto& entry : fs::directory_iterator(dir)) {
            const auto ext = entry.path().extension();
            if (ext != ".cpp" && ext != ".h") continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream buf;
            buf << in.rdbuf();
            static const QRegularExpression line_comment(QStringLiteral("//[^\\n]*"));
            out.push_back({std::string(folder) + "/" + entry.path().filename().string(),
                           QString::fromStdString(buf.str()).remove(line_comment)});
        }
    }
    return out;
}

const std::vector<Source>& sources() {
    static const std::vector<Source> all = program_sources();
    return all;
}

bool in_folder(const Source& s, const char* folder) { return s.path.rfind(std::string(folder) + "/", 0) == 0; }

QRegularExpression regex(const char* pattern) {
    return QRegularExpression(QString::fromUtf8(pattern));
}

// "path:line  matched text".
std::string where(const Source& s, const QRegularExpressionMatch& m) {
    const int line = 1 + static_cast<int>(s.text.left(m.capturedStart()).count(QLatin1Char('\n')));
    return s.path + ":" + std::to_string(line) + "  " + m.captured(0).toStdString();
}

std::vector<std::string> matches(const QRegularExpression& re, bool (*skip)(const Source&)) {
    std::vector<std::string> out;
    for (const Source& s : sources()) {
        if (skip && skip(s)) continue;
        for (auto it = re.globalMatch(s.text); it.hasNext();) out.push_back(where(s, it.next()));
    }
    return out;
}

TEST(SourceScan, FindsTheSources) {
    EXPECT_GT(sources().size(), 100u);
    bool texts_found = false;
    for (const Source& s : sources()) texts_found = texts_found || s.path == "texts/texts.cpp";
    EXPECT_TRUE(texts_found);
}

// A lookup, by any of the names the readers and their local shorthands go
// by, whose key is followed by a literal: a text kept at the call site.
TEST(SourceScan, NoLookupPassesALiteralDefault) {
    const QRegularExpression lookup = regex(
        R"re(\b(texte|texte_ou|text_or|texte_table|texte_ui|ui_texte|texte_v42|lookup_text|text_in|table_text|map_text|)re"
        R"re(t|tx|ui|_t42|design_texte|ent_texte|masc_texte|texte_de|texte_date_perso)\s*\()re"
        R"re(\s*(?:[^()";]*,\s*)?"[A-Za-z0-9_.]+"\s*,\s*")re");
    const QRegularExpression json_default = regex(R"re(\.value\(\s*"[A-Za-z0-9_]+"\s*,\s*")re");
    EXPECT_EQ(matches(lookup, nullptr), std::vector<std::string>{});
    EXPECT_EQ(matches(json_default, nullptr), std::vector<std::string>{});
}

// Language codes and language constants belong to the text library; the
// sorting rules keep theirs for the folder names they create on disk.
TEST(SourceScan, NoLanguageBranchOutsideTheTextLibrary) {
    const QRegularExpression code = regex(R"re("(FR|EN|ES|IT|PT)")re");
    const QRegularExpression constant = regex(R"re(\btexts::(FR|EN|ES|IT|PT)\b|Language::Id::)re");
    auto allowed = [](const Source& s) { return in_folder(s, "texts") || in_folder(s, "sorting"); };
    EXPECT_EQ(matches(code, allowed), std::vector<std::string>{});
    EXPECT_EQ(matches(constant, allowed), std::vector<std::string>{});
}

// Every key a call site names literally is in its table, in French (the
// completeness test then has it in every language).
TEST(SourceScan, EveryKeyACallSiteNamesExists) {
    struct Reader {
        const char* pattern;
        const Json* map;
    };
    const Json& fr_texts = texts_map(FR);
    const Json ui = _ui_texts(FR);
    const Json design = _design_texts(FR);
    const Json& v42 = V42_TEXTS().at("FR");
    const Json& ent = _ent_textes(FR);
    const Json& masc = _masc_textes(FR);
    const Reader readers[] = {
        {R"re(\btexts::texte\([^(),;]*(?:\([^()]*\))?[^(),;]*,\s*"([A-Za-z0-9_]+)"\s*\))re", &fr_texts},
        {R"re(\btexts::ui_texte\([^(),;]*(?:\([^()]*\))?[^(),;]*,\s*"([A-Za-z0-9_]+)"\s*\))re", &ui},
        {R"re(\btexts::design_texte\([^(),;]*(?:\([^()]*\))?[^(),;]*,\s*"([A-Za-z0-9_]+)"\s*\))re", &design},
        {R"re(\btexts::_t42\([^(),;]*(?:\([^()]*\))?[^(),;]*,\s*"([A-Za-z0-9_]+)"\s*\))re", &v42},
        {R"re(\btexts::ent_texte\([^(),;]*(?:\([^()]*\))?[^(),;]*,\s*"([A-Za-z0-9_]+)"\s*\))re", &ent},
        {R"re(\btexts::masc_texte\([^(),;]*(?:\([^()]*\))?[^(),;]*,\s*"([A-Za-z0-9_]+)"\s*\))re", &masc},
        {R"re(\brequired_text\([^(),;]*,\s*"TEXTS"\s*,\s*"([A-Za-z0-9_]+)"\s*\))re", &fr_texts},
        {R"re(\brequired_text\([^(),;]*,\s*"_ui_texts"\s*,\s*"([A-Za-z0-9_]+)"\s*\))re", &ui},
        {R"re(\brequired_text\([^(),;]*,\s*"design"\s*,\s*"([A-Za-z0-9_]+)"\s*\))re", &design},
        {R"re(\brequired_text\([^(),;]*,\s*"ENT_TEXTS"\s*,\s*"([A-Za-z0-9_]+)"\s*\))re", &ent},
        {R"re(\brequired_text\([^(),;]*,\s*"assistant"\s*,\s*"([A-Za-z0-9_]+)"\s*\))re", &masc},
    };
    std::vector<std::string> missing;
    std::size_t seen = 0;
    for (const Reader& r : readers) {
        const QRegularExpression re = regex(r.pattern);
        for (const Source& s : sources()) {
            for (auto it = re.globalMatch(s.text); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                ++seen;
                if (!r.map->contains(m.captured(1).toStdString())) missing.push_back(where(s, m));
            }
        }
    }
    const QRegularExpression page =
        regex(R"re(\btexts::texte_page\([^(),;]*,\s*"([a-z_]+)"\s*,\s*"([a-z_]+)"\s*\))re");
    for (const Source& s : sources()) {
        for (auto it = page.globalMatch(s.text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            ++seen;
            if (!textes_section(FR, m.captured(1).toStdString()).count(m.captured(2).toStdString()))
                missing.push_back(where(s, m));
        }
    }
    // The scan itself must see the call sites, or it proves nothing.
    EXPECT_GT(seen, 100u);
    EXPECT_EQ(missing, std::vector<std::string>{});
}

}  // namespace
}  // namespace quenza::texts
