/*
 * Exercises the alert dialog, from its plain rules up to the queue of waiting alerts. The first
 * tests call the functions for length, size, placement and accent directly. The others open
 * dialogs through QUENZAAlert::ouvrir, mostly on a fake application window, then press buttons or
 * fire keys and look at the state left behind. The event loop runs only when a test drives it, so
 * a check on deferred work has to come after turn(). Windows are closed before a test ends, as an
 * alert left open could hold back the alerts of the next one.
 */
#include "notices/alert.h"

#include "toolkit/core.h"
#include "toolkit/label.h"
#include "toolkit/qapp.h"
#include "toolkit/scrollable.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace quenza::notices;
using namespace quenza::toolkit;
namespace look = quenza::look;

// The second pass picks up work that the first one leaves in the queue.
void turn() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// An application window as the dialogs see it.
class FakeApp : public KitToplevel, public ApplicationFenetres {
public:
    using KitToplevel::KitToplevel;
    // Only accent differs from look::palette(), so a button in #111111 proves that the dialog took
    // its colours from the application.
    look::Palette _palette() const override {
        auto c = look::palette();
        c["accent"] = List{"#111111", "#222222"};
        return c;
    }
    quenza::texts::Language lang() const override { return langue; }
    void _appliquer_icone_fenetre(W&) override { ++icones; }
    quenza::texts::Language langue;
    int icones = 0;
};

// Has a language to offer but is not an ApplicationFenetres. It separates the two lookups: the
// dialog's texts follow this window while its colours come from look::palette().
class WindowWithLanguage : public KitToplevel, public AvecLangue {
public:
    using KitToplevel::KitToplevel;
    quenza::texts::Language langue_fenetre() const override { return quenza::texts::ES; }
};

TEST(AlertRules, LongMessage) {
    struct Row {
        const char* name;
        std::string message;
        bool is_long;
    };
    std::string e330;
    // Each of these characters takes two bytes in UTF-8, so the text is 660 bytes long. A limit
    // counted in bytes would wrongly call it long.
    for (int i = 0; i < 330; ++i) e330 += "é";
    // A message is long above 330 characters or above 5 line breaks; either one is enough. The
    // letters a to f are joined by 5 breaks, a to g by 6.
    const Row rows[] = {
        {"330_chars", std::string(330, 'a'), false},
        {"331_chars", std::string(331, 'a'), true},
        {"330_two_byte_chars", e330, false},
        {"5_breaks", "a\nb\nc\nd\ne\nf", false},
        {"6_breaks", "a\nb\nc\nd\ne\nf\ng", true},
    };
    for (const auto& r : rows) EXPECT_EQ(message_long(r.message), r.is_long) << r.name;
    // The second flag stands for an action button. It raises the short dialog from 255 to 290 and
    // changes nothing in the long one.
    EXPECT_EQ(taille_alerte(true, true), (std::pair<int, int>{660, 560}));
    EXPECT_EQ(taille_alerte(true, false), (std::pair<int, int>{660, 560}));
    EXPECT_EQ(taille_alerte(false, true), (std::pair<int, int>{520, 290}));
    EXPECT_EQ(taille_alerte(false, false), (std::pair<int, int>{520, 255}));
}

TEST(AlertRules, PlacementAndAccent) {
    // Centred on the parent: 100 + (1000 - 520) / 2 = 340 across, and 50 + (700 - 255) / 2 = 272.5
    // down, which becomes 272.
    EXPECT_EQ(position_alerte(100, 50, 1000, 700, 520, 255), (std::pair<std::int64_t, std::int64_t>{340, 272}));
    // A small parent at the screen corner never gives negative positions.
    EXPECT_EQ(position_alerte(0, 0, 300, 200, 520, 255), (std::pair<std::int64_t, std::int64_t>{0, 0}));
    // Halves rounded down: (301 - 520) / 2 = -109.5 -> -110, then 10 + -110 < 0.
    EXPECT_EQ(position_alerte(10, 200, 301, 300, 520, 255).first, 0);
    // The same -110 with room to spare: 200 - 110 = 90. Rounding towards zero would give 200 - 109
    // = 91, so this line is the one that tells the two roundings apart.
    EXPECT_EQ(position_alerte(200, 0, 301, 300, 520, 255).first, 90);
    EXPECT_EQ(couleur_accent("error"), (Value(List{"#C2414E", "#EF4444"})));
    EXPECT_EQ(couleur_accent("info"), (Value(List{"#6A9EE5", "#38BDF8"})));
    EXPECT_EQ(couleur_accent("warning"), (Value(List{"#F4B183", "#F4B183"})));
    // An unknown kind gets the success colour instead of failing.
    EXPECT_EQ(couleur_accent("nonsense"), couleur_accent("success"));
}

TEST(AlertRules, ApplicationFoundThroughMasters) {
    auto app = W::make<FakeApp>();
    auto fenetre = W::make<KitToplevel>(app);
    auto [trouve, palette] = _app_et_palette(fenetre);
    // FakeApp has two base classes, so the cast is needed to get the address of its
    // ApplicationFenetres part, which is what the lookup returns.
    EXPECT_EQ(trouve, static_cast<ApplicationFenetres*>(app.get()));
    EXPECT_EQ(palette.at("accent"), (Value(List{"#111111", "#222222"})));
    auto seule = W::make<KitToplevel>();
    auto [aucune, repli] = _app_et_palette(seule);
    EXPECT_EQ(aucune, nullptr);
    // Without an application, the program's own colours, all of them.
    EXPECT_EQ(repli, look::palette());
    EXPECT_EQ(repli.size(), 22u);
    EXPECT_EQ(repli.at("cyan"), (Value(List{"#93C5FD", "#7DB5F8"})));
    // A null window is accepted and simply finds no application.
    EXPECT_EQ(_app_et_palette(nullptr).first, nullptr);
    seule->destroy();
    fenetre->destroy();
    app->destroy();
    turn();
}

TEST(Alert, OkAloneIsTheAccentButtonAndClosesWithoutAction) {
    auto app = W::make<FakeApp>();
    app->langue = quenza::texts::ES;
    auto a = QUENZAAlert::ouvrir(app, "Titre", "Court message", "error");
    EXPECT_EQ(a->title(), "Titre");
    EXPECT_EQ(a->_size, (std::optional<std::pair<std::int64_t, std::int64_t>>{{520, 255}}));
    EXPECT_TRUE(a->_topmost);
    EXPECT_TRUE(a->_modal);
    EXPECT_EQ(a->_resizable, (std::pair<bool, bool>{false, false}));
    EXPECT_EQ(app->icones, 1);
    EXPECT_EQ(a->bouton_action(), nullptr);
    EXPECT_EQ(a->bouton_ok()->cget("text").to_text(), "Aceptar");
    EXPECT_EQ(a->bouton_ok()->cget("fg_color"), (Value(List{"#111111", "#222222"})));
    EXPECT_EQ(a->bouton_ok()->cget("text_color"), Value("#FFFFFF"));
    EXPECT_EQ(a->bande_accent()->cget("fg_color"), (Value(List{"#C2414E", "#EF4444"})));
    // The wrap width goes with the window: 445 in the dialog 520 wide, 575 in the one 660 wide.
    EXPECT_EQ(a->message_label()->cget("wraplength").to_int(), 445);
    // The cast gives null for a zone that does not scroll, as a short message needs no scrolling.
    EXPECT_EQ(std::dynamic_pointer_cast<KitScrollableFrame>(a->zone_message()), nullptr);
    turn();
    a->bouton_ok()->invoke();
    // There is no turn() in between: the dialog is gone by the time invoke returns.
    EXPECT_FALSE(a->winfo_exists());
    app->destroy();
    turn();
}

// The card is rounded where windows can be, square where its corners would
// show the window's dark background.
TEST(Alert, TheCardIsSquareWhereWindowsCannotBeRounded) {
    auto app = W::make<FakeApp>();
    for (const bool translucide : {true, false}) {
        // Forces the answer to whether see-through windows can be shown. It is set before the
        // dialog is opened, so that the card is built with it.
        set_translucidite_affichable(translucide);
        auto a = QUENZAAlert::ouvrir(app, "Titre", "Court message", "info");
        auto carte = a->message_label()->master_ptr();
        ASSERT_TRUE(carte);
        EXPECT_EQ(carte->cget("corner_radius").to_int(), translucide ? 14 : 0);
        a->destroy();
    }
    // Drops the forced answer, which is not tied to a window and would otherwise carry over into
    // later tests.
    set_translucidite_affichable(std::nullopt);
    app->destroy();
    turn();
}

TEST(Alert, ActionRunsAfterTheDialogIsGoneReturnAndEscapeNeverRunIt) {
    auto app = W::make<FakeApp>();
    int runs = 0;
    std::shared_ptr<QUENZAAlert> a;
    bool ferme_avant = false;
    // The action captures a by reference, and a is assigned only once ouvrir has returned. That
    // works because the action runs later, from the button.
    a = QUENZAAlert::ouvrir(app, "T", "M", "warning", [&] {
        ++runs;
        // Has to be read inside the action: after invoke the dialog is closed in either case, and
        // the order could no longer be seen.
        ferme_avant = !a->winfo_exists();
    }, "Agir");
    EXPECT_EQ(a->_size, (std::optional<std::pair<std::int64_t, std::int64_t>>{{520, 290}}));
    ASSERT_NE(a->bouton_action(), nullptr);
    EXPECT_EQ(a->bouton_action()->cget("text").to_text(), "Agir");
    // Beside an action OK takes the quiet surface2 fill, where an alert without one gives it the
    // accent.
    EXPECT_EQ(a->bouton_ok()->cget("fg_color"), look::palette().at("surface2"));
    turn();
    a->bouton_action()->invoke();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(ferme_avant);

    for (const char* key : {"<Return>", "<Escape>"}) {
        auto b = QUENZAAlert::ouvrir(app, "T", "M", "info", [&] { ++runs; }, "Agir");
        turn();
        b->_fire(key);
        EXPECT_FALSE(b->winfo_exists()) << key;
    }
    // Still the 1 from the button above. A key that ran the action would have raised it.
    EXPECT_EQ(runs, 1);
    app->destroy();
    turn();
}

TEST(Alert, LongMessageScrollsAndNoApplicationUsesTheParentsLanguage) {
    auto parent = W::make<WindowWithLanguage>();
    // 400 characters exceed the limit of 330, which gives the long layout. No kind is passed
    // either, and the accent band checked below shows that it defaults to warning.
    auto a = QUENZAAlert::ouvrir(parent, "T", std::string(400, 'x'));
    EXPECT_EQ(a->_size, (std::optional<std::pair<std::int64_t, std::int64_t>>{{660, 560}}));
    EXPECT_NE(std::dynamic_pointer_cast<KitScrollableFrame>(a->zone_message()), nullptr);
    EXPECT_EQ(a->message_label()->cget("wraplength").to_int(), 575);
    EXPECT_EQ(a->bouton_ok()->cget("text").to_text(), "Aceptar");
    EXPECT_EQ(a->bouton_ok()->cget("fg_color"), look::palette().at("accent"));
    EXPECT_EQ(a->bande_accent()->cget("fg_color"), couleur_accent("warning"));
    auto seule = QUENZAAlert::ouvrir(nullptr, "T", "M");
    EXPECT_EQ(seule->bouton_ok()->cget("text").to_text(), "OK");
    turn();
    a->destroy();
    seule->destroy();
    parent->destroy();
    turn();
}

TEST(Alert, ParentAlreadyDestroyedStillBuildsTheDialog) {
    auto app = W::make<FakeApp>();
    auto fen = W::make<KitToplevel>(app);
    fen->destroy();
    std::shared_ptr<QUENZAAlert> a;
    EXPECT_NO_THROW(a = QUENZAAlert::ouvrir(fen, "T", "M"));
    ASSERT_NE(a, nullptr);
    // With its parent gone the dialog has nothing to be centred on, so it is left without a
    // position.
    EXPECT_FALSE(a->_pos.has_value());
    turn();
    a->destroy();
    app->destroy();
    turn();
}

// Two alerts raised in the same turn (two damaged files at a start) would
// open at the same place, the second hiding the first: they open one after
// another, each once the one before it is closed, in the order raised.
TEST(Alert, AlertsRaisedTogetherOpenOneAfterAnother) {
    auto app = W::make<FakeApp>();
    app->geometry("900x600+40+30");
    auto premiere = QUENZAAlert::ouvrir(app, "Réglages", "Le fichier des réglages est abîmé.", "warning");
    auto deuxieme = QUENZAAlert::ouvrir(app, "Plan", "Le plan de rangement est abîmé.", "warning");
    auto troisieme = QUENZAAlert::ouvrir(app, "Historique", "L'historique est abîmé.", "warning");
    turn();
    // A waiting alert already exists as a window, so existence alone does not mean that it is
    // shown. qw() is tested before it is dereferenced.
    auto montree = [](const std::shared_ptr<QUENZAAlert>& a) {
        return a->winfo_exists() && !a->en_attente() && a->qw() && a->qw()->isVisible();
    };
    EXPECT_TRUE(montree(premiere));
    EXPECT_TRUE(premiere->_modal);
    for (const auto& a : {deuxieme, troisieme}) {
        EXPECT_TRUE(a->en_attente());
        EXPECT_FALSE(a->qw()->isVisible()) << a->title();
        EXPECT_FALSE(a->_modal) << "a waiting alert takes no input";
    }

    // Closing one alert lets exactly one more open: deuxieme appears after the turn while
    // troisieme goes on waiting.
    premiere->bouton_ok()->invoke();
    turn();
    EXPECT_FALSE(premiere->winfo_exists());
    EXPECT_TRUE(montree(deuxieme));
    EXPECT_TRUE(deuxieme->_modal);
    EXPECT_TRUE(troisieme->en_attente());
    EXPECT_FALSE(troisieme->qw()->isVisible());

    // One closed with Escape hands over the same way.
    deuxieme->_fire("<Escape>");
    turn();
    EXPECT_TRUE(montree(troisieme));
    troisieme->bouton_ok()->invoke();
    turn();

    // With none left open, the next alert shows at once.
    auto seule = QUENZAAlert::ouvrir(app, "T", "M");
    turn();
    EXPECT_TRUE(montree(seule));
    seule->destroy();
    app->destroy();
    turn();
}


// The statistics question at the first start stands for any dialog the
// alerts wait behind: an alert raised meanwhile never opens over it.
TEST(Alert, AnAlertRaisedWhileTheConsentQuestionIsOpenWaitsUntilItIsAnswered) {
    auto app = W::make<FakeApp>();
    app->geometry("900x600+40+30");
    auto question = W::make<KitToplevel>(app);
    question->geometry("520x330");
    // Has to come before ouvrir: with nothing open to wait behind, the alert would show at once.
    QUENZAAlert::attendre_derriere(question);
    auto alerte = QUENZAAlert::ouvrir(app, "Réglages", "Le fichier des réglages est abîmé.", "warning");
    turn();
    EXPECT_TRUE(alerte->en_attente());
    EXPECT_FALSE(alerte->qw()->isVisible());
    EXPECT_FALSE(alerte->_modal);

    question->destroy();
    // The 20 seconds are only an upper bound. The loop ends as soon as the alert stops waiting,
    // and a stuck alert fails the checks below instead of hanging the run.
    QElapsedTimer t;
    t.start();
    // The alert looks again on a timer: a loaded machine may run it late.
    while (alerte->en_attente() && t.elapsed() < 20000) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    EXPECT_FALSE(alerte->en_attente());
    EXPECT_TRUE(alerte->qw()->isVisible());
    EXPECT_TRUE(alerte->_modal);
    alerte->destroy();
    app->destroy();
    turn();
}

}  // namespace
