/*
 * Drives the real assistant widgets through synthetic clicks and checks the bubble, its tips, the
 * support form and the preference file. The fixture builds a small window and hands the assistant
 * a host whose hooks read the fixture's fields, so a test steers it by changing a field and sees
 * its effects in others. Results of a support send arrive through the shared inbox and take effect
 * only when pump_until runs them on the test's thread. Tests call make() first, and turn() after
 * an action whose layout or deletions they want to see settled.
 */
#include "pages/assistant.h"

#include "operations/damaged_files.h"
#include "platform/text_format.h"
#include "support/https_server.h"
#include "support/temp_dir.h"
#include "texts/assistant_texts.h"
#include "toolkit/button.h"
#include "toolkit/core.h"
#include "toolkit/entry.h"
#include "toolkit/frame.h"
#include "toolkit/label.h"
#include "toolkit/textbox.h"
#include "toolkit/toplevel.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

using namespace quenza;
using namespace quenza::pages;
using namespace quenza::toolkit;

namespace {

// One pass can queue work for the next, hence three rounds. Deferred deletions are sent by hand
// because processEvents() does not deliver them outside a running event loop; without that, closed
// widgets would linger.
void turn() {
    for (int i = 0; i < 3; ++i) {
        _flush_layouts();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Sends the events straight to the widget, so neither the pointer position nor an overlapping
// widget matters. Handlers have run by the time this returns. The ASSERT leaves only this
// function, not the test that called it.
void click(QWidget* q) {
    ASSERT_NE(q, nullptr);
    const QPointF c(q->width() / 2.0, q->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, c, q->mapToGlobal(c), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(q, &press);
    // On release the button that changed is the left one, but none is held any more, hence
    // NoButton for the held set.
    QMouseEvent release(QEvent::MouseButtonRelease, c, q->mapToGlobal(c), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(q, &release);
}

// The assistant's own French texts and tips, which the bubble shows.
std::string m(const char* key) { return texts::masc_texte(texts::FR, key); }
std::string tip(const char* page, std::size_t i) { return texts::_masc_conseils_page(texts::FR, page).at(i); }

// The "danger" entry is set here so that the problem view's border can be compared with a known
// value.
look::Palette palette() {
    auto c = look::palette();
    c["danger"] = List{"#EF4444", "#F87171"};
    return c;
}

// The host's lambdas capture this fixture and read its fields at each call, so page, langue or
// email_profil can change after make(). dir is declared first and therefore destroyed last, after
// everything that may use its files.
struct AssistantFixture : testing::Test {
    test::TempDir dir;
    std::shared_ptr<KitToplevel> fenetre;
    std::shared_ptr<KitFrame> sidebar, zone, cadre;
    std::shared_ptr<KitLabel> legende;
    std::shared_ptr<operations::UiInbox> inbox = std::make_shared<operations::UiInbox>();
    std::string page = "home";
    texts::Language langue = texts::FR;
    std::string email_profil;
    std::vector<std::string> ouverts;
    // Empty until the assistant sets the switch, which tells "never called" from "set to false".
    std::optional<bool> switch_regle;
    std::unique_ptr<Assistant> a;
    // Number of inbox operations run by pump_until; a test may set it back to 0 to count from
    // there.
    int executes = 0;

    // Can run more than once in a test, but the previous assistant must be reset first, since the
    // window and frames its hooks return are replaced here. A preference file meant to be read at
    // start must be planted before this call.
    void make(const std::string& url = "https://127.0.0.1:9/none", const std::string& ca_pem = {}) {
        fenetre = W::make<KitToplevel>();
        fenetre->geometry("1000x700");
        sidebar = W::make<KitFrame>(fenetre, 280, 700, Options{{"fg_color", "transparent"}});
        sidebar->pack({{"side", "left"}, {"fill", "y"}});
        zone = W::make<KitFrame>(sidebar, Options{{"fg_color", "transparent"}});
        zone->pack({{"side", "bottom"}, {"fill", "x"}});
        cadre = W::make<KitFrame>(zone, 96, 96, Options{{"fg_color", "transparent"}});
        cadre->pack({{"pady", List{2, 0}}});
        legende = W::make<KitLabel>(zone, Options{{"text", "Un conseil ?"}});
        legende->pack({{"pady", List{0, 4}}});
        // Starts from the default host and replaces the hooks the tests depend on. Links are
        // recorded in ouverts instead of being opened, and the preference lives in the temporary
        // folder.
        AssistantHost h = assistant_host_defaut();
        h.fenetre = [this] { return std::static_pointer_cast<W>(fenetre); };
        h.palette = [] { return palette(); };
        h.lang = [this] { return langue; };
        h.current_page = [this] { return page; };
        h.profile_email = [this] { return email_profil; };
        h.zone = [this] { return std::static_pointer_cast<W>(zone); };
        h.cadre = [this] { return std::static_pointer_cast<W>(cadre); };
        h.legende = [this] { return std::static_pointer_cast<W>(legende); };
        h.regler_switch = [this](bool on) { switch_regle = on; };
        h.ouvrir_url = [this](const std::string& u) {
            ouverts.push_back(u);
            return true;
        };
        h.fichier_preference = dir / "mascotte.json";
        a = std::make_unique<Assistant>(h, operations::UiPoster(inbox), SupportSendOptions{url, 5000, ca_pem});
        fenetre->qw()->show();
        // The window is shown and laid out before the mascot is built into cadre, then laid out
        // again with it.
        turn();
        a->_masc_construire(cadre);
        turn();
    }
    // The assistant goes before the window that holds its widgets. The window may already be null
    // when a test destroyed it itself, and the last turn() carries out the pending deletions.
    void TearDown() override {
        a.reset();
        if (fenetre) fenetre->destroy();
        turn();
    }
    std::string corps() {
        auto l = a->_vue_conseil_corps.lock();
        return l ? l->cget("text").to_text() : std::string("<none>");
    }
    // Matches the whole text, including any leading symbol and its two spaces. Buttons already
    // destroyed are skipped through their expired weak pointers, and null means that no live
    // button has that text.
    std::shared_ptr<KitButton> bouton(const std::string& texte) {
        for (auto& w : a->_vue_boutons)
            if (auto b = w.lock(); b && b->cget("text").to_text() == texte) return b;
        return nullptr;
    }
    // Waits about ten seconds at least (1000 rounds of 10 ms) and then returns without failing, so
    // the caller must check the outcome itself. Operations are moved to a local queue before they
    // run, so one that posts another leaves it for the next round.
    void pump_until(const std::function<bool()>& done) {
        for (int i = 0; i < 1000 && !done(); ++i) {
            std::deque<operations::UiQueueItem> items;
            inbox->drain_into(items);
            for (auto& it : items) {
                it.operation();
                ++executes;
            }
            turn();
            if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
};

TEST_F(AssistantFixture, BubbleOpensBesideMascotAndFollowsResize) {
    make();
    click(a->_masc_widget.data());
    turn();
    ASSERT_TRUE(a->_masc_panneau);
    EXPECT_TRUE(a->_masc_widget->ouvert());
    // The expected place follows the rule of the placement table: the bottom right corner of zone,
    // in the panel parent's coordinates, divided by K and truncated, with 14 added to x. The
    // panel's bottom edge sits at that corner's height.
    auto expect_beside = [&] {
        QWidget* p = a->_masc_panneau->qw();
        const QPoint coin = zone->qw()->mapTo(p->parentWidget(), QPoint(zone->qw()->width(), zone->qw()->height()));
        EXPECT_EQ(p->x(), S(static_cast<int>(coin.x() / K) + 14));
        // QRect::bottom() is y + height - 1, so 1 is added to get the real edge.
        EXPECT_EQ(p->geometry().bottom() + 1, S(static_cast<int>(coin.y() / K)));
        EXPECT_EQ(p->width(), S(390));
    };
    expect_beside();
    // zone is packed at the bottom of the sidebar, so a shorter window moves its corner up and the
    // open bubble has to follow.
    fenetre->geometry("1000x520");
    turn();
    expect_beside();
    // A second click closes it.
    click(a->_masc_widget.data());
    turn();
    EXPECT_FALSE(a->_masc_panneau);
    EXPECT_FALSE(a->_masc_widget->ouvert());
}

// The laid-out sizes of the bubble's pieces: a 1-px separator line across
// it, buttons of their own heights, and in the support view a 110-px text
// box and a 6-px spacer.
TEST_F(AssistantFixture, BubbleAndSupportViewPiecesHaveTheirOwnSizes) {
    make();
    auto hauteur = [](const std::shared_ptr<W>& w) { return static_cast<std::int64_t>(w->qw()->height()); };
    a->_masc_ouvrir();
    turn();
    ASSERT_TRUE(a->_masc_panneau);
    std::shared_ptr<KitFrame> separateur;
    for (const auto& w : a->_masc_panneau->winfo_children()) {
        // The separator has no name to look up; it is recognised by its configured height of 1.
        if (auto f = std::dynamic_pointer_cast<KitFrame>(w); f && f->cget("height") == Value(1)) separateur = f;
    }
    ASSERT_TRUE(separateur);
    EXPECT_EQ(hauteur(separateur), S(1));
    // The line spans the panel less a margin of 18 on each side, which leaves 354 of 390 before
    // scaling.
    EXPECT_EQ(separateur->qw()->width(), a->_masc_panneau->qw()->width() - 2 * S(18));
    EXPECT_EQ(hauteur(bouton("Un autre conseil ›")), S(26));
    EXPECT_EQ(hauteur(bouton("✉  Écrire à Solvane")), S(38));
    EXPECT_EQ(hauteur(bouton("Masquer la mascotte")), S(24));

    // Called while the tip view is open: the same bubble changes to the support form.
    a->_masc_ouvrir("message");
    turn();
    ASSERT_TRUE(a->_vue_message);
    EXPECT_EQ(hauteur(a->_vue_message->saisie.lock()), S(110));
    EXPECT_EQ(hauteur(a->_vue_message->champ_email.lock()), S(34));
    EXPECT_EQ(hauteur(a->_vue_message->btn_envoyer.lock()), S(38));
    // The spacer is found by its position, as the panel's last child.
    std::shared_ptr<W> espace = a->_masc_panneau->winfo_children().back();
    ASSERT_TRUE(std::dynamic_pointer_cast<KitFrame>(espace));
    EXPECT_EQ(hauteur(espace), S(6));
}

// The support form's e-mail hint is read whole in every language: its
// text fits the entry it is shown in. The form names no system it does
// not run on.
TEST_F(AssistantFixture, TheEmailHintFitsItsEntryInEveryLanguage) {
    for (const texts::Language lang : {texts::FR, texts::EN, texts::ES, texts::IT, texts::PT}) {
        SCOPED_TRACE(lang.str());
        langue = lang;
        make();
        a->_masc_ouvrir("message");
        turn();
        ASSERT_TRUE(a->_vue_message);
        auto champ = std::dynamic_pointer_cast<KitEntry>(a->_vue_message->champ_email.lock());
        ASSERT_TRUE(champ && champ->_le);
        const QString hint = champ->_le->placeholderText();
        EXPECT_EQ(hint.toStdString(), texts::masc_texte(lang, "support_email_label"));
        // QLineEdit keeps two pixels each side of its text.
        const int room = champ->_le->contentsRect().width() - champ->_le->textMargins().left() -
                         champ->_le->textMargins().right() - 4;
        // Checked first, so that a field not yet laid out shows up as having no room rather than
        // as a hint that is too long.
        EXPECT_GT(room, 0);
        EXPECT_LE(champ->_le->fontMetrics().horizontalAdvance(hint), room) << hint.toStdString();
#ifndef _WIN32
        // A std::function, because the lambda calls itself to walk down the whole widget tree.
        // Only labels are examined.
        std::function<void(const std::shared_ptr<W>&)> sans_windows = [&](const std::shared_ptr<W>& w) {
            if (std::dynamic_pointer_cast<KitLabel>(w)) {
                EXPECT_EQ(w->cget("text").to_text().find("Windows"), std::string::npos) << w->cget("text").to_text();
            }
            for (const auto& c : w->winfo_children()) sans_windows(c);
        };
        sans_windows(a->_masc_panneau);
#endif
        // Each language gets a new window. fenetre is set to null so that TearDown does not
        // destroy it a second time.
        a.reset();
        fenetre->destroy();
        fenetre.reset();
        turn();
    }
}

// The pages share a single counter. Four openings on home show tips 0, 1, 2, 0 and leave it at 1;
// history has two tips, so it shows index 1 and then, from 2, index 0. That leaves 1 again, and
// the single faq tip is index 0 with the counter still at 1.
TEST_F(AssistantFixture, TipsRotateWithOneCounter) {
    make();
    std::vector<std::string> vus;
    for (int i = 0; i < 4; ++i) {
        // One call opens the bubble and the next closes it; only an opening moves the counter.
        a->_masc_clic();
        turn();
        vus.push_back(corps());
        a->_masc_clic();
        turn();
    }
    EXPECT_EQ(vus, (std::vector<std::string>{tip("home", 0), tip("home", 1), tip("home", 2), tip("home", 0)}));
    page = "history";  // counter at 1 -> history tip 2
    a->_masc_ouvrir();
    EXPECT_EQ(corps(), tip("history", 1));
    click(bouton(m("autre_conseil"))->qw());
    turn();
    EXPECT_EQ(corps(), tip("history", 0));
    page = "faq";
    click(bouton(m("autre_conseil"))->qw());
    turn();
    EXPECT_EQ(corps(), tip("faq", 0));
    EXPECT_EQ(a->_masc_index, 1);
}

// Each of these buttons removes the view it sits in from inside its own click, so the handler must
// survive the loss of its widget. turn() then carries out the deletions before the state is
// checked.
TEST_F(AssistantFixture, EveryBubbleButtonCanCloseItsOwnBubble) {
    make();
    // Close button of the tip view.
    a->_masc_ouvrir();
    click(bouton("✕")->qw());
    turn();
    EXPECT_FALSE(a->_masc_panneau);
    // Write-to-support, then the back button.
    a->_masc_ouvrir();
    click(bouton("✉  " + m("ecrire"))->qw());
    turn();
    ASSERT_TRUE(a->_vue_message);
    click(bouton("‹")->qw());
    turn();
    EXPECT_FALSE(a->_vue_message);
    const auto home = texts::_masc_conseils_page(texts::FR, "home");
    // Earlier openings have moved the counter, so the test accepts any home tip instead of a fixed
    // one.
    EXPECT_NE(std::find(home.begin(), home.end(), corps()), home.end());
    // Problem view: its border is danger and the dismiss button reopens a tip.
    a->_masc_signaler_probleme("Erreur", "", {});
    EXPECT_TRUE(a->_masc_widget->alerte());
    a->_masc_ouvrir();
    EXPECT_EQ(a->_masc_panneau->cget("border_color").to_text(), palette().at("danger").to_text());
    // The rest of the sentence depends on the time of the report, so only its fixed start is
    // compared.
    EXPECT_NE(corps().find("Un problème est survenu le "), std::string::npos);
    click(bouton(m("pastille_ok"))->qw());
    turn();
    EXPECT_FALSE(a->_masc_probleme);
    EXPECT_FALSE(a->_masc_widget->alerte());
    ASSERT_TRUE(a->_masc_panneau);
    // Hide the mascot from the bubble.
    click(bouton(m("masquer"))->qw());
    turn();
    EXPECT_FALSE(a->_masc_panneau);
    EXPECT_FALSE(a->_masc_widget->isVisible());
    // Hiding takes the frame and the caption out of the layout as well, so no gap stays in the
    // sidebar.
    EXPECT_FALSE(cadre->_managed);
    EXPECT_FALSE(legende->_managed);
    EXPECT_EQ(switch_regle, false);
    EXPECT_EQ(test::read_file(dir / "mascotte.json"), R"({"visible": false})");
    // The settings switch brings it back.
    a->_masc_basculer();
    turn();
    EXPECT_TRUE(a->_masc_widget->isVisible());
    EXPECT_TRUE(cadre->_managed);
    EXPECT_EQ(test::read_file(dir / "mascotte.json"), R"({"visible": true})");
}

// The mascot choice the user made is never replaced silently: a damaged
// mascotte.json is set aside, told once, and the switch then writes a new
// one; one that cannot be set aside is never written over.
struct MascotDamage {
    const char* name;
    std::function<void(const std::filesystem::path&)> plant;  // none: missing
    // Whether the mascot is visible at start, before the switch is used.
    bool shown;
    // What becomes of the file: none there, read normally, renamed beside itself, or left where it
    // is because it could not be moved.
    enum { Absent, Read, MovedAside, LeftInPlace } outcome;
};

// GoogleTest finds this by argument lookup and prints the row's name instead of its raw bytes.
void PrintTo(const MascotDamage& c, std::ostream* os) { *os << c.name; }

// The list of damaged files outlives a single test, so it is cleared on both sides. On the way out
// the assistant is destroyed first, so nothing it reports while closing can reach the next test.
class MascotDamageTable : public AssistantFixture, public testing::WithParamInterface<MascotDamage> {
protected:
    void SetUp() override { operations::forget_damaged_data_files(); }
    void TearDown() override {
        AssistantFixture::TearDown();
        operations::forget_damaged_data_files();
    }
};

TEST_P(MascotDamageTable, TheChoiceOnDiskIsNeverLost) {
    namespace fs = std::filesystem;
    const MascotDamage& c = GetParam();
    const fs::path file = dir / "mascotte.json";
    // Must come before make(), which reads the preference while it builds the mascot.
    if (c.plant) c.plant(file);
    std::error_code ec;
    // symlink_status does not follow links, and the error code keeps a missing file from throwing.
    // A folder or a missing file gives an empty text, which only the MovedAside case would
    // compare.
    const std::string before = fs::is_regular_file(fs::symlink_status(file, ec)) ? test::read_file(file) : "";
    make();
    EXPECT_EQ(a->_masc_widget->isVisible(), c.shown);
    // Taking the list also empties it, so the last check of this test sees only what the switch
    // added.
    const std::vector<operations::DamagedDataFile> told = operations::take_damaged_data_files();
    std::vector<fs::path> aside;
    for (const auto& e : fs::directory_iterator(dir.path())) {
        // rfind with position 0 is a "starts with" test; the rest of the name is left free.
        if (e.path().filename().string().rfind("mascotte.json.endommage-", 0) == 0) aside.push_back(e.path());
    }

    a->_masc_basculer();  // the settings switch
    turn();
    EXPECT_EQ(a->_masc_widget->isVisible(), !c.shown) << "the choice holds for this run in every case";
    // The switch reverses the starting state, so the bytes expected on disk are the opposite of
    // shown.
    const std::string now = c.shown ? R"({"visible": false})" : R"({"visible": true})";
    switch (c.outcome) {
        case MascotDamage::Absent:
        case MascotDamage::Read:
            EXPECT_TRUE(told.empty());
            EXPECT_TRUE(aside.empty());
            EXPECT_EQ(test::read_file(file), now);
            break;
        case MascotDamage::MovedAside:
            ASSERT_EQ(aside.size(), 1u);
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(told[0], (operations::DamagedDataFile{operations::DataFileKind::Mascot, file, aside[0]}));
            EXPECT_EQ(test::read_file(aside[0]), before) << "kept byte for byte";
            EXPECT_EQ(test::read_file(file), now);
            break;
        case MascotDamage::LeftInPlace:
            EXPECT_TRUE(aside.empty());
            ASSERT_EQ(told.size(), 1u);
            // An empty second path means that the file was reported but not moved.
            EXPECT_EQ(told[0], (operations::DamagedDataFile{operations::DataFileKind::Mascot, file, {}}));
            EXPECT_EQ(test::read_file(file / "keep.txt"), "kept") << "nothing written over it";
            break;
    }
    EXPECT_TRUE(operations::take_damaged_data_files().empty()) << "told once";
}

// Binary mode keeps the planted bytes exact on every platform, which the byte for byte comparison
// needs.
void plant_mascot(const std::filesystem::path& f, const std::string& bytes) { std::ofstream(f, std::ios::binary) << bytes; }

// AList is valid JSON but not an object, so it counts as damaged. ByteOrderMark counts as
// readable: the mascot starts hidden, which shows that the member after the three leading bytes
// was really used.
INSTANTIATE_TEST_SUITE_P(
    EachKind, MascotDamageTable,
    testing::Values(
        MascotDamage{"Missing", nullptr, true, MascotDamage::Absent},
        MascotDamage{"Empty", [](const std::filesystem::path& f) { plant_mascot(f, ""); }, true,
                     MascotDamage::MovedAside},
        MascotDamage{"OpenBrace", [](const std::filesystem::path& f) { plant_mascot(f, "{"); }, true,
                     MascotDamage::MovedAside},
        MascotDamage{"ByteOrderMark",
                     [](const std::filesystem::path& f) { plant_mascot(f, "\xEF\xBB\xBF{\"visible\": false}"); }, false,
                     MascotDamage::Read},
        MascotDamage{"AList", [](const std::filesystem::path& f) { plant_mascot(f, "[false]"); }, true,
                     MascotDamage::MovedAside},
        MascotDamage{"AFolder",
                     [](const std::filesystem::path& f) {
                         // A folder takes the place of the file, and the text inside it shows
                         // later whether anything was overwritten.
                         std::filesystem::create_directories(f);
                         plant_mascot(f / "keep.txt", "kept");
                     },
                     true, MascotDamage::LeftInPlace}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AssistantFixture, SupportViewRefusesThenFailsThenSucceeds) {
    make("https://127.0.0.1:1/unreachable");
    email_profil = "  ana@exemple.fr ";
    a->_masc_signaler_probleme("Erreur sur /home/x/a.jpg", "/home/x/a.jpg", {});
    a->_masc_fenetre_support();
    turn();
    auto v = a->_vue_message;
    ASSERT_TRUE(v);
    auto entry = std::dynamic_pointer_cast<KitEntry>(v->champ_email.lock());
    auto box = std::dynamic_pointer_cast<KitTextbox>(v->saisie.lock());
    auto etat = v->etat.lock();
    auto envoyer = v->btn_envoyer.lock();
    // The profile address is put in the field with its outer spaces removed.
    EXPECT_EQ(entry->get(), "ana@exemple.fr");
    // Too short.
    box->insert("end", "  ab \n");
    click(envoyer->qw());
    EXPECT_EQ(etat->cget("text").to_text(), "⚠  " + m("support_message_vide"));
    EXPECT_EQ(envoyer->cget("state").to_text(), "normal");
    // Unreachable endpoint: the failed state with the mail fallback.
    box->insert("end", "c");
    click(envoyer->qw());
    // Read before any pumping: the answer can only be applied by pump_until, so the sending label
    // is certain to be there still.
    EXPECT_EQ(envoyer->cget("text").to_text(), "…  " + m("support_envoi"));
    // The button leaves its normal state while sending, so its return to normal marks the end of
    // the attempt.
    pump_until([&] { return envoyer->cget("state").to_text() == "normal"; });
    EXPECT_EQ(etat->cget("text").to_text(), "⚠  " + format_text(m("support_echec"), {{"email", "support@quenza.app"}}));
    EXPECT_TRUE(v->secours_montre);
    // A failed send keeps the problem, so the user can still report it.
    EXPECT_TRUE(a->_masc_probleme);
    // The fallback opens a mail with the anonymised technical lines.
    click(v->btn_secours.lock()->qw());
    ASSERT_EQ(ouverts.size(), 1u);
    EXPECT_EQ(ouverts[0].rfind("mailto:support@quenza.app?subject=QUENZA%201.1.3%20%E2%80%94%20Probl", 0), 0u);
    // The reported path also contains "home". Both searches must stop at the same place, which
    // means that the first "home" is the page key followed by an encoded line break and not the
    // start of the path.
    EXPECT_EQ(ouverts[0].find("home"), ouverts[0].find("home%0A")) << "only the page key may say home";
    // Decoded, this is "[chemin].jpg": the folders and the file name are hidden and the extension
    // is kept.
    EXPECT_NE(ouverts[0].find("%5Bchemin%5D.jpg"), std::string::npos);
}

TEST_F(AssistantFixture, SupportSuccessClearsProblemAndLateResultIsDropped) {
    test::HttpsServer server;
    server.route("/form", test::HttpsReply::text(200, R"({"ok": true})"));
    // The test server's own certificate authority is passed along so that the client accepts its
    // certificate.
    make(server.url("/form"), server.ca_pem());
    a->_masc_signaler_probleme("Erreur", "", {});
    a->_masc_fenetre_support();
    auto v = a->_vue_message;
    std::dynamic_pointer_cast<KitEntry>(v->champ_email.lock())->insert(0, "ana@exemple.fr");
    std::dynamic_pointer_cast<KitTextbox>(v->saisie.lock())->insert("end", "Bonjour");
    auto envoyer = v->btn_envoyer.lock();
    click(envoyer->qw());
    pump_until([&] { return !a->_masc_probleme; });
    EXPECT_EQ(envoyer->cget("text").to_text(), "✓  " + m("support_envoye_court"));
    // After a success the button stays disabled, so the same message cannot be sent twice.
    EXPECT_EQ(envoyer->cget("state").to_text(), "disabled");
    EXPECT_EQ(v->etat.lock()->cget("text").to_text(), "✓  " + m("support_envoye"));
    EXPECT_FALSE(a->_masc_widget->alerte());
    EXPECT_EQ(a->_masc_panneau->cget("border_color").to_text(), palette().at("accent").to_text());

    // A send whose bubble is closed before the answer: nothing changes.
    test::HttpsServer second;
    second.route("/form", test::HttpsReply::text(200, R"({"ok": true})"));
    // Released before make() replaces the window it was built in.
    a.reset();
    make(second.url("/form"), second.ca_pem());
    a->_masc_signaler_probleme("Erreur", "", {});
    a->_masc_fenetre_support();
    auto v2 = a->_vue_message;
    std::dynamic_pointer_cast<KitEntry>(v2->champ_email.lock())->insert(0, "ana@exemple.fr");
    std::dynamic_pointer_cast<KitTextbox>(v2->saisie.lock())->insert("end", "Bonjour");
    click(v2->btn_envoyer.lock()->qw());
    a->_masc_fermer();
    // The test's own pointer would keep the closed view alive; dropping it lets the late answer
    // find the view gone.
    v2.reset();
    // The first send was counted too, so the count restarts to cover only the late answer.
    executes = 0;
    pump_until([&] { return executes > 0; });
    EXPECT_EQ(executes, 1);  // the result came and was dropped
    // The server accepted the message, yet the problem and its alert remain, because the result is
    // applied only while its bubble is open.
    EXPECT_TRUE(a->_masc_probleme);
    EXPECT_TRUE(a->_masc_widget->alerte());
    EXPECT_FALSE(a->_masc_panneau);
}

TEST_F(AssistantFixture, ContactLinks) {
    make();
    a->_ecrire_au_contact();
    a->_ouvrir_page_contact_site();
    // Both links go through the recording hook, so the order of the calls is checked along with
    // the encoded subject.
    EXPECT_EQ(ouverts, (std::vector<std::string>{"mailto:contact@quenza.app?subject=QUENZA%20-%20Mon%20avis",
                                                 "https://quenza.app/contact"}));
}

}  // namespace
