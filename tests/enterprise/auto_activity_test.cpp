// The activity card of an engine through its real widgets: the day
// grouping, the totals, the summary buttons and their states, the latest
// entries with their actions, and a card that an older grouping never
// draws over.

#include "enterprise/auto_activity.h"

#include "autosort/auto_host_fixture.h"
#include "texts/enterprise_texts.h"
#include "workspace_fixture.h"

#include <QElapsedTimer>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>

namespace quenza::enterprise {
namespace {

using namespace test_support;

// Builds an entry that is filed and not undone: the source is the name under "/w/" and the size is
// 1, while `bloque`, `restaure` and `annule_le` keep their defaults. Tests that need another
// source or an undo change the returned copy.
ActivityEntry entree(const std::string& id, const std::string& t, const std::string& nom, const std::string& dst,
                     const std::optional<std::string>& racine) {
    ActivityEntry e;
    e.id = id;
    e.t = t;
    e.src = "/w/" + nom;
    e.dst = dst;
    e.nom = nom;
    e.taille = 1;
    e.racine = racine;
    e.annule = false;
    e.doublon = false;
    return e;
}

// Takes the entry by value, so the caller's own one stays as it was. `bloque` has three cases:
// unset and true both leave the file held back from sorting, false means it was released. The undo
// is stamped 30 June 11:00, later than the filing time of each entry of `journal_type` that passes
// through here.
ActivityEntry annulee(ActivityEntry e, std::optional<bool> bloque, const std::optional<std::string>& restaure) {
    e.annule = true;
    e.bloque = bloque;
    e.restaure = restaure;
    e.annule_le = "2025-06-30T11:00:00";
    return e;
}

// Six entries over two days, newest first; photo.jpg undone and still
// blocked with its file there, plan.dwg released, old.zip undone but its
// file gone.
std::vector<ActivityEntry> journal_type(const fs::path& w) {
    // With today set to 30 June, e1 and e3 are filed today and e2 is undone. Over the whole
    // journal e1, e3 and e6 can still be undone, and e2, e4 and e5 are undone. The counts expected
    // by the card tests come from this split.
    return {
        entree("e1", "2025-06-30T11:45:10", "facture.pdf", "/d/Documents/2025/06 - Juin/facture.pdf", "/d"),
        annulee(entree("e2", "2025-06-30T10:02:00", "photo.jpg", "/d/Images/2025/photo.jpg", "/d"), std::nullopt,
                (w / "photo.jpg").string()),
        entree("e3", "2025-06-30T09:30:00", "notes.txt", "/d/notes.txt", "/d"),
        annulee(entree("e4", "2025-06-29T18:00:00", "plan.dwg", "/d2/Design/plan.dwg", "/d2"), false,
                (w / "plan.dwg").string()),
        annulee(entree("e5", "2025-06-29T17:00:00", "old.zip", "/d/Archives/old.zip", "/d"), true,
                (w / "gone.zip").string()),
        entree("e6", "2025-06-29T16:00:00", "song.mp3", "/music/song.mp3", std::nullopt),
    };
}

// Fixture that joins a fake automatic-sorting host, a real engine and a parent frame in which the
// cards are built. Tests fill the engine's journal directly, then call `construire`.
class Activite : public WorkspaceTest {
protected:
    // Declared before the engine, which is built on a reference to it and so must not outlive it.
    test::FakeAutoHost auto_hote_{dir_ / "data"};
    std::unique_ptr<AutoEngine> moteur_;
    std::shared_ptr<toolkit::KitFrame> parent_;
    const Json& txt_ = texts::_ent_textes(texts::FR);
    fs::path w_ = dir_ / "W";

    Activite() {
        fs::create_directories(dir_ / "data");
        fs::create_directories(w_);
        AutoHorloge h;
        // Freezes local time at noon on 30 June 2025, so that "today" in the card is the first day
        // of `journal_type` whatever the date of the run.
        h.locale = [] { return *SortDate::from_parts(2025, 6, 30, 12, 0, 0); };
        moteur_ =
            std::make_unique<AutoEngine>(auto_hote_, h, autosort::AutoLancement{{}, {}, {}, {}, auto_hote_.chemins()});
        moteur_->prendre_reglages(auto_hote_.cfg);
        auto_hote_.suivre(*moteur_);
        parent_ = toolkit::W::make<toolkit::KitFrame>(hote_->root, toolkit::Options{{"fg_color", "transparent"}});
        parent_->pack({{"fill", "both"}, {"expand", true}});
        espace();
    }
    // Drops the engine before any member is destroyed, while the host, the frame and the folders
    // are still there.
    ~Activite() override { moteur_.reset(); }

    // Builds the card and lets the grouping come back.
    VueActivite construire() {
        // The card is returned with its loading text, and the grouping fills it later through the
        // event loop. Tests that read totals or rows need the wait that follows.
        VueActivite v = _ent_vue_activite(*moteur_, espace(), parent_, hote_->_palette(), txt_);
        attendre_dessin(v);
        return v;
    }
    // Pumps events until the total no longer reads as the loading text. After 20 seconds it gives
    // up without a failure of its own, and the caller's checks on the card then report the
    // problem. The total label must still be alive, since its weak pointer is locked without a
    // test.
    static void attendre_dessin(const VueActivite& v) {
        const std::string chargement = texts::_ent_textes(texts::FR).at("act_loading").get<std::string>();
        QElapsedTimer t;
        t.start();
        while (v.total.lock()->cget("text").to_text() == chargement && t.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }
    std::string t(const char* cle) const { return txt_.at(cle).get<std::string>(); }
    std::string c(const char* nom) { return couleur(hote_->_palette(), nom).to_text(); }
    std::shared_ptr<toolkit::KitButton> bouton(const VueActivite& v, const std::string& texte) {
        // Searches the whole card and can give back null, which is why the loops below assert the
        // pointer before reading the button. A label that several rows share should be looked up
        // in a narrower zone instead.
        return trouver<toolkit::KitButton>(v.carte.lock(), texte);
    }
};

// Days are keyed by the date part of the time stamp and kept in order of first appearance, not
// sorted. Each day counts filed and undone entries apart, and lists its blocked entries and its
// distinct roots.
TEST(ActivityGrouping, DaysInFirstAppearanceWithTheirCountsBlocksAndRoots) {
    std::vector<ActivityEntry> j = journal_type("/w");
    // An entry of the 30th after those of the 29th joins its own day, and
    // one without a time stamp makes the day of the empty key.
    j.push_back(entree("e7", "2025-06-30T08:00:00", "late.txt", "/D/x/late.txt", "/D"));
    // The stamp is reset after the call because `entree` would otherwise leave an empty string,
    // which is not the same as having no stamp.
    ActivityEntry sans_t = entree("e8", "", "x", "/d/x", "/d");
    sans_t.t.reset();
    j.push_back(sans_t);
    // Not undone but marked blocked: never counted as blocked.
    ActivityEntry marquee = entree("e9", "2025-06-29T15:00:00", "m", "/d/m", "/d");
    marquee.bloque = true;
    marquee.restaure = "/w/photo.jpg";
    j.push_back(marquee);

    // Stands in for the disk. plan.dwg exists here, so its absence from the blocked list comes
    // from its release alone; gone.zip does not exist, so old.zip is left out although it is
    // marked blocked.
    const auto existe = [](const std::string& p) { return p == "/w/photo.jpg" || p == "/w/plan.dwg"; };
    const GroupementActivite g = grouper_activite(j, existe);
    EXPECT_EQ(g.ordre, (std::vector<std::string>{"2025-06-30", "2025-06-29", ""}));
    const ActivityDay& j30 = g.jours.at("2025-06-30");
    // The four are e1, e2, e3 and the late e7: three filed and one undone.
    EXPECT_EQ(j30.entrees.size(), 4u);
    EXPECT_EQ(j30.ranges, 3);
    EXPECT_EQ(j30.annules, 1);
    ASSERT_EQ(j30.bloques.size(), 1u);
    // e2 has no `bloque` value at all, which shows that an undone entry counts as blocked unless
    // it was released.
    EXPECT_EQ(j30.bloques[0].id, "e2");
    EXPECT_EQ(j30.racines, (std::vector<std::string>{"/d", "/D"})) << "roots differing in case are two";
    const ActivityDay& j29 = g.jours.at("2025-06-29");
    // The filed ones are e6 and the marked e9, the undone ones e4 and e5.
    EXPECT_EQ(j29.ranges, 2);
    EXPECT_EQ(j29.annules, 2);
    EXPECT_TRUE(j29.bloques.empty()) << "released, or its file gone";
    // The order follows the entries: e4 brings "/d2", e5 brings "/d", e6 has no root and adds
    // nothing, and e9 repeats "/d".
    EXPECT_EQ(j29.racines, (std::vector<std::string>{"/d2", "/d"}));
    EXPECT_EQ(g.jours.at("").entrees.size(), 1u);
    EXPECT_EQ(g.bloques_ids, (std::unordered_set<std::string>{"e2"}));

    const GroupementActivite vide = grouper_activite({});
    EXPECT_TRUE(vide.jours.empty() && vide.ordre.empty() && vide.bloques_ids.empty());
}

// An undone entry is filed again when it was released and an entry placed before it in the journal
// took the same path, at a time later than the undo. Each case below breaks or keeps one of these
// conditions.
TEST(ActivityGrouping, AnUndoneEntryIsFiledAgainOnceANewerEntryTookItsFileBackAfterTheUndo) {
    // The filing time is fixed at 09:00 and the undo time replaces the one set by `annulee`, so
    // each case can place the undo before or after a later filing.
    const auto remise = [](const std::string& id, std::optional<bool> bloque, const std::string& restaure,
                           const std::string& annule_le) {
        ActivityEntry e = annulee(entree(id, "2025-06-30T09:00:00", "f", "/d/f", "/d"), bloque, restaure);
        e.annule_le = annule_le;
        return e;
    };
    // Replaces the source that `entree` derives from the name, since the match is made between
    // this path and the other entry's `restaure`.
    const auto prise = [](const std::string& id, const std::string& t, const std::string& src) {
        ActivityEntry e = entree(id, t, "f", "/d/f", "/d");
        e.src = src;
        return e;
    };
    struct Cas {
        const char* nom;
        std::vector<ActivityEntry> journal;
        std::unordered_set<std::string> attendus;
    };
    // In the first case the file is put back at 11:00 and taken at 11:30, so "o" is filed again;
    // taken at 10:30 it is not. The fifth case keeps the times of the first but swaps the two
    // entries, and position alone rules it out. In the last, n2 at 11:50 is later than both undos
    // (11:40 and 11:00), so one filing marks both n1 and "o".
    const std::vector<Cas> cas = {
        {"released and filed again", {prise("n", "2025-06-30T11:30:00", "/w/a"), remise("o", false, "/w/a", "2025-06-30T11:00:00")}, {"o"}},
        {"released, not filed yet", {prise("n", "2025-06-30T11:30:00", "/w/b"), remise("o", false, "/w/a", "2025-06-30T11:00:00")}, {}},
        {"still blocked", {prise("n", "2025-06-30T11:30:00", "/w/a"), remise("o", true, "/w/a", "2025-06-30T11:00:00")}, {}},
        {"filed before the undo", {prise("n", "2025-06-30T10:30:00", "/w/a"), remise("o", false, "/w/a", "2025-06-30T11:00:00")}, {}},
        {"an older filing is no refiling", {remise("o", false, "/w/a", "2025-06-30T11:00:00"), prise("n", "2025-06-30T11:30:00", "/w/a")}, {}},
        {"put back under a free name and filed from it",
         {prise("n", "2025-06-30T11:30:00", "/w/a (2)"), remise("o", false, "/w/a (2)", "2025-06-30T11:00:00")}, {"o"}},
        {"undone and filed again twice",
         {prise("n2", "2025-06-30T11:50:00", "/w/a"), remise("n1", false, "/w/a", "2025-06-30T11:40:00"),
          remise("o", false, "/w/a", "2025-06-30T11:00:00")},
         {"n1", "o"}},
    };
    for (const Cas& c : cas) {
        EXPECT_EQ(ids_ranges_a_nouveau(c.journal), c.attendus) << c.nom;
        // The grouping must carry the same set as the direct call. Every path is said to exist
        // here, so a file being present is not enough to change the answer.
        EXPECT_EQ(grouper_activite(c.journal, [](const std::string&) { return true; }).ranges_a_nouveau, c.attendus)
            << c.nom;
    }
}

// The file name is dropped, the root is cut off and the remaining folders are joined with " / ".
// With nothing left, or with no root to cut, the result is "."; without a destination it is empty.
TEST(ActivityRows, TheFolderShownIsRelativeToTheRoot) {
    struct Row {
        const char* name;
        std::string dst;
        std::optional<std::string> racine;
        std::string attendu;
    } rows[] = {
        {"under the root", "/d/Documents/2025/06 - Juin/f.pdf", "/d", "Documents / 2025 / 06 - Juin"},
        {"in the root itself", "/d/f.pdf", "/d", "."},
        {"without a root", "/music/f.mp3", std::nullopt, "."},
        {"with an empty root", "/music/f.mp3", "", "."},
        {"without a destination", "", "/d", ""},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(dossier_affiche(entree("x", "", "f", r.dst, r.racine)), r.attendu) << r.name;
    }
}

TEST_F(Activite, TheCardShowsTotalsButtonsAndTheLatestEntries) {
    // Puts the restored file of e2 on the disk, which keeps it blocked and gives the button its
    // one file to sort again. gone.zip is not created, so e5 offers no such action.
    dir_.write("W/photo.jpg", "back");
    moteur_->_auto_activite = journal_type(w_);
    const VueActivite v = construire();
    // The card carries the number of the workspace's current generation, by which a late grouping
    // can tell whether its card is still the newest.
    EXPECT_EQ(v.generation, espace()._ent_act_generation);

    // The two of today are e1 and e3. The six over the period include the three that were undone,
    // because none of them has been filed again.
    EXPECT_EQ(v.total.lock()->cget("text").to_text(),
              "2 fichier(s) rangé(s) aujourd\u2019hui   \u00B7   Sur les 90 derniers jours : 6 rangé(s), 3 annulé(s).");
    // The counts in the labels are e1 and e3 for today, e1, e3 and e6 for everything, and e2 for
    // sorting again. The last text appears because e2 is blocked.
    EXPECT_EQ(textes(v.zone_boutons.lock()),
              (std::vector<std::string>{"\u21B6  Annuler aujourd\u2019hui (2)", "\u21B6  Tout annuler (3)",
                                        "\u21BB  Ranger à nouveau les fichiers annulés (1)",
                                        "\U0001F4C4  Ouvrir le dernier rapport", t("act_blocked_info")}));
    for (const char* b : {"\u21B6  Annuler aujourd\u2019hui (2)", "\u21B6  Tout annuler (3)",
                          "\u21BB  Ranger à nouveau les fichiers annulés (1)"}) {
        auto w = bouton(v, b);
        ASSERT_TRUE(w) << b;
        EXPECT_EQ(w->cget("state").to_text(), "normal") << b;
        EXPECT_EQ(w->cget("border_color").to_text(), c("business")) << b;
        EXPECT_EQ(w->cget("text_color").to_text(), c("text")) << b;
    }
    auto rapport = bouton(v, "\U0001F4C4  Ouvrir le dernier rapport");
    EXPECT_EQ(rapport->cget("state").to_text(), "disabled") << "no report yet";
    EXPECT_EQ(rapport->cget("border_color").to_text(), c("border"));

    // One heading, then three texts for each entry: date, name with folder, and action or state.
    // The three undone entries end differently: e2 is blocked with its file there and gets a
    // button, e4 was released and waits for sorting, e5 lost its file and is just undone.
    EXPECT_EQ(textes(v.zone_derniers.lock()),
              (std::vector<std::string>{
                  "Derniers fichiers rangés",
                  "30/06/2025 11:45", "facture.pdf  \u2192  Documents / 2025 / 06 - Juin", "\u21B6  Annuler",
                  "30/06/2025 10:02", "photo.jpg  \u2192  Images / 2025", "\u21BB  Ranger à nouveau",
                  "30/06/2025 09:30", "notes.txt  \u2192  .", "\u21B6  Annuler",
                  "29/06/2025 18:00", "plan.dwg  \u2192  Design", "Annulé · sera rangé à nouveau",
                  "29/06/2025 17:00", "old.zip  \u2192  Archives", "Annulé",
                  "29/06/2025 16:00", "song.mp3  \u2192  .", "\u21B6  Annuler",
              }));
    EXPECT_EQ(textes(v.zone_jours.lock()), (std::vector<std::string>{"Par journée"}));

    // The rows act on their own entries.
    auto annuler = trouver<toolkit::KitButton>(v.zone_derniers.lock(), "\u21B6  Annuler");
    // Rows run newest first, so the first button found belongs to e1. The undo flag rises during
    // the click itself and falls later, once the events have been pumped.
    annuler->invoke();
    EXPECT_TRUE(moteur_->_auto_annulation_en_cours);
    ASSERT_TRUE(test::AutoEngineFixture::pomper([&] { return !moteur_->_auto_annulation_en_cours; }));
    // The file of e1 was not there to move: e1 alone was asked for.
    ASSERT_EQ(auto_hote_.alertes.size(), 1u);
    EXPECT_NE(auto_hote_.alertes[0].message.find("\u2022 facture.pdf"), std::string::npos);
    // song.mp3 is missing from the disk as well, so it would be named here if the click had asked
    // for more than its own row.
    EXPECT_EQ(auto_hote_.alertes[0].message.find("song.mp3"), std::string::npos);
}

// Files filed, undone, sorted again and filed again by the engine itself:
// each counts once, as filed, and its old entry says it was filed again.
TEST_F(Activite, AfterSortAgainEachFileCountsOnceAndItsOldEntryReadsFiledAgain) {
    // Shared with the clock's lambda, which is copied into the engine: moving the value later in
    // the test moves the engine's steady time without any real waiting.
    auto decalage = std::make_shared<std::chrono::steady_clock::duration>();
    const auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::hours(1000);
    AutoHorloge h;
    h.locale = [] { return *SortDate::from_parts(2025, 6, 30, 12, 0, 0); };
    h.stable = [decalage, t0] { return t0 + *decalage; };
    const fs::path d = dir_ / "D";
    fs::create_directories(d);
    auto_hote_.cfg.actif = true;
    auto_hote_.cfg.dossiers = {w_.string()};
    auto_hote_.cfg.destination = d.string();
    // Replaces the fixture's engine by one with the adjustable clock. The settings must be handed
    // over and the host made to follow the new engine, as was done for the first.
    moteur_ =
        std::make_unique<AutoEngine>(auto_hote_, h, autosort::AutoLancement{{}, {}, {}, {}, auto_hote_.chemins()});
    moteur_->prendre_reglages(auto_hote_.cfg);
    auto_hote_.suivre(*moteur_);
    moteur_->_auto_initialiser_etat();
    // One sorting pass, run to its end. The assertion inside leaves the lambda but not the test,
    // so a pass that never ends shows up again in the checks further down.
    const auto passe = [&] {
        moteur_->_auto_traiter();
        ASSERT_TRUE(test::AutoEngineFixture::pomper([&] { return !moteur_->_auto_travail_en_cours; }));
    };
    passe();
    dir_.write("W/a.txt", "a");
    dir_.write("W/b.txt", "b");
    // The clock jumps 31 seconds between this pass and the next one, so the files have aged by
    // then and the journal is checked after that second pass.
    passe();
    *decalage += std::chrono::seconds(31);
    passe();
    ASSERT_EQ(moteur_->_auto_activite.size(), 2u);
    std::vector<std::string> ids;
    for (const auto& e : moteur_->_auto_activite) ids.push_back(e.id_texte());
    moteur_->lancer_annulation(ids);
    ASSERT_TRUE(test::AutoEngineFixture::pomper([&] { return !moteur_->_auto_annulation_en_cours; }));
    ASSERT_TRUE(fs::exists(w_ / "a.txt"));

    const VueActivite avant = construire();
    // Before sorting again, both entries still count as filed and as undone, and neither counts
    // for today.
    EXPECT_EQ(avant.total.lock()->cget("text").to_text(),
              "0 fichier(s) rangé(s) aujourd\u2019hui   \u00B7   Sur les 90 derniers jours : 2 rangé(s), 2 annulé(s).");
    // A single pass without moving the clock is enough for files that are asked for again.
    moteur_->ranger_a_nouveau();
    passe();
    ASSERT_FALSE(fs::exists(w_ / "a.txt"));
    ASSERT_FALSE(fs::exists(w_ / "b.txt"));
    // Filing again adds two new entries and keeps the two undone ones.
    ASSERT_EQ(moteur_->_auto_activite.size(), 4u);

    const VueActivite v = construire();
    // Four entries give a total of two: the undone entries that were filed again leave both
    // counts, so a file is not counted twice.
    EXPECT_EQ(v.total.lock()->cget("text").to_text(),
              "2 fichier(s) rangé(s) aujourd\u2019hui   \u00B7   Sur les 90 derniers jours : 2 rangé(s), 0 annulé(s).");
    const auto lignes = textes(v.zone_derniers.lock());
    // One heading and three texts for each of four entries, so the action or state texts fall at
    // 3, 6, 9 and 12. The new entries come first.
    ASSERT_EQ(lignes.size(), 1u + 4u * 3u);
    EXPECT_EQ(lignes[3], "\u21B6  Annuler");
    EXPECT_EQ(lignes[6], "\u21B6  Annuler");
    EXPECT_EQ(lignes[9], "Annulé · rangé à nouveau");
    EXPECT_EQ(lignes[12], "Annulé · rangé à nouveau");
    EXPECT_EQ(bouton(v, "\u21B6  Tout annuler (2)")->cget("state").to_text(), "normal");
    EXPECT_EQ(bouton(v, "\u21BB  Ranger à nouveau les fichiers annulés (0)")->cget("state").to_text(), "disabled");
}

// The reminder to undo through QUENZA opens on a glyph the installed fonts
// draw: no box before it.
TEST_F(Activite, TheUndoReminderHasNoMissingGlyph) {
    const VueActivite v = construire();
    const std::string reminder = t("act_ctrlz");
    std::string shown;
    for (const auto& line : textes(v.carte.lock())) {
        // Matches on the ending because the card puts its own glyph in front of the reminder; the
        // prefix is the part this test is after.
        if (line.ends_with(reminder)) shown = line;
    }
    ASSERT_FALSE(shown.empty());
    const QStringList families = QFontDatabase::families();
    // Goes through whole code points rather than UTF-16 units, so a glyph outside the basic plane
    // is looked up once and not as two surrogates.
    for (const char32_t cp : QString::fromStdString(shown).toUcs4()) {
        // One installed family having the character is enough, whichever font the card itself
        // uses.
        const bool drawn = std::any_of(families.begin(), families.end(),
                                       [&](const QString& f) { return QFontMetrics(QFont(f)).inFontUcs4(cp); });
        EXPECT_TRUE(drawn) << "U+" << std::hex << static_cast<unsigned>(cp);
    }
}

TEST_F(Activite, WhileAnUndoRunsEveryActionIsDisabledUnderItsBanner) {
    dir_.write("W/photo.jpg", "back");
    dir_.write("data/rapports/annulation_2025-06-30_10-00-00.txt", "r");
    moteur_->_auto_activite = journal_type(w_);
    moteur_->_auto_dernier_rapport = dir_ / "data/rapports/annulation_2025-06-30_10-00-00.txt";
    // Raised by hand with no undo behind it, so the card stays in its running state for as long as
    // the test needs.
    moteur_->_auto_annulation_en_cours = true;
    const VueActivite v = construire();
    const auto enfants = v.zone_boutons.lock()->winfo_children();
    ASSERT_FALSE(enfants.empty());
    EXPECT_EQ(texte_de(enfants[0]), "\u23F3  " + t("act_running"));
    int boutons = 0;
    for (const auto& w : descendants(v.zone_boutons.lock())) {
        if (auto b = std::dynamic_pointer_cast<toolkit::KitButton>(w)) {
            EXPECT_EQ(b->cget("state").to_text(), "disabled") << texte_de(b);
            ++boutons;
        }
    }
    // Guards the loop above: with no button found it would have passed without checking anything.
    EXPECT_EQ(boutons, 4);
    for (const auto& w : descendants(v.zone_derniers.lock())) {
        if (auto b = std::dynamic_pointer_cast<toolkit::KitButton>(w)) {
            EXPECT_EQ(b->cget("state").to_text(), "disabled") << texte_de(b);
        }
    }
    // The report is there: its button only waits for the undo.
    EXPECT_EQ(bouton(v, "\U0001F4C4  Ouvrir le dernier rapport")->cget("border_color").to_text(), c("business"));
    // No real undo will lower the flag, so the test does it before the fixture takes the engine
    // down.
    moteur_->_auto_annulation_en_cours = false;
}

TEST_F(Activite, AnEmptyJournalShowsItsEmptyStateOnly) {
    const VueActivite v = construire();
    EXPECT_EQ(v.total.lock()->cget("text").to_text(),
              "0 fichier(s) rangé(s) aujourd\u2019hui   \u00B7   Sur les 90 derniers jours : 0 rangé(s), 0 annulé(s).");
    for (const char* b : {"\u21B6  Annuler aujourd\u2019hui (0)", "\u21B6  Tout annuler (0)",
                          "\u21BB  Ranger à nouveau les fichiers annulés (0)"}) {
        auto w = bouton(v, b);
        ASSERT_TRUE(w) << b;
        EXPECT_EQ(w->cget("state").to_text(), "disabled") << b;
        EXPECT_EQ(w->cget("border_color").to_text(), c("border")) << b;
        EXPECT_EQ(w->cget("text_color").to_text(), c("muted")) << b;
    }
    EXPECT_FALSE(contient(textes(v.zone_boutons.lock()), t("act_blocked_info")));
    // The zone holds the empty-state text alone, without the heading that comes before the rows.
    EXPECT_EQ(textes(v.zone_derniers.lock()), (std::vector<std::string>{t("act_empty")}));
    EXPECT_TRUE(textes(v.zone_jours.lock()).empty());
}

TEST_F(Activite, OnlyTheTenNewestOfTwentyFiveAreListedAndTodayCanBeAllUndone) {
    for (int i = 0; i < 25; ++i) {
        char t[32];
        // The days run from 30 June for i = 0 down to 6 June for i = 24, so appending keeps the
        // journal newest first and all dates valid.
        std::snprintf(t, sizeof t, "2025-06-%02dT10:00:00", 30 - i);
        ActivityEntry e = entree("n" + std::to_string(i), t, "f" + std::to_string(i), "/d/x/f", "/d");
        // Blocked but without a restored path: there is no file to sort again, so its row reads as
        // plainly undone.
        if (i == 0) e = annulee(e, true, std::nullopt);
        moteur_->_auto_activite.push_back(e);
    }
    const VueActivite v = construire();
    EXPECT_EQ(v.total.lock()->cget("text").to_text(),
              "0 fichier(s) rangé(s) aujourd\u2019hui   \u00B7   Sur les 90 derniers jours : 25 rangé(s), 1 annulé(s).");
    // Today's only entry was undone: undo today has nothing, undo all has
    // the rest.
    EXPECT_EQ(bouton(v, "\u21B6  Annuler aujourd\u2019hui (0)")->cget("state").to_text(), "disabled");
    EXPECT_EQ(bouton(v, "\u21B6  Tout annuler (24)")->cget("state").to_text(), "normal");
    const auto lignes = textes(v.zone_derniers.lock());
    EXPECT_EQ(lignes.size(), 1u + 10u * 3u);
    EXPECT_EQ(lignes[1], "30/06/2025 10:00");
    EXPECT_EQ(lignes[3], "Annulé");
    EXPECT_EQ(lignes.back(), "\u21B6  Annuler");
    // The tenth row is i = 9, dated 30 - 9 = 21 June. Its date is the third text from the end, at
    // index 28 of 31.
    EXPECT_EQ(lignes[lignes.size() - 3], "21/06/2025 10:00");
}

TEST_F(Activite, AGroupingThatComesBackAfterANewerCardIsDropped) {
    moteur_->_auto_activite = journal_type(w_);
    // Built without `construire`, which would pump events and let this card be drawn before the
    // second one exists. Building the next card at once makes this one out of date while its
    // result is still to come.
    const VueActivite ancienne = _ent_vue_activite(*moteur_, espace(), parent_, hote_->_palette(), txt_);
    const VueActivite nouvelle = _ent_vue_activite(*moteur_, espace(), parent_, hote_->_palette(), txt_);
    attendre_dessin(nouvelle);
    // Both groupings have posted their result; a mark posted after them
    // runs once they have.
    moteur_->attendre_fonds();
    bool marque = false;
    auto_hote_.poster_ui([&] { marque = true; });
    ASSERT_TRUE(test::AutoEngineFixture::pomper([&] { return marque; }));
    // The dropped result leaves the old card exactly as it was built, with its loading text and no
    // rows. Waiting on it with `attendre_dessin` would run to the 20-second limit.
    EXPECT_EQ(ancienne.total.lock()->cget("text").to_text(), t("act_loading"));
    EXPECT_TRUE(ancienne.zone_derniers.lock()->winfo_children().empty());
    EXPECT_FALSE(nouvelle.zone_derniers.lock()->winfo_children().empty());
}

}  // namespace
}  // namespace quenza::enterprise
