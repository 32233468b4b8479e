// One window holding one of every widget, drawn in both appearance modes
// and saved next to the test program for a reviewer to look at.

#include "toolkit/namespaces.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace quenza::toolkit;

namespace {

// Each round delivers pending events and then runs the queued layouts. A layout may resize widgets
// and so post new events, which is why one round is not enough.
void turn() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        _flush_layouts();
    }
}

TEST(Gallery, EveryWidgetInBothModes) {
    for (const char* mode : {"light", "dark"}) {
        // The mode is set before the window is built, so every widget is created under it.
        kit::set_appearance_mode(mode);
        auto win = W::make<kit::KitToplevel>(nullptr, Options{});
        win->title("Galerie");
        win->geometry("420x620");
        auto frame = W::make<kit::KitFrame>(win, Value(400), Value(60), Options{{"border_width", 1}});
        frame->pack(Options{{"pady", 4}});
        W::make<kit::KitLabel>(frame, Options{{"text", "Étiquette"}})->pack(Options{{"pady", 4}});
        W::make<kit::KitButton>(win, Options{{"text", "Trier"}})->pack(Options{{"pady", 4}});
        W::make<kit::KitCheckBox>(win, Options{{"text", "Case"}})->pack(Options{{"pady", 4}});
        W::make<kit::KitSwitch>(win, Options{{"text", "Interrupteur"}})->pack(Options{{"pady", 4}});
        W::make<kit::KitSlider>(win, Options{})->pack(Options{{"pady", 4}});
        auto bar = W::make<kit::KitProgressBar>(win, Options{});
        bar->pack(Options{{"pady", 4}});
        auto entry = W::make<kit::KitEntry>(win, Value(240), Value(), Options{{"placeholder_text", "Nom du fichier"}});
        entry->pack(Options{{"pady", 4}});
        W::make<kit::KitOptionMenu>(win, Options{{"values", List{"Mois en chiffres", "Mois en lettres"}}})
            ->pack(Options{{"pady", 4}});
        auto box = W::make<kit::KitTextbox>(win, Value(360), Value(80), Options{});
        box->insert("end", "Première ligne\nDeuxième ligne");
        box->pack(Options{{"pady", 4}});
        auto scroll = W::make<kit::KitScrollableFrame>(win, Value(360), Value(120), Options{});
        // Six labels of at least 28 each need 168, more than the 120 of the frame, so the picture
        // shows it with content to scroll.
        for (int i = 0; i < 6; ++i) {
            W::make<kit::KitLabel>(scroll, Options{{"text", "Ligne " + std::to_string(i + 1)}})->pack();
        }
        scroll->pack(Options{{"pady", 4}});
        // Without this the grab could catch widgets not yet placed.
        turn();
        ASSERT_TRUE(win->qw()->isVisible());
        QImage shot = win->qw()->grab().toImage();
        // The size is in device pixels, so this holds at a device pixel ratio of 1.
        EXPECT_EQ(shot.size(), QSize(420, 620));
        const QString file =
            QDir(QCoreApplication::applicationDirPath()).filePath(QString("toolkit_gallery_%1.png").arg(mode));
        EXPECT_TRUE(shot.save(file));
        win->destroy();
        // Deferred deletions wait for the event loop, so they are delivered here and the next mode
        // starts without the old window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The mode is shared by the whole process; later tests find a fixed one whatever order the
    // loop uses.
    kit::set_appearance_mode("dark");
}

}  // namespace
