/*
 * Follows the outcome of a sort or a simulation up to what the user reads. Recorded files are
 * regrouped for display, starting files without a record become the unprocessed ones, and both
 * feed a text list that can be exported as a report. Separate tests cover the path helpers, the
 * breakdown per folder and the model behind the summary window. A fixed date and one worked
 * example are shared by the list and export tests, so both are held to the same text.
 */
#include "pages/results.h"

#include "sorting/settings.h"
#include "support/temp_dir.h"
#include "texts/texts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace quenza;
using namespace quenza::pages;
using operations::DetailFichier;
using operations::SortResultDetails;

// Internal key under which duplicates are recorded. The label shown for it, such as "Doublons" or
// "Duplicates", is passed separately.
const std::string DUP(quenza::DUPLICATES_FOLDER_NAME);

// Builds the input of the regrouping: records in the order they were made, the paths known at the
// start, and names that could not be read as text.
SortResultDetails details(std::vector<DetailFichier> liste, std::vector<std::string> fichiers,
                          std::vector<std::string> illisibles = {}) {
    SortResultDetails d;
    d.liste = std::move(liste);
    for (auto& f : fichiers) d.fichiers.emplace_back(f);
    d.noms_illisibles = std::move(illisibles);
    return d;
}

// Without fin the final path stays unset, as for a file that was not moved. Passing an empty fin
// gives a path that is set but empty, which is a separate case.
DetailFichier rec(std::string groupe, std::string src, std::optional<std::string> fin = std::nullopt) {
    DetailFichier d{std::move(groupe), src, std::nullopt};
    if (fin) d.final_path = *fin;
    return d;
}

// label -> file display order, as one readable line per group.
std::vector<std::string> forme(const ResultatGroupe& r) {
    std::vector<std::string> out;
    for (const auto& g : r.groupes) {
        std::string l = g.label + ":";
        // An empty final path counts as none, so the source name is shown instead.
        for (const auto& f : g.fichiers) l += " " + nom_fichier(f.final_path && !f.final_path->empty() ? *f.final_path : f.src);
        out.push_back(l);
    }
    return out;
}

struct GroupCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char* name;
    std::optional<SortResultDetails> input;
    // Left empty to call the regrouping without a label, which tests its default.
    std::string nom_doublons;
    std::vector<std::string> groupes;
    std::vector<std::string> non_traites;
};

class Grouping : public ::testing::TestWithParam<GroupCase> {};

TEST_P(Grouping, GroupsAndUnprocessed) {
    const auto& c = GetParam();
    const auto r = c.nom_doublons.empty() ? _quenza_regrouper_details(c.input)
                                          : _quenza_regrouper_details(c.input, c.nom_doublons);
    EXPECT_EQ(forme(r), c.groupes);
    std::vector<std::string> nt;
    for (const auto& u : r.non_traites) {
        // Regrouping only finds out that a file has no record; it does not know why, so the reason
        // stays empty.
        EXPECT_EQ(u.raison, "");
        nt.push_back(u.path);
    }
    EXPECT_EQ(nt, c.non_traites);
}

// Groups sort without regard to case but by character code, so "élan" lands after "zèbre", and
// duplicates go last whatever their label. Joining a group is exact: "Doublons" merges with the
// duplicates, "doublons" does not. Files sort by the name they end with: zeta.jpg comes first
// because it became alpha_1.jpg. Names equal apart from case keep their recording order, which
// calls for a stable sort. Starting paths are matched with case, and one listed twice without a
// record is reported twice.
INSTANTIATE_TEST_SUITE_P(
    Cases, Grouping,
    ::testing::Values(
        GroupCase{"no_details", std::nullopt, "", {}, {}},
        GroupCase{"nothing_recorded", details({}, {"/s/b.txt", "/s/a.txt"}), "", {}, {"/s/b.txt", "/s/a.txt"}},
        GroupCase{"no_starting_files", details({rec("X", "/s/a.txt")}, {}), "", {"X: a.txt"}, {}},
        GroupCase{"duplicates_last_even_when_sorting_first",
                  details({rec(DUP, "/s/d.jpg"), rec("Vidéos & Films", "/s/v.mp4")}, {"/s/d.jpg", "/s/v.mp4"}),
                  "Doublons",
                  {"Vidéos & Films: v.mp4", "Doublons: d.jpg"},
                  {}},
        GroupCase{"key_equal_to_label_joins_duplicates_case_variant_does_not",
                  details({rec("Doublons", "/s/a"), rec(DUP, "/s/b"), rec("doublons", "/s/c"), rec("z", "/s/e")}, {}),
                  "Doublons",
                  {"doublons: c", "z: e", "Doublons: a b"},
                  {}},
        GroupCase{"case_variants_two_groups_first_appearance_order",
                  details({rec("images & photos\\2024", "/s/1"), rec("Images & Photos\\2024", "/s/2"),
                           rec("A", "/s/3")},
                          {}),
                  "",
                  {"A: 3", "images & photos\\2024: 1", "Images & Photos\\2024: 2"},
                  {}},
        GroupCase{"accent_after_z", details({rec("élan", "/s/1"), rec("zèbre", "/s/2")}, {}), "",
                  {"zèbre: 2", "élan: 1"}, {}},
        GroupCase{"folders_b_A_and_duplicates",
                  details({rec("b", "/s/1"), rec(DUP, "/s/2"), rec("A", "/s/3")}, {}), "Duplicates",
                  {"A: 3", "b: 1", "Duplicates: 2"}, {}},
        GroupCase{"sort_orders_by_new_name_simulation_by_source",
                  details({rec("F", "/s/zeta.jpg", "/d/F/alpha_1.jpg"), rec("F", "/s/beta.jpg", "/d/F/beta.jpg"),
                           rec("G", "C:\\s\\Zed.txt"), rec("G", "C:\\s\\abc.txt", "")},
                          {}),
                  "",
                  {"F: alpha_1.jpg beta.jpg", "G: abc.txt Zed.txt"},
                  {}},
        GroupCase{"equal_names_keep_recording_order",
                  details({rec("F", "/s/y/img.jpg"), rec("F", "/s/x/IMG.jpg")}, {}), "",
                  {"F: img.jpg IMG.jpg"}, {}},
        GroupCase{"case_differing_start_path_is_unprocessed_repeats_kept",
                  details({rec("F", "/s/A.txt")}, {"/s/A.txt", "/s/a.txt", "/s/q.txt", "/s/q.txt"}), "",
                  {"F: A.txt"}, {"/s/a.txt", "/s/q.txt", "/s/q.txt"}},
        GroupCase{"two_of_five_unprocessed_in_start_order",
                  details({rec("F", "/s/1"), rec("F", "/s/3"), rec("F", "/s/5")},
                          {"/s/1", "/s/2", "/s/3", "/s/4", "/s/5"}),
                  "", {"F: 1 3 5"}, {"/s/2", "/s/4"}},
        // A file first placed, then moved aside as a duplicate, shows only
        // where it ends.
        GroupCase{"source_recorded_twice_shown_once_where_it_ends",
                  details({rec("F", "/s/old.jpg"), rec(DUP, "/s/old.jpg"), rec("F", "/s/new.jpg")},
                          {"/s/old.jpg", "/s/new.jpg"}),
                  "", {"F: new.jpg", "Doublons: old.jpg"}, {}},
        // Names that are not text come after the failed files, as shown.
        GroupCase{"names_that_are_not_text_listed_after_failures",
                  details({rec("F", "/s/1")}, {"/s/1", "/s/2"}, {"/s/caf\\xE9.txt"}), "", {"F: 1"},
                  {"/s/2", "/s/caf\\xE9.txt"}},
        GroupCase{"only_names_that_are_not_text", details({}, {}, {"/s/\\xFF"}), "", {}, {"/s/\\xFF"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PathPieces, WindowsAndPosixForms) {
    struct Row {
        const char* path;
        const char* name;
        const char* folder;
    };
    // Both separators are understood on any platform, even mixed in one path. A drive, a share and
    // the POSIX root keep their final separator, since "D:" alone does not mean the root of the
    // drive; elsewhere it is dropped, along with a doubled one.
    const Row rows[] = {
        {"D:\\Import\\budget.xlsx", "budget.xlsx", "D:\\Import"},
        {"D:\\budget.xlsx", "budget.xlsx", "D:\\"},
        {"D:\\Import\\\\x.txt", "x.txt", "D:\\Import"},
        {"\\\\srv\\share\\a.txt", "a.txt", "\\\\srv\\share\\"},
        {"/home/u/a.txt", "a.txt", "/home/u"},
        {"/a.txt", "a.txt", "/"},
        {"D:/mixed\\sep/f", "f", "D:/mixed\\sep"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(nom_fichier(r.path), r.name) << r.path;
        EXPECT_EQ(dossier_parent(r.path), r.folder) << r.path;
    }
}

TEST(Repartition, DuplicatesMovedToLabelAndAddedOnCollision) {
    operations::Repartition r;
    r.ajouter("Images & Photos\\2024", 2);
    r.ajouter(DUP, 4);
    const auto a = repartition_affichage(r, "Duplicates");
    ASSERT_EQ(a.size(), 2u);
    // The entry keeps its position; only its key is replaced by the label.
    EXPECT_EQ(a[1], (std::pair<std::string, std::int64_t>{"Duplicates", 4}));
    EXPECT_EQ(r.compte(DUP), 4);  // the caller's map is unchanged

    operations::Repartition c;
    // A real folder can bear the same name as the duplicates label. The two entries then become
    // one line with 3 + 2 = 5 files, so no count is lost.
    c.ajouter("Doublons", 3);
    c.ajouter(DUP, 2);
    const auto b = repartition_affichage(c, "Doublons");
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].second, 5);
}

// The error count and the length of the list are set independently, because the summary must cope
// when they disagree.
ResumeEntree entree(bool sim, std::int64_t erreurs, std::size_t non_traites) {
    ResumeEntree e;
    e.is_simulation = sim;
    e.erreurs = erreurs;
    for (std::size_t i = 0; i < non_traites; ++i) {
        e.non_traites.push_back({"D:\\Import\\f" + std::to_string(i) + ".txt", ""});
    }
    return e;
}

TEST(Summary, HeadingsAndWarningBlock) {
    struct Row {
        const char* name;
        bool sim;
        std::int64_t erreurs;
        std::size_t non_traites;
        const char* titre;
        const char* fenetre;
        bool bloc;
        bool apercu;
    };
    // Either an error count or an unprocessed file is enough for the warning block, but the
    // preview needs files to name, so two errors with no list give a block without a preview. A
    // simulation shows the block too, while its heading stays the same.
    const Row rows[] = {
        {"sort_clean", false, 0, 0, "🎉 Rangement QUENZA Terminé !", "🎉 Rangement QUENZA Terminé !", false, false},
        {"sort_errors_no_list", false, 2, 0, "⚠️ Rangement terminé avec des fichiers non traités",
         "⚠️ Rangement terminé avec des fichiers non traités", true, false},
        // Files never recorded count even when the worker counted no failure.
        {"sort_unrecorded_files", false, 0, 2, "⚠️ Rangement terminé avec des fichiers non traités",
         "⚠️ Rangement terminé avec des fichiers non traités", true, true},
        {"simulation_errors_keep_heading", true, 1, 1, "🔍 Aperçu de la Simulation QUENZA",
         "🔍 Aperçu de la Simulation QUENZA", true, true},
    };
    for (const auto& r : rows) {
        const auto m = modele_resume(entree(r.sim, r.erreurs, r.non_traites));
        EXPECT_EQ(m.titre, r.titre) << r.name;
        EXPECT_EQ(m.titre_fenetre, r.fenetre) << r.name;
        EXPECT_EQ(m.avertissement, r.bloc) << r.name;
        EXPECT_EQ(!m.apercu.empty(), r.apercu) << r.name;
        if (r.bloc) {
            EXPECT_EQ(m.titre_avertissement, "⚠️ Fichiers non traités") << r.name;
        }
    }
    const auto m = modele_resume(entree(false, 2, 0));
    EXPECT_EQ(m.sous_titre, "Aucun fichier n'a été perdu : ceux qui n'ont pas pu être rangés sont restés à leur place.");
    // With an empty list, the 2 in the sentence can only come from the error count.
    EXPECT_EQ(m.corps_avertissement,
              "2 fichier(s) n’ont pas pu être traité(s). Ils n’ont pas été classés et nécessitent une vérification.");
    auto en = entree(false, 1, 0);
    en.lang = texts::EN;
    EXPECT_EQ(modele_resume(en).titre, "⚠️ Sorting finished with unprocessed files");
}

TEST(Summary, PreviewOfThreeAndOverflow) {
    EXPECT_EQ(modele_resume(entree(false, 3, 3)).apercu,
              "•  f0.txt   —   D:\\Import\n•  f1.txt   —   D:\\Import\n•  f2.txt   —   D:\\Import");
    // Five files give three preview lines and one closing line for the other 5 - 3 = 2, hence
    // three line breaks.
    const auto m = modele_resume(entree(false, 5, 5));
    EXPECT_EQ(m.apercu.substr(m.apercu.rfind('\n') + 1), "… et 2 autre(s) : voir la liste des fichiers");
    EXPECT_EQ(std::count(m.apercu.begin(), m.apercu.end(), '\n'), 3);
}

TEST(Summary, CountersColourBreakdownAndListButton) {
    auto e = entree(false, 0, 0);
    e.fichiers_valides = 1234;
    // The lines are sorted by name, and Doublons takes its alphabetical place here, unlike in the
    // file groups, where duplicates go last.
    e.repartition = {{"Images & Photos\\2024", 3}, {"Doublons", 1}, {"Autres_Fichiers", 2}};
    auto m = modele_resume(e);
    EXPECT_EQ(m.texte_fichiers, "1234");
    // The colour follows the duplicates counter, which is still 0, and not the "Doublons" entry of
    // the breakdown.
    EXPECT_EQ(m.couleur_doublons, COULEUR_DOUBLONS_AUCUN);
    ASSERT_EQ(m.lignes.size(), 3u);
    EXPECT_EQ(m.lignes[0].first, "Autres_Fichiers");
    EXPECT_EQ(m.lignes[1].first, "Doublons");
    EXPECT_EQ(m.lignes[2].first, "Images & Photos\\2024");
    // Nothing is grouped or unprocessed yet, so there is no list to open.
    EXPECT_FALSE(m.bouton_liste);
    e.doublons = 1;
    e.groupes = {{"X", {{"/s/a", std::nullopt}}}};
    m = modele_resume(e);
    EXPECT_EQ(m.couleur_doublons, COULEUR_DOUBLONS_PRESENTS);
    EXPECT_TRUE(m.bouton_liste);
    EXPECT_EQ(m.texte_vide, "Aucun fichier traité.");
}

TEST(Summary, HeightRule) {
    // Ample screens give 640 or 560 depending on the first argument. At 600 both are cut to the
    // same 480, at 500 the height is 420, and an unknown screen height leaves 560 untouched.
    EXPECT_EQ(hauteur_resume(true, 1080), 640);
    EXPECT_EQ(hauteur_resume(false, 1080), 560);
    EXPECT_EQ(hauteur_resume(true, 600), 480);
    EXPECT_EQ(hauteur_resume(false, 600), 480);
    EXPECT_EQ(hauteur_resume(true, 500), 420);
    EXPECT_EQ(hauteur_resume(false, std::nullopt), 560);
}

// A fixed date keeps the texts and file names reproducible. Only the seconds vary, and they appear
// in the export name but not in the list's heading.
SortDate moment(int s = 9) { return *SortDate::from_parts(2025, 1, 31, 14, 5, s); }

// Unprocessed files come first and show their full path, because the user has to go and find them;
// sorted files show only the folder they came from. The text uses plain line feeds, and the export
// test derives its own line endings from it.
const char* const EXEMPLE =
    "🎉 Rangement QUENZA Terminé !  —  31/01/2025 14:05\n"
    "\n"
    "⚠ Fichiers non traités  (1 fichier(s))\n"
    "   Souvent : fichier ouvert dans un autre programme, protégé, ou illisible. Fermez-le puis relancez : il sera "
    "traité.\n"
    "   •  budget.xlsx\n"
    "      Se trouve dans : D:\\Import\\budget.xlsx\n"
    "\n"
    "📂 Images & Photos\\2024  (2 fichier(s))\n"
    "   •  IMG_0001.jpg\n"
    "      Venait de : D:\\Import\n"
    "   •  plage_1.jpg   (renommé, nom d’origine : plage.jpg)\n"
    "      Venait de : D:\\Import\\Vacances\n"
    "\n"
    "📂 Doublons  (1 fichier(s))\n"
    "   •  IMG_0002.jpg\n"
    "      Venait de : D:\\Import\\Copie\n"
    "\n";

ResultatGroupe exemple_groupes() {
    // The holiday picture is recorded before IMG_0001.jpg but must be listed after it, so the
    // example also proves the sorting. budget.xlsx is among the starting files without a record,
    // which makes it the one unprocessed file.
    return _quenza_regrouper_details(
        details({rec("Images & Photos\\2024", "D:\\Import\\Vacances\\plage.jpg", "E:\\Tri\\Images & Photos\\2024\\plage_1.jpg"),
                 rec("Images & Photos\\2024", "D:\\Import\\IMG_0001.jpg", "E:\\Tri\\Images & Photos\\2024\\IMG_0001.jpg"),
                 rec(DUP, "D:\\Import\\Copie\\IMG_0002.jpg", "E:\\Tri\\Doublons\\IMG_0002.jpg")},
                {"D:\\Import\\IMG_0001.jpg", "D:\\Import\\budget.xlsx", "D:\\Import\\Vacances\\plage.jpg",
                 "D:\\Import\\Copie\\IMG_0002.jpg"}),
        "Doublons");
}

TEST(ListText, WorkedExampleAfterASort) {
    const auto g = exemple_groupes();
    EXPECT_EQ(_texte_liste(texts::FR, false, g.groupes, g.non_traites, moment()), EXEMPLE);
}

TEST(ListText, SimulationNoteSourceNamesAndEmptyResult) {
    // With nothing to list, the heading and the note that no file was moved still appear.
    EXPECT_EQ(_texte_liste(texts::FR, true, {}, {}, moment()),
              "🔍 Aperçu de la Simulation QUENZA  —  31/01/2025 14:05\n"
              "Simulation : aucun fichier n’a été déplacé. Voici ce que QUENZA ferait.\n\n");
    const std::vector<SortResultGroup> g = {{"Vidéos & Films", {{"D:\\V\\clip.mp4", std::nullopt}}}};
    // Nothing has moved in a simulation, so the folder is introduced by "Se trouve dans" instead
    // of "Venait de".
    EXPECT_EQ(_texte_liste(texts::FR, true, g, {}, moment()),
              "🔍 Aperçu de la Simulation QUENZA  —  31/01/2025 14:05\n"
              "Simulation : aucun fichier n’a été déplacé. Voici ce que QUENZA ferait.\n\n"
              "📂 Vidéos & Films  (1 fichier(s))\n"
              "   •  clip.mp4\n"
              "      Se trouve dans : D:\\V\n\n");
}

TEST(ListText, RenameNoteIsCaseSensitiveUnitsAndDefaults) {
    // Only the case of the name changes, and that still counts as a rename to be mentioned.
    const std::vector<SortResultGroup> g = {{"P", {{"D:\\a\\img.jpg", std::string("E:\\P\\IMG.JPG")}}}};
    const auto fr = _texte_liste(texts::FR, false, g, {}, moment());
    EXPECT_NE(fr.find("   •  IMG.JPG   (renommé, nom d’origine : img.jpg)\n"), std::string::npos) << fr;
    // Italian writes the unit without "(s)", so the unit can't be a fixed text shared by the
    // languages.
    EXPECT_NE(_texte_liste(texts::IT, false, g, {}, moment()).find("(1 file)"), std::string::npos);
}

// Only French sets a space before the colons of the list.
TEST(ListText, TheColonsAreWrittenAsEachLanguageWritesThem) {
    const auto g = exemple_groupes();
    const std::string en = _texte_liste(texts::EN, false, g.groupes, g.non_traites, moment());
    EXPECT_NE(en.find("      " + texts::texte(texts::EN, "v31_came_from") + ": D:\\Import\n"), std::string::npos) << en;
    EXPECT_NE(en.find("(" + texts::texte(texts::EN, "v31_renamed") + ": plage.jpg)"), std::string::npos) << en;
    // Looks through the whole text for a colon with spaces around it. The sample paths contain
    // "D:\" but no such sequence, so a hit could only come from a label. French is left out as it
    // does write colons this way.
    for (const texts::Language lang : {texts::EN, texts::ES, texts::IT, texts::PT}) {
        EXPECT_EQ(_texte_liste(lang, false, g.groupes, g.non_traites, moment()).find(" : "), std::string::npos)
            << lang.str();
    }
}

TEST(Export, GoldenBytesBomCrLfAndName) {
    test::TempDir tmp;
    const auto g = exemple_groupes();
    const auto texte = _texte_liste(texts::FR, false, g.groupes, g.non_traites, moment());
    // Two levels of this path do not exist yet.
    const auto dossier = tmp.path() / "data" / "rapports";  // parents are created
    const auto r = exporter_liste(dossier, false, texte, moment());
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.payload.filename(), "tri_2025-01-31_14-05-09.txt");
    // The UTF-8 byte order mark that opens the exported file.
    std::string attendu = "\xEF\xBB\xBF";
    // Rebuilds the expected bytes from the worked example by putting a carriage return before each
    // line feed, so list and export can't drift apart.
    for (const char* p = EXEMPLE; *p; ++p) {
        if (*p == '\n') attendu += '\r';
        attendu += *p;
    }
    EXPECT_EQ(test::read_file(r.payload), attendu);
    // A simulation changes the prefix, and the seconds are padded to two digits.
    EXPECT_EQ(nom_export(true, moment(7)), "simulation_2025-01-31_14-05-07.txt");
}

TEST(Export, SameSecondNeverReplacesAnEarlierReport) {
    test::TempDir tmp;
    // The same moment is used three times, so the names collide. The first report keeps the plain
    // name and numbering starts at -2.
    const auto a = exporter_liste(tmp.path(), false, "first\n", moment());
    const auto b = exporter_liste(tmp.path(), false, "second\n", moment());
    const auto c = exporter_liste(tmp.path(), false, "third\n", moment());
    ASSERT_TRUE(a.ok && b.ok && c.ok);
    EXPECT_EQ(b.payload.filename(), "tri_2025-01-31_14-05-09-2.txt");
    EXPECT_EQ(c.payload.filename(), "tri_2025-01-31_14-05-09-3.txt");
    // The literal is split because a hex escape takes in every hex digit that follows, and the f
    // of "first" is one. Reading the first file again after the third export shows that it was not
    // overwritten.
    EXPECT_EQ(test::read_file(a.payload), "\xEF\xBB\xBF" "first\r\n");
    EXPECT_EQ(test::read_file(b.payload), "\xEF\xBB\xBF" "second\r\n");
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(tmp.path())) ++n;
    EXPECT_EQ(n, 3u);  // no temporary file left behind
}

TEST(Export, UnusableFolderIsReportedNotThrown) {
    test::TempDir tmp;
    const auto fichier = tmp.path() / "rapports";
    // The stream is a temporary, so the text is written and the file closed by the end of this
    // statement, before the export is tried.
    std::ofstream(fichier) << "a file where the folder should be";
    // The folder can't be created because a regular file already has its name. The failure comes
    // back as ok false with a message to show, and the file must keep its content.
    const auto r = exporter_liste(fichier, false, "x\n", moment());
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.message.empty());
    EXPECT_EQ(test::read_file(fichier), "a file where the folder should be");
}

TEST(FileListTitle, CountsGroupedFilesOnly) {
    EXPECT_EQ(titre_liste_fichiers(texts::FR, {}), "Liste des fichiers  ·  0 fichier(s)");
    // Adds up all groups, 12000 + 345 = 12345, and prints the total without a thousands separator.
    std::vector<SortResultGroup> g = {{"A", std::vector<SortResultFile>(12000, {"/s/x", std::nullopt})},
                                      {"B", std::vector<SortResultFile>(345, {"/s/y", std::nullopt})}};
    EXPECT_EQ(titre_liste_fichiers(texts::FR, g), "Liste des fichiers  ·  12345 fichier(s)");
    g = {{"A", std::vector<SortResultFile>(3, {"/s/x", std::nullopt})}};
    EXPECT_EQ(titre_liste_fichiers(texts::EN, g), "List of files  ·  3 file(s)");
}

}  // namespace
