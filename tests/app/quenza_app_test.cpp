#include "app/quenza_app.h"

#include "support/temp_dir.h"
#include "toolkit/callbacks.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <gtest/gtest.h>

namespace quenza::app {
namespace {

using test::TempDir;

// The whole life of the main window on the real toolkit: built hidden,
// shown maximised at the first idle moment, closed by the window manager's
// close button, after which the event loop returns.
TEST(QuenzaApp, OpensMaximisedAndItsCloseButtonEndsTheEventLoop) {
    TempDir dir;
    test::ScopedEnv env("LOCALAPPDATA", dir.path().string());
    toolkit::QUENZA_DEMARRE = false;

    std::shared_ptr<QUENZAApp> app = QUENZAApp::create({}, false);
    ASSERT_TRUE(app);
    EXPECT_EQ(app->title(), "QUENZA");
    EXPECT_EQ(app->state(), "withdrawn");
    ASSERT_TRUE(app->qw());
    EXPECT_FALSE(app->qw()->isVisible());

    bool visible_at_close = false;
    std::string state_at_close;
    QWidget* host = app->qw();
    // After start-up completion (first idle moment, then 50 ms).
    app->W::after(200, [&] {
        visible_at_close = host->isVisible();
        state_at_close = app->state();
        QCoreApplication::postEvent(host, new QCloseEvent());
    });
    app->mainloop();

    EXPECT_TRUE(visible_at_close);
    EXPECT_TRUE(toolkit::QUENZA_DEMARRE);
    EXPECT_EQ(state_at_close, "zoomed");
    EXPECT_TRUE(app->shell().fermeture_en_cours());
    EXPECT_FALSE(app->winfo_exists());
    EXPECT_TRUE(app->shell().attendre_fin_operation());
    toolkit::QUENZA_DEMARRE = false;
}

}  // namespace
}  // namespace quenza::app
