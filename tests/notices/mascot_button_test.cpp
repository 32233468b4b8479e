/*
 * Tests the mascot button in two layers: mascotte_dessin, which turns a size, a time and the
 * button's state into drawing numbers, and MascotteBouton, the widget laid over a frame. The
 * widget gets two callbacks, one for the click and one that returns the tooltip texts as JSON, and
 * an exception from either must stay inside it. The clock is moved by calling _tic directly, so no
 * test has to wait.
 */
#include "notices/mascot_button.h"

#include <QApplication>
#include <QMouseEvent>
#include <QResizeEvent>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace quenza;
using namespace quenza::notices;

namespace {

TEST(MascotDrawing, Table) {
    // The numbers follow from the shorter side. For 96: m = 96 * 0.78 = 74.88, cut to 74 for
    // taille, amplitude 96 * 0.04 = 3.84, r = 96 * 0.11 = 10.56, cx = 96 - 10.56 - 1 = 84.44 and
    // cy = 10.56 + 1 = 11.56. For 40 by 20 the shorter side would give 0.8 and 2.2, so the
    // minimums 1 and 4 take over.
    struct Row {
        const char* name;
        int w, h;
        bool survol, ouvert, alerte;
        double k;
        double m;
        int taille;
        double amplitude, r, cx, cy;
        double echelle;
        int stylo;
    } rows[] = {
        {"square_96", 96, 96, false, false, true, 1.0, 74.88, 74, 3.84, 10.56, 84.44, 11.56, 1.0, 2},
        {"hovered", 96, 96, true, false, false, 1.0, 74.88, 74, 3.84, 10.56, 84.44, 11.56, 1.1, 2},
        {"open_and_hovered", 96, 96, true, true, false, 1.0, 74.88, 74, 3.84, 10.56, 84.44, 11.56, 1.1, 2},
        {"low_keeps_minimums", 40, 20, false, false, false, 0.4, 15.6, 15, 1.0, 4.0, 35.0, 5.0, 1.0, 1},
        {"zero_size", 0, 0, false, false, false, 1.0, 0.0, 0, 1.0, 4.0, -5.0, 5.0, 1.0, 2},
    };
    const double t = 3.14159265358979 / (2 * 2.1);  // sin(2.1 t) = 1: the full lift
    for (const auto& r : rows) {
        const auto d = mascotte_dessin(r.w, r.h, t, r.survol, r.ouvert, r.alerte, r.k);
        EXPECT_NEAR(d.m, r.m, 1e-9) << r.name;
        EXPECT_EQ(d.taille, r.taille) << r.name;
        EXPECT_NEAR(d.flot, r.amplitude, 1e-9) << r.name;
        EXPECT_NEAR(d.r, r.r, 1e-9) << r.name;
        EXPECT_NEAR(d.cx, r.cx, 1e-9) << r.name;
        EXPECT_NEAR(d.cy, r.cy, 1e-9) << r.name;
        EXPECT_DOUBLE_EQ(d.echelle, r.echelle) << r.name;
        EXPECT_EQ(d.stylo, r.stylo) << r.name;
        EXPECT_EQ(d.point, r.alerte) << r.name;
    }
    // The tilt has a rhythm of its own, apart from the 2.1 of the lift: at t = 1 it is 3 *
    // sin(1.3), about 2.89.
    EXPECT_NEAR(mascotte_dessin(96, 96, 1.0, false, false, false, 1.0).angle, 3.0 * std::sin(1.3), 1e-12);
}

// The frame belongs to the fixture and each button to a test body, so the button is destroyed
// first. The other way round, the frame would delete a child that lives on the stack.
struct Fixture : testing::Test {
    QWidget cadre;
    int clics = 0;
    Json textes = Json{{"tooltip", "Un conseil ?"}, {"tooltip_alerte", "Un problème"}};
    void SetUp() override { cadre.resize(96, 96); }
    void press(QWidget& w, Qt::MouseButton b) {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), b, b, Qt::NoModifier);
        QApplication::sendEvent(&w, &e);
    }
};

TEST_F(Fixture, LeftPressCallsOnceOtherButtonsNothing) {
    MascotteBouton b(&cadre, [&] { ++clics; }, [&] { return textes; });
    press(b, Qt::LeftButton);
    EXPECT_EQ(clics, 1);
    press(b, Qt::RightButton);
    press(b, Qt::MiddleButton);
    EXPECT_EQ(clics, 1);
}

TEST_F(Fixture, FailingClickIsContained) {
    MascotteBouton b(&cadre, [] { throw std::runtime_error("boom"); }, [&] { return textes; });
    // Qt does not support exceptions that leave an event handler, so the widget has to stop this
    // one itself.
    EXPECT_NO_THROW(press(b, Qt::LeftButton));
}

TEST_F(Fixture, AlertSwitchesTooltipAndTextsAreReadAtEachRefresh) {
    MascotteBouton b(&cadre, [] {}, [&] { return textes; });
    EXPECT_EQ(b.toolTip(), QString::fromUtf8("Un conseil ?"));
    b.set_alerte(true);
    EXPECT_TRUE(b.alerte());
    EXPECT_EQ(b.toolTip(), QString::fromUtf8("Un problème"));
    // Without its key the tooltip becomes empty, whereas a callback that throws leaves the
    // previous text in place.
    textes = Json::object();
    b.set_alerte(false);
    EXPECT_EQ(b.toolTip(), QString());
}

TEST_F(Fixture, FailingTextsKeepTooltip) {
    bool casse = false;
    MascotteBouton b(&cadre, [] {}, [&]() -> Json {
        if (casse) throw std::runtime_error("x");
        return textes;
    });
    // Set only now, because the constructor already reads the texts once and needs them to get its
    // first tooltip.
    casse = true;
    b.set_alerte(true);
    EXPECT_EQ(b.toolTip(), QString::fromUtf8("Un conseil ?"));
    EXPECT_TRUE(b.alerte());
}

TEST_F(Fixture, CoversFrameAndClockStandsStillWhileHidden) {
    // Shown first, since Qt holds back the resize event of a hidden widget and the button must
    // follow the frame at once.
    cadre.show();
    MascotteBouton b(&cadre, [] {}, [&] { return textes; });
    EXPECT_EQ(b.geometry(), QRect(0, 0, 96, 96));
    cadre.resize(120, 80);
    EXPECT_EQ(b.geometry(), QRect(0, 0, 120, 80));
    b._tic();
    // A tick adds 0.04. The one sent while hidden adds nothing, so the clock goes on to 0.08 and
    // not 0.12.
    EXPECT_NEAR(b.horloge(), 0.04, 1e-12);
    b.hide();
    b._tic();
    EXPECT_NEAR(b.horloge(), 0.04, 1e-12);
    b.show();
    b._tic();
    EXPECT_NEAR(b.horloge(), 0.08, 1e-12);
}

TEST_F(Fixture, PixmapFromArtworkAtRequestedSize) {
    MascotteBouton b(&cadre, [] {}, [&] { return textes; });
    const QPixmap p = b._pixmap(74);
    ASSERT_FALSE(p.isNull());
    const double dpr = b.devicePixelRatioF();
    // The size asked for is in logical pixels and the pixmap is in device pixels: at a ratio of
    // 1.5, 74 becomes 111.
    EXPECT_EQ(p.width(), static_cast<int>(74 * dpr));
    // Size 0 does occur: it is the taille of a button without any area.
    EXPECT_TRUE(b._pixmap(0).isNull());
    QImage art;
    ASSERT_TRUE(art.loadFromData(QByteArray::fromBase64(QByteArray::fromStdString(mascotte_png_b64("light"))), "PNG"));
    EXPECT_EQ(art.size(), QSize(128, 128));
    EXPECT_TRUE(art.hasAlphaChannel());
    EXPECT_EQ(mascotte_png_b64("light"), mascotte_png_b64("dark"));
}

}  // namespace
