// Writes a picture of every painted widget in both appearance modes next to
// the test executable (folder "painted_widgets"), for a reviewer to look at.

#include "painted_support.h"

#include "toolkit/button.h"
#include "toolkit/label.h"
#include "toolkit/progressbar.h"
#include "toolkit/slider.h"
#include "toolkit/toggle.h"

#include <QCoreApplication>
#include <QDir>

using namespace painted;

// The probe checks guard against blank pictures: rendering starts from a transparent image, so an
// alpha of 255 means the widget painted that pixel.
TEST_F(Painted, EveryPaintedWidgetIsWrittenAsAPictureInBothModes) {
    // Holds the factor at 1 so that the probe points, given in real pixels, stay on the widget
    // bodies.
    ScopedK k(1.0);
    const QString dir = QCoreApplication::applicationDirPath() + "/painted_widgets";
    ASSERT_TRUE(QDir().mkpath(dir));
    struct Shot {
        const char* name;
        std::shared_ptr<W> widget;
        int w, h;
        QPoint probe;  // a pixel of the body
    };
    auto on_box = W::make<KitCheckBox>(root, Options{{"text", "Photos"}});
    on_box->select();
    auto on_switch = W::make<KitSwitch>(root, Options{{"text", "Sombre"}});
    on_switch->select();
    auto slider = W::make<KitSlider>(root);
    slider->set(0.4);
    auto bar = W::make<KitProgressBar>(root);
    bar->set(0.7);
    // The widgets are built once and rendered in both modes, so each has to take its colours from
    // the mode in force when it paints.
    std::vector<Shot> shots = {
        {"frame", W::make<KitFrame>(root, Options{{"border_width", 2}}), 120, 60, {60, 30}},
        {"label",
         W::make<KitLabel>(root, Options{{"text", "Étiquette\nsur deux lignes"},
                                         {"fg_color", List{"#EEEEEE", "#333333"}},
                                         {"corner_radius", 6}}),
         160, 48, {4, 24}},
        {"button", W::make<KitButton>(root, Options{{"text", "Trier"}}), 140, 28, {8, 14}},
        {"button_disabled", W::make<KitButton>(root, Options{{"text", "Trier"}, {"state", "disabled"}}), 140, 28, {8, 14}},
        {"checkbox_off", W::make<KitCheckBox>(root, Options{{"text", "Photos"}}), 120, 24, {1, 12}},
        {"checkbox_on", on_box, 120, 24, {3, 12}},
        {"switch_off", W::make<KitSwitch>(root, Options{{"text", "Sombre"}}), 120, 24, {30, 12}},
        {"switch_on", on_switch, 120, 24, {8, 12}},
        {"slider", slider, 200, 16, {150, 8}},
        {"progressbar", bar, 200, 8, {50, 4}},
    };
    for (bool dark : {false, true}) {
        ScopedMode mode(dark);
        for (const Shot& s : shots) {
            // Names the shot in a failure but not the mode, which has to be read from the file
            // name.
            SCOPED_TRACE(s.name);
            QImage img = render(*s.widget, s.w, s.h);
            const QString file = dir + "/" + (dark ? "dark_" : "light_") + s.name + ".png";
            ASSERT_TRUE(img.save(file, "PNG"));
            // Reading the file back shows that it is a complete picture and not just that a save
            // was reported. The probed pixels are opaque, so neither premultiplied alpha nor PNG
            // changes their colour.
            QImage back(file);
            ASSERT_EQ(back.size(), img.size());
            EXPECT_EQ(back.pixelColor(s.probe), img.pixelColor(s.probe));
            EXPECT_EQ(img.pixelColor(s.probe).alpha(), 255);
        }
    }
}
