/*
 * Passes single log lines and whole log extracts to _anonymiser and compares the result with an
 * exact expected text, in which a path has become [chemin], a bare file name [fichier], an e-mail
 * address [e-mail] and the user's name [utilisateur]. The user's name comes from environment
 * variables, so a test sets them before its first call. Names wrapped by log_name travel between
 * two marks and follow a rule of their own, while unmarked text is recognised by its shape. The
 * last test covers _fin_par_lignes, which cuts the tail of a text at a line start.
 */
#include "services/anonymiser.h"

#include "platform/error_log.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace quenza::services {
namespace {

// The user's names as a Linux session and a Windows one would give them.
struct Utilisateur {
    // Five variables carry the same name, so the results depend neither on which of them is read
    // nor on the account that runs the tests. A test keeps the object as a local variable for as
    // long as it calls _anonymiser.
    test::ScopedEnv username{"USERNAME", "solene"};
    test::ScopedEnv profile{"USERPROFILE", "C:\\Users\\solene"};
    test::ScopedEnv user{"USER", "solene"};
    test::ScopedEnv logname{"LOGNAME", "solene"};
    test::ScopedEnv home{"HOME", "/home/solene"};
};

// One row of a table: the name printed when the row fails, the text given and the exact text
// expected. The pointers refer to string literals, so a text built at run time needs a row type
// that owns its string, as some tests below have.
struct Ligne {
    const char* nom;
    const char* entree;
    const char* sortie;
};

// A path loses its folders and its name and keeps a lower-cased extension, so IMG.JPG leaves
// [chemin].jpg. Text without the shape of a path, such as 50/100, 05/03/2026 or a slash between
// spaces, must come out unchanged.
TEST(Anonymiser, PathsBecomeTheirExtension) {
    Utilisateur u;
    // Paths may contain spaces, so an unquoted one runs on into the words behind it. The Windows
    // row ending in "puis autre chose" loses those words but keeps the next line. In
    // posix_with_spaces the path takes the space and hyphen after .pdf and stops at the > sign,
    // which leaves "[chemin].pdf> refus". In the filesystem error, two bracketed paths collapse
    // into one replacement with one extension.
    const Ligne lignes[] = {
        {"windows_path", "Echec C:\\Users\\x\\Photos\\IMG.JPG", "Echec [chemin].jpg"},
        {"windows_forward_slashes", "C:/Users/x/doc.PDF", "[chemin].pdf"},
        {"windows_share", "\\\\srv\\part\\a.pdf", "[chemin].pdf"},
        {"windows_path_runs_to_the_end_of_the_line",
         "Erreur sur C:\\Users\\Marie\\photo.JPG, puis autre chose\nsuite", "Erreur sur [chemin].jpg\nsuite"},
        {"extension_before_a_colon_is_not_one", "C:\\x\\a.txt: refusé", "[chemin]"},
        {"py_dropped_windows", "C:\\outils\\script.py", "[chemin]"},
        {"posix_home", "Échec de copie /home/bob/Docs/rapport.docx", "Échec de copie [chemin].docx"},
        {"posix_with_spaces", "Fichier non range : /home/jean/Documents/facture Durand.pdf -> refus",
         "Fichier non range : [chemin].pdf> refus"},
        {"posix_in_quotes", "fichier '/tmp/x/a.txt' ignoré", "fichier '[chemin].txt' ignoré"},
        {"posix_in_double_quotes", "ouvert \"/srv/a b/c.ods\" hier", "ouvert \"[chemin].ods\" hier"},
        {"posix_in_brackets_of_a_filesystem_error",
         "filesystem error: cannot copy: No such file [/home/jean/a b.txt] [/media/usb/x.txt]",
         "filesystem error: cannot copy: No such file [[chemin].txt"},
        {"posix_after_an_equal_sign", "dest=/mnt/nas/Clients/x.zip", "dest=[chemin].zip"},
        {"posix_tilde", "dans ~/Images/b.png", "dans [chemin].png"},
        {"posix_doubled_leading_slash", "source laissée en place : //nas/partage/Clients/Martin/devis.pdf",
         "source laissée en place : [chemin].pdf"},
        {"share_with_forward_slashes", "//srv/part/Martin/a.PDF", "[chemin].pdf"},
        {"posix_no_extension", "/var/lib/data", "[chemin]"},
        {"py_dropped", "/opt/x/y.py", "[chemin]"},
        {"relative_path", "Documents/notes.txt", "[chemin].txt"},
        {"slash_in_words_kept", "et/ou 50/100", "et/ou 50/100"},
        {"date_kept", "le 05/03/2026 à 14:07", "le 05/03/2026 à 14:07"},
        {"lone_slash_kept", "1 / 2", "1 / 2"},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports each failing row by its
    // name.
    for (const auto& l : lignes) EXPECT_EQ(_anonymiser(l.entree), l.sortie) << l.nom;
}

// What a report line may still carry once the paths are gone: an e-mail
// address, a file name on its own (spaces included), a relative path, a
// stack frame with the module's folder. Ordinary words and numbers stay.
TEST(Anonymiser, AddressesNamesRelativePathsAndFramesGoWordsStay) {
    Utilisateur u;
    // In a stack frame the folder and the absolute address in square brackets go, while the module
    // name and its offset stay: "/home/solene/bin/quenza(+0x1f2)" leaves "quenza(+0x1f2)". A
    // parenthesis without such an offset, as in "rapport (copie)", is part of the path and goes
    // with it. Dots inside versions and decimals, such as 1.1.3 or 3.5 Mo, must not make a file
    // name of the words around them.
    const Ligne lignes[] = {
        {"email", "Contact : jean.martin@exemple.fr, merci", "Contact : [e-mail], merci"},
        {"email_in_brackets", "envoyé par <m.durand+devis@cabinet-durand.co.uk>", "envoyé par <[e-mail]>"},
        {"bare_name_with_spaces", "Le fichier Devis 2024 Martin.pdf est verrouillé",
         "Le fichier [fichier].pdf est verrouillé"},
        {"bare_name_alone_in_a_list", "  • Facture Durand (2).docx", "  • [fichier].docx"},
        {"bare_name_at_a_sentence_end", "Impossible d'ouvrir Budget 2025.xlsx.", "Impossible d'ouvrir [fichier].xlsx."},
        {"bare_name_quoted", "copie de « Photo Mariage.JPG » refusée", "copie de « [fichier].jpg » refusée"},
        {"relative_backslashes", "Copie impossible : Documents\\Clients\\Martin\\devis.pdf",
         "Copie impossible : [chemin].pdf"},
        {"relative_slashes", "Introuvable Documents/Clients/Martin/devis.pdf (supprimé ?)",
         "Introuvable [chemin].pdf (supprimé ?)"},
        {"relative_slashes_with_spaces", "Clients/Martin Dupont/devis 2024.pdf absent", "[chemin].pdf absent"},
        {"relative_folders", "dossier Clients/Martin/2024 absent", "dossier [chemin] absent"},
        {"frame_with_the_install_folder", "/home/solene/apps/quenza/bin/quenza(_ZN6quenza4mainEv+0x1a) [0x55d0c0a1b2c3]",
         "quenza(_ZN6quenza4mainEv+0x1a)"},
        {"numbered_frame", "  #3 /opt/Qt/6.5/lib/libQt6Core.so.6(+0x2f3a1) [0x7f00aa12]", "  #3 libQt6Core.so.6(+0x2f3a1)"},
        {"frame_without_its_address", "  #2 /home/solene/bin/quenza(+0x1f2)", "  #2 quenza(+0x1f2)"},
        {"parenthesis_that_is_no_frame", "Erreur : /home/solene/Docs/rapport (copie)", "Erreur : [chemin]"},
        {"frame_of_the_dump_stays", "  #4 quenza+0x1a2b0", "  #4 quenza+0x1a2b0"},
        {"library_frame_of_the_dump_stays", "  #5 libc.so.6+0x29d90", "  #5 libc.so.6+0x29d90"},
        {"words_and_numbers", "Tri terminé : 12 fichiers rangés, 0 erreur.", "Tri terminé : 12 fichiers rangés, 0 erreur."},
        {"system_line", "QUENZA 1.1.3 · Linux 6.8.0-45-generic · x86_64 · 8 processeurs",
         "QUENZA 1.1.3 · Linux 6.8.0-45-generic · x86_64 · 8 processeurs"},
        {"memory_line", "Mémoire : 15890 Mo au total, 3.5 Mo libres", "Mémoire : 15890 Mo au total, 3.5 Mo libres"},
        {"extension_alone_kept", "  fichiers vus : 3 · dernier fichier : .pdf (12 Ko)",
         "  fichiers vus : 3 · dernier fichier : .pdf (12 Ko)"},
        {"either_or_and_a_date", "et/ou le 05/03/2026 à 14:07", "et/ou le 05/03/2026 à 14:07"},
    };
    for (const auto& l : lignes) EXPECT_EQ(_anonymiser(l.entree), l.sortie) << l.nom;
}

// An apostrophe inside a name belongs to the path; the one that closes a
// quoted path ends it and stays.
TEST(Anonymiser, ApostropheInsideAPathDoesNotEndIt) {
    Utilisateur u;
    // In these rows an apostrophe with a letter or digit on both sides, as in L'Oréal or 2'3, is
    // inside the name. The one after .jpg is followed by a space, so it closes the quoted path,
    // and "ignoré" survives behind it. Without quotes the path runs on, which is why " lu"
    // disappears after .mp3.
    const Ligne lignes[] = {
        {"windows_client_name", "C:\\Users\\jean\\Clients\\L'Oréal\\Devis 2024.pdf", "[chemin].pdf"},
        {"windows_quoted_with_inner_apostrophe", "Échec : 'C:\\Users\\jean\\l'été.jpg' ignoré",
         "Échec : '[chemin].jpg' ignoré"},
        {"windows_doubled_backslashes_quoted", "[Errno 13] Permission denied: 'C:\\\\Users\\\\jean\\\\d'Artagnan.txt'",
         "[Errno 13] Permission denied: '[chemin].txt'"},
        {"posix_client_name", "/home/jean/Clients/L'Oréal/Devis 2024.pdf", "[chemin].pdf"},
        {"posix_digits_around", "/srv/Rock'n'Roll/Face 2'3.mp3 lu", "[chemin].mp3"},
        {"posix_quoted_then_text", "'/home/jean/l'avis.odt' refusé", "'[chemin].odt' refusé"},
        {"typographic_apostrophe", "C:\\Clients\\L’Oréal\\a.doc", "[chemin].doc"},
    };
    for (const auto& l : lignes) {
        const std::string sortie = _anonymiser(l.entree);
        EXPECT_EQ(sortie, l.sortie) << l.nom;
        // The equality above already fixes the output. This loop names the fragment that got
        // through, and it tries the fragments of the other rows as well, so a new row needs its
        // own telling word in the list.
        for (const char* fuite : {"Oréal", "Devis", "été", "Artagnan", "Roll", "avis"}) {
            EXPECT_EQ(sortie.find(fuite), std::string::npos) << l.nom << " leaks " << fuite;
        }
    }
}

// A letter, a colon and a slash start a path, so an address keeps only what
// stands before that letter.
TEST(Anonymiser, WebAddressesFollowTheDriveRule) {
    Utilisateur u;
    const Ligne lignes[] = {
        {"https", "voir https://quenza.app/aide", "voir http[chemin]"},
        {"http_with_a_file", "lien http://intranet/solene/rapport.docx", "lien htt[chemin].docx"},
        {"file_address", "ouvert file:///home/jean/a.pdf", "ouvert fil[chemin].pdf"},
        {"address_with_query", "https://x.fr/p?u=solene&f=Devis.xlsx fin", "http[chemin].xlsx"},
    };
    for (const auto& l : lignes) EXPECT_EQ(_anonymiser(l.entree), l.sortie) << l.nom;
}

// Each source of the user's name is scrubbed on its own: the Windows ones
// and the Linux ones.
TEST(Anonymiser, UserNameFromEachVariable) {
    // One case sets a single variable and empties the other four, so a source that is no longer
    // read cannot be hidden by another one. For USERPROFILE and HOME the name is the last part of
    // the folder.
    struct Cas {
        const char* nom;
        const char* variable;
        const char* valeur;
    } cas[] = {
        {"USERNAME", "USERNAME", "marc"},
        {"USERPROFILE_last_part", "USERPROFILE", "C:\\Users\\marc"},
        {"USER", "USER", "marc"},
        {"LOGNAME", "LOGNAME", "marc"},
        {"HOME_last_part", "HOME", "/home/marc"},
    };
    for (const auto& c : cas) {
        // The guards must live until the check below has run, so they are kept in a vector outside
        // the inner loop. Holding them by pointer means that growth of the vector moves the
        // pointers and not the guards.
        std::vector<std::unique_ptr<test::ScopedEnv>> vides;
        for (const char* v : {"USERNAME", "USERPROFILE", "USER", "LOGNAME", "HOME"}) {
            // The conversion to std::string makes this a comparison of text; two const char
            // pointers would be compared by address.
            vides.push_back(std::make_unique<test::ScopedEnv>(v, std::string(v) == c.variable ? c.valeur : ""));
        }
        // The variable holds "marc" and the text has "Marc" and "MARC", so the search has to
        // ignore case.
        EXPECT_EQ(_anonymiser("poste de Marc-PC, session MARC"), "poste de [utilisateur]-PC, session [utilisateur]")
            << c.nom;
    }
}

// The name is replaced where no plain letter touches it: a hyphen, an underscore and even an
// accented letter count as its edge, while the x in "solenex" or "xsolene" keeps the word whole.
// Inside a path the path rule wins, and no [utilisateur] appears.
TEST(Anonymiser, UserNameOnlyAsAWholeName) {
    Utilisateur u;
    const Ligne lignes[] = {
        {"alone", "poste de Solene-PC", "poste de [utilisateur]-PC"},
        {"next_to_underscore", "dossier_solene_2", "dossier_[utilisateur]_2"},
        {"next_to_accented_letter", "ésolene", "é[utilisateur]"},
        {"inside_a_word_kept", "solenex et xsolene", "solenex et xsolene"},
        {"inside_a_path_goes_with_it", "C:\\Users\\solene\\a.txt", "[chemin].txt"},
    };
    for (const auto& l : lignes) EXPECT_EQ(_anonymiser(l.entree), l.sortie) << l.nom;
}

// "admin" and "Quenza" are exempt whatever their case, and "al" is too short to be replaced
// without damage to ordinary words. "quenza" is also the module name in stack frames, which have
// to stay readable. HOME set to / has an empty last part, which must not be searched for.
TEST(Anonymiser, ExemptAndShortNamesKept) {
    test::ScopedEnv u1("USERNAME", "admin");
    test::ScopedEnv u2("USER", "al");
    test::ScopedEnv u3("LOGNAME", "Quenza");
    test::ScopedEnv h("HOME", "/");
    test::ScopedEnv p("USERPROFILE", "C:\\Users\\");
    EXPECT_EQ(_anonymiser("admin al quenza QUENZA"), "admin al quenza QUENZA");
}

TEST(Anonymiser, NoPathFileOrUserNameLeavesAnErrorLogTail) {
    Utilisateur u;
    // Three lines, three rules: a POSIX path followed by an arrow, a Windows path that runs to its
    // line end, and the user's name on its own. The line feeds matter, since the second path would
    // otherwise take the third line with it.
    const std::string log =
        "2026-03-05 14:07:00,120 | ERROR | Fichier non range : /home/solene/Bureau/Clients/L'Oréal/Devis 2024.pdf -> "
        "Permission refusée\n"
        "2026-03-05 14:07:01,004 | ERROR | Copie déplacée laissée dans le dossier des doublons : "
        "C:\\Users\\solene\\Rangement\\_QUENZA_Duplicates\\facture Durand.docx\n"
        "2026-03-05 14:07:02,500 | ERROR | Instance unique : écoute impossible pour solene\n";
    const std::string sortie = _anonymiser(log);
    for (const char* fuite : {"solene", "Oréal", "Devis", "Durand", "Bureau", "Clients", "Rangement"}) {
        EXPECT_EQ(sortie.find(fuite), std::string::npos) << fuite << " in:\n" << sortie;
    }
    // The absence of names would also hold for an empty result, so these two checks make sure that
    // the useful part of the lines is still there.
    EXPECT_NE(sortie.find("Fichier non range : [chemin].pdf> Permission refusée\n"), std::string::npos) << sortie;
    EXPECT_NE(sortie.find("écoute impossible pour [utilisateur]"), std::string::npos) << sortie;
}

// A name the program marked becomes a path, however it is written; the
// text around it is left to the rules above.
TEST(Anonymiser, MarkedNamesBecomeAPathWithTheirOwnExtension) {
    Utilisateur u;
    // The input is a std::string because log_name builds it at run time; a pointer into that
    // temporary would dangle once the row is initialised.
    struct Cas {
        const char* nom;
        std::string entree;
        const char* sortie;
    };
    // The marks give the exact end of a name, so " -> refus" stays whole here, unlike after an
    // unmarked path. The extension is taken from the last part: "Clients/Jean.Marc/" ends in a
    // slash, has an empty last part and gives none. The literal after \x0e is split in two because
    // D is a hexadecimal digit and would otherwise be read as part of the escape.
    const Cas cas[] = {
        {"lower_case", "Fichier non range : " + log_name(std::string("scan de marie curie.pdf")) + " -> refus",
         "Fichier non range : [chemin].pdf -> refus"},
        {"folder", "Le dossier " + log_name(std::string("Succession Dupont")) + " est vide",
         "Le dossier [chemin] est vide"},
        {"extension_of_the_last_part_lower_cased", log_name(std::string("v1.2 notes/Jean.Marc/devis.PDF")),
         "[chemin].pdf"},
        {"a_folder_ending_in_a_slash", log_name(std::string("Clients/Jean.Marc/")), "[chemin]"},
        {"py_dropped", log_name(std::string("outils/script.py")), "[chemin]"},
        {"six_letters_are_no_extension", log_name(std::string("Succession.Dupont")), "[chemin]"},
        {"next_to_other_rules", "Copie de " + log_name(std::string("a b.txt")) + " vers /home/solene/x.odt",
         "Copie de [chemin].txt vers [chemin].odt"},
        {"cut_short_runs_to_the_line_end", "Fichier : \x0e" "Dupont Martin\nsuite", "Fichier : [chemin]\nsuite"},
        {"stray_closing_mark_goes", "fin\x0f de ligne", "fin de ligne"},
    };
    for (const Cas& c : cas) EXPECT_EQ(_anonymiser(c.entree), c.sortie) << c.nom;
}

// The dotted tail of a name may be someone's name: an extension stays only
// when it is a known file kind or at most three characters, whichever rule
// replaced the name.
TEST(Anonymiser, AnExtensionStaysOnlyWhenItIsAKnownKindOrShort) {
    Utilisateur u;
    struct Cas {
        const char* nom;
        std::string entree;
        const char* sortie;
    };
    // Marie and Paul are longer than three characters and no known kind, so they go. The tail json
    // is as long as Paul but known, and bak is unknown but short, so both stay. The py tail is
    // dropped although it is short. Known kinds are matched without regard to case, as WEBM shows,
    // and the same choice applies to marked, absolute, relative and bare names.
    const Cas cas[] = {
        {"marked_first_name", log_name(std::string("Clients/Facture.Marie")), "[chemin]"},
        {"marked_four_letter_name", log_name(std::string("Devis.Paul")), "[chemin]"},
        {"marked_known_kind", log_name(std::string("Devis.PDF")), "[chemin].pdf"},
        {"marked_known_long_kind", log_name(std::string("Clients/rapport.docx")), "[chemin].docx"},
        {"marked_known_four_letters", log_name(std::string("plan.json")), "[chemin].json"},
        {"marked_short_unknown", log_name(std::string("base.bak")), "[chemin].bak"},
        {"marked_short_digits", log_name(std::string("lot.7z")), "[chemin].7z"},
        {"marked_py_still_dropped", log_name(std::string("outil.py")), "[chemin]"},
        {"windows_path", "Echec C:\\Clients\\Facture.Marie", "Echec [chemin]"},
        {"windows_path_known", "Echec C:\\Clients\\Film.WEBM", "Echec [chemin].webm"},
        {"posix_path", "Echec /home/x/Facture.Marie", "Echec [chemin]"},
        {"posix_path_short", "Echec /home/x/notes.cfg", "Echec [chemin].cfg"},
        {"relative_path", "Clients/Dupont/Facture.Marie absent", "[chemin] absent"},
        {"bare_file_name", "Impossible d'ouvrir Facture.Marie ici", "Impossible d'ouvrir [fichier] ici"},
        {"bare_file_name_known", "Impossible d'ouvrir Budget.xlsx ici", "Impossible d'ouvrir [fichier].xlsx ici"},
    };
    for (const Cas& c : cas) EXPECT_EQ(_anonymiser(c.entree), c.sortie) << c.nom;
}

// A name holding the marks themselves cannot end its span early or open
// another one: nothing of it, and nothing after it, escapes the rule.
TEST(Anonymiser, ANameHoldingTheMarksCannotUnmarkTheRest) {
    Utilisateur u;
    // The name contains a closing mark, then an opening one, then another closing one. If log_name
    // passed them on as they are, the span would end after Dupont and Martin would be left in
    // clear text.
    const std::string piege = std::string("Dupont") + LOG_NAME_CLOSE + " Martin " + LOG_NAME_OPEN + "Durand" +
                              LOG_NAME_CLOSE + " Bernard.pdf";
    // The second marked name shows that opening and closing marks are still paired correctly after
    // the first one.
    const std::string ligne = "Fichier non range : " + log_name(piege) + " -> refus ; dossier " +
                              log_name(std::string("Succession Lefèvre")) + " vide";
    EXPECT_EQ(_anonymiser(ligne), "Fichier non range : [chemin].pdf -> refus ; dossier [chemin] vide");
}

// A text of at most n code points comes back whole. Otherwise the last n are taken and everything
// up to and including their first line feed is dropped. For "abc\ndef\nghi" and 8 the tail is
// "\ndef\nghi", which gives "def\nghi"; with 7 it is "def\nghi", and "def" goes too, because the
// cut does not look at what stood before it. A tail without a line feed gives an empty text.
TEST(FinParLignes, TailStartsAtALineStart) {
    struct Cas {
        const char* nom;
        std::string texte;
        // Counted in code points: "ééé\nàà" has 6 of them in 11 bytes, so 3 reaches back to the
        // line feed.
        std::size_t n;
        std::string attendu;
    } cas[] = {
        {"short_text_whole", "a\nb", 10, "a\nb"},
        {"exactly_n_whole", "abc\ndef", 7, "abc\ndef"},
        {"first_line_of_the_tail_dropped", "abc\ndef\nghi", 8, "def\nghi"},
        {"first_line_dropped_even_when_whole", "abc\ndef\nghi", 7, "ghi"},
        {"no_line_feed_in_the_tail", "abcdefghij", 5, ""},
        {"code_points_not_bytes", "ééé\nàà", 3, "àà"},
        {"empty", "", 5, ""},
    };
    for (const auto& c : cas) EXPECT_EQ(_fin_par_lignes(c.texte, c.n), c.attendu) << c.nom;
}

}  // namespace
}  // namespace quenza::services
