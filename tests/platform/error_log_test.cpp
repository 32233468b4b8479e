#include "platform/error_log.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using quenza::test::read_file;
using quenza::test::TempDir;

namespace {

int count_lines(const std::string& s) {
    int n = 0;
    for (char c : s) {
        n += c == '\n' ? 1 : 0;
    }
    return n;
}

}  // namespace

TEST(ErrorLog, RecordFormatAndLevel) {
    TempDir dir;
    auto file = dir / "erreurs.log";
    ASSERT_TRUE(quenza::init_error_log(file));
    quenza::log_message(quenza::LogLevel::Warning, "ignored");
    quenza::log_error("Échec de la copie");
    quenza::close_error_log();
    std::string text = read_file(file);
    std::regex line(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2},\d{3} \| ERROR \| Échec de la copie\n$)");
    EXPECT_TRUE(std::regex_match(text, line)) << text;
}

TEST(ErrorLog, RotatesBeforeReachingTheLimitWithThreeBackups) {
    TempDir dir;
    auto file = dir / "erreurs.log";
    // Each record is 34 bytes of prefix + 65 of message + newline = 100 bytes.
    const std::string msg(65, 'x');
    ASSERT_TRUE(quenza::init_error_log(file, 1000, 3));
    for (int i = 0; i < 50; ++i) {
        quenza::log_error(msg);
    }
    quenza::close_error_log();
    for (const char* suffix : {"", ".1", ".2", ".3"}) {
        fs::path p = file.string() + suffix;
        ASSERT_TRUE(fs::exists(p)) << p;
        EXPECT_LT(fs::file_size(p), 1000u) << p;
    }
    EXPECT_FALSE(fs::exists(file.string() + ".4"));
    // A full backup holds 9 records: the 10th would reach 1000 >= 1000.
    EXPECT_EQ(fs::file_size(file.string() + ".1"), 900u);
}

TEST(ErrorLog, DefaultLimitIsTwoMebibytes) {
    EXPECT_EQ(quenza::ERROR_LOG_MAX_BYTES, 2097152u);
    EXPECT_EQ(quenza::ERROR_LOG_BACKUPS, 3);
}

TEST(ErrorLog, ConcurrentWritersKeepWholeLines) {
    TempDir dir;
    auto file = dir / "erreurs.log";
    ASSERT_TRUE(quenza::init_error_log(file));
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) {
                quenza::log_error("thread " + std::to_string(t) + " record " + std::to_string(i));
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    quenza::close_error_log();
    std::string text = read_file(file);
    EXPECT_EQ(count_lines(text), 1600);
    std::istringstream in(text);
    std::string l;
    std::regex line(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2},\d{3} \| ERROR \| thread \d record \d+$)");
    while (std::getline(in, l)) {
        ASSERT_TRUE(std::regex_match(l, line)) << l;
    }
}

TEST(ErrorLog, UnopenableLogDropsRecords) {
    TempDir dir;
    fs::create_directory(dir / "erreurs.log");  // a folder where the file should be
    EXPECT_FALSE(quenza::init_error_log(dir / "erreurs.log"));
    EXPECT_NO_THROW(quenza::log_error("dropped"));
    quenza::close_error_log();
}

TEST(ErrorLog, ExceptionTextIsAppended) {
    TempDir dir;
    auto file = dir / "erreurs.log";
    ASSERT_TRUE(quenza::init_error_log(file));
    try {
        throw std::runtime_error("disk full");
    } catch (...) {
        quenza::log_exception("Erreur callback");
    }
    quenza::close_error_log();
    std::string text = read_file(file);
    EXPECT_NE(text.find("| ERROR | Erreur callback"), std::string::npos);
    EXPECT_NE(text.find("disk full"), std::string::npos);
}

// A marked name stays whole on its record's line: the marks inside it,
// line ends and bytes that are not UTF-8 are written as escapes.
TEST(ErrorLog, MarkedNamesStayOnTheirLineBetweenTheirMarks) {
    struct Cas {
        const char* nom;
        std::string entree;
        std::string marque;
    };
    const Cas cas[] = {
        {"plain", "Relevé bancaire Dupont.pdf", "\x0eRelevé bancaire Dupont.pdf\x0f"},
        {"marks_inside", std::string("a\x0f b\x0e c"), "\x0e" "a\\x0f b\\x0e c\x0f"},
        {"line_ends", "a\nb\rc\td", "\x0e" "a\\x0ab\\x0dc\\x09d\x0f"},
        {"not_utf8", std::string("a\xff\xc3 b\xe2\x82"), "\x0e" "a\\xff\\xc3 b\\xe2\\x82\x0f"},
        {"empty", "", "\x0e\x0f"},
    };
    for (const Cas& c : cas) EXPECT_EQ(quenza::log_name(c.entree), c.marque) << c.nom;
    EXPECT_EQ(quenza::log_name(fs::path("Clients/Dupont SARL")), "\x0e" "Clients/Dupont SARL\x0f");

    TempDir dir;
    auto file = dir / "erreurs.log";
    ASSERT_TRUE(quenza::init_error_log(file));
    quenza::log_error("Dossier non parcouru : " + quenza::log_name(std::string("Dupont\nMartin")) + " (refus)");
    try {
        throw fs::filesystem_error("cannot copy", fs::path("Clients/a b.pdf"), fs::path("/srv/c"),
                                   std::make_error_code(std::errc::io_error));
    } catch (...) {
        quenza::log_exception("Copie :");
    }
    quenza::close_error_log();
    const std::string text = read_file(file);
    EXPECT_EQ(count_lines(text), 3) << text;
    EXPECT_NE(text.find("| ERROR | Dossier non parcouru : \x0e" "Dupont\\x0aMartin\x0f (refus)\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("[\x0e" "Clients/a b.pdf\x0f] [\x0e/srv/c\x0f]\n"), std::string::npos) << text;
}

// A text written raw into a record (a path a call site did not mark, an
// exception's message) cannot cut the record's line nor forge another: its
// control characters are escaped where the record is written, and only the
// lines of a trace the program adds itself stand below the record's line.
TEST(ErrorLog, ARawTextHoldingALineFeedStaysOnItsRecordsLine) {
    const std::string forge = "/home/jean/a\n2024-01-01 00:00:00,000 | ERROR | faux\r\tfin\x7f\xff";
    const std::string echappe = "/home/jean/a\\x0a2024-01-01 00:00:00,000 | ERROR | faux\\x0d\\x09fin\\x7f\\xff";
    TempDir dir;
    auto file = dir / "erreurs.log";
    ASSERT_TRUE(quenza::init_error_log(file));
    quenza::log_error("Rangement automatique : fichier laissé en place : " + forge);
    try {
        throw std::runtime_error("Destination injoignable : " + forge);
    } catch (...) {
        quenza::log_exception("Rangement :");
    }
    quenza::log_message(quenza::LogLevel::Error, "Avec sa pile " + quenza::log_name(forge), {"  cadre 1", forge});
    quenza::close_error_log();

    std::istringstream in(read_file(file));
    std::vector<std::string> lignes;
    for (std::string l; std::getline(in, l);) lignes.push_back(l);
    ASSERT_EQ(lignes.size(), 6u) << read_file(file);
    const std::regex debut(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2},\d{3} \| ERROR \| .*)");
    EXPECT_TRUE(std::regex_match(lignes[0], debut));
    EXPECT_EQ(lignes[0].substr(lignes[0].find(" | ERROR | ")),
              " | ERROR | Rangement automatique : fichier laissé en place : " + echappe);
    EXPECT_EQ(lignes[1].substr(lignes[1].find(" | ERROR | ")), " | ERROR | Rangement :");
    EXPECT_EQ(lignes[2].substr(0, 11), "Traceback: ");
    EXPECT_EQ(lignes[2].substr(lignes[2].size() - echappe.size() - 26), "Destination injoignable : " + echappe);
    EXPECT_EQ(lignes[3].substr(lignes[3].find(" | ERROR | ")), " | ERROR | Avec sa pile \x0e" + echappe + "\x0f")
        << "the name marks stay";
    EXPECT_EQ(lignes[4], "  cadre 1");
    EXPECT_EQ(lignes[5], echappe);
    for (std::size_t i = 1; i < lignes.size(); ++i) {
        if (i != 1 && i != 3) EXPECT_FALSE(std::regex_match(lignes[i], debut)) << "a forged record: " << lignes[i];
    }
}
