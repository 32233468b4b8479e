// Completeness and lookups of the interface text tables.

#include "platform/text_format.h"
#include "sorting/settings.h"
#include "sorting/tables.h"
#include "texts/assistant_texts.h"
#include "texts/catalogue.h"
#include "texts/enterprise_texts.h"
#include "texts/page_texts.h"
#include "texts/text_table.h"
#include "texts/texts.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <set>

namespace quenza::texts {
namespace {

// Compared in order as well as in content, with the keys of each table and with Language::all().
// FR comes first and is the reference the other languages are measured against.
const std::vector<std::string> kLangs = {"FR", "EN", "ES", "IT", "PT"};

// The folder variables of a sorting plan ({client}, {annee}, {año}...) are
// words the user types, named in each language: they are text, not
// placeholders the program fills.
std::string without_folder_variables(const std::string& text) {
    // Used by both the placeholder comparison and the formatting check. Left in, {annee} in French
    // against {año} in Spanish would count as two different placeholders.
    return QString::fromStdString(text).remove(PLAN_MOTIF_VARIABLE()).toStdString();
}

// A multiset ignores order, since a translation may move its placeholders around, but keeps
// repeats: a text naming {n} twice does not match one naming it once.
std::multiset<std::string> placeholders(const std::string& text) {
    auto names = placeholder_names(without_folder_variables(text));
    return {names.begin(), names.end()};
}

// Every French key exists in `other` with the same kind of value, the same
// list lengths and the same placeholders; and `other` holds nothing more.
void expect_same_shape(const Json& fr, const Json& other, const std::string& where) {
    // ASSERT leaves this call only, so one mismatch stops its own branch while the caller goes on
    // with the siblings. Past this line both values have the same type and can be read the same
    // way.
    ASSERT_EQ(fr.type(), other.type()) << where;
    if (fr.is_string()) {
        EXPECT_EQ(placeholders(fr.get<std::string>()), placeholders(other.get<std::string>())) << where;
        // French is also compared with itself, so an empty French text fails here too.
        EXPECT_FALSE(other.get<std::string>().empty()) << where;
    } else if (fr.is_array()) {
        // Must hold before the loop, which indexes `other` with the positions of `fr`.
        ASSERT_EQ(fr.size(), other.size()) << where;
        for (std::size_t i = 0; i < fr.size(); ++i) expect_same_shape(fr[i], other[i], where + "[" + std::to_string(i) + "]");
    } else if (fr.is_object()) {
        for (const auto& [key, value] : fr.items()) {
            // Checked before at(), which throws on a missing key and would end the whole test
            // instead of naming the key.
            ASSERT_TRUE(other.contains(key)) << where << "." << key << " missing";
            expect_same_shape(value, other.at(key), where + "." + key);
        }
        // The loop above finds keys missing from `other`; this one finds keys French lacks.
        // Together they make the two key sets equal.
        for (const auto& [key, value] : other.items()) EXPECT_TRUE(fr.contains(key)) << where << " extra " << key;
    }
}

// Dummy values for every placeholder of a text; formatting must leave no
// brace behind, which catches a misspelt or unbalanced placeholder.
void expect_formats_cleanly(const Json& value, const std::string& where) {
    if (value.is_string()) {
        const auto text = without_folder_variables(value.get<std::string>());
        std::vector<FormatArg> args;
        // The value is the same for each name: "{n} file(s)" becomes "7 file(s)". What matters is
        // that the names come from the text itself, so a brace still there afterwards was not part
        // of a placeholder that could be filled.
        for (const auto& name : placeholder_names(text)) args.emplace_back(name, 7);
        const auto out = format_text(text, args);
        EXPECT_EQ(out.find_first_of("{}"), std::string::npos) << where << ": " << out;
    } else if (value.is_array() || value.is_object()) {
        // For an array, items() gives the index as the key, so a failure in a list reads like
        // "TEXTS.FR.periods.3".
        for (const auto& [key, item] : value.items()) expect_formats_cleanly(item, where + "." + key);
    }
}

std::vector<std::string> table_names() {
    std::vector<std::string> out;
    for (const auto& t : catalogue_textes()) out.push_back(t.nom);
    return out;
}

// Returns the first table of that name, as a reference. An unknown name gives a static null value,
// which outlives the call and fails the is_object() check in the completeness test.
const Json& table_named(const std::string& name) {
    for (const auto& t : catalogue_textes())
        if (t.nom == name) return t.table;
    static const Json none;
    return none;
}

// The parameter is the table's name rather than the table, so test names and failure messages can
// show it.
class TableCompleteness : public ::testing::TestWithParam<std::string> {};

TEST_P(TableCompleteness, EveryLanguageHoldsEveryFrenchKeyWithTheSamePlaceholders) {
    const Json& table = table_named(GetParam());
    ASSERT_TRUE(table.is_object());
    std::vector<std::string> langs;
    for (const auto& [lang, map] : table.items()) langs.push_back(lang);
    // Checks the order of the languages as well as their presence. It does not stop the test, so a
    // language missing from the table then makes at() throw, which gtest reports as a failure.
    EXPECT_EQ(langs, kLangs);
    for (const auto& lang : kLangs) expect_same_shape(table.at("FR"), table.at(lang), GetParam() + "." + lang);
}

TEST_P(TableCompleteness, EveryTextFormatsWithNoBraceLeft) {
    // The help topics keep label references and two folder variables in
    // braces on purpose; their own test resolves them.
    if (GetParam() == "ENT_AIDE") GTEST_SKIP();
    const Json& table = table_named(GetParam());
    for (const auto& lang : kLangs) expect_formats_cleanly(table.at(lang), GetParam() + "." + lang);
}

// Only French puts a space before a colon; the other languages write the
// colon against its word ("Period: All files").
void expect_no_space_before_colon(const Json& value, const std::string& where) {
    if (value.is_string()) {
        const std::string text = value.get<std::string>();
        // Plain space, no-break space and narrow no-break space. The last two look like the first
        // on screen, so a colon copied from a French text could slip through a search for the
        // plain one.
        for (const std::string spaced : {" :", "\u00a0:", "\u202f:"}) {
            EXPECT_EQ(text.find(spaced), std::string::npos) << where << ": " << text;
        }
    } else if (value.is_array() || value.is_object()) {
        for (const auto& [key, item] : value.items()) expect_no_space_before_colon(item, where + "." + key);
    }
}

// French is left out of the list because there the space is correct.
TEST_P(TableCompleteness, NoSpaceBeforeAColonOutsideFrench) {
    const Json& table = table_named(GetParam());
    for (const auto& lang : {"EN", "ES", "IT", "PT"}) {
        expect_no_space_before_colon(table.at(lang), GetParam() + "." + lang);
    }
}

// The program runs on Linux: no text names Windows or its file explorer,
// in any language; what the user does there is done in the file manager.
void expect_no_windows(const Json& value, const std::string& where) {
    // Case-sensitive. Only "Windows" must be a whole word; the others match inside longer words,
    // so "Exploradores" is caught as well. The pattern is static so that it is compiled once and
    // not at each step of the recursion.
    static const QRegularExpression windows(
        QStringLiteral("\\bWindows\\b|Explorateur|Explorer|Esplora|Explorador"));
    if (value.is_string()) {
        const QString text = QString::fromStdString(value.get<std::string>());
        EXPECT_FALSE(windows.match(text).hasMatch()) << where << ": " << text.toStdString();
    } else if (value.is_array() || value.is_object()) {
        for (const auto& [key, item] : value.items()) expect_no_windows(item, where + "." + key);
    }
}

TEST_P(TableCompleteness, NoTextNamesWindowsOrItsExplorer) {
    const Json& table = table_named(GetParam());
    for (const auto& lang : kLangs) expect_no_windows(table.at(lang), GetParam() + "." + lang);
}

// Collects the strings containing `part` at any depth, in table order. It appends to `out` without
// clearing it, so the caller passes an empty vector for each search.
void strings_with(const Json& value, const std::string& part, std::vector<std::string>& out) {
    if (value.is_string()) {
        if (value.get<std::string>().find(part) != std::string::npos) out.push_back(value.get<std::string>());
    } else if (value.is_array() || value.is_object()) {
        for (const auto& [key, item] : value.items()) strings_with(item, part, out);
    }
}

// Every reminder not to undo with Ctrl+Z, in the help topics and the FAQ,
// names the file manager, in each language's own words; the Stop button
// reads in Spanish and Portuguese.
TEST(TextsTable, UndoRemindersNameTheFileManagerAndStopIsTranslated) {
    // The Italian and Portuguese entries include the preposition, so a reminder with the right
    // noun but another preposition, such as "dal gestore dei file", fails.
    const std::vector<std::pair<std::string, std::string>> file_manager = {
        {"FR", "le gestionnaire de fichiers"}, {"EN", "the file manager"}, {"ES", "el gestor de archivos"},
        {"IT", "nel gestore dei file"},        {"PT", "no gestor de ficheiros"}};
    for (const auto& [lang, words] : file_manager) {
        for (const char* name : {"ENT_AIDE", "FAQ", "ENT_TEXTS"}) {
            std::vector<std::string> reminders;
            strings_with(table_named(name).at(lang), "Ctrl+Z", reminders);
            // Without this, a table that had lost its reminders would pass, as the loop below
            // would have nothing to check.
            EXPECT_FALSE(reminders.empty()) << name << " " << lang;
            for (const auto& r : reminders) EXPECT_NE(r.find(words), std::string::npos) << name << " " << lang << ": " << r;
        }
    }
    EXPECT_EQ(texte(ES, "btn_stop"), "\u23F9 Detener");
    EXPECT_EQ(texte(PT, "btn_stop"), "\u23F9 Parar");
}

// A table added to the catalogue gets these tests without a change here. Its name becomes the end
// of the test name, so it may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Tables, TableCompleteness, ::testing::ValuesIn(table_names()),
                         [](const auto& info) { return info.param; });

// A set drops repeats, so equal sizes mean unique names. This matters because table_named() stops
// at the first match: a second table under the same name would never be checked. The list below is
// a minimum; further tables are allowed.
TEST(TextCatalogue, HoldsEveryTableOnce) {
    const std::vector<std::string> names = table_names();
    const std::set<std::string> unique(names.begin(), names.end());
    EXPECT_EQ(unique.size(), names.size());
    for (const char* name : {"TEXTS", "V42_TEXTS", "_ui_texts", "_design_texts", "TEXTES_V32", "TEXTES_PAGES",
                             "ENT_TEXTS", "ENT_AIDE", "V47_AUTO_EXISTANTS", "FAQ", "FAQ_V47", "PLAN_TEXTS"})
        EXPECT_TRUE(unique.count(name)) << name;
}

struct LanguageCase {
    const char* name;
    const char* code;
    const char* expected;
};

class LanguageValue : public ::testing::TestWithParam<LanguageCase> {};

// Blanks around the code and its case are forgiven, so " en\n" gives EN. Nothing inside is
// repaired: "E N" is not joined and "ENG" is not cut to EN; both give FR.
TEST_P(LanguageValue, FiveCodesAndFrenchForAnythingElse) {
    EXPECT_EQ(Language(GetParam().code).code(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LanguageValue,
    ::testing::Values(LanguageCase{"french", "FR", "FR"}, LanguageCase{"english", "EN", "EN"},
                      LanguageCase{"spanish", "ES", "ES"}, LanguageCase{"italian", "IT", "IT"},
                      LanguageCase{"portuguese", "PT", "PT"}, LanguageCase{"lower_case", "pt", "PT"},
                      LanguageCase{"blanks_around", " en\n", "EN"}, LanguageCase{"unknown", "DE", "FR"},
                      LanguageCase{"empty", "", "FR"}, LanguageCase{"longer", "ENG", "FR"},
                      LanguageCase{"inner_blank", "E N", "FR"}),
    [](const auto& info) { return std::string(info.param.name); });

// Besides the order, this fixes that a default Language is French and that one built from "it"
// equals the IT constant, so equality does not depend on how the code was written.
TEST(LanguageValue, ListedInMenuOrderAndComparable) {
    std::vector<std::string> codes;
    for (const Language l : Language::all()) codes.push_back(l.str());
    EXPECT_EQ(codes, kLangs);
    EXPECT_EQ(codes, LANGUES_DISPONIBLES());
    EXPECT_EQ(Language(), FR);
    EXPECT_EQ(Language("it"), IT);
    EXPECT_FALSE(Language("ES") == PT);
}

// The texts tell the user which folders to expect, while the sorting code holds the names it
// creates; the two are separate tables and must agree. Months are keyed by unpadded strings, "1"
// to "12", so "09" would not be found.
TEST(TextsTable, FolderNamesAreTheOnesTheSortCreates) {
    for (const auto& lang : kLangs) {
        const Json& map = texts_map(Language(lang));
        for (int m = 1; m <= 12; ++m) EXPECT_EQ(map.at("months").at(std::to_string(m)), month_name(lang, m)) << lang << m;
        for (const auto& key : CATEGORY_KEYS()) EXPECT_EQ(map.at("cats").at(key), category_folder_name(lang, key));
        EXPECT_EQ(map.at("folder_duplicates"), duplicates_folder_name(lang));
    }
    EXPECT_EQ(texts_map(FR).at("months").at("9"), "Septembre");
}

// Uses contains() because texte() hides a gap: for a missing key it returns the key itself, which
// is not empty.
TEST(TextsTable, LateAdditionsAreMergedIntoEveryLanguage) {
    for (const auto& lang : kLangs) {
        for (const char* key : {"nav_auto", "tel_body", "settings_tel", "v31_btn_files", "v31_err_file",
                                "v31_open_location", "undo_original_changed", "msg_undo_success_copies",
                                "history_read_error", "profile_save_failed", "close_plan_unsaved"})
            EXPECT_TRUE(texts_map(Language(lang)).contains(key)) << lang << " " << key;
    }
}

TEST(TextsTable, QuotedTextsStandAsWritten) {
    EXPECT_EQ(texte(FR, "btn_launch"), "Lancer le tri");
    // rfind with position 0 can match only at the start, so a result of 0 means the text begins
    // with this prefix.
    EXPECT_EQ(texte(EN, "btn_launch").rfind("⚡ ", 0), 0u);
    EXPECT_EQ(texte(ES, "btn_pause"), "|| Pausar");
    EXPECT_EQ(texte(IT, "btn_pause"), "|| Pausa");
    EXPECT_EQ(texte(PT, "history"), "Histórico");
    EXPECT_EQ(texte(IT, "btn_undo"), "↩️ Annulla");
    // The fourth period label carries {year}; the lookup returns it unfilled and format_text puts
    // the number in.
    const auto year = format_text(texts_map(FR).at("periods")[3].get<std::string>(), {{"year", 2026}});
    EXPECT_EQ(year, "Année en cours (2026)");
    const auto title = format_text(texte(FR, "help_title"), {{"title", "Choisissez le dossier à ranger"}});
    EXPECT_EQ(title, "Aide — Choisissez le dossier à ranger");
    EXPECT_EQ(texte(ES, "btn_ok"), "Aceptar");
    // {n} is still there because texte() returns the text as stored; filling it is left to the
    // caller.
    EXPECT_EQ(texte(PT, "msg_undo_success_copies"),
              "A operação foi anulada: {n} cópia(s) feitas pelo QUENZA foram removidas. Os seus ficheiros originais "
              "não foram tocados.");
}

TEST(TextsTable, StepTitlesAreNumberedOneToFourInEveryLanguage) {
    for (const Language lang : Language::all()) {
        for (int n = 1; n <= 4; ++n) {
            const std::string title = titre_etape(lang, n);
            EXPECT_EQ(title.rfind(std::to_string(n) + ". ", 0), 0u) << lang.code() << " " << title;
            // The number is there once: the table's own is not repeated.
            EXPECT_NE(title.substr(3).rfind(std::to_string(n) + ". ", 0), 0u) << title;
        }
    }
    EXPECT_EQ(titre_etape(FR, 1), "1. Choisissez le dossier à ranger");
    EXPECT_EQ(titre_etape(EN, 4), "4. Exclusion Filters & Date Range");
}

TEST(TextsTable, PeriodListsHaveFiveLabelsInEveryLanguage) {
    for (const Language lang : Language::all()) {
        const auto periods = texte_liste(lang, "periods");
        // Stops this test before periods[3] is read from a shorter list. The position is fixed
        // too: the label with {year} must be the fourth in each language.
        ASSERT_EQ(periods.size(), 5u) << lang.code();
        EXPECT_NE(periods[3].find("{year}"), std::string::npos) << lang.code();
    }
}

// One sample from each kind of lookup. Both the unknown code "DE" and the empty one read French,
// and {t} comes back unfilled.
TEST(TextLookup, EachLanguageReadsItsOwnText) {
    EXPECT_EQ(texte(Language("DE"), "btn_undo"), "↩️ Annuler");
    EXPECT_EQ(texte(ES, "btn_undo"), "↩️ Deshacer");
    EXPECT_EQ(texte(Language(""), "help_label"), "Aide");
    EXPECT_EQ(_t42(IT, "legal_cgv"), "Condizioni generali di vendita");
    EXPECT_EQ(_t42(FR, "legal_licence"), "Licence d’utilisation");
    EXPECT_EQ(ui_texte(EN, "eta_left"), "Time left: {t}");
    EXPECT_EQ(design_texte(PT, "profile_empty"), "O seu nome");
}

TEST(TextLookup, AMissingKeyShowsItselfAndIsReported) {
    // The record of missing texts is shared by the lookups and outlives a test, so earlier entries
    // would upset the exact count of three. It is cleared again at the end for the tests that
    // follow.
    clear_missing_texts();
    EXPECT_EQ(texte(EN, "no_such_key"), "no_such_key");
    EXPECT_EQ(ui_texte(IT, "no_such_key_either"), "no_such_key_either");
    // A page text has a section and a key; when missing, both its display and its record join them
    // with a dot.
    EXPECT_EQ(texte_page(PT, "garde", "nope"), "garde.nope");
    const auto missing = missing_texts();
    EXPECT_EQ(missing.size(), 3u);
    EXPECT_TRUE(missing.count({"TEXTS", "no_such_key"}));
    EXPECT_TRUE(missing.count({"_ui_texts", "no_such_key_either"}));
    EXPECT_TRUE(missing.count({"TEXTES_PAGES", "garde.nope"}));
    clear_missing_texts();
}

TEST(UiTexts, EveryLanguageAndCopies) {
    for (const auto& lang : kLangs) {
        // The recovery warning reads these two from this table in every language.
        EXPECT_TRUE(_ui_texts(Language(lang)).contains("msg_undo_title")) << lang;
        EXPECT_TRUE(_ui_texts(Language(lang)).contains("msg_recovery_interrupted")) << lang;
        EXPECT_TRUE(_ui_texts(Language(lang)).contains("msg_updates_not_configured")) << lang;
        EXPECT_TRUE(_design_texts(Language(lang)).contains("settings_account")) << lang;
    }
    // Compared by content, unlike _ent_textes further down, where the fallback must be the very
    // same object.
    EXPECT_EQ(_ui_texts(Language("DE")), _ui_texts(FR));
    EXPECT_EQ(_design_texts(Language("DE")), _design_texts(FR));
    // Changing one result must not reach the next caller: a text altered here, and a key erased
    // below, are both intact in a fresh call.
    Json mine = _ui_texts(FR);
    mine["close_running"] = "changed";
    EXPECT_NE(_ui_texts(FR).at("close_running"), "changed");
    Json design = _design_texts(FR);
    design.erase("home");
    EXPECT_TRUE(_design_texts(FR).contains("home"));
    // The 5 minutes must come out as "05", so the text has to ask for two digits; a bare {m} would
    // read "1 h 5".
    EXPECT_EQ(format_text(_ui_texts(EN).at("eta_hm").get<std::string>(), {{"h", 1}, {"m", 5}}), "≈ 1 h 05");
}

TEST(EnterpriseTexts, AssembledTable) {
    for (const auto& lang : kLangs) {
        const Json& map = _ent_textes(Language(lang));
        // A fixed total for each language. The completeness test accepts a key added to all five,
        // but this number must then change with it.
        EXPECT_EQ(map.size(), 210u) << lang;
        EXPECT_TRUE(map.contains("team_err_in_the_way")) << lang;
        EXPECT_EQ(map.at("tabs").size(), 5u);
        EXPECT_EQ(map.at("auto_delays").size(), 3u);
        EXPECT_EQ(map.at("auto_never").size(), 4u);
    }
    EXPECT_EQ(_ent_textes(PT).at("tile_team_off"), "Sem ligação");
    EXPECT_EQ(_ent_textes(FR).at("organize_line"),
              "Le plan de rangement ne s’applique pas ici : la page Organiser fait le tri QUENZA habituel. Pour "
              "ranger avec votre plan, utilisez l’onglet Entreprise.");
    // Compares addresses: the fallback returns the French table itself and not an equal copy.
    EXPECT_EQ(&_ent_textes(Language("DE")), &_ent_textes(FR));
    EXPECT_EQ(ent_texte(EN, "nav"), "Business");
    EXPECT_EQ(ent_texte(IT, "title"), "Azienda");
}

TEST(AssistantTexts, LanguagesAndTipsPerPage) {
    EXPECT_EQ(masc_texte(IT, "ecrire"), "Scrivi a Solvane");
    EXPECT_EQ(&_masc_textes(Language("DE")), &_masc_textes(FR));
    const std::vector<std::pair<std::string, std::size_t>> counts = {
        {"home", 3}, {"organize", 3}, {"history", 2}, {"faq", 1}, {"reviews", 1}, {"entreprise", 3}};
    for (const auto& lang : kLangs)
        for (const auto& [page, n] : counts)
            EXPECT_EQ(_masc_conseils_page(Language(lang), page).size(), n) << lang << page;
    const auto home = _masc_conseils_page(FR, "home");
    // A page with no tips of its own, and an empty page name, both get the tips of the home page.
    EXPECT_EQ(_masc_conseils_page(FR, "settings"), home);
    EXPECT_EQ(_masc_conseils_page(FR, ""), home);
    // The total is 36 in each language, so a key added to the assistant's texts changes this sum
    // even when all five languages receive it.
    for (const auto& lang : kLangs) EXPECT_EQ(_masc_textes(Language(lang)).size(), 24u + 12u) << lang;
    const auto failed = format_text(masc_texte(EN, "support_echec"), {{"email", "help@x.example"}});
    EXPECT_EQ(failed, "Sending failed (no Internet connection?). Try again, or write to help@x.example.");
}

// Samples each page reader once or twice, through typed fields for the guard texts and through
// Json keys for the others. Lower-case "en" must read as English and "DE" must give the French
// title, so these readers follow the same language rules as texte().
TEST(PageTexts, GuardCustomDatesHelpAndRecoveryInEveryLanguage) {
    EXPECT_EQ(textes_garde(EN).titre, "The previous sort is not finished");
    EXPECT_EQ(textes_garde(Language("en")).action, "Undo the previous sort first");
    EXPECT_TRUE(textes_garde(EN).message.ends_with("To continue anyway, click \"Start sorting\" again."));
    EXPECT_EQ(textes_garde(PT).action, "Anular primeiro a anterior");
    EXPECT_EQ(textes_garde(Language("DE")).titre, textes_garde(FR).titre);
    EXPECT_EQ(_date_personnalisee_textes(EN).at("off"), "Enable custom date sorting");
    EXPECT_EQ(_nettoyage_textes(IT).at("title"), "Pulizia delle sottocartelle vuote");
    EXPECT_EQ(_filtre_nom_textes(ES).at("close"), "Cerrar");
    EXPECT_EQ(_message_aucune_action(IT), "Scegli Sposta o Copia prima di avviare il riordino.");
    EXPECT_EQ(texte_page(EN, "non_traites", "titre"), "⚠️ Sorting finished with unprocessed files");
    EXPECT_EQ(texte_page(ES, "resume", "contains"), "Contiene");
}

}  // namespace
}  // namespace quenza::texts
