// The day cards of an activity card and the day's list window, through the
// real widgets over the real engine: twelve cards per turn, a rebuild that
// stops a drawing under way, what each card shows and offers, the day's
// undo and sort again on real files, and the list's text to the byte.

#include "enterprise/auto_days.h"

#include "enterprise/display_helpers.h"
#include "platform/text_format.h"
#include "toolkit/textbox.h"
#include "two_engines_fixture.h"

#include <QPixmap>

#include <iomanip>
#include <sstream>

namespace quenza::enterprise {
namespace {

using namespace test_support;
using test::read_file;

// The destination is built from the root: "/d" and "a.txt" give "/d/Docs/a.txt". Passing no root
// leaves the field empty and puts the file under "/x", which gives an entry whose card has no root
// to show.
ActivityEntry entree(const std::string& id, const std::string& t, const std::string& nom,
                     const std::optional<std::string>& racine = "/d") {
    ActivityEntry e;
    e.id = id;
    e.t = t;
    e.src = "/w/" + nom;
    e.dst = racine.value_or("/x") + "/Docs/" + nom;
    e.nom = nom;
    e.taille = 1;
    e.racine = racine;
    e.annule = false;
    e.doublon = false;
    return e;
}

// The bloque value has three cases: true is blocked, false is released to be filed again, and an
// absent value on an undone entry counts as blocked. The restaure path is where the file was put
// back, and a card offers to sort it again only if it is still there.
ActivityEntry annulee(ActivityEntry e, std::optional<bool> bloque, const std::optional<std::string>& restaure) {
    e.annule = true;
    e.bloque = bloque;
    e.restaure = restaure;
    e.annule_le = "2025-06-30T11:00:00";
    return e;
}

// One entry per day, newest day first.
std::vector<ActivityEntry> jours(int n) {
    std::vector<ActivityEntry> out;
    // Counts down because the journal holds its newest entry first. The day number is padded to
    // two digits and the month is fixed to May, so n must not go above 31.
    for (int k = n; k >= 1; --k) {
        std::ostringstream t;
        t << "2025-05-" << std::setw(2) << std::setfill('0') << k << "T10:00:00";
        out.push_back(entree("j" + std::to_string(k), t.str(), "f" + std::to_string(k) + ".txt"));
    }
    return out;
}

// Drives the activity sub-tab of the enterprise engine. The language is French from the start,
// which lets the expected card texts be written out in full. Drawing steps wait in the fake host
// until a test fires them, so each turn can be looked at on its own.
class Journees : public DeuxMoteurs {
protected:
    Journees() { lang_ = texts::FR; }

    // The activity sub-tab of the enterprise engine over `journal`, once the
    // grouping has come back and the first step has drawn.
    void afficher(std::vector<ActivityEntry> journal) {
        ouvrir_les_deux();
        // The journal is set after the engines are open and before the sub-tab is, because opening
        // the sub-tab is what groups the entries into days.
        moteur_auto_->_auto_activite = std::move(journal);
        ouvrir_activite();
    }
    void ouvrir_activite() {
        espace()._ent_changer_onglet(ONGLET_ACTIVITE);
        montrer();
        // Grouping finishes later, so the cards are only worth reading once the loading text has
        // gone.
        ASSERT_TRUE(attendre([&] { return !contient(vus(), t("act_loading")); }));
    }
    // The day cards drawn so far, in order.
    std::vector<std::shared_ptr<toolkit::KitFrame>> cartes() {
        std::vector<std::shared_ptr<toolkit::KitFrame>> out;
        // Only frames count as cards; any other widget in the zone is passed over. If the zone is
        // gone, the list is empty.
        if (auto z = activite_entreprise_.zone_jours.lock()) {
            for (const auto& c : z->winfo_children()) {
                if (auto f = std::dynamic_pointer_cast<toolkit::KitFrame>(c)) out.push_back(f);
            }
        }
        return out;
    }
    int etapes_prevues() const {
        const std::vector<int> d = hote_->delais();
        // Pending steps are recognised by their delay alone. The host lists what is still waiting,
        // so a step that has been fired no longer counts.
        return static_cast<int>(std::count(d.begin(), d.end(), PAUSE_ENTRE_ETAPES_MS));
    }
    // The newest window other than the main one.
    std::shared_ptr<toolkit::KitToplevel> fenetre() {
        // Walks back from the latest window and skips those already closed, so after a click it
        // gives the window just opened.
        for (auto it = toolkit::TOPLEVELS().rbegin(); it != toolkit::TOPLEVELS().rend(); ++it) {
            if (auto f = std::dynamic_pointer_cast<toolkit::KitToplevel>(it->lock()); f && f->_alive) return f;
        }
        return nullptr;
    }
    std::string fr(const char* cle) const { return texts::_ent_textes(texts::FR).at(cle).get<std::string>(); }
};

TEST_F(Journees, TwelveDaysAreAllDrawnAtOnce) {
    afficher(jours(12));
    EXPECT_EQ(cartes().size(), 12u);
    // Twelve fill one turn exactly, and no further step may be armed when nothing is left to draw.
    EXPECT_EQ(etapes_prevues(), 0);
}

TEST_F(Journees, ThirteenDaysGiveTwelveThenOne) {
    afficher(jours(13));
    EXPECT_EQ(cartes().size(), 12u);
    // One day is left over, so one step waits; firing it draws the thirteenth card and arms
    // nothing more.
    EXPECT_EQ(etapes_prevues(), 1);
    hote_->fire(PAUSE_ENTRE_ETAPES_MS);
    EXPECT_EQ(cartes().size(), 13u);
    EXPECT_EQ(etapes_prevues(), 0);
}

TEST_F(Journees, TwentyFiveDaysTakeThreeTurns) {
    afficher(jours(25));
    std::vector<std::size_t> vus;
    vus.push_back(cartes().size());
    // Runs until no step is waiting: 12 cards, then 24, then the last one to make 25.
    while (etapes_prevues() != 0) {
        hote_->fire(PAUSE_ENTRE_ETAPES_MS);
        vus.push_back(cartes().size());
    }
    EXPECT_EQ(vus, (std::vector<std::size_t>{12, 24, 25}));
    // The last card is the oldest day.
    EXPECT_EQ(texte_de(cartes().back()->winfo_children().front()),
              "\U0001F4C5  01/05/2025  \u2022  1 fichier(s) rangé(s)  \u2022  0 annulé(s)");
}

TEST_F(Journees, NoEntryDrawsNoCardAndArmsNothing) {
    afficher({});
    EXPECT_TRUE(cartes().empty());
    EXPECT_EQ(etapes_prevues(), 0);
    EXPECT_TRUE(contient(vus(), fr("act_empty")));
}

TEST_F(Journees, ARebuildBetweenTwoTurnsStopsTheDrawing) {
    afficher(jours(25));
    ASSERT_EQ(cartes().size(), 12u);
    // Held here so that the children can still be counted after the page has moved on.
    auto zone = activite_entreprise_.zone_jours.lock();
    // Something moved the page on (a rebuild elsewhere, another view).
    ++espace()._ent_act_generation;
    // The waiting step belongs to the earlier generation. It must see that the number has changed,
    // then stop without drawing and without arming another step.
    hote_->fire(PAUSE_ENTRE_ETAPES_MS);
    std::size_t n = 0;
    for (const auto& c : zone->winfo_children()) n += std::dynamic_pointer_cast<toolkit::KitFrame>(c) ? 1 : 0;
    EXPECT_EQ(n, 12u);
    EXPECT_EQ(etapes_prevues(), 0) << "a stale step armed the next one";
}

TEST_F(Journees, EachCardShowsItsDayRootsAndTheActionsItHas) {
    // Two lengths around the limit of 60: r80 has 80 characters and must be shortened, while r60
    // has exactly 60 and must be shown whole.
    const std::string r80 = "/" + std::string(79, 'r');
    const std::string r60 = "/" + std::string(59, 's');
    const fs::path present = dir_ / "W1" / "rendu.jpg";
    // The file has to exist on disk, as the sort again count only takes in undone entries whose
    // restored file is found.
    dir_.write("W1/rendu.jpg", "x");
    std::vector<ActivityEntry> j = {
        entree("a1", "2025-06-30T11:00:00", "un.pdf", r80),
        annulee(entree("a2", "2025-06-30T10:00:00", "rendu.jpg", r80), std::nullopt, present.string()),
        entree("a3", "2025-06-30T09:00:00", "trois.txt", r60),
        entree("a4", "2025-06-30T08:00:00", "quatre.txt", "/r3"),
        entree("a5", "2025-06-30T07:00:00", "cinq.txt", "/r4"),
        entree("a6", "2025-06-30T06:00:00", "six.txt", r80),
        // All undone: one released, one blocked whose file is gone.
        annulee(entree("b1", "2025-06-29T10:00:00", "libre.txt", std::nullopt), false, "/w/libre.txt"),
        annulee(entree("b2", "2025-06-29T09:00:00", "parti.txt", std::nullopt), true, "/nulle/part.txt"),
        // Undone and blocked, file there.
        annulee(entree("c1", "2025-06-28T10:00:00", "garde.txt"), true, present.string()),
        entree("d1", "pas une date", "bizarre.txt"),
    };
    afficher(j);
    const auto c = cartes();
    // Days are keyed on the first ten characters of the stamp. Three real dates give three cards,
    // and "pas une date" gives a fourth under "pas une da".
    ASSERT_EQ(c.size(), 4u);
    const std::string court = _ent_chemin_court(r80, 60);
    // The short form keeps 28 characters from the start and 29 from the end around a
    // three-character gap: 28 + 3 + 29 = 60.
    ASSERT_EQ(court, r80.substr(0, 28) + " \u2026 " + r80.substr(80 - 29));
    // Six entries give five filed and one undone. They have four different roots, and r80 is
    // listed once although three entries share it. Only the first three roots are shown, so "/r4"
    // is left out.
    EXPECT_EQ(textes(c[0]),
              (std::vector<std::string>{
                  "\U0001F4C5  30/06/2025  \u2022  5 fichier(s) rangé(s)  \u2022  1 annulé(s)",
                  "Rangé dans : " + court + ", " + r60 + ", /r3",
                  "Voir les fichiers", "\u21B6  Annuler cette journée (5)", "\u21BB  Ranger à nouveau (1)"}));
    // No entry here has a root, so that line is missing. Nothing is filed, so there is no undo.
    // One file is already released and the other is gone, so there is nothing to sort again
    // either.
    EXPECT_EQ(textes(c[1]), (std::vector<std::string>{
                                "\U0001F4C5  29/06/2025  \u2022  0 fichier(s) rangé(s)  \u2022  2 annulé(s)",
                                "Voir les fichiers"}));
    EXPECT_EQ(textes(c[2]), (std::vector<std::string>{
                                "\U0001F4C5  28/06/2025  \u2022  0 fichier(s) rangé(s)  \u2022  1 annulé(s)",
                                "Rangé dans : /d", "Voir les fichiers", "\u21BB  Ranger à nouveau (1)"}));
    // A key that is no date shows through the readable-date fallback.
    EXPECT_EQ(textes(c[3]).front(), "\U0001F4C5  pas une da  \u2022  1 fichier(s) rangé(s)  \u2022  0 annulé(s)");

    // The card's look.
    EXPECT_EQ(couleur_de(c[0], "fg_color"), couleur(hote_->_palette(), "surface2").to_text());
    auto voir = trouver<toolkit::KitButton>(c[0], "Voir les fichiers");
    EXPECT_EQ(voir->cget("width").to_text(), "150");
    EXPECT_EQ(couleur_de(voir, "fg_color"), couleur(hote_->_palette(), "surface").to_text());
    // The undo button must be usable here, as no undo is running; the next test covers the
    // opposite case.
    EXPECT_EQ(trouver<toolkit::KitButton>(c[0], "\u21B6  Annuler cette journée (5)")->cget("state").to_text(), "normal");
}

TEST_F(Journees, WhileAnUndoRunsOnlyTheViewButtonWorks) {
    const fs::path present = dir_ / "W1" / "rendu.jpg";
    dir_.write("W1/rendu.jpg", "x");
    ouvrir_les_deux();
    moteur_auto_->_auto_activite = {entree("a1", "2025-06-30T11:00:00", "un.pdf"),
                                    annulee(entree("a2", "2025-06-30T10:00:00", "rendu.jpg"), true, present.string())};
    // Set before the sub-tab opens, because the buttons take their state when the card is built.
    moteur_auto_->_auto_annulation_en_cours = true;
    ouvrir_activite();
    const auto c = cartes();
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(trouver<toolkit::KitButton>(c[0], "\u21B6  Annuler cette journée (1)")->cget("state").to_text(),
              "disabled");
    EXPECT_EQ(trouver<toolkit::KitButton>(c[0], "\u21BB  Ranger à nouveau (1)")->cget("state").to_text(), "disabled");
    auto voir = trouver<toolkit::KitButton>(c[0], "Voir les fichiers");
    // Remembers the newest window beforehand, so the check holds whether or not another one was
    // already open.
    const auto avant = fenetre();
    voir->invoke();
    EXPECT_NE(fenetre(), avant) << "the view button opened no window";
}

// A user files two files, undoes the day from its card, sees them back and
// left alone by the next pass, then sorts them again from the new card.
TEST_F(Journees, UndoingADayPutsItsFilesBackBlockedAndSortAgainFilesThemAgain) {
    ouvrir_les_deux();
    ranger(*moteur_auto_, w1_, {"a.txt", "b.txt"});
    // Index 1 is the older entry, a.txt, as the journal has the newest first. Its destination is
    // kept to check later that the undo emptied it.
    const fs::path dst_a = *moteur_auto_->_auto_activite[1].dst;
    ASSERT_FALSE(fs::exists(w1_ / "a.txt"));
    ouvrir_activite();
    ASSERT_EQ(cartes().size(), 1u);
    trouver<toolkit::KitButton>(cartes()[0], "\u21B6  Annuler cette journée (2)")->invoke();
    // The day's undo asks first, with the day's date and count.
    const std::string date = date_de_jour(moteur_auto_->_auto_activite[0].t_texte().substr(0, 10));
    EXPECT_TRUE(contient(textes(fenetre()), format_text(fr("act_confirm_day"), {{"n", 2}, {"date", date}})));
    confirmer();
    // Confirming only starts the undo. The flag drops when it is over, and the files must not be
    // checked before that.
    ASSERT_TRUE(attendre([&] { return !moteur_auto_->_auto_annulation_en_cours; }));
    EXPECT_EQ(read_file(w1_ / "a.txt"), "contenu de a.txt");
    EXPECT_EQ(read_file(w1_ / "b.txt"), "contenu de b.txt");
    EXPECT_FALSE(fs::exists(dst_a));
    for (const ActivityEntry& e : moteur_auto_->_auto_activite) {
        // Without the block, the next pass would take the files up again and cancel the user's
        // undo.
        EXPECT_TRUE(e.est_bloque()) << e.id_texte();
    }
    // The next passes leave the put-back files where they are.
    moteur_auto_->_auto_traiter();
    // Moves the first sightings 400 s back, so that files still in their waiting time cannot
    // explain why the second pass leaves them alone. It is the block that must hold them.
    for (auto& [chemin, vu] : moteur_auto_->_auto_vus) vu.premier -= std::chrono::seconds(400);
    moteur_auto_->_auto_traiter();
    EXPECT_FALSE(moteur_auto_->_auto_travail_en_cours);
    EXPECT_TRUE(fs::exists(w1_ / "a.txt"));

    // The page was rebuilt: the day now offers to sort both again.
    ASSERT_TRUE(attendre([&] { return !contient(vus(), t("act_loading")) && !cartes().empty(); }));
    auto encore = trouver<toolkit::KitButton>(cartes()[0], "\u21BB  Ranger à nouveau (2)");
    ASSERT_TRUE(encore);
    // Nothing in that day is filed any more, so the undo button has to be gone.
    EXPECT_FALSE(trouver<toolkit::KitButton>(cartes()[0], "\u21B6  Annuler cette journée (2)"));
    encore->invoke();
    // One pass is enough after the click, and the first sightings are not moved back again here.
    moteur_auto_->_auto_traiter();
    ASSERT_TRUE(attendre([&] { return !moteur_auto_->_auto_travail_en_cours; }));
    EXPECT_FALSE(fs::exists(w1_ / "a.txt"));
    EXPECT_FALSE(fs::exists(w1_ / "b.txt"));
    // Filing again adds two new entries and keeps the two undone ones, hence four.
    EXPECT_EQ(moteur_auto_->_auto_activite.size(), 4u);
}

TEST_F(Journees, OneFileUndoneFromItsRowComesBackBlockedAndTheOthersStay) {
    ouvrir_les_deux();
    ranger(*moteur_auto_, w1_, {"a.txt", "b.txt"});
    ouvrir_activite();
    // The latest-entries rows: the newest first, "b.txt" then "a.txt".
    std::vector<std::shared_ptr<toolkit::KitButton>> annuler;
    // Searches only the latest-entries zone, since the day cards have undo buttons too.
    for (const auto& d : descendants(activite_entreprise_.zone_derniers.lock())) {
        if (auto b = std::dynamic_pointer_cast<toolkit::KitButton>(d); b && texte_de(b) == "\u21B6  " + fr("act_undo")) {
            annuler.push_back(b);
        }
    }
    ASSERT_EQ(annuler.size(), 2u);
    // The names are read before the click. Rows and journal share the same order, so button 1 acts
    // on entry 1.
    const std::string garde = *moteur_auto_->_auto_activite[0].nom;
    const std::string remis = *moteur_auto_->_auto_activite[1].nom;
    annuler[1]->invoke();
    ASSERT_TRUE(attendre([&] { return !moteur_auto_->_auto_annulation_en_cours; }));
    EXPECT_EQ(read_file(w1_ / remis), "contenu de " + remis);
    // The neighbour must stay filed, both on disk here and in its entry below.
    EXPECT_FALSE(fs::exists(w1_ / garde));
    EXPECT_TRUE(moteur_auto_->_auto_activite[1].est_bloque());
    EXPECT_FALSE(moteur_auto_->_auto_activite[0].est_annule());
    moteur_auto_->_auto_traiter();
    for (auto& [chemin, vu] : moteur_auto_->_auto_vus) vu.premier -= std::chrono::seconds(400);
    moteur_auto_->_auto_traiter();
    EXPECT_FALSE(moteur_auto_->_auto_travail_en_cours) << "the undone file was filed again";
}

// Needs no fixture: the list text depends only on the language texts, the entries and an optional
// set of ids.
TEST(DayDetails, TheListTextFollowsItsLayoutToTheByte) {
    const Json& txt = texts::_ent_textes(texts::FR);
    ActivityEntry rangee = entree("1", "2025-06-30T14:05:09", "facture.pdf");
    rangee.src = "/home/u/Inbox/facture.pdf";
    rangee.dst = "/home/u/Rangé/Documents/facture.pdf";
    rangee.bloque = true;  // not undone: filed, whatever "bloque" says
    ActivityEntry bloquee = annulee(entree("2", "2025-06-30T09:00:00", "b.txt"), std::nullopt, "/w/b.txt");
    ActivityEntry liberee = annulee(entree("3", "2025-06-30T08:30:00", "c.txt"), false, "/w/c.txt");
    ActivityEntry sans_t = entree("4", "", "d.txt");
    // An entry may lack its time and its source. Its line then keeps the gaps around an empty
    // time, and "Depuis : " ends with nothing after it.
    sans_t.t.reset();
    sans_t.src.reset();
    // A stamp with a date and no hour also leaves the time empty. A full one is cut to hours and
    // minutes, so 14:05:09 reads 14:05.
    ActivityEntry court = entree("5", "2025-06-30", "e.txt");
    const std::string attendu =
        "1. [Rangé]  14:05  facture.pdf\n   Depuis : /home/u/Inbox/facture.pdf\n"
        "   \u2192 Vers : /home/u/Rangé/Documents/facture.pdf\n\n"
        "2. [Annulé]  09:00  b.txt\n   Depuis : /w/b.txt\n   \u2192 Vers : /d/Docs/b.txt\n\n"
        "3. [Annulé \u00B7 sera rangé à nouveau]  08:30  c.txt\n   Depuis : /w/c.txt\n"
        "   \u2192 Vers : /d/Docs/c.txt\n\n"
        "4. [Rangé]    d.txt\n   Depuis : \n   \u2192 Vers : /d/Docs/d.txt\n\n"
        "5. [Rangé]    e.txt\n   Depuis : /w/e.txt\n   \u2192 Vers : /d/Docs/e.txt\n\n";
    EXPECT_EQ(texte_details_jour(txt, {rangee, bloquee, liberee, sans_t, court}), attendu);
    // An empty day gives an empty text, with no heading.
    EXPECT_EQ(texte_details_jour(txt, {}), "");
    // Once a newer entry filed it again, the released one says so; a
    // blocked one in the set is still undone.
    EXPECT_EQ(texte_details_jour(txt, {liberee, bloquee}, {"3", "2"}),
              "1. [Annulé \u00B7 rangé à nouveau]  08:30  c.txt\n   Depuis : /w/c.txt\n"
              "   \u2192 Vers : /d/Docs/c.txt\n\n"
              "2. [Annulé]  09:00  b.txt\n   Depuis : /w/b.txt\n   \u2192 Vers : /d/Docs/b.txt\n\n");
}

TEST_F(Journees, TheViewButtonOpensTheDaysListInAWindowOfItsOwn) {
    const fs::path present = dir_ / "W1" / "b.txt";
    dir_.write("W1/b.txt", "x");
    // Two entries share 30 June and the third belongs to the day before, so the window must list
    // and count just two.
    std::vector<ActivityEntry> j = {entree("1", "2025-06-30T14:05:09", "facture.pdf"),
                                    annulee(entree("2", "2025-06-30T09:00:00", "b.txt"), std::nullopt,
                                            present.string()),
                                    entree("3", "2025-06-29T09:00:00", "hier.txt")};
    afficher(j);
    auto voir = trouver<toolkit::KitButton>(cartes()[0], "Voir les fichiers");
    voir->invoke();
    auto f = fenetre();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->title(), "Fichiers rangés le 30/06/2025");
    EXPECT_EQ(f->_size, (std::pair<std::int64_t, std::int64_t>{900, 620}));
    EXPECT_EQ(f->_minsize, (std::pair<std::int64_t, std::int64_t>{700, 450}));
    EXPECT_FALSE(f->_modal) << "the main window stays usable";
    // The count includes the undone entry.
    EXPECT_TRUE(contient(textes(f), "Fichiers rangés le 30/06/2025  \u00B7  2 fichier(s)"));
    // The window is searched by type, as there is no handle to its text box.
    std::shared_ptr<toolkit::KitTextbox> boite;
    for (const auto& d : descendants(f)) {
        if (auto b = std::dynamic_pointer_cast<toolkit::KitTextbox>(d)) boite = b;
    }
    ASSERT_TRUE(boite);
    // The window must show exactly what the text function gives for that day's two entries, in
    // journal order.
    EXPECT_EQ(boite->get(), texte_details_jour(texts::_ent_textes(texts::FR), {j[0], j[1]}));
    // Disabled makes the list read-only, and no wrapping keeps each long path on a single line.
    EXPECT_EQ(boite->cget("state").to_text(), "disabled");
    EXPECT_EQ(boite->cget("wrap").to_text(), "none");

    // The window is brought up and given a few rounds of events before the grab, which goes next
    // to the test program for a look by eye.
    f->deiconify();
    for (int k = 0; k < 3; ++k) tour();
    const fs::path out = fs::path(QCoreApplication::applicationDirPath().toStdString()) / "day_details.png";
    EXPECT_TRUE(f->qw()->grab().save(QString::fromStdString(out.string())));

    // A second click opens a second window; closing one leaves the other.
    voir->invoke();
    auto g = fenetre();
    // The first window is still open, so getting a different one proves that the click did not
    // reuse it.
    ASSERT_NE(g, f);
    trouver<toolkit::KitButton>(f, "Fermer")->invoke();
    // The test still holds both windows, so their state can be read after one has closed.
    EXPECT_FALSE(f->_alive);
    EXPECT_TRUE(g->_alive);
}

}  // namespace
}  // namespace quenza::enterprise
