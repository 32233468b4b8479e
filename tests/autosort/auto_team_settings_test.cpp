/*
 * Checks how the settings record is read from and written to a JSON file. Loads go through
 * charger_reglages, which gives back a cleaned record, an issue code and the path of a file moved
 * aside; saves go through sauver_reglages or the AutoTeamSettingsFile writer. The fixture gives
 * each test its own folder and error log, and the tests compare files, log lines and records
 * before and after. Failing disks are played by a scoped fault on the durable write.
 */
#include "autosort/auto_team_settings.h"
#include "sorting/durable_write.h"

#include "platform/error_log.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <set>

namespace quenza::autosort {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;

// Counts newline characters, so the result is the number of finished log lines; an empty log gives
// 0.
int lignes(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

// Takes a snapshot of one folder level: a folder shows as "name/", a file as "name=bytes". Since
// the bytes are part of the string, two equal snapshots mean that no file was added, removed,
// renamed or rewritten with other content.
std::set<std::string> contenu(const fs::path& dossier) {
    std::set<std::string> noms;
    for (const auto& e : fs::directory_iterator(dossier)) {
        noms.insert(e.path().filename().string() + (e.is_directory() ? "/" : "=" + read_file(e.path())));
    }
    return noms;
}

class SettingsFile : public ::testing::Test {
protected:
    // The log sits beside the data folder and not in it, so that logging a failure doesn't change
    // what contenu(data_) returns.
    SettingsFile() {
        fs::create_directories(data_);
        init_error_log(dir_ / "erreurs.log");
    }
    // The body runs before the members are destroyed, so the log is closed ahead of the clean-up
    // of dir_.
    ~SettingsFile() override { close_error_log(); }

    std::string log() const {
        std::error_code ec;
        return fs::exists(dir_ / "erreurs.log", ec) ? read_file(dir_ / "erreurs.log") : std::string();
    }

    // Order matters: members are initialised in the order they are declared, and data_ is built
    // from dir_, file_ from data_.
    TempDir dir_;
    fs::path data_ = dir_ / "QUENZA";
    fs::path file_ = data_ / "entreprise.json";
};

TEST_F(SettingsFile, EachLoadCleansWhatItReadsLogsOnlyFailuresAndNeverWrites) {
    const std::string bom = "\xEF\xBB\xBF";
    std::string vingt_cinq = "[";
    for (int i = 1; i <= 25; ++i) {
        vingt_cinq += (i > 1 ? "," : "") + std::string("\"/d") + std::to_string(i) + "\"";
    }
    vingt_cinq += "]";

    struct Row {
        const char* name;
        std::optional<std::string> content;  // none: no file
        IssueLecture issue;
        int log_lines;
        // Changes just what the row's content must alter, so a value that should fall back is
        // checked by leaving it alone; same stands for the full defaults.
        std::function<void(AutoTeamSettings&)> expected;  // applied to the defaults
    };
    const auto same = [](AutoTeamSettings&) {};
    // Two kinds of bad input part here. Text that can't be parsed as JSON is Endommage with one
    // log line, while parsed content of the wrong shape is Lu, logs nothing and falls back to
    // defaults field by field. An array at the top level is thus read without complaint, but an
    // empty file is damaged, since no JSON value is empty.
    const std::vector<Row> rows = {
        {"no file", std::nullopt, IssueLecture::Absent, 0, same},
        {"top level is an array", "[1, 2]", IssueLecture::Lu, 0, same},
        {"top level is null", "null", IssueLecture::Lu, 0, same},
        {"top level is a text", "\"auto\"", IssueLecture::Lu, 0, same},
        {"malformed JSON", "{\"auto\": {\"actif\": true,", IssueLecture::Endommage, 1, same},
        {"invalid UTF-8 inside a text", "{\"auto\": {\"destination\": \"/x\xC3(\"}}", IssueLecture::Endommage, 1,
         same},
        {"an empty file", "", IssueLecture::Endommage, 1, same},
        {"a leading byte-order mark is read",
         bom + R"({"auto": {"actif": true, "destination": "/dest"}, "equipe": {"choix": "solo"}})", IssueLecture::Lu,
         0,
         [](AutoTeamSettings& e) {
             e.auto_.actif = true;
             e.auto_.destination = "/dest";
             e.equipe.choix = "solo";
         }},
        {"only the team block", R"({"equipe": {"mode": "equipe"}})", IssueLecture::Lu, 0,
         [](AutoTeamSettings& e) { e.equipe.mode = "equipe"; }},
        {"unknown blocks and keys are dropped",
         R"({"autre": {"x": 1}, "auto": {"inconnu": 2, "delai": 60}, "version": 3})", IssueLecture::Lu, 0,
         [](AutoTeamSettings& e) { e.auto_.delai = 60; }},
        {"a block that is not an object", R"({"auto": [1], "auto_perso": "oui", "equipe": null})", IssueLecture::Lu,
         0, same},
        {"25 watched folders keep the first 20", "{\"auto_perso\": {\"dossiers\": " + vingt_cinq + "}}",
         IssueLecture::Lu, 0,
         [](AutoTeamSettings& e) {
             for (int i = 1; i <= 20; ++i) e.auto_perso.dossiers.push_back("/d" + std::to_string(i));
         }},
        {"empty texts and other values are dropped before the count",
         R"({"auto": {"dossiers": ["/a", "", 5, null, "/b", " "]}})", IssueLecture::Lu, 0,
         [](AutoTeamSettings& e) { e.auto_.dossiers = {"/a", "/b", " "}; }},
        {"folders given as one text read as none", R"({"auto": {"dossiers": "C:\\Clients"}})", IssueLecture::Lu, 0,
         same},
        {"folders given as an object read as none", R"({"auto": {"dossiers": {"a": "/a"}}})", IssueLecture::Lu, 0,
         same},
        {"delay 45 falls back", R"({"auto": {"delai": 45}})", IssueLecture::Lu, 0, same},
        {"delay spelt as a text falls back", R"({"auto": {"delai": "60"}})", IssueLecture::Lu, 0, same},
        {"delay true falls back", R"({"auto": {"delai": true}})", IssueLecture::Lu, 0, same},
        {"delay null falls back", R"({"auto": {"delai": null}})", IssueLecture::Lu, 0, same},
        {"delay 300 stays", R"({"auto_perso": {"delai": 300}})", IssueLecture::Lu, 0,
         [](AutoTeamSettings& e) { e.auto_perso.delai = 300; }},
        {"delay 60.0 is sixty", R"({"auto": {"delai": 60.0}})", IssueLecture::Lu, 0,
         [](AutoTeamSettings& e) { e.auto_.delai = 60; }},
        {"flags take the truth of what is stored",
         R"({"auto": {"actif": 1, "notifications": 0, "demarrage": "oui"}, "auto_perso": {"actif": "", "notifications": []}})",
         IssueLecture::Lu, 0,
         [](AutoTeamSettings& e) {
             e.auto_.actif = true;
             e.auto_.notifications = false;
             e.auto_.demarrage = true;
             e.auto_perso.notifications = false;
         }},
        {"paths that are not texts read as empty",
         R"({"auto": {"destination": [1]}, "equipe": {"dossier_commun": 7}})", IssueLecture::Lu, 0, same},
        {"a mode in other letter case is poste", R"({"equipe": {"mode": "Equipe"}})", IssueLecture::Lu, 0, same},
        {"any other choice is no choice", R"({"equipe": {"choix": "team"}})", IssueLecture::Lu, 0, same},
        {"an empty choice is kept", R"({"equipe": {"choix": "", "mode": "equipe", "dossier_commun": "//nas/x"}})",
         IssueLecture::Lu, 0,
         [](AutoTeamSettings& e) {
             e.equipe.mode = "equipe";
             e.equipe.dossier_commun = "//nas/x";
         }},
    };

    for (const Row& row : rows) {
        std::error_code ec;
        // Each row starts from an empty data folder, otherwise the file set aside by a damaged row
        // would show up in the next snapshot. The log is not reset, hence the difference between
        // two counts further down.
        fs::remove_all(data_, ec);
        fs::create_directories(data_);
        if (row.content) {
            dir_.write("QUENZA/entreprise.json", *row.content);
        }
        const auto before = contenu(data_);
        const int log_before = lignes(log());

        const ChargementReglages r = charger_reglages(file_);

        AutoTeamSettings expected = reglages_defaut();
        row.expected(expected);
        EXPECT_EQ(r.config, expected) << row.name;
        EXPECT_EQ(r.issue, row.issue) << row.name;
        EXPECT_EQ(lignes(log()) - log_before, row.log_lines) << row.name;
        if (row.issue == IssueLecture::Endommage) {
            // The unreadable file is kept, byte for byte, under another name.
            EXPECT_FALSE(fs::exists(file_)) << row.name;
            ASSERT_FALSE(r.mis_de_cote.empty()) << row.name;
            EXPECT_EQ(r.mis_de_cote.parent_path(), data_) << row.name;
            // rfind with position 0 can match at the start alone, so this is a prefix test; what
            // follows the prefix is left open.
            EXPECT_EQ(r.mis_de_cote.filename().string().rfind("entreprise.json.endommage-", 0), 0u) << row.name;
            EXPECT_EQ(read_file(r.mis_de_cote), *row.content) << row.name;
            // Moving aside is a rename in the same folder: one file before, one after. A copy left
            // behind would make it two.
            EXPECT_EQ(contenu(data_).size(), before.size()) << row.name;
        } else {
            EXPECT_EQ(contenu(data_), before) << row.name;
            EXPECT_TRUE(r.mis_de_cote.empty()) << row.name;
        }
    }
}

TEST_F(SettingsFile, ASecondLoadAfterADamagedOneFindsNoFileAndLogsNothing) {
    dir_.write("QUENZA/entreprise.json", "{oops");
    const ChargementReglages first = charger_reglages(file_);
    const int after_first = lignes(log());
    // The first load moved the file away, so this one meets an empty folder and must not log the
    // same damage again.
    const ChargementReglages second = charger_reglages(file_);
    EXPECT_EQ(first.issue, IssueLecture::Endommage);
    EXPECT_EQ(second.issue, IssueLecture::Absent);
    EXPECT_EQ(after_first, 1);
    EXPECT_EQ(lignes(log()), 1);
}

TEST_F(SettingsFile, TwoDamagedFilesInOneSecondNeverShareAName) {
    dir_.write("QUENZA/entreprise.json", "{one");
    const fs::path a = charger_reglages(file_).mis_de_cote;
    // Puts a second damaged file at the freed path at once, so a name built from the time alone
    // could collide with the first and cost its content.
    dir_.write("QUENZA/entreprise.json", "{two");
    const fs::path b = charger_reglages(file_).mis_de_cote;
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_NE(a, b);
    EXPECT_EQ(read_file(a), "{one");
    EXPECT_EQ(read_file(b), "{two");
}

TEST_F(SettingsFile, AFolderAtThePathIsLoggedAndLeftAlone) {
    // Makes entreprise.json itself a folder with something in it. It can't be read as a file, yet
    // it is not moved aside as a damaged file is.
    fs::create_directories(file_ / "inside");
    const ChargementReglages r = charger_reglages(file_);
    EXPECT_EQ(r.issue, IssueLecture::Endommage);
    EXPECT_EQ(r.config, reglages_defaut());
    EXPECT_TRUE(r.mis_de_cote.empty());
    EXPECT_TRUE(fs::is_directory(file_ / "inside"));
    EXPECT_EQ(lignes(log()), 1);
}

TEST_F(SettingsFile, DefaultsShareNothing) {
    AutoTeamSettings a = reglages_defaut();
    const AutoTeamSettings b = reglages_defaut();
    a.auto_.dossiers.push_back("/x");
    a.equipe.choix = "solo";
    EXPECT_TRUE(b.auto_.dossiers.empty());
    EXPECT_TRUE(reglages_defaut().auto_.dossiers.empty());
    EXPECT_EQ(b.equipe.choix, "");
}

TEST_F(SettingsFile, SavesAreByteExactInRecordOrder) {
    ASSERT_TRUE(sauver_reglages(file_, reglages_defaut()));
    // Both engine blocks are equal by default, so one text serves twice; its closing brace is
    // indented for its place inside the outer object, and the file ends without a newline.
    const std::string bloc =
        "{\n"
        "    \"actif\": false,\n"
        "    \"dossiers\": [],\n"
        "    \"destination\": \"\",\n"
        "    \"delai\": 30,\n"
        "    \"notifications\": true,\n"
        "    \"demarrage\": false\n"
        "  }";
    EXPECT_EQ(read_file(file_), "{\n  \"auto\": " + bloc + ",\n  \"auto_perso\": " + bloc +
                                    ",\n  \"equipe\": {\n    \"mode\": \"poste\",\n    \"dossier_commun\": \"\",\n"
                                    "    \"choix\": \"\"\n  }\n}");

    AutoTeamSettings e = reglages_defaut();
    e.auto_perso.actif = true;
    e.auto_perso.dossiers = {"/home/anne/Téléchargements", "/srv/reçus"};
    e.auto_perso.delai = 300;
    e.equipe.choix = "equipe";
    ASSERT_TRUE(sauver_reglages(file_, e));
    const std::string text = read_file(file_);
    // Accented letters must be written as plain UTF-8 and not as escape sequences, with one folder
    // per line.
    EXPECT_NE(text.find("\"auto_perso\": {\n    \"actif\": true,\n    \"dossiers\": [\n"
                        "      \"/home/anne/Téléchargements\",\n      \"/srv/reçus\"\n    ],"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\"delai\": 300"), std::string::npos);
    EXPECT_EQ(charger_reglages(file_).config, e);
}

TEST_F(SettingsFile, DroppedMembersAreGoneAfterTheNextSave) {
    dir_.write("QUENZA/entreprise.json", R"({"autre": 1, "auto": {"inconnu": true, "actif": true}})");
    // Unknown members are lost at the load, not at the save: they have no place in the record, so
    // writing it back drops them from the disk.
    AutoTeamSettings e = charger_reglages(file_).config;
    ASSERT_TRUE(sauver_reglages(file_, e));
    const std::string text = read_file(file_);
    EXPECT_EQ(text.find("autre"), std::string::npos);
    EXPECT_EQ(text.find("inconnu"), std::string::npos);
    EXPECT_NE(text.find("\"actif\": true"), std::string::npos);
}

TEST_F(SettingsFile, AFailedSaveAnswersFalseAndLeavesTheOldFileWhole) {
    dir_.write("QUENZA/entreprise.json", "{\"equipe\": {\"choix\": \"solo\"}}");
    // The disk refuses the bytes: the write cannot happen.
    sorting::ScopedDurableWriteFault fault([](sorting::DurableWriteStep step, const fs::path&) {
        // Only the Write step fails; an empty error_code lets the other steps go ahead as usual.
        return step == sorting::DurableWriteStep::Write ? std::make_error_code(std::errc::no_space_on_device)
                                                        : std::error_code{};
    });
    AutoTeamSettings e = reglages_defaut();
    e.equipe.choix = "equipe";
    EXPECT_FALSE(sauver_reglages(file_, e));
    EXPECT_EQ(read_file(file_), "{\"equipe\": {\"choix\": \"solo\"}}");
}

TEST_F(SettingsFile, ADataFolderThatCannotBeMadeIsAFailedSaveNotAnException) {
    dir_.write("plain", "a file where the folder should be");
    // A regular file stands in the middle of the path, so the folders above the settings file
    // can't be created.
    EXPECT_FALSE(sauver_reglages(dir_ / "plain" / "QUENZA" / "entreprise.json", reglages_defaut()));
}

// Both engines and the workspace share one writer: a block handed in
// without a write goes with the next save, the team block kept in the
// record goes with every save, and the bytes are those of one whole-record
// save.
TEST_F(SettingsFile, TheOneWriterWritesEachBlockHandedInWithTheRestOfTheRecord) {
    AutoTeamSettings record = reglages_defaut();
    record.equipe.mode = "equipe";
    record.equipe.dossier_commun = "/srv/commun";
    // The writer works on the caller's record and not on a copy: the checks below see handed-in
    // blocks appear in record, and a change made directly to record goes out with the next save.
    // The record must therefore outlive the writer.
    AutoTeamSettingsFile fichier(file_, record);
    int echecs = 0;
    fichier.set_sur_echec([&] { ++echecs; });

    AutoSortSettings a;
    a.actif = true;
    a.dossiers = {"/home/u/Téléchargements"};
    a.destination = "/home/u/Rangé";
    AutoSortSettings p;
    p.delai = 300;
    p.demarrage = true;
    // garder_bloc puts the block in the record without touching the disk, and the save of the
    // other block below takes it along.
    fichier.garder_bloc(BlocMoteur::Particulier, p);
    EXPECT_FALSE(fs::exists(file_)) << "a block kept is not a save";
    ASSERT_TRUE(fichier.enregistrer_bloc(BlocMoteur::Entreprise, a));

    AutoTeamSettings attendu = reglages_defaut();
    attendu.auto_ = a;
    attendu.auto_perso = p;
    attendu.equipe = record.equipe;
    EXPECT_EQ(record, attendu) << "the record the program reads is the one written";
    // Writes the expected record through the plain save, so the comparison is between two files
    // and does not depend on the layout of the JSON.
    ASSERT_TRUE(sauver_reglages(dir_ / "attendu.json", attendu));
    EXPECT_EQ(read_file(file_), read_file(dir_ / "attendu.json"));

    // The workspace's own change goes out with both engines' blocks.
    record.equipe.choix = "equipe";
    ASSERT_TRUE(fichier.enregistrer());
    EXPECT_EQ(fichier.charger(), record);
    EXPECT_EQ(echecs, 0);

    // A refused write is told, and the block stays for the next save.
    {
        sorting::ScopedDurableWriteFault fault([](sorting::DurableWriteStep step, const fs::path&) {
            return step == sorting::DurableWriteStep::Write ? std::make_error_code(std::errc::no_space_on_device)
                                                            : std::error_code{};
        });
        // The refused block has already gone into the record: the file keeps the default delay,
        // and a plain enregistrer once the fault is lifted writes 60.
        a.delai = 60;
        EXPECT_FALSE(fichier.enregistrer_bloc(BlocMoteur::Entreprise, a));
    }
    EXPECT_EQ(echecs, 1);
    EXPECT_EQ(fichier.charger().auto_.delai, DELAI_DEFAUT) << "the old file is whole";
    ASSERT_TRUE(fichier.enregistrer());
    EXPECT_EQ(fichier.charger().auto_.delai, 60);
    EXPECT_EQ(fichier.charger().auto_perso, p);
}

}  // namespace
}  // namespace quenza::autosort
