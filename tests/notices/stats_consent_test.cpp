// The statistics consent through its real widgets: the dialog, its answer,
// the settings switch kept in step, and the opening events a yes sends to
// a loopback HTTPS endpoint.

#include "notices/stats_consent.h"

#include "notices/alert.h"
#include "support/https_server.h"
#include "support/temp_dir.h"
#include "toolkit/button.h"
#include "toolkit/core.h"
#include "toolkit/label.h"
#include "toolkit/toggle.h"
#include "toolkit/toplevel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QMouseEvent>
#include <QPixmap>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>

namespace quenza::notices {
namespace {

namespace fs = std::filesystem;
using test::HttpsReply;
using test::HttpsServer;
using toolkit::Options;
using toolkit::Value;
using toolkit::W;

// Turns the event loop and flushes the toolkit's layouts until the condition holds, or returns
// false after 20 seconds. The condition is tested before each turn, so one that already holds
// returns true without processing events.
bool pump_until(const std::function<bool()>& fait) {
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fait()) {
        if (std::chrono::steady_clock::now() > limite) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        toolkit::_flush_layouts();
    }
    return true;
}

// Sends the press and the release straight to the widget, so both have been handled when this
// returns. As in a real click, the press reports the left button as held and the release reports
// none.
void clic(QWidget* w) {
    const QPointF centre(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, centre, w->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, w->mapToGlobal(centre), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
}

// The main window as the dialog sees it.
class FakeApp : public toolkit::KitToplevel, public ApplicationFenetres {
public:
    using KitToplevel::KitToplevel;
    look::Palette _palette() const override { return look::palette(); }
    texts::Language lang() const override { return texts::FR; }
    // Counts the requests instead of setting an icon, so a test can check that the dialog asked
    // for one.
    void _appliquer_icone_fenetre(W&) override { ++icones; }
    int icones = 0;
};

// The fixture is itself the host that the consent code asks for the language, the main window and
// the switch. A test therefore steers the dialog by changing langue_, and sees the sync by reading
// switch_.
class Consent : public testing::Test, public HoteConsentement {
protected:
    Consent() {
        serveur_.route("/v1/event", HttpsReply::text(204, ""));
        services::OptionsStatistiques o;
        o.fichier = fichier();
        o.url = serveur_.url("/v1/event");
        o.ca_pem = serveur_.ca_pem();
        // A fixed day lets a test stage "already sent today" by writing 2024-03-01 as dernier_jour
        // in the record.
        o.aujourdhui = [] { return std::string("2024-03-01"); };
        // The language is passed as a function over langue_, not as a value, so a change made in
        // the middle of a test is seen by later calls.
        stats_ = std::make_unique<services::Statistiques>([this] { return langue_; }, o);
        app_ = W::make<FakeApp>();
        // The command uses consent_, which is created only a few lines below. That works because
        // the command runs on a click, not while the switch is being built.
        switch_ = W::make<toolkit::KitSwitch>(
            app_, 42, 20, Options{{"command", toolkit::Callback([this] { ++commandes_; consent_->_stats_basculer(); })}});
        switch_->pack({});
        consent_ = std::make_unique<ConsentementStatistiques>(*this, *stats_);
        app_->geometry(Value("900x600"));
        app_->deiconify();
        pump_until([] { return true; });
    }
    ~Consent() override {
        stats_->fermer();
        // The dialog may already be gone, in which case lock() gives null. One still open is
        // destroyed before the main window.
        if (auto d = consent_->dialogue().fenetre.lock()) d->destroy();
        app_->destroy();
        QCoreApplication::processEvents();
    }

    texts::Language lang() const override { return langue_; }
    std::shared_ptr<W> fenetre_principale() const override { return app_; }
    std::shared_ptr<toolkit::Toggle> stats_switch() const override { return switch_; }

    fs::path fichier() const { return dossier_ / "statistiques.json"; }
    void ecrire(const std::string& t) const { std::ofstream(fichier()) << t; }
    // Reads the record back from disk rather than asking stats_, so the tests check what was
    // really saved.
    Json etat() const {
        const auto j = parse_json(test::read_file(fichier()));
        return j ? *j : Json();
    }
    // Waits for the sends still in flight before looking at the server, otherwise an event could
    // be missed. The list covers everything received since the fixture was built, not just what
    // the last step sent.
    std::vector<std::string> evenements() {
        stats_->attendre_envois();
        std::vector<std::string> out;
        for (const auto& r : serveur_.requests()) out.push_back(Json::parse(r.body)["e"]);
        // Each event leaves on a thread of its own: they may land in any order.
        std::sort(out.begin(), out.end());
        return out;
    }
    std::shared_ptr<toolkit::KitToplevel> dialogue() const { return consent_->dialogue().fenetre.lock(); }
    // The widget must still exist: the result of lock() is used at once, so both overloads are
    // meant for an open dialog.
    std::string texte(const std::weak_ptr<toolkit::KitLabel>& l) const { return l.lock()->cget("text").to_text(); }
    std::string texte(const std::weak_ptr<toolkit::KitButton>& b) const { return b.lock()->cget("text").to_text(); }

    // The order of these members matters, as they are destroyed in reverse: consent_ goes before
    // the stats_ it was built on, and the server and the folder outlast both.
    test::TempDir dossier_;
    HttpsServer serveur_;
    texts::Language langue_ = texts::FR;
    std::unique_ptr<services::Statistiques> stats_;
    std::shared_ptr<FakeApp> app_;
    std::shared_ptr<toolkit::KitSwitch> switch_;
    std::unique_ptr<ConsentementStatistiques> consent_;
    int commandes_ = 0;
};

TEST_F(Consent, NeverAnsweredShowsTheDialogOnce) {
    // The cast gives the null entry the same type as the string literals, without which the list's
    // type could not be deduced. The pass without a file has to come first, since the later ones
    // leave a record on disk. A null answer and a record that is not an object both count as never
    // answered.
    for (const char* record : {static_cast<const char*>(nullptr), R"({"accord": null})", "[1]"}) {
        SCOPED_TRACE(record ? record : "no file");
        if (record) ecrire(record);
        int suite = 0;
        consent_->_telemetrie_demarrage([&] { ++suite; });
        auto d = dialogue();
        ASSERT_TRUE(d && d->winfo_exists());
        EXPECT_EQ(suite, 0) << "the continuation waits for the answer";
        EXPECT_FALSE(d->_modal) << "the main window stays usable";
        d->destroy();
    }
}

TEST_F(Consent, TheDialogAsItIsBuilt) {
    consent_->_stats_demander_accord();
    auto d = dialogue();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->title(), "Aider à améliorer QUENZA");
    EXPECT_EQ(d->_size, (std::optional<std::pair<std::int64_t, std::int64_t>>{{520, 330}}));
    EXPECT_EQ(d->_resizable, (std::pair<bool, bool>{false, false}));
    EXPECT_EQ(app_->icones, 1);
    const auto& w = consent_->dialogue();
    EXPECT_EQ(texte(w.titre), "📊  Aider à améliorer QUENZA");
    EXPECT_EQ(texte(w.corps),
              "Acceptez-vous que QUENZA envoie des statistiques anonymes (installation, utilisation, nombre de "
              "fichiers rangés) ?\n\nAucun nom de fichier, aucun contenu, aucune donnée personnelle. Le tri continue "
              "de fonctionner sans internet. Vous pouvez changer d'avis à tout moment dans Paramètres.");
    EXPECT_EQ(texte(w.oui), "Oui, j'accepte");
    EXPECT_EQ(texte(w.non), "Non merci");
    EXPECT_EQ(w.oui.lock()->cget("fg_color"), look::palette().at("accent"));
    EXPECT_EQ(w.oui.lock()->cget("text_color"), Value("#FFFFFF"));
    EXPECT_EQ(w.non.lock()->cget("fg_color"), look::palette().at("surface2"));
    EXPECT_EQ(w.corps.lock()->cget("wraplength").to_int(), 470);

    // Sizes and positions mean little before the window is shown, so the picture and the
    // comparison of the buttons come after this wait.
    ASSERT_TRUE(pump_until([&] { return d->qw()->isVisible(); }));
    for (int i = 0; i < 5; ++i) pump_until([] { return true; });
    // The picture goes beside the test program for a person to look at; the test itself checks
    // only that it could be saved.
    const QString dossier = QCoreApplication::applicationDirPath() + "/screenshots";
    QDir().mkpath(dossier);
    EXPECT_TRUE(d->qw()->grab().save(dossier + "/consentement_statistiques.png"));
    // The accept button is to the right of the decline button.
    EXPECT_LT(w.non.lock()->qw()->x(), w.oui.lock()->qw()->x());
}

TEST_F(Consent, TextsOfEachLanguage) {
    struct Cas {
        texts::Language lang;
        const char* titre;
        const char* non;
    };
    for (const Cas& c : {Cas{texts::EN, "Help improve QUENZA", "No thanks"},
                         Cas{texts::ES, "Ayudar a mejorar QUENZA", "No, gracias"},
                         Cas{texts::IT, "Aiutare a migliorare QUENZA", "No grazie"},
                         Cas{texts::PT, "Ajudar a melhorar o QUENZA", "Não, obrigado"}}) {
        SCOPED_TRACE(c.lang.str());
        // Set before the dialog is requested, because its texts are chosen while it is being
        // built.
        langue_ = c.lang;
        consent_->_stats_demander_accord();
        auto d = dialogue();
        EXPECT_EQ(d->title(), c.titre);
        EXPECT_EQ(texte(consent_->dialogue().non), c.non);
        // Closed by hand, so that each pass starts with no dialog open.
        d->destroy();
    }
}

TEST_F(Consent, YesRecordsSyncsTheSwitchSendsAndContinuesLater) {
    int suite = 0;
    consent_->_telemetrie_demarrage([&] { ++suite; });
    auto d = dialogue();
    ASSERT_TRUE(d);
    ASSERT_TRUE(pump_until([&] { return consent_->dialogue().oui.lock()->qw()->isVisible(); }));
    clic(consent_->dialogue().oui.lock()->qw());
    // d still owns the toolkit object after the click, which is why it can be asked whether its
    // window exists.
    EXPECT_FALSE(d->winfo_exists());
    const Json e = etat();
    EXPECT_EQ(e["accord"], true);
    EXPECT_EQ(e["id"].get<std::string>().size(), 32u);
    EXPECT_EQ(switch_->get(), 1);
    EXPECT_EQ(commandes_, 0) << "syncing the switch does not run its command";
    EXPECT_EQ(evenements(), (std::vector<std::string>{"installation", "ouverture"}));
    // The answer is saved and the switch synced by the time the click returns, but the
    // continuation has not run. It waits for a later turn of the event loop, which the pump below
    // provides.
    EXPECT_EQ(suite, 0);
    EXPECT_TRUE(pump_until([&] { return suite == 1; }));
}

TEST_F(Consent, NoSendsNothingAndGivesANewIdentifier) {
    // Stages a user who said yes and whose events have gone out: the installation is marked as
    // sent and the last day equals the fixture's fixed day.
    ecrire(R"({"accord": true, "id": "0123456789abcdef0123456789abcdef", "installation_envoyee": true,
               "dernier_jour": "2024-03-01"})");
    // The switch starts on, so the 0 read further down can only come from the sync.
    switch_->select();
    consent_->_stats_definir_accord(false);
    const Json e = etat();
    EXPECT_EQ(e["accord"], false);
    const std::string id = e["id"];
    EXPECT_NE(id, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(id.size(), 32u);
    // A refusal replaces the identifier but keeps these two markers. A record without them, as in
    // the test of earlier answers, sends both events on a yes.
    EXPECT_EQ(e["installation_envoyee"], true);
    EXPECT_EQ(e["dernier_jour"], "2024-03-01");
    EXPECT_EQ(switch_->get(), 0);
    // A later yes the same day goes on with the new identifier and sends
    // neither a second installation nor a second opening.
    consent_->_stats_definir_accord(true);
    EXPECT_EQ(etat()["id"], id);
    EXPECT_TRUE(evenements().empty());
}

TEST_F(Consent, YesKeepsAnIdentifierAndFillsAnEmptyOne) {
    ecrire(R"({"accord": false, "id": "0123456789abcdef0123456789abcdef"})");
    consent_->_stats_definir_accord(true);
    EXPECT_EQ(etat()["id"], "0123456789abcdef0123456789abcdef");
    // An empty identifier counts as none, so the yes generates one of 32 characters, where the
    // filled one above was kept.
    ecrire(R"({"accord": false, "id": ""})");
    consent_->_stats_definir_accord(true);
    EXPECT_EQ(etat()["id"].get<std::string>().size(), 32u);
}

TEST_F(Consent, AnsweredBeforeNoDialogAndTheContinuationAtOnce) {
    for (const bool accord : {false, true}) {
        SCOPED_TRACE(accord);
        // The record is rewritten between passes while the service stays the same, so each start
        // has to take the answer from the file.
        ecrire(accord ? R"({"accord": true})" : R"({"accord": false})");
        int suite = 0;
        consent_->_telemetrie_demarrage([&] { ++suite; });
        EXPECT_FALSE(dialogue());
        EXPECT_EQ(suite, 1);
    }
    // The refused pass adds nothing. Both events come from the accepted one, whose record holds no
    // marker of an earlier send.
    EXPECT_EQ(evenements(), (std::vector<std::string>{"installation", "ouverture"}));
}

TEST_F(Consent, ClosingByTheTitleBarRecordsNothing) {
    int suite = 0;
    consent_->_telemetrie_demarrage([&] { ++suite; });
    auto d = dialogue();
    ASSERT_TRUE(pump_until([&] { return d->qw()->isVisible(); }));
    // Closes the Qt window directly, which takes the same close-event path as the title bar and
    // presses neither button.
    d->qw()->close();
    EXPECT_FALSE(d->winfo_exists());
    for (int i = 0; i < 20; ++i) pump_until([] { return true; });
    // With no file written the question stays unanswered, so the next start would ask again, as in
    // the case without a file above.
    EXPECT_FALSE(fs::exists(fichier()));
    EXPECT_EQ(suite, 0);
    EXPECT_EQ(switch_->get(), 0);
}

TEST_F(Consent, TheSwitchRecordsEachChangeWithoutTheDialog) {
    ASSERT_TRUE(pump_until([&] { return switch_->qw()->isVisible(); }));
    clic(switch_->qw());
    EXPECT_EQ(commandes_, 1);
    EXPECT_EQ(etat()["accord"], true);
    EXPECT_EQ(switch_->get(), 1);
    EXPECT_FALSE(dialogue()) << "the switch never asks";
    clic(switch_->qw());
    // One command per click. If syncing the switch ran its command, the change would be handled
    // twice and this count would pass the number of clicks.
    EXPECT_EQ(commandes_, 2) << "its own sync never runs it again";
    EXPECT_EQ(etat()["accord"], false);
    // The third click turns the consent on again the same day. The record already carries the
    // markers left by the first click, so the list below still holds just that click's two events.
    clic(switch_->qw());
    EXPECT_EQ(etat()["accord"], true);
    EXPECT_EQ(evenements(), (std::vector<std::string>{"installation", "ouverture"}))
        << "an opening already sent today is not sent again";
}

}  // namespace
}  // namespace quenza::notices
