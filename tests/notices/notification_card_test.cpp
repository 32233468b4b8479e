/*
 * Tests the notification card: its place on the screen, its fade, its replacement by a newer card,
 * the click and the painting. montrer creates and shows a card, which stays reachable through
 * actuelle() until it closes. Most tests move the fade on by calling _etape_fondu themselves
 * instead of waiting for the timers. A closed card is deleted only by a later event, so tests hold
 * it in a QPointer and call purge() before they expect null. Painting is checked by rendering into
 * an image and comparing pixels with the background colour.
 */
#include "notices/notification_card.h"

#include "platform/error_log.h"
#include "support/temp_dir.h"
#include "texts/enterprise_texts.h"
#include "texts/texts.h"
#include "toolkit/qapp.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

using namespace quenza;
using namespace quenza::notices;

namespace {

// Deletes the cards closed so far (they delete themselves later).
void purge() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// The press alone counts as the click; no release is sent.
void click(QWidget& w) {
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton, Qt::LeftButton,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &e);
}

struct Card : testing::Test {
    // The current card outlives a test body, so one left open is closed and deleted here before
    // the next test starts.
    void TearDown() override {
        if (QuenzaNotification* c = QuenzaNotification::actuelle()) c->close();
        purge();
    }
};

TEST_F(Card, SitsSixteenPixelsInFromTheAvailableAreaAndIgnoresTheInterfaceFactor) {
    // right() and bottom() of a QRect are one less than its width and height when it starts at 0:
    // 1279 - 336 = 943 and 799 - 92 = 707. The 336 is the card's width of 320 plus a margin of 16,
    // and the 92 its height of 76 plus the same margin.
    EXPECT_EQ(position_notification(QRect(0, 0, 1280, 800)), QPoint(943, 707));
    // Without a screen to ask, a fixed area is used.
    EXPECT_EQ(zone_notification(nullptr), QRect(0, 0, 1280, 800));
    // An area that does not start at the origin: its offset has to be part of the result.
    EXPECT_EQ(position_notification(QRect(100, 50, 1920, 1040)), QPoint(100 + 1919 - 336, 50 + 1039 - 92));

    QPointer<QuenzaNotification> c = QuenzaNotification::montrer("Titre", "Texte");
    const QRect zone = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(c->pos(), QPoint(zone.right() - 336, zone.bottom() - 92));
    EXPECT_EQ(c->size(), QSize(320, 76));
    // This flag and WA_ShowWithoutActivating belong together: the card must appear without taking
    // the focus from the window in use.
    EXPECT_TRUE(c->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(c->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(c->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(c->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(c->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_FALSE(c->mascotte().isNull());
    EXPECT_EQ(c->mascotte().size(), QSize(128, 128));
}

TEST_F(Card, FadesInNineStepsStaysThenFadesOutAndCloses) {
    QPointer<QuenzaNotification> c = QuenzaNotification::montrer("Titre", "Texte");
    EXPECT_TRUE(c->isVisible());
    EXPECT_EQ(c->opacite(), 0.0);
    EXPECT_EQ(c->sens(), +1);
    EXPECT_TRUE(c->fondu_en_cours());
    // Eight steps of 0.12 make 0.96, so the fade has to be still running after each of them.
    for (int i = 1; i <= 8; ++i) {
        c->_etape_fondu();
        EXPECT_NEAR(c->opacite(), 0.12 * i, 1e-9) << "step " << i;
        EXPECT_TRUE(c->fondu_en_cours());
    }
    c->_etape_fondu();
    EXPECT_EQ(c->opacite(), 1.0) << "the ninth step stops at 1.0, not 1.08";
    EXPECT_FALSE(c->fondu_en_cours());

    c->_disparaitre();
    EXPECT_EQ(c->sens(), -1);
    EXPECT_TRUE(c->fondu_en_cours());
    for (int i = 1; i <= 8; ++i) {
        c->_etape_fondu();
        EXPECT_NEAR(c->opacite(), 1.0 - 0.12 * i, 1e-9) << "step " << i;
    }
    // At 0.04 the card is still the current one. The next step would go below zero, so it stops at
    // 0.0 and closes the card, which clears actuelle() even before the deletion.
    EXPECT_EQ(QuenzaNotification::actuelle(), c.data());
    c->_etape_fondu();
    EXPECT_EQ(c->opacite(), 0.0);
    EXPECT_EQ(QuenzaNotification::actuelle(), nullptr);
    purge();
    EXPECT_TRUE(c.isNull()) << "a card that faded out is deleted";
}

TEST_F(Card, HideBeforeTheFadeInEndsReversesFromTheOpacityReached) {
    QPointer<QuenzaNotification> c = QuenzaNotification::montrer("Titre", "Texte");
    for (int i = 0; i < 3; ++i) c->_etape_fondu();
    c->_disparaitre();
    c->_etape_fondu();
    // Three steps up reach 0.36 and one step down leaves 0.24. A fade-out that started from full
    // opacity would be at 0.88 here.
    EXPECT_NEAR(c->opacite(), 0.24, 1e-9);
    c->_etape_fondu();
    c->_etape_fondu();
    EXPECT_EQ(c->opacite(), 0.0);
    purge();
    EXPECT_TRUE(c.isNull());
}

TEST_F(Card, HiddenCardWhoseTimeIsUpClosesAtItsFirstStep) {
    // Built without montrer, so it is never shown and its opacity is still 0. The first step down
    // is therefore also the last, and closing deletes even a card that was never visible.
    QPointer<QuenzaNotification> c = new QuenzaNotification("Titre", "Texte");
    EXPECT_FALSE(c->isVisible());
    c->_disparaitre();
    c->_etape_fondu();
    purge();
    EXPECT_TRUE(c.isNull());
}

TEST_F(Card, TheTimersDriveTheFade) {
    QPointer<QuenzaNotification> c = QuenzaNotification::montrer("Titre", "Texte");
    QElapsedTimer garde;
    garde.start();
    // c is tested on each round because a card can delete itself while events are processed. The
    // limit of 10 seconds turns timers that do not run into a failure instead of an endless loop.
    while (c && c->opacite() < 1.0 && garde.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_TRUE(c);
    EXPECT_EQ(c->opacite(), 1.0);
    EXPECT_FALSE(c->fondu_en_cours());
}

TEST_F(Card, SecondCardReplacesTheFirstAtOnceInAnyFadeState) {
    // No step, three and nine: a card just shown, one partly faded in and one at full opacity.
    for (int etapes : {0, 3, 9}) {
        QPointer<QuenzaNotification> a = QuenzaNotification::montrer("Un", "Premier");
        for (int i = 0; i < etapes; ++i) a->_etape_fondu();
        QPointer<QuenzaNotification> b = QuenzaNotification::montrer("Deux", "Second");
        EXPECT_EQ(QuenzaNotification::actuelle(), b.data()) << etapes;
        EXPECT_EQ(b->opacite(), 0.0) << etapes;
        EXPECT_TRUE(b->fondu_en_cours()) << etapes;
        purge();
        EXPECT_TRUE(a.isNull()) << "replaced without a fade-out after " << etapes << " steps";
        // Only the first card was closed, so purge() must leave the second one alone.
        ASSERT_FALSE(b.isNull());
        b->close();
        purge();
    }
}

TEST_F(Card, ClickRunsTheActionOnceAndClosesAtOnce) {
    int clics = 0;
    QPointer<QuenzaNotification> c = QuenzaNotification::montrer("Titre", "Texte", [&] { ++clics; });
    click(*c);
    EXPECT_EQ(clics, 1);
    // Cleared during the click itself, with no fade-out and before the card is deleted.
    EXPECT_EQ(QuenzaNotification::actuelle(), nullptr);
    purge();
    EXPECT_TRUE(c.isNull());

    // Without an action the click still closes the card.
    QPointer<QuenzaNotification> sans = QuenzaNotification::montrer("Titre", "Texte");
    click(*sans);
    purge();
    EXPECT_TRUE(sans.isNull());
}

TEST_F(Card, FailingActionIsLoggedAndTheCardStillCloses) {
    test::TempDir dir;
    init_error_log(dir / "erreurs.log");
    QPointer<QuenzaNotification> c =
        QuenzaNotification::montrer("Titre", "Texte", [] { throw std::runtime_error("clic en panne"); });
    EXPECT_NO_THROW(click(*c));
    purge();
    EXPECT_TRUE(c.isNull());
    // Ends logging to this file before it is read back and before dir goes out of scope.
    close_error_log();
    EXPECT_NE(test::read_file(dir / "erreurs.log").find("clic en panne"), std::string::npos);
}

TEST_F(Card, ClosingAnotherCardLeavesTheCurrentOne) {
    // Created directly, so it never becomes the current card. Closing it must not clear
    // actuelle(), which points to another one.
    QPointer<QuenzaNotification> autre = new QuenzaNotification("Autre", "Texte");
    QPointer<QuenzaNotification> c = QuenzaNotification::montrer("Titre", "Texte");
    autre->close();
    EXPECT_EQ(QuenzaNotification::actuelle(), c.data());
}

TEST_F(Card, HideTimerAfterAClickDoesNothing) {
    QPointer<QuenzaNotification> c = QuenzaNotification::montrer("Titre", "Texte");
    click(*c);
    ASSERT_FALSE(c.isNull()) << "deleted only at the next turn";
    c->_disparaitre();
    // The direction is unchanged and no fade starts, so a hide timer that fires late has no effect
    // on a closed card.
    EXPECT_EQ(c->sens(), +1);
    EXPECT_FALSE(c->fondu_en_cours());
}

TEST_F(Card, PaintsItsBackgroundBorderMascotAndTexts) {
    // The rounded look, where the window system shows see-through corners.
    struct Translucide {
        Translucide() { toolkit::set_translucidite_affichable(true); }
        // Runs when the test ends, after c is gone, because c is declared later. The forced
        // setting therefore holds for the card's whole life.
        ~Translucide() { toolkit::set_translucidite_affichable(std::nullopt); }
    } translucide;
    // The card can live on the stack only because nothing closes it: with WA_DeleteOnClose,
    // closing would delete it.
    QuenzaNotification c("Mise à jour de QUENZA",
                         "La version 1.4.0 est disponible. Cliquez ici pour l'installer, ce texte est bien trop long.");
    QImage img(c.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    // DrawChildren alone leaves out the window background, which would otherwise be painted into
    // the corners that are checked for transparency.
    c.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    img.save(QDir::current().filePath("notification_card.png"));

    EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0) << "outside the rounded rectangle";
    EXPECT_EQ(QColor(img.pixel(200, img.height() - 8)), QColor("#16233A")) << "background below the text";
    const QColor bord(img.pixel(160, 1));
    // The background has red 0x16 and blue 0x3A, so values above these limits can only come from
    // the border, even when it is blended.
    EXPECT_GT(bord.red(), 0x60) << "violet border on the top edge, blended by antialiasing";
    EXPECT_GT(bord.blue(), 0xB0);
    bool mascotte = false;
    for (int x = 14; x < 60 && !mascotte; ++x) {
        for (int y = 15; y < 61; ++y) {
            if (QColor(img.pixel(x, y)) != QColor("#16233A")) {
                mascotte = true;
                break;
            }
        }
    }
    EXPECT_TRUE(mascotte) << "the mascot is drawn at (14, 15, 46, 46)";
    int titre = 0;
    for (int x = 72; x < 306; ++x) {
        for (int y = 14; y < 34; ++y) {
            // The comparison adds 0 or 1, so titre counts the pixels in the title's band that are
            // not background.
            titre += QColor(img.pixel(x, y)) != QColor("#16233A");
        }
    }
    EXPECT_GT(titre, 0);
    for (int y = 14; y < 34; ++y) {
        EXPECT_EQ(QColor(img.pixel(310, y)), QColor("#16233A")) << "nothing drawn right of the text column";
    }
}

// The background notice, in every language, is shown whole: wrapped in the
// text column, every line within its width, the card grown to hold them.
TEST_F(Card, ALongTextIsWrappedWholeAndTheCardGrowsToHoldIt) {
    for (const texts::Language lang : {texts::FR, texts::EN, texts::ES, texts::IT, texts::PT}) {
        SCOPED_TRACE(lang.str());
        const std::string text = texts::ent_texte(lang, "tray_bg");
        QPointer<QuenzaNotification> c = QuenzaNotification::montrer("QUENZA", text);
        ASSERT_TRUE(c);
        const QRect zone = c->zone_texte();
        const QFontMetrics fm(c->police_texte());
        EXPECT_GT(fm.horizontalAdvance(QString::fromStdString(text)), zone.width()) << "a text of several lines";
        // Lays the text out again with the card's own font and column width. The height of 10000
        // is there so that only the width limits the result.
        const QRect needed = fm.boundingRect(QRect(0, 0, zone.width(), 10000), Qt::AlignLeft | Qt::TextWordWrap,
                                             QString::fromStdString(text));
        // Wrapping breaks between words only, so a single word wider than the column would stick
        // out and be caught here.
        EXPECT_LE(needed.width(), zone.width());
        EXPECT_LE(needed.height(), zone.height()) << "every line has its room";
        EXPECT_GE(needed.height(), 2 * fm.lineSpacing());
        EXPECT_LE(zone.bottom(), c->height() - 8) << "inside the card, above its margin";
        EXPECT_GT(c->height(), QuenzaNotification::HAUTEUR);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        EXPECT_EQ(c->pos().y(), screen.bottom() - c->height() - QuenzaNotification::MARGE) << "it grows upwards";
        // Each word's line stays in the column: the last word is painted.
        const QString last = QString::fromStdString(text).section(' ', -1);
        QImage img(c->size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        c->render(&img);
        int ink = 0;
        for (int x = zone.left(); x <= zone.right(); ++x) {
            // Covers the last line only, starting one row inside its strip to keep away from the
            // line above. Ink from an earlier line would hide a last line that was cut off.
            for (int y = zone.bottom() - fm.lineSpacing() + 2; y <= zone.bottom(); ++y) {
                ink += QColor(img.pixel(x, y)) != QColor("#16233A");
            }
        }
        EXPECT_GT(ink, 0) << "the last line is drawn, " << last.toStdString();
        // One language is kept as a picture next to the test program; no check reads it.
        if (lang == texts::ES) {
            img.save(QString::fromStdString(
                (std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / "notification_card_ES.png")
                    .string()));
        }
        // Closed and deleted on each round, so the next language starts without a card on screen.
        c->close();
        purge();
    }
}

// Rounded with see-through corners where the window system shows them;
// elsewhere square and opaque to its edges, so no corner shows black.
TEST_F(Card, SquareAndOpaqueWhereCornersCannotBeSeeThrough) {
    for (const bool translucide : {true, false}) {
        SCOPED_TRACE(translucide ? "see-through" : "opaque");
        // Set before montrer, so that the card is created and painted under the setting being
        // tested.
        toolkit::set_translucidite_affichable(translucide);
        QPointer<QuenzaNotification> c = QuenzaNotification::montrer("Titre", "Texte");
        ASSERT_TRUE(c);
        QImage img(c->size(), QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        c->render(&img);
        // Two opposite corners are enough to see the shape. Rounded, they keep the transparent
        // fill with alpha 0; square, the card paints over them with alpha 255.
        for (const QPoint& pt : {QPoint(0, 0), QPoint(img.width() - 1, img.height() - 1)}) {
            EXPECT_EQ(img.pixelColor(pt).alpha(), translucide ? 0 : 255) << pt.x() << "," << pt.y();
        }
        c->close();
        purge();
    }
    toolkit::set_translucidite_affichable(std::nullopt);
}

}  // namespace
