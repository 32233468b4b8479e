// The Organise page as a new user reads it, in every language at the small
// window sizes: no label, title or button text cut in the middle of a word.

#include "app/main_window.h"
#include "app/ui_support.h"
#include "pages/organise_page.h"
#include "sorting/settings.h"
#include "support/commandes_enregistrees.h"
#include "support/temp_dir.h"
#include "support/widgets.h"
#include "texts/language.h"
#include "toolkit/appearance.h"
#include "toolkit/button.h"
#include "toolkit/core.h"
#include "toolkit/fonts.h"
#include "toolkit/frame.h"
#include "toolkit/label.h"
#include "toolkit/optionmenu.h"
#include "toolkit/toggle.h"
#include "toolkit/toplevel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QPixmap>

#include <filesystem>

namespace quenza::app {
namespace {

namespace fs = std::filesystem;
using pages::OrganisePage;
using test::commandes_enregistrees;
using test::JournalCommandes;
using test::TempDir;
using toolkit::Value;

// Builds the Organise page inside a main window, sets the window to given sizes and reads back
// what the widgets draw. The fixture creates root, window and page in that order around a shared
// language, theme and page name, then shows the page. Each test calls resize() first, so that the
// layout has settled before anything is measured. faults() walks the widgets and passes their
// drawn lines to fault(), with the room reduced by what visible_span() finds hidden. The other
// tests look more closely at the Move and Copy buttons and at the date boxes.
const QString ELLIPSIS = QStringLiteral("\u2026");

// The horizontal span of `w` that its ancestors leave visible, in the
// coordinates of `w`.
std::pair<int, int> visible_span(QWidget* w) {
    // The span starts as the full width and is narrowed by each ancestor in turn. With w 100 px
    // wide at x = -10 in a parent 80 px wide, off.x() is -10, so left becomes 10 and right becomes
    // 90: 20 px are hidden.
    int left = 0;
    int right = w->width();
    QPoint off(0, 0);
    // The walk ends at the window, because the position of a window is on the screen and not
    // inside a parent.
    for (QWidget* a = w; a->parentWidget() && !a->isWindow(); a = a->parentWidget()) {
        off += a->pos();
        QWidget* p = a->parentWidget();
        left = std::max(left, -off.x());
        right = std::min(right, p->width() - off.x());
    }
    return {left, right};
}

// What is wrong with one drawn line of `full` in `room` pixels, or "".
std::string fault(const QFont& font, const QString& line, const QString& full, double room) {
    QFontMetricsF fm(font);
    const double width = fm.horizontalAdvance(line);
    // Half a pixel of slack absorbs fractional text widths: 100.4 px in a room of 100 passes,
    // 100.6 px does not. The message truncates both numbers, so it can read "100 px in 100".
    if (width > room + 0.5) {
        return "drawn " + std::to_string(static_cast<int>(width)) + " px in " + std::to_string(static_cast<int>(room));
    }
    // A line that fits and has no ellipsis at its end needs no further check; the tests below
    // concern shortened text only.
    if (!line.endsWith(ELLIPSIS)) return "";
    QString kept = line;
    kept.chop(1);
    if (kept.isEmpty()) return "nothing but the ellipsis";
    // The kept part is the start of the text and stops where a word stops.
    const QString flat = QString(full).replace(QLatin1Char('\n'), QLatin1Char(' '));
    // The second comparison drops the spaces on both sides, so a kept part whose spacing differs
    // from the text is still accepted as its start.
    if (!flat.startsWith(kept) && !QString(flat).replace(QLatin1Char(' '), QString()).startsWith(
                                      QString(kept).replace(QLatin1Char(' '), QString()))) {
        return "kept part is not the start of the text";
    }
    // `at` is the index of the first character left out. For "Sort files" drawn as "Sort fi…" it
    // is 7, the letter "l", so a word was cut; for "Sort…" it is 4, a space, which is allowed.
    const qsizetype at = flat.indexOf(kept) + kept.size();
    if (at < flat.size() && flat.at(at).isLetterOrNumber()) return "cut in the middle of a word";
    return "";
}

// A fresh window and page are built for each test in each language, so nothing carries over from
// one language to the next, though sizes tried within one test do share a window.
class OrganiseFitTest : public ::testing::TestWithParam<texts::Language> {
protected:
    OrganiseFitTest() : env_("LOCALAPPDATA", dir_.path().string()) {
        toolkit::set_appearance_mode(Value("Dark"));
        lang_ = GetParam();
        root_ = toolkit::W::make<toolkit::KitRoot>();
        BuilderHooks hooks;
        // The hook reads page_ when it is called, not when it is set. The page needs the window's
        // pointer and is therefore made after it, but it must exist before the window is built
        // below.
        hooks.construire_organiser = [this](const std::shared_ptr<toolkit::KitFrame>& page) {
            page_->construire(page);
        };
        hooks.ouvrir_url = [](const std::string&) { return true; };
        window_ = std::make_shared<MainWindow>(std::move(hooks), root_);
        pages::ChampsOrganiser st;
        st.lang = &lang_;
        page_ = std::make_unique<OrganisePage>(window_.get(), st, commandes_enregistrees(journal_));
        MainWindow::State ws;
        ws.lang = &lang_;
        ws.theme_mode = &theme_;
        ws.current_page = &current_;
        ws.operation_en_cours = [] { return false; };
        window_->construire(root_, std::move(ws));
        pages::FinitionDemarrage f;
        f.alerte_recovery = [](const pages::AlerteRecuperation&) {};
        // finir() comes after construire(), since it completes a page whose widgets already exist.
        page_->finir(std::move(f));
        window_->navigation()._afficher_page("organize");
        root_->deiconify();
    }
    ~OrganiseFitTest() override {
        // The page holds a raw pointer to the window, so it goes first, while window and root are
        // still there. The root is destroyed only if nothing has closed it already.
        page_.reset();
        if (root_ && root_->_alive) root_->destroy();
    }

    void resize(const char* size) {
        root_->geometry(Value(size));
        // Layout work can resize widgets, and their resize events can ask for layout again.
        // Several rounds let this chain run out; after one round the measures could come from a
        // half-settled page.
        for (int k = 0; k < 6; ++k) {
            root_->update_idletasks();
            QApplication::processEvents();
        }
    }

    // Every fault of a shown text on the page and its header.
    std::vector<std::string> faults() {
        std::vector<std::string> out;
        for (const auto& d : test::descendants(root_)) {
            QWidget* q = d->qw();
            // isVisibleTo() asks about the root and not the screen, so text scrolled out of view
            // is still examined. Widgets at most 1 px wide are skipped, as they have no usable
            // width to judge.
            if (!d->_alive || !q || !q->isVisibleTo(root_->qw()) || q->width() <= 1) continue;
            toolkit::FittedText shown;
            double room = 0;
            QFont font;
            if (auto* l = dynamic_cast<toolkit::KitLabel*>(d.get())) {
                if (l->cget("wraplength").truthy() && l->cget("wraplength").to_double() > 0) {
                    // A wrapped text wraps inside the label, never past its edge.
                    const QFont f = toolkit::_qfont(d->cget("font"));
                    const double wrap = l->_wrap_width();
                    const QString full = QString::fromStdString(d->cget("text").to_text());
                    // Qt wraps between words only, so a single word longer than the wrap width
                    // makes the bounding box wider than it. That is how an unbreakable word shows
                    // up here.
                    const double drawn = QFontMetricsF(f)
                                             .boundingRect(QRectF(0, 0, wrap, 100000.0), Qt::TextWordWrap, full)
                                             .width();
                    if (drawn > l->_text_room() + 0.5) {
                        out.push_back("\"" + full.toStdString() + "\" wraps " + std::to_string(int(drawn)) +
                                      " px wide in " + std::to_string(int(l->_text_room())));
                    }
                    continue;
                }
                shown = l->_shown();
                room = l->_text_room();
            } else if (auto* b = dynamic_cast<toolkit::KitButton*>(d.get())) {
                shown = b->_shown();
                room = b->_text_rect().width();
            } else if (auto* c = dynamic_cast<toolkit::KitCheckBox*>(d.get())) {
                shown = c->_shown();
                room = c->_text_room();
            } else if (auto* m = dynamic_cast<toolkit::KitOptionMenu*>(d.get())) {
                shown = m->_shown();
                room = m->_text_room();
                // A menu is judged by its selected value, not by a "text" option, and leaves the
                // loop before the checks for covering, clipping and tooltip.
                const QString full = QString::fromStdString(m->get());
                font = toolkit::_qfont(d->cget("font"));
                for (const QString& line : shown.lines) {
                    std::string f = fault(font, line, full, room);
                    if (!f.empty()) out.push_back("menu \"" + full.toStdString() + "\" shows \"" + line.toStdString() + "\": " + f);
                }
                continue;
            } else {
                continue;
            }
            const QString full = QString::fromStdString(d->cget("text").to_text());
            if (full.isEmpty()) continue;
            font = toolkit::_qfont(d->cget("font"));
            // No widget beside it covers any of it.
            if (auto m = d->master_ptr()) {
                for (const auto& sib : m->winfo_children()) {
                    QWidget* o = sib->qw();
                    // Only shown siblings with the same _gm as the widget are compared. Both
                    // rectangles are in the parent's coordinates, so they can be intersected
                    // directly; two overlapping texts are reported once for each.
                    if (sib == d || !o || !sib->_alive || !o->isVisibleTo(root_->qw()) || sib->_gm != d->_gm) continue;
                    if (q->geometry().intersects(o->geometry())) {
                        out.push_back("\"" + full.toStdString() + "\" is covered by a widget beside it");
                    }
                }
            }
            const auto [left, right] = visible_span(q);
            // Pixels hidden by an ancestor are taken off the room for text. A widget 120 px wide
            // with 100 px visible and a text room of 110 px is judged as having 90.
            const double lost = static_cast<double>(q->width() - (right - left));
            for (const QString& line : shown.lines) {
                std::string f = fault(font, line, full, room - lost);
                if (!f.empty()) out.push_back("\"" + full.toStdString() + "\" shows \"" + line.toStdString() + "\": " + f);
            }
            // Only a tooltip that is present and differs from the full text counts as a fault; a
            // shortened text with an empty tooltip passes this check.
            if (!shown.whole && q->toolTip() != full && !q->toolTip().isEmpty()) {
                out.push_back("\"" + full.toStdString() + "\" is shortened but its tooltip says something else");
            }
        }
        return out;
    }

    // dir_ must stay declared before env_: members are initialised in this order, and env_ takes
    // its value from the path of dir_.
    TempDir dir_;
    test::ScopedEnv env_;
    std::shared_ptr<toolkit::KitRoot> root_;
    std::shared_ptr<MainWindow> window_;
    std::unique_ptr<OrganisePage> page_;
    std::shared_ptr<JournalCommandes> journal_ = std::make_shared<JournalCommandes>();
    texts::Language lang_;
    std::string theme_ = "dark", current_ = "organize";
};

TEST_P(OrganiseFitTest, EveryTextFitsOrEndsOnAWholeWordAtEachSmallSize) {
    for (const char* size : {"1100x620", "1280x720", "1366x768"}) {
        SCOPED_TRACE(size);
        resize(size);
        // ADD_FAILURE does not stop the test, so one run lists the faults of all three sizes.
        for (const std::string& f : faults()) ADD_FAILURE() << f;

        // Move and Copy share their row evenly and each label is shown whole.
        auto move = page_->btn_action_move.lock();
        auto copy = page_->btn_action_copy.lock();
        ASSERT_TRUE(move && copy);
        // One pixel of difference is allowed because an odd width cannot be halved: 301 px gives
        // 150 and 151.
        EXPECT_LE(std::abs(move->winfo_width() - copy->winfo_width()), 1);
        EXPECT_TRUE(move->_shown().whole) << move->_shown().joined().toStdString();
        EXPECT_TRUE(copy->_shown().whole) << copy->_shown().joined().toStdString();

        const std::string code = GetParam().str();
        // The pictures are written beside the test program for a person to look at. No check
        // depends on them.
        if (code == "FR" || code == "ES") {
            const fs::path out = fs::path(QCoreApplication::applicationDirPath().toStdString()) /
                                 ("organise_fit_" + code + "_" + size + ".png");
            root_->qw()->grab().save(QString::fromStdString(out.string()));
            // The two step columns whole, below what the scroll area shows.
            for (const auto& [cote, colonne] : {std::pair{"left", page_->col_gauche}, std::pair{"right", page_->col_droite}}) {
                const fs::path f = fs::path(QCoreApplication::applicationDirPath().toStdString()) /
                                   ("organise_fit_" + code + "_" + size + "_" + cote + ".png");
                colonne.lock()->qw()->grab().save(QString::fromStdString(f.string()));
            }
        }
    }
}

// Whatever size the window had before (the program opens maximised on a
// screen of any of these sizes, or is resized), a Move or Copy label too
// long for one line of its half of the row takes two, never an ellipsis.
TEST_P(OrganiseFitTest, MoveAndCopyWrapBeforeTheyElideWhateverSizeCameBefore) {
    // The sequences run one after the other in the same window, so the last size of one is also
    // the size that comes before the next.
    const std::vector<std::vector<const char*>> sequences = {
        {"1366x768"}, {"1440x680", "1366x768"}, {"1920x1080", "1366x768"}, {"1100x620", "1366x768", "1280x720"},
        {"1366x768", "1100x620"}, {"1280x720", "1366x768", "1440x900", "1100x620"}};
    // ASSERT_TRUE returns from this lambda only, so a missing button ends the check for that size
    // and the loops go on.
    const auto whole = [this] {
        for (const auto& weak : {page_->btn_action_move, page_->btn_action_copy}) {
            auto b = weak.lock();
            ASSERT_TRUE(b);
            const toolkit::FittedText shown = b->_shown();
            EXPECT_TRUE(shown.whole) << shown.joined().toStdString() << " in " << b->winfo_width() << "x"
                                     << b->winfo_height();
        }
    };
    for (const auto& sizes : sequences) {
        for (const char* size : sizes) {
            SCOPED_TRACE(size);
            resize(size);
            whole();
        }
    }
    // A label changed at a size where the one before took one line (a
    // language switch writes the new labels into the same buttons).
    auto copy = page_->btn_action_copy.lock();
    const std::string label = copy->cget("text").to_text();
    for (const char* size : {"1100x620", "1280x720", "1366x768"}) {
        SCOPED_TRACE(size);
        resize(size);
        // The short label is laid out at this size, then again after a detour through a large
        // window. The long label is then written back at the same size, so a one-line layout kept
        // from "Copy" would show as an ellipsis.
        copy->configure({{"text", "Copy"}});
        resize("1440x900");
        resize(size);
        copy->configure({{"text", label}});
        resize(size);
        whole();
    }
}

// The period's two date boxes, each beside its label, keep the width they
// ask for at each small size: a date is never cut short ("2026-0…").
TEST_P(OrganiseFitTest, ThePeriodsDateBoxesAreWholeBesideTheirLabels) {
    for (const char* size : {"1100x620", "1280x720", "1366x768"}) {
        SCOPED_TRACE(size);
        resize(size);
        auto frame = page_->frame_custom_dates.lock();
        ASSERT_TRUE(frame);
        const std::pair<std::weak_ptr<toolkit::KitLabel>, std::weak_ptr<toolkit::KitEntry>> pairs[] = {
            {page_->lbl_date_from, page_->entry_date_debut}, {page_->lbl_date_to, page_->entry_date_fin}};
        for (const auto& [weak_label, weak_entry] : pairs) {
            auto label = weak_label.lock();
            auto entry = weak_entry.lock();
            ASSERT_TRUE(label && entry);
            SCOPED_TRACE(label->cget("text").to_text());
            for (const std::shared_ptr<toolkit::W> w : {std::shared_ptr<toolkit::W>(label), std::shared_ptr<toolkit::W>(entry)}) {
                QWidget* q = w->qw();
                ASSERT_TRUE(q->isVisibleTo(root_->qw()));
                // The width on screen is compared with the width the widget asks for, with one
                // pixel allowed: 99 passes for a request of 100, 98 does not.
                EXPECT_GE(q->width() + 1, w->_req().w) << "squeezed";
                const auto [left, right] = visible_span(q);
                // A left edge of 0 and a right edge equal to the width mean that no ancestor hides
                // any part of the widget.
                EXPECT_EQ(left, 0);
                EXPECT_EQ(right, q->width()) << "cut by its frame";
            }
            // geometry() is relative to the parent, so both comparisons rest on the label and its
            // box having the same parent.
            EXPECT_FALSE(label->qw()->geometry().intersects(entry->qw()->geometry()));
            EXPECT_LT(label->qw()->geometry().left(), entry->qw()->geometry().left()) << "the label before its box";
        }
    }
}

// The suite takes its languages from Language::all(), so one added there is tested without a
// change here. The code becomes part of the test name, which may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Languages, OrganiseFitTest, ::testing::ValuesIn(texts::Language::all()),
                         [](const auto& info) { return std::string(info.param.code()); });

}  // namespace
}  // namespace quenza::app
