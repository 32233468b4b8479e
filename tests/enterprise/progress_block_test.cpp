// The progress block of the Enterprise page and its mirror of the main
// window's action bar, on a clock the test moves by hand.

#include "enterprise/progress_block.h"

#include "toolkit/progressbar.h"
#include "workspace_fixture.h"

#include "texts/texts.h"

#include <QCoreApplication>
#include <QPixmap>
#include <gtest/gtest.h>

#include <filesystem>

namespace quenza::enterprise {
namespace {

using namespace test_support;
namespace fs = std::filesystem;

class ProgressBlock : public WorkspaceTest {
protected:
    ProgressBlock() {
        auto bar = creer<toolkit::KitFrame>(hote_->root, {});
        progress_ = toolkit::W::make<toolkit::KitProgressBar>(bar, toolkit::Options{});
        progress_->set(0);
        status_ = creer<toolkit::KitLabel>(bar, {{"text", "Ready to start sorting!"}});
        percent_ = creer<toolkit::KitLabel>(bar, {{"text", ""}});
        pause_ = creer<toolkit::KitButton>(bar, {{"text", "|| Pause"}, {"state", "disabled"}});
        undo_ = creer<toolkit::KitButton>(bar, {{"text", "Undo"}, {"state", "disabled"}});
        page_frame_ = creer<toolkit::KitFrame>(hote_->root, {});

        // These lambdas capture this and read the members when called, not now. A test can
        // therefore flip en_cours_ or lang_ after the block is made, and its next read sees the
        // new value.
        SourceProgression s;
        s.operation_en_cours = [this] { return en_cours_; };
        s.progress = [this] { return progress_; };
        s.lbl_status = [this] { return status_; };
        s.lbl_progress_percent = [this] { return percent_; };
        s.btn_pause = [this] { return pause_; };
        s.btn_undo = [this] { return undo_; };
        s._arreter_operation = [this] { journal_->push_back("stop"); };
        // Pausing rewrites the bar's button and leaves the block's own alone, so "Resume" can
        // reach the block only through a later mirror pass.
        s._basculer_pause_operation = [this] {
            journal_->push_back("pause");
            pause_->configure({{"text", "\u25B6 Resume"}});
        };
        s._annuler_dernier_tri = [this] { journal_->push_back("undo"); };
        s.after = [this](int ms, std::function<void()> f) { hote_->after(ms, std::move(f)); };
        s.lang = [this] { return lang_; };
        s.palette = [this] { return palette(); };
        bloc_ = std::make_unique<BlocProgression>(std::move(s));
    }

    // The host's colours with those of the block's buttons, as the
    // application's palette has them.
    look::Palette palette() const {
        // A copy is taken, so the keys added here do not reach the host's palette. Each added
        // entry is a list of two colours, and couleur() resolves it to the one a widget should
        // show.
        look::Palette c = hote_->_palette();
        const auto paire = [](const char* a, const char* b) { return toolkit::Value(toolkit::List{a, b}); };
        c["pause"] = paire("#FCA5A5", "#E98D8D");
        c["pause_hover"] = paire("#F28E8E", "#D97878");
        c["disabled"] = paire("#E5E7EB", "#4A4760");
        c["disabled_text"] = paire("#667085", "#D1D9E6");
        return c;
    }
    // Builds into the same frame and removes nothing first. After a second call the ent_ pointers
    // lead to the newest widgets; a test that wants the old ones gone destroys them itself.
    void construire() { bloc_->_ent_bloc_progression(page_frame_, palette()); }
    // Runs the 200 ms timers once: one step of every chain. Returns how
    // many passes ran.
    int pas() {
        // Counted before firing, because a pass may queue its successor while it runs. The count
        // takes in every waiting timer whatever its delay, so it equals the number of passes only
        // while all of them are 200 ms ones.
        const std::size_t avant = hote_->timers.size();
        hote_->fire(INTERVALLE_MIROIR_MS);
        return static_cast<int>(avant);
    }
    // Passes until no chain is left; their number.
    int jusqua_fin() {
        // Adds up passes, not rounds: two live chains add 2 per turn. The bound of 1000 makes a
        // chain that never ends fail the caller's count instead of hanging the test.
        int n = 0;
        while (!hote_->timers.empty() && n < 1000) n += pas();
        return n;
    }
    // The widget must still exist, since the locked pointer is dereferenced unchecked.
    std::string etat(const std::weak_ptr<toolkit::KitButton>& b) { return b.lock()->cget("state").to_text(); }
    std::string texte(const std::weak_ptr<toolkit::KitLabel>& l) { return l.lock()->cget("text").to_text(); }

    bool en_cours_ = false;
    std::shared_ptr<toolkit::KitProgressBar> progress_;
    std::shared_ptr<toolkit::KitLabel> status_, percent_;
    std::shared_ptr<toolkit::KitButton> pause_, undo_;
    std::shared_ptr<toolkit::KitFrame> page_frame_;
    // Declared last, so it is destroyed first, while the widgets its callbacks return are still
    // held by the members above.
    std::unique_ptr<BlocProgression> bloc_;
};

TEST_F(ProgressBlock, BuiltAtRestItReadsReadyStartsNoTimerAndFollowsTheUndoButton) {
    for (const bool annulable : {false, true}) {
        lang_ = texts::EN;
        undo_->configure({{"state", annulable ? "normal" : "disabled"}});
        // Emptied before building, so the check at the end of the loop sees only timers that
        // construire() itself added.
        hote_->timers.clear();
        construire();
        EXPECT_EQ(texte(bloc_->ent_lbl_status), "Ready to start sorting!");
        EXPECT_EQ(texte(bloc_->ent_lbl_percent), "");
        EXPECT_EQ(bloc_->ent_progress.lock()->get(), 0.0);
        EXPECT_EQ(etat(bloc_->ent_btn_pause), "disabled");
        EXPECT_EQ(etat(bloc_->ent_btn_stop), "disabled");
        EXPECT_EQ(bloc_->ent_btn_pause.lock()->cget("text").to_text(), "|| Pause");
        EXPECT_EQ(bloc_->ent_btn_stop.lock()->cget("text").to_text(), "\u23F9 Stop");
        EXPECT_EQ(etat(bloc_->ent_btn_undo), annulable ? "normal" : "disabled");
        // State and colour are checked together: an enabled Undo takes the "danger" colour, a
        // disabled one the "disabled" grey of the palette.
        EXPECT_EQ(couleur_de(bloc_->ent_btn_undo.lock(), "fg_color"),
                  couleur(palette(), annulable ? "danger" : "disabled").to_text());
        EXPECT_TRUE(hote_->timers.empty()) << "no chain at rest";
    }
    // Undo, Pause, Stop from left to right at the row's right end.
    const auto rangee = bloc_->ent_btn_undo.lock()->master.lock()->winfo_children();
    // The children come in creation order, the reverse of the reading order: the first one packed
    // on the right takes the outermost place.
    ASSERT_EQ(rangee.size(), 3u);
    EXPECT_EQ(rangee[0], bloc_->ent_btn_stop.lock());
    EXPECT_EQ(rangee[1], bloc_->ent_btn_pause.lock());
    EXPECT_EQ(rangee[2], bloc_->ent_btn_undo.lock());
}

TEST_F(ProgressBlock, TheFrenchBlockReadsTheFrenchTexts) {
    lang_ = texts::FR;
    // Changing lang_ does not touch the bar's labels, so the bar is given its French text by hand.
    status_->configure({{"text", "Prêt à faire le tri !"}});
    pause_->configure({{"text", "|| Pause"}});
    construire();
    EXPECT_EQ(texte(bloc_->ent_lbl_status), "Prêt à faire le tri !");
    EXPECT_EQ(bloc_->ent_btn_undo.lock()->cget("text").to_text(), "\u21A9\uFE0F Annuler");
    EXPECT_EQ(bloc_->ent_btn_stop.lock()->cget("text").to_text(), texts::texte(texts::FR, "btn_stop"));
}

// A page drawn again after a sort (the page is rebuilt often) says what the
// sort did, as the action bar does, until the next operation starts; its
// Pause and Stop look dead at rest and live while an operation runs.
TEST_F(ProgressBlock, DrawnAfterASortItSaysWhatWasDoneAndItsDeadButtonsLookDead) {
    lang_ = texts::FR;
    progress_->set(1.0);
    const std::string fait = "✅ Tri terminé — fichiers rangés : 6";
    status_->configure({{"text", fait}});
    percent_->configure({{"text", "100 %"}});
    undo_->configure({{"state", "normal"}});
    // The window is shown, sized and filled because the picture taken below needs widgets that are
    // really laid out. The checks on texts and states do not depend on it.
    hote_->root->deiconify();
    hote_->root->geometry(toolkit::Value("1100x300"));
    page_frame_->pack({{"fill", "both"}, {"expand", true}});
    construire();
    EXPECT_EQ(texte(bloc_->ent_lbl_status), fait);
    EXPECT_EQ(texte(bloc_->ent_lbl_percent), "100 %");
    EXPECT_DOUBLE_EQ(bloc_->ent_progress.lock()->get(), 1.0);
    const auto c = palette();
    for (const auto& b : {bloc_->ent_btn_pause, bloc_->ent_btn_stop}) {
        EXPECT_EQ(etat(b), "disabled");
        EXPECT_EQ(couleur_de(b.lock(), "fg_color"), couleur(c, "disabled").to_text());
        EXPECT_EQ(couleur_de(b.lock(), "text_color_disabled"), couleur(c, "disabled_text").to_text());
    }
    // Several rounds of idle work and event turns let the layout settle before the window is
    // grabbed.
    for (int k = 0; k < 4; ++k) {
        hote_->root->update_idletasks();
        tour();
    }
    const fs::path out = fs::path(QCoreApplication::applicationDirPath().toStdString()) / "progress_block_after_sort.png";
    // The picture is there to be looked at; no check reads it.
    hote_->root->qw()->grab().save(QString::fromStdString(out.string()));

    en_cours_ = true;
    // One pass is called by hand on the widgets already drawn. As en_cours_ has just become true,
    // the same two buttons must leave the disabled look without a rebuild.
    bloc_->_ent_sync_progression(0);
    for (const auto& b : {bloc_->ent_btn_pause, bloc_->ent_btn_stop}) {
        EXPECT_EQ(etat(b), "normal");
        EXPECT_EQ(couleur_de(b.lock(), "fg_color"), couleur(c, "pause").to_text());
    }
}

TEST_F(ProgressBlock, DuringAnOperationItCopiesTheActionBarEvery200msAndOnePassAfterTheEnd) {
    en_cours_ = true;
    // The bar's Undo is left enabled on purpose: the block must disable its own because an
    // operation runs, not because it copied the bar.
    undo_->configure({{"state", "normal"}});
    progress_->set(0.25);
    status_->configure({{"text", "Tri : 10 / 40"}});
    percent_->configure({{"text", "25 %"}});
    construire();
    EXPECT_EQ(texte(bloc_->ent_lbl_status), "Tri : 10 / 40") << "copied at once";
    EXPECT_EQ(texte(bloc_->ent_lbl_percent), "25 %");
    EXPECT_DOUBLE_EQ(bloc_->ent_progress.lock()->get(), 0.25);
    EXPECT_EQ(etat(bloc_->ent_btn_pause), "normal") << "enabled whatever the action bar's own button says";
    EXPECT_EQ(etat(bloc_->ent_btn_stop), "normal");
    EXPECT_EQ(etat(bloc_->ent_btn_undo), "disabled") << "no undo while an operation runs";
    EXPECT_EQ(hote_->delais(), (std::vector<int>{200}));

    // Pause pressed in the block: the action bar changes, the block follows.
    bloc_->ent_btn_pause.lock()->invoke();
    EXPECT_EQ(journal_->back(), "pause");
    // Thirty passes are twice the fifteen that a launch guarantees, so a running operation alone
    // keeps the chain going. One pass each time shows that pressing Pause did not start a second
    // chain.
    for (int k = 0; k < 30; ++k) EXPECT_EQ(pas(), 1);
    EXPECT_EQ(bloc_->ent_btn_pause.lock()->cget("text").to_text(), "\u25B6 Resume");
    bloc_->ent_btn_stop.lock()->invoke();
    EXPECT_EQ(journal_->back(), "stop");

    // The operation ends: exactly one more pass copies the final state.
    en_cours_ = false;
    progress_->set(1.0);
    status_->configure({{"text", "Terminé"}});
    percent_->configure({{"text", "100 %"}});
    // The pass counted is the timer already waiting when the operation ended. It copies the final
    // state, finds nothing running and queues no successor.
    EXPECT_EQ(jusqua_fin(), 1);
    EXPECT_EQ(texte(bloc_->ent_lbl_status), "Terminé");
    EXPECT_EQ(texte(bloc_->ent_lbl_percent), "100 %");
    EXPECT_DOUBLE_EQ(bloc_->ent_progress.lock()->get(), 1.0);
    EXPECT_EQ(etat(bloc_->ent_btn_pause), "disabled");
    // Undo follows the bar again, whose button has been enabled since the start of the test.
    EXPECT_EQ(etat(bloc_->ent_btn_undo), "normal");
}

TEST_F(ProgressBlock, AChainStartedByALaunchMakesFifteenPassesWhenTheOperationIsShort) {
    construire();
    hote_->timers.clear();
    status_->configure({{"text", "Analyse"}});
    // The first pass runs inside this call, before any timer fires, which is why the text can be
    // checked on the next line.
    bloc_->_ent_sync_progression(1);
    EXPECT_EQ(texte(bloc_->ent_lbl_status), "Analyse") << "a chain's passes copy even with nothing running";
    EXPECT_EQ(jusqua_fin(), 14) << "passes 2 to 15, 200 ms apart, after the first";
}

TEST_F(ProgressBlock, UndoFromTheBlockAsksTheEngineThenMirrorsFor15Passes) {
    undo_->configure({{"state", "normal"}});
    construire();
    ASSERT_EQ(etat(bloc_->ent_btn_undo), "normal");
    bloc_->ent_btn_undo.lock()->invoke();
    EXPECT_EQ(journal_->back(), "undo");
    EXPECT_EQ(hote_->delais(), (std::vector<int>{DELAI_MIROIR_ANNULATION_MS}));
    // This fires the first mirror pass. With the 14 that follow, the undo gets 1 + 14 = 15 passes.
    hote_->fire(DELAI_MIROIR_ANNULATION_MS);
    EXPECT_EQ(jusqua_fin(), 14);
}

TEST_F(ProgressBlock, ARebuildMidChainGoesOnWithTheNewWidgetsAndADestroyedBlockEndsIt) {
    en_cours_ = true;
    construire();
    status_->configure({{"text", "Tri : 1 / 3"}});
    pas();
    // The block exposes weak pointers, so this copy does not keep the old label alive.
    auto ancien = bloc_->ent_lbl_status;
    for (auto& w : page_frame_->winfo_children()) w->destroy();
    construire();  // a second chain starts; the first goes on with these widgets
    EXPECT_NE(ancien.lock(), bloc_->ent_lbl_status.lock());
    status_->configure({{"text", "Tri : 2 / 3"}});
    // One pass for each chain. Both write to the new label because a pass looks its widgets up in
    // the block's fields when it runs.
    EXPECT_EQ(pas(), 2);
    EXPECT_EQ(texte(bloc_->ent_lbl_status), "Tri : 2 / 3");
    for (auto& w : page_frame_->winfo_children()) w->destroy();
    tour();
    // en_cours_ is still true here, so the missing widgets are what ends the chains. The two
    // timers already waiting still fire, but neither queues another.
    EXPECT_EQ(pas(), 2);
    EXPECT_TRUE(hote_->timers.empty()) << "no pass goes on once the block is gone";
}

}  // namespace
}  // namespace quenza::enterprise
