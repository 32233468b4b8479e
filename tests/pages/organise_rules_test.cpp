/*
 * Runs the checks and texts the organise page needs before a sort starts. The folder tests build a
 * real temporary tree, point LOCALAPPDATA and HOME into it, and send tables of source and
 * destination pairs through the launch check; a derived fixture repeats this with bind mounts.
 * Further tests cover the filter check, the copying of the page's controls and live settings into
 * a SortConfig, the summary lines, the shortening of paths to a width, and the period labels. An
 * alert comes back as an optional value, where no value means the launch goes on.
 */
#include "pages/organise_rules.h"
#include "sorting/paths.h"

#include "platform/text_format.h"
#include "support/temp_dir.h"
#include "texts/texts.h"

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quenza::pages {
namespace {

namespace fs = std::filesystem;

// Expected French wording keyed by alert, written out here instead of read from the text tables,
// so a changed table entry makes the tests fail. It is read with at(), which throws for an unknown
// key, so a new alert key used in a case needs its text added here.
const std::map<std::string, std::string> MESSAGES_FR = {
    {"no_action", "Veuillez choisir Déplacer ou Copier avant de lancer le tri."},
    {"msg_missing_folders_body", "Veuillez choisir un dossier source et de destination."},
    {"err_folders_access", "Le dossier source et le dossier de destination doivent exister et être accessibles."},
    {"err_folders_check", "Impossible de vérifier les dossiers sélectionnés."},
    {"protected",
     "Pour protéger le système, QUENZA ne peut pas utiliser la racine du disque système ni un dossier "
     "système critique comme source ou destination."},
    {"err_folders_nested",
     "Le dossier source et le dossier de destination ne doivent pas être identiques ni imbriqués l'un dans "
     "l'autre."},
    {"filter_name_empty", "Saisissez un nom de fichier à rechercher."},
    {"err_date_format", "Les dates doivent respecter le format AAAA-MM-JJ."},
    {"err_date_order", "La date de début doit être antérieure ou égale à la date de fin."},
};

// A tree with links, a data folder and a home folder of its own, so the
// protected set of the run is known.
struct CasDossiers {
    const char* nom;
    // Source and destination are written relative to the temporary tree and expanded by p() just
    // before the check.
    std::string source;
    std::string destination;
    // Without a value, no action has been chosen on the page, which differs from an unknown word
    // such as "delete" although both end in the same alert.
    std::optional<std::string> action;
    bool entreprise;
    const char* cle;  // nullptr: the launch goes on
};

class DossiersTest : public ::testing::Test {
protected:
    // The environment variables are already set when this body runs, because member initialisers
    // come first. That makes data/QUENZA/sub fall under the LOCALAPPDATA value and home/.config
    // under the HOME value.
    DossiersTest() {
        // Photos, photos and "Photos " have to be three separate folders, so the tree needs a file
        // system that respects case and keeps trailing spaces. Sp has no twin ending in a space,
        // which lets a case ask for "Sp " and expect it not to be found.
        for (const char* d : {"src/inner", "dst", "Photos", "Photos2", "photos", "Photos ", "Sp", "data/QUENZA/sub",
                              "Vieux/$RECYCLE.BIN/Old", "Backup/Recycler", "home/.config/app", "home/Docs"}) {
            fs::create_directories(tmp / d);
        }
        tmp.write("fichier.txt", "x");
        // The names of the three links give no hint of where they lead, so a check that compared
        // the written paths without resolving them would let their cases through.
        fs::create_directory_symlink(tmp / "src", tmp / "lien_src");
        fs::create_directory_symlink(tmp / "data/QUENZA/sub", tmp / "lien_data");
        fs::create_directory_symlink(tmp / "home/.config", tmp / "lien_config");
    }

    // Turns a case's short path into a full one: "src" becomes the src folder of the tree, while
    // "/" and "   " are handed over unchanged so that the check sees a real root and a really
    // blank field. A folder of the tree whose name starts with a space therefore can't be named
    // through it.
    std::string p(const std::string& rel) const {
        if (rel.empty() || rel.front() == '/' || rel.front() == ' ') return rel;
        return (tmp / rel).string();
    }

    // Each case through the launch check: refused with its own alert, or let
    // go on.
    void verifier(const std::vector<CasDossiers>& cas) const {
        for (const auto& c : cas) {
            // Adds the row's name to any failure below, since the rows share the same assertion
            // lines.
            SCOPED_TRACE(c.nom);
            ControlesOrganiser ctl;
            ctl.action_mode = c.action;
            ctl.tri_entreprise = c.entreprise;
            ctl.dossier_source = p(c.source);
            ctl.dossier_destination = p(c.destination);
            const auto r = _verifier_dossiers_operation(ctl);
            // A null key marks a pair that must be accepted; on failure the key of the unwanted
            // alert is printed.
            if (!c.cle) {
                EXPECT_FALSE(r.has_value()) << (r ? r->cle : "");
                continue;
            }
            // The row is failed and skipped by hand because the lines below read through r, which
            // holds nothing here. A fatal assertion would also stop the rows that follow.
            if (!r) {
                ADD_FAILURE() << "accepted";
                continue;
            }
            EXPECT_EQ(r->cle, c.cle);
            EXPECT_EQ(r->message, MESSAGES_FR.at(c.cle));
            // The two alerts about something not yet filled in are warnings, and the others are
            // errors. The title follows a different split: no_action is a warning too, yet it is
            // titled "Erreur", and only the alert about folders not chosen has a title of its own.
            const bool avertissement = r->cle == "no_action" || r->cle == "msg_missing_folders_body";
            EXPECT_EQ(r->kind, avertissement ? "warning" : "error");
            EXPECT_EQ(r->titre, r->cle == "msg_missing_folders_body" ? "Dossiers manquants" : "Erreur");
        }
    }

    // Has to stay declared before data and home: their initialisers read its path, and members are
    // built in order of declaration. In the other direction they are destroyed before the tree is.
    test::TempDir tmp;
    test::ScopedEnv data{"LOCALAPPDATA", (tmp / "data").string()};
    test::ScopedEnv home{"HOME", (tmp / "home").string()};
};

TEST_F(DossiersTest, EachCheckRefusesWithItsOwnAlertOrLetsTheLaunchGoOn) {
    // Some rows also fix the order of the checks. The root holds the whole temporary tree, so "/"
    // with dst is a nested pair as well, yet "protected" is expected, which places protection
    // before nesting. The length given with the embedded NUL keeps all 5 characters; without it
    // the text would end at "src", an acceptable folder. "src/./inner/../" comes back to src once
    // its dots are worked out. Photos and Photos2 share their first letters but are siblings, so a
    // plain prefix comparison would wrongly refuse them.
    const std::vector<CasDossiers> cas = {
        {"no action chosen", "src", "dst", std::nullopt, false, "no_action"},
        {"no action, enterprise card", "src", "dst", std::nullopt, true, nullptr},
        {"unknown action", "src", "dst", "delete", false, "no_action"},
        {"source of spaces", "   ", "dst", "move", false, "msg_missing_folders_body"},
        {"no destination", "src", "", "copy", false, "msg_missing_folders_body"},
        {"source is a file", "fichier.txt", "dst", "move", false, "err_folders_access"},
        {"source gone", "absent", "dst", "move", false, "err_folders_access"},
        {"trailing space is part of the name", "Sp ", "dst", "move", false, "err_folders_access"},
        {"embedded NUL", std::string("src\0x", 5), "dst", "move", false, "err_folders_access"},
        {"file system root", "/", "dst", "move", false, "protected"},
        {"inside the data folder", "src", "data/QUENZA/sub", "copy", false, "protected"},
        {"link into the data folder", "lien_data", "dst", "copy", false, "protected"},
        {"recycle bin on any drive", "src", "Vieux/$RECYCLE.BIN/Old", "copy", false, "protected"},
        {"recycler in any case", "src", "Backup/Recycler", "copy", false, "protected"},
        {"configuration folder", "home/.config/app", "dst", "move", false, "protected"},
        {"link to the configuration folder", "src", "lien_config", "move", false, "protected"},
        {"same folder", "src", "src", "move", false, "err_folders_nested"},
        {"same folder through a link", "lien_src", "src", "move", false, "err_folders_nested"},
        {"same folder written differently", "src", "src/./inner/../", "move", false, "err_folders_nested"},
        {"destination inside the source", "src", "src/inner", "copy", false, "err_folders_nested"},
        {"source inside the destination", "src/inner", "src", "copy", false, "err_folders_nested"},
        {"destination inside the source's link", "lien_src", "src/inner", "copy", false, "err_folders_nested"},
        {"sibling with a longer name", "Photos", "Photos2", "move", false, nullptr},
        {"names differing in case are two folders", "Photos", "photos", "move", false, nullptr},
        {"name ending in a space", "Photos ", "Photos", "move", false, nullptr},
        {"home folder's own documents", "home/Docs", "dst", "copy", false, nullptr},
        {"plain pair", "src", "dst", "copy", false, nullptr},
    };
    verifier(cas);
}

TEST_F(DossiersTest, TextsComeFromTheTablesInTheLanguageOfTheControls) {
    ControlesOrganiser ctl;
    ctl.lang = texts::EN;
    ctl.action_mode = "move";
    ctl.dossier_source = p("src");
    ctl.dossier_destination = p("src/inner");
    auto r = _verifier_dossiers_operation(ctl);
    // Fatal on purpose, as the next lines read through r.
    ASSERT_TRUE(r);
    EXPECT_EQ(r->titre, "Error");
    // The expected text is taken from the table here, so this line tests that the language of the
    // controls is followed, not the wording itself.
    EXPECT_EQ(r->message, texts::ui_texte(texts::EN, "err_folders_nested"));

    ctl.lang = texts::ES;
    // The folders are still nested at this point, so getting the no_action text also shows that
    // the action is checked before the folders.
    ctl.action_mode.reset();
    r = _verifier_dossiers_operation(ctl);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->message, "Elige Mover o Copiar antes de iniciar la clasificación.");

    // There is no German text, so the message falls back to French.
    ctl.lang = texts::Language("DE");
    r = _verifier_dossiers_operation(ctl);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->message, MESSAGES_FR.at("no_action"));
    // Compares the first 30 bytes, which end after "QUE". They are plain ASCII, so the cut can't
    // split an accented character.
    EXPECT_EQ(_message_emplacement_protege(texts::IT).substr(0, 30), "Per proteggere il sistema, QUE");
}

TEST_F(DossiersTest, WhatIsCheckedIsWhatIsCaptured) {
    // The folder whose name ends in a space is validated and sorted as
    // itself, never as its trimmed neighbour.
    ControlesOrganiser ctl;
    ctl.action_mode = "move";
    // Photos exists as well, so trimming the name would still give a valid folder and the launch
    // check alone would not notice. The captured path below is what tells the two apart.
    ctl.dossier_source = p("Photos ");
    ctl.dossier_destination = p("dst");
    EXPECT_FALSE(_verifier_dossiers_operation(ctl));
    const auto cfg = _capturer_configuration_operation(ctl, sorting::SortConfig::defaults());
    // The expected path is made canonical because the temporary directory may itself be reached
    // through a link.
    EXPECT_EQ(cfg.source, fs::canonical(tmp / "Photos ").string());

    // A source chosen through a link is captured as the folder it points to.
    ctl.dossier_source = p("lien_src") + "/";
    // The added slash must not survive: the link is resolved and the result has the same form as
    // the canonical path of src.
    EXPECT_EQ(_capturer_configuration_operation(ctl, {}).source, fs::canonical(tmp / "src").string());
    // A missing folder is resolved as far as it exists.
    ctl.dossier_destination = p("lien_src") + "/a/../b";
    // Neither a nor b exists. The link resolves to src, "a/.." cancels out and b is appended,
    // giving src/b. The expected value resolves src alone because fs::canonical fails on a path
    // that does not exist.
    EXPECT_EQ(_capturer_configuration_operation(ctl, {}).destination, (fs::canonical(tmp / "src") / "b").string());
}

// Folders of the tree shown again elsewhere by bind mounts, taken down
// before the tree goes.
class MontagesTest : public DossiersTest {
protected:
    // A bind mount needs an existing directory to land on, so the mount points are created first.
    // The base constructor has already built the folders that get mounted. "a b" puts a blank in a
    // mounted path.
    MontagesTest() {
        for (const char* d : {"vues/src_inner", "vues/src", "vues/dst", "vues/a b", "src/a b/c", "Sp/vue", "Photos/vue",
                              "Photos2/vue"}) {
            fs::create_directories(tmp / d);
        }
    }
    // This body runs before the base class destroys tmp, so the mounts are gone before the tree is
    // deleted; otherwise the deletion could reach the shown folders through them. Going backwards
    // undoes a later mount before one it may rest on, and MNT_DETACH lets go of a mount that is
    // still in use.
    ~MontagesTest() override {
        for (auto it = montes_.rbegin(); it != montes_.rend(); ++it) ::umount2(it->c_str(), MNT_DETACH);
    }
    // Shows folder de at vers as well. The mount point is recorded only after the kernel accepts
    // it, so the destructor undoes exactly what was done. The file system type and data arguments
    // are null because a bind mount ignores them.
    bool monter(const std::string& de, const std::string& vers) {
        if (::mount(p(de).c_str(), p(vers).c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
        montes_.push_back(p(vers));
        return true;
    }

private:
    // Full paths of the mount points, in the order they were mounted.
    std::vector<std::string> montes_;
};

TEST_F(MontagesTest, FoldersHoldingEachOtherThroughABindMountAreRefused) {
    // Binding usually needs privileges that an ordinary test run lacks. The chain stops at the
    // first refusal and the test is skipped instead of failed; mounts made before that point are
    // still taken down by the destructor.
    if (!monter("src/inner", "vues/src_inner") || !monter("src", "vues/src") || !monter("dst", "vues/dst") ||
        !monter("src/a b", "vues/a b") || !monter("dst", "Sp/vue") || !monter("Photos", "Photos2/vue") ||
        !monter("home/Docs", "Photos/vue")) {
        GTEST_SKIP() << "bind mounts are not allowed here";
    }
    // Resolving links does not help here: vues/src_inner is already a canonical path, though it
    // shows the same directory as src/inner. The row with a blank uses the enterprise card, which
    // shows that the card skips the question of the action but not the nesting check. The last
    // three rows guard against refusing too much: Photos contains a mount, but of home/Docs, which
    // has nothing to do with dst, and src/inner and "src/a b" share a parent without either
    // holding the other.
    const std::vector<CasDossiers> cas = {
        {"destination is the source's inner folder shown elsewhere", "src", "vues/src_inner", "move", false,
         "err_folders_nested"},
        {"source is the destination's inner folder shown elsewhere", "vues/src_inner", "src", "move", false,
         "err_folders_nested"},
        {"the same folder shown elsewhere", "vues/src", "src", "copy", false, "err_folders_nested"},
        {"destination under the source shown elsewhere", "src", "vues/src/inner", "copy", false,
         "err_folders_nested"},
        {"a blank in the mounted name", "vues/a b/c", "src", "copy", true, "err_folders_nested"},
        {"destination shown inside the source", "Sp", "dst", "move", false, "err_folders_nested"},
        {"source shown inside the destination", "Photos", "Photos2", "copy", false, "err_folders_nested"},
        {"two folders apart, one shown elsewhere", "src", "vues/dst", "move", false, nullptr},
        {"another folder shown inside the source", "Photos", "dst", "move", false, nullptr},
        {"the inner folder shown elsewhere and its sibling", "vues/src_inner", "src/a b", "move", false, nullptr},
    };
    verifier(cas);
}

TEST(CheminCommun, SharesOnlyWholeComponents) {
    // Compared letter by letter, the shared start would be "/x/photos", which is not a parent of
    // photos2. Compared by component, only "/x" remains.
    EXPECT_EQ(sorting::_chemin_commun("/x/photos", "/x/photos2"), "/x");
    EXPECT_EQ(sorting::_chemin_commun("/x/photos", "/x/photos/tri"), "/x/photos");
    EXPECT_EQ(sorting::_chemin_commun("/a", "/b"), "/");
    // Two absolute paths share at least the root, but relative ones may share nothing, and that is
    // reported as no value.
    EXPECT_EQ(sorting::_chemin_commun("a/b", "c/d"), std::nullopt);
}

struct CasFiltres {
    const char* nom;
    bool filtre;
    std::string texte;
    // Index into the period labels; 4 is the custom range, the one value for which these rows
    // expect the two dates to be read.
    int periode;
    std::string debut;
    std::string fin;
    bool entreprise;
    // Key of the expected alert, or null when the filters are accepted.
    const char* cle;
};

TEST(VerifierFiltres, NameFilterThenCustomDates) {
    // "2024-02-30" has the right shape but no such day exists, so the calendar is checked too.
    // "2024-2-5" to "2024-02-05" is a one day range: compared as text the start would sort after
    // the end, since '2' is greater than '0', so the order must be judged on the parsed dates. A
    // range with one end open has no order to check. When both the name filter and a date are
    // wrong, the name filter's alert is the one returned.
    const std::vector<CasFiltres> cas = {
        {"filter on, spaces only", true, "   ", 0, "", "", false, "filter_name_empty"},
        {"filter off, empty text", false, "", 0, "", "", false, nullptr},
        {"filter on with a word", true, " Marine ", 0, "", "", false, nullptr},
        {"dates not read outside the custom range", false, "", 1, "abc", "abc", false, nullptr},
        {"custom range, no date", false, "", 4, "", "  ", false, nullptr},
        {"custom range, start only", false, "", 4, "2024-05-01", "", false, nullptr},
        {"custom range, end only", false, "", 4, "", "2024-05-01", false, nullptr},
        {"day that does not exist", false, "", 4, "2024-02-30", "", false, "err_date_format"},
        {"no leading zeros", false, "", 4, "2024-2-5", "2024-02-05", false, nullptr},
        {"slashes", false, "", 4, "2024/02/05", "", false, "err_date_format"},
        {"a time after the day", false, "", 4, "", "2024-02-05 10:00", false, "err_date_format"},
        {"surrounding spaces", false, "", 4, "  2024-05-10 ", " 2024-05-10", false, nullptr},
        {"one day range", false, "", 4, "2024-05-10", "2024-05-10", false, nullptr},
        {"reversed range", false, "", 4, "2024-05-11", "2024-05-10", false, "err_date_order"},
        {"both unreadable: one format alert", false, "", 4, "x", "y", false, "err_date_format"},
        {"empty filter wins over the dates", true, "", 4, "x", "", false, "filter_name_empty"},
        {"enterprise card ignores the page", true, "", 4, "2024-05-11", "2024-05-10", true, nullptr},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        // Fresh controls for each row, so no setting leaks from one case into the next.
        ControlesOrganiser ctl;
        ctl.filter_name_enabled = c.filtre;
        ctl.filter_name_query = c.texte;
        ctl.period_idx = c.periode;
        ctl.date_debut = c.debut;
        ctl.date_fin = c.fin;
        ctl.tri_entreprise = c.entreprise;
        const auto r = _verifier_filtres_operation(ctl);
        if (!c.cle) {
            EXPECT_FALSE(r.has_value()) << (r ? r->cle : "");
            continue;
        }
        // Unlike the folder table, a missing alert ends the whole test here, leaving the later
        // rows unchecked.
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->cle, c.cle);
        EXPECT_EQ(r->message, MESSAGES_FR.at(c.cle));
        EXPECT_EQ(r->titre, "Erreur");
        // The key is wrapped in a string because comparing two char pointers would compare
        // addresses, not text.
        EXPECT_EQ(r->kind, std::string(c.cle) == "filter_name_empty" ? "warning" : "error");
    }
}

TEST(CapturerConfiguration, ReadsEachKeyTheWayAnOperationNeedsIt) {
    // Plays the part of the settings in force. Month format, custom dates and date modes are taken
    // from here, while the rest of what is checked comes from the page's controls.
    sorting::SortConfig live = sorting::SortConfig::defaults();
    live.format_mois = "";
    live.date_personnalisee_active = true;
    live.date_personnalisee_categories.set("Images & Photos", true);
    live.categories["Images & Photos"].date_mode = "metadata";

    ControlesOrganiser ctl;
    ctl.lang = texts::EN;
    ctl.action_mode = "copy";
    ctl.ignore_sys = false;
    // The fraction is dropped, not rounded: 512.9 is captured as 512.
    ctl.min_size = 512.9;
    ctl.period_idx = 4;
    ctl.date_debut = "  ";
    ctl.date_fin = " 2024-08-31 ";
    ctl.filter_name_enabled = true;
    // Only the outer spaces go; the two spaces inside the name are kept.
    ctl.filter_name_query = "  Marine  de Paris ";
    ctl.filter_name_mode = "Contient";  // a label, not the key
    ctl.clean_empty = false;
    ctl.categories.set("Images & Photos", {true, false, true});
    // Absent from the live settings, so there is no date mode to copy and "modification" is
    // expected below.
    ctl.categories.set("Sans_Config", {false, true, false});

    const auto cfg = _capturer_configuration_operation(ctl, live);
    EXPECT_EQ(cfg.lang, "EN");
    EXPECT_FALSE(cfg.ignore_sys);
    EXPECT_EQ(cfg.min_size_kb, 512);
    EXPECT_EQ(cfg.period_idx, 4);
    EXPECT_EQ(cfg.date_debut, "");
    EXPECT_EQ(cfg.date_fin, "2024-08-31");
    EXPECT_TRUE(cfg.filter_name_enabled);
    EXPECT_EQ(cfg.filter_name_query, "Marine  de Paris");
    EXPECT_EQ(cfg.filter_name_mode, "starts_with");
    EXPECT_FALSE(cfg.clean_empty);
    EXPECT_EQ(cfg.format_mois, "chiffre_nom");
    EXPECT_TRUE(cfg.date_personnalisee_active);
    EXPECT_EQ(cfg.date_personnalisee_categories, live.date_personnalisee_categories);
    // Two, although live holds the full default set: the categories come from the controls, and
    // live only supplies their date mode. The check is fatal because find() is dereferenced next.
    ASSERT_EQ(cfg.categories.size(), 2u);
    EXPECT_EQ(*cfg.categories.find("Images & Photos"), sorting::CategoryOptions::make(true, false, true, "metadata"));
    EXPECT_EQ(*cfg.categories.find("Sans_Config"), sorting::CategoryOptions::make(false, true, false, "modification"));
    EXPECT_EQ(cfg.plan_rangement, nullptr);
    EXPECT_FALSE(cfg.is_move);
    // The 18 keys, in their order.
    std::vector<std::string> cles;
    // Given a name so that it outlives the loop; walking the items of a temporary could read a
    // value already destroyed. The comparison below also requires the JSON type to keep insertion
    // order, as sorted keys would begin with "categories".
    const Json j = cfg.to_json();
    for (const auto& [k, v] : j.items()) cles.push_back(k);
    EXPECT_EQ(cles, (std::vector<std::string>{"lang", "source", "destination", "ignore_sys", "min_size_kb",
                                              "period_idx", "date_debut", "date_fin", "filter_name_enabled",
                                              "filter_name_query", "filter_name_mode", "clean_empty", "format_mois",
                                              "date_personnalisee_active", "date_personnalisee_categories",
                                              "categories", "plan_rangement", "is_move"}));

    ctl.filter_name_mode = "contains";
    ctl.action_mode = "move";
    EXPECT_EQ(_capturer_configuration_operation(ctl, live).filter_name_mode, "contains");
    EXPECT_TRUE(_capturer_configuration_operation(ctl, live).is_move);
    ctl.action_mode.reset();
    // No action is captured as a copy would be, with is_move false. Capturing does not refuse it;
    // that is left to the launch check.
    EXPECT_FALSE(_capturer_configuration_operation(ctl, live).is_move);
}

ControlesOrganiser exemple_resume() {
    ControlesOrganiser c;
    c.action_mode = "move";
    // One flag set is enough for a category to count as configured, so the whole default set gives
    // the 9 of the expected summary.
    for (const auto& k : sorting::SortConfig::defaults().categories) c.categories.set(k.first, {true, false, false});
    c.dossier_source = "D:/Archives/Photos";
    c.dossier_destination = "E:/Rangement";
    c.period_idx = 4;
    c.date_debut = "2024-06-01";
    c.date_fin = "2024-08-31";
    c.filter_name_enabled = true;
    c.filter_name_query = "Marine";
    c.filter_name_mode = "starts_with";
    return c;
}

// The summary reads custom dates from the live settings, not from the controls, so the two
// categories are set here.
sorting::SortConfig deux_dates_personnalisees() {
    auto live = sorting::SortConfig::defaults();
    live.date_personnalisee_active = true;
    live.date_personnalisee_categories.set("Images & Photos", true);
    live.date_personnalisee_categories.set("Vidéos & Films", true);
    return live;
}

TEST(TexteResumeConfig, MatchesTheWorkedExample) {
    const auto periodes = _periodes_traduites(texts::FR, 2024);
    // Folders are cut to their final component, D:/Archives/Photos to Photos. The year 2024 given
    // to the labels does not show, as the custom range prints its own dates.
    EXPECT_EQ(_texte_resume_config(exemple_resume(), deux_dates_personnalisees(), periodes),
              "⚙  Déplacement\n"
              "•  9 catégories configurées\n"
              "▸ Photos  →  Rangement\n"
              "▸ Taille min. : 0 Ko\n"
              "▸ Période : Période personnalisée (2024-06-01 → 2024-08-31)\n"
              "•   Filtre par nom : Marine • Commence par\n"
              "▸ Dates personnalisées : 2 catégories configurées");
}

TEST(TexteResumeConfig, EdgeLines) {
    const auto fr = _periodes_traduites(texts::FR, 2025);
    ControlesOrganiser vide;
    // Present but with no flag set, so it is not counted and the summary says 0. With the name
    // filter and custom dates off, their two lines are left out entirely, which makes five lines
    // instead of seven.
    vide.categories.set("Images & Photos", {});
    EXPECT_EQ(_texte_resume_config(vide, sorting::SortConfig::defaults(), fr),
              "⚙  Aucune action sélectionnée\n•  0 catégories configurées\n▸ —  →  —\n▸ Taille min. : 0 Ko\n"
              "▸ Période : Tous les fichiers");

    // Returns line n, counted from 0. On the last line find() gives npos, and substr clips the
    // oversized length to the end of the text: for "a\nb" and n = 1, debut is 2 and the result is
    // "b".
    auto ligne = [](const std::string& texte, int n) {
        std::size_t debut = 0;
        for (int i = 0; i < n; ++i) debut = texte.find('\n', debut) + 1;
        return texte.substr(debut, texte.find('\n', debut) - debut);
    };
    auto c = exemple_resume();
    auto live = deux_dates_personnalisees();
    c.period_idx = 3;
    EXPECT_EQ(ligne(_texte_resume_config(c, live, fr), 4), "▸ Période : Année en cours (2025)");
    c.period_idx = 4;
    c.date_fin = " ";
    EXPECT_EQ(ligne(_texte_resume_config(c, live, fr), 4), "▸ Période : Période personnalisée (2024-06-01 → —)");
    c.date_debut = "";
    EXPECT_EQ(ligne(_texte_resume_config(c, live, fr), 4), "▸ Période : Période personnalisée");
    c.period_idx = 7;
    // 7 lies beyond the five labels; the line is kept with nothing after the colon.
    EXPECT_EQ(ligne(_texte_resume_config(c, live, fr), 4), "▸ Période : ");
    c.filter_name_query = "  ";
    c.filter_name_mode = "autre";
    // A blank search shows a dash, and an unknown mode is shown as "Commence par", the same
    // fallback the capture uses.
    EXPECT_EQ(ligne(_texte_resume_config(c, live, fr), 5), "•   Filtre par nom : — • Commence par");
    // The setting itself stays active, so the line remains and reports 0.
    live.date_personnalisee_categories = {};
    EXPECT_EQ(ligne(_texte_resume_config(c, live, fr), 6), "▸ Dates personnalisées : 0 catégories configurées");
    c.dossier_source = "/";
    c.dossier_destination = "/srv/tri/";
    // The root has no final component and is shown whole, while the slash ending "/srv/tri/" is
    // ignored.
    EXPECT_EQ(ligne(_texte_resume_config(c, live, fr), 2), "▸ /  →  tri");

    c.lang = texts::EN;
    c.min_size = 512.7;
    c.action_mode = "copy";
    // The labels passed in are still the French ones; only the lines that the summary words itself
    // change language.
    const auto t = _texte_resume_config(c, live, fr);
    EXPECT_EQ(ligne(t, 0), "⚙  Copy");
    EXPECT_EQ(ligne(t, 3), "▸ Min. size: 512 Ko");
    c.lang = texts::Language("DE");  // a language outside the five reads French
    EXPECT_EQ(ligne(_texte_resume_config(c, live, fr), 3), "▸ Taille min. : 512 Ko");
    c.lang = texts::PT;
    EXPECT_EQ(ligne(_texte_resume_config(c, live, fr), 6), "▸ Datas personalizadas: 0 categorias configuradas");
}

struct CasRaccourci {
    const char* nom;
    std::string chemin;
    // Room for the text, in the unit returned by the measuring function. The row with 1 gives the
    // same result as 124, so narrower values are raised to that.
    std::int64_t largeur;
    std::string attendu;
};

TEST(RaccourcirChemin, KeepsTheFinalComponentLongest) {
    const std::string p = std::string(PREFIXE_SOURCE);
    // At 124 the room is 17 characters: the prefix, a blank and 15 for the path. "/srv/photo/2024"
    // has exactly 15; "/srv/photos/2024" has 16 and becomes "/srv/phot…/2024", 15 again. The final
    // name is kept whole while it fits, and only then loses its start. D:/Scans/Old/Scans contains
    // its final name twice, and it is the last one that must be kept, with "D:/Scans" left free to
    // fill the space before the ellipsis.
    const std::vector<CasRaccourci> cas = {
        {"empty path", "", 500, "Aucun dossier sélectionné"},
        {"fits whole", "/srv/photos", 500, p + " /srv/photos"},
        {"exactly as wide as the room", "/srv/photo/2024", 124, p + " /srv/photo/2024"},  // 17 characters
        {"one character too wide", "/srv/photos/2024", 124, p + " /srv/phot…/2024"},
        {"left part shortened", "E:/Archives/Scans", 124, p + " E:/Archi…/Scans"},
        {"narrow label reads 124", "E:/Archives/Scans", 1, p + " E:/Archi…/Scans"},
        {"final name shortened from its start", "D:/Users/Me/Documents/Projets/Rapport-annuel", 124,
         p + " …/…pport-annuel"},
        {"the final component's own place", "D:/Scans/Old/Scans", 124, p + " D:/Scans…/Scans"},
        {"trailing separator", "D:/Scans/Old/Scans/", 124, p + " D:/Scans…/Scans"},
        {"one-letter final name", "/home/utilisateur/donnees/a", 124, p + " /home/utilis…/a"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        EXPECT_EQ(_raccourcir_chemin_affiche(c.chemin, PREFIXE_SOURCE, c.largeur, mesure_estimee,
                                             "Aucun dossier sélectionné"),
                  c.attendu);
    }
}

TEST(RaccourcirChemin, AFontTooWideForAnyCandidateShowsTheLastEightCharacters) {
    // Reports 10000 for any text against a room of 300, so no candidate can fit and the search has
    // to end in its fallback: "Rapport-annuel" leaves "t-annuel", and "Court", shorter than eight,
    // stays whole.
    const MesureTexte enorme = [](const std::string&) { return std::int64_t{10000}; };
    EXPECT_EQ(_raccourcir_chemin_affiche("/srv/Rapport-annuel", PREFIXE_DESTINATION, 300, enorme, "-"),
              std::string(PREFIXE_DESTINATION) + " …/t-annuel");
    EXPECT_EQ(_raccourcir_chemin_affiche("/srv/Court", PREFIXE_DESTINATION, 300, enorme, "-"),
              std::string(PREFIXE_DESTINATION) + " …/Court");
}

TEST(PeriodesTraduites, FillTheYearOfTheCall) {
    const auto fr = _periodes_traduites(texts::FR, 2026);
    // Fatal, as the entries are indexed right after.
    ASSERT_EQ(fr.size(), 5u);
    EXPECT_EQ(fr[0], "Tous les fichiers");
    EXPECT_EQ(fr[3], "Année en cours (2026)");
    EXPECT_EQ(_periodes_traduites(texts::FR, 2027)[3], "Année en cours (2027)");

    // Builds the expected label from the raw table entry, which shows that the year is filled in
    // when the labels are requested.
    EXPECT_EQ(_periodes_traduites(texts::EN, 2026)[3], format_text(texts::texte_liste(texts::EN, "periods")[3], {{"year", 2026}}));
    EXPECT_EQ(_periodes_traduites(texts::Language("XX"), 2026)[3], "Année en cours (2026)");
}

TEST(IndicePeriodeMenu, TheMenusOwnLabelsDecide) {
    // Labels built last year still name their period after New Year.
    const auto menu = _periodes_traduites(texts::FR, 2025);
    EXPECT_EQ(_indice_periode_menu(menu, "Année en cours (2025)"), 3);
    EXPECT_EQ(_indice_periode_menu(menu, "Tous les fichiers"), 0);
    // The label is compared with the menu's own texts. One that is not among them gives no index,
    // not a default period.
    EXPECT_EQ(_indice_periode_menu(menu, "Année en cours (2026)"), std::nullopt);
}

}  // namespace
}  // namespace quenza::pages
