/*
 * Builds a workspace around doubles that append short strings such as "equipe.tick" to one shared
 * journal, so a test can check which calls were made and in what order across all of them. The
 * fixture owns the settings, language, current page and plan, and the workspace reaches them
 * through pointers, so these members must outlive it. The workspace is made on first use, which
 * leaves a test time to prepare the members first. Timers and alerts are stored instead of being
 * run or shown. The free functions walk the widget tree to read texts and find buttons.
 */
#pragma once

// A workspace over a temporary settings file, with recording doubles of the
// engines, team sharing, tray and host, and helpers that read the page the
// way a user sees it.

#include "enterprise/enterprise_workspace.h"
#include "enterprise/ui_helpers.h"
#include "platform/error_log.h"
#include "support/temp_dir.h"
#include "toolkit/button.h"
#include "toolkit/core.h"
#include "toolkit/frame.h"
#include "toolkit/label.h"
#include "toolkit/scrollable.h"
#include "toolkit/toplevel.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace quenza::enterprise::test_support {

namespace fs = std::filesystem;

using Journal = std::shared_ptr<std::vector<std::string>>;

// The second pass gives work queued while the first one ran a chance to finish before the page is
// read. Neither call waits, so a Qt timer that is not yet due stays pending.
inline void tour() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// Serves for both engines: the name given at construction prefixes each entry, so the fixture's
// two instances write "moteur.tick" and "perso.tick" to the same journal.
class FakeMoteur final : public MoteurAuto {
public:
    FakeMoteur(Journal j, std::string nom) : j_(std::move(j)), nom_(std::move(nom)) {}
    void _auto_initialiser_etat() override {
        j_->push_back(nom_ + ".initialiser");
        // Thrown after the entry is written, so the journal shows the attempt even when the start
        // fails.
        if (echec_init) throw std::runtime_error("journal illisible");
    }
    void _auto_maj_surveillance() override { j_->push_back(nom_ + ".surveillance"); }
    void _auto_tick() override { j_->push_back(nom_ + ".tick"); }
    // The two queries answer from public fields that the test sets, and leave no trace in the
    // journal, so reading them does not disturb a check on call order.
    bool _auto_doit_tourner() const override { return tourne; }
    int _auto_compte_aujourdhui() const override { return aujourdhui; }
    bool tourne = false;
    int aujourdhui = 0;
    bool echec_init = false;

private:
    Journal j_;
    std::string nom_;
};

class FakeEquipe final : public PartageEquipe {
public:
    explicit FakeEquipe(Journal j) : j_(std::move(j)) {}
    void reinitialiser() override { j_->push_back("equipe.reinitialiser"); }
    std::string _equipe_mode() const override { return mode; }
    std::string _equipe_dossier() const override { return dossier; }
    std::string _equipe_etat() const override { return etat; }
    void _equipe_rafraichir() override {
        j_->push_back("equipe.rafraichir");
        if (echec_rafraichir) throw std::runtime_error("disque plein");
    }
    void _equipe_debut_edition() override { j_->push_back("equipe.debut_edition"); }
    void _equipe_tick() override { j_->push_back("equipe.tick"); }
    // Leaving also switches the mode to "poste", so the next _equipe_mode() answers as a computer
    // outside the team. The folder and state texts keep their values.
    void _equipe_quitter_confirme() override {
        j_->push_back("equipe.quitter");
        mode = "poste";
    }
    std::string mode = "poste";
    std::string dossier;
    std::string etat;
    bool echec_rafraichir = false;

private:
    Journal j_;
};

class FakeTray final : public TrayEntreprise {
public:
    explicit FakeTray(Journal j) : j_(std::move(j)) {}
    void reinitialiser() override { j_->push_back("tray.reinitialiser"); }
    void _auto_maj_tray() override { j_->push_back("tray.maj"); }
    bool icone_visible() const override { return visible; }
    // A desktop with a tray, showing the icon.
    bool visible = true;

private:
    Journal j_;
};

struct Alerte {
    std::string titre, message, kind;
};

// Keeps what the workspace asks of its window: timers, alerts and icon calls go into public
// members for the test to inspect, and withdraw() goes to the journal.
class FakeHote final : public HoteEntreprise {
public:
    explicit FakeHote(Journal j) : j_(std::move(j)) {}
    look::Palette _palette() const override {
        look::Palette c = look::palette();
        // The five pairs below replace whatever the shared palette holds under those keys, so
        // these colours do not depend on it.
        const auto paire = [](const char* a, const char* b) { return toolkit::Value(toolkit::List{a, b}); };
        c["business"] = paire("#2563EB", "#3B82F6");
        c["white"] = paire("#FFFFFF", "#FFFFFF");
        c["success"] = paire("#15803D", "#22C55E");
        c["danger"] = paire("#B91C1C", "#EF4444");
        c["input"] = paire("#F8FAFC", "#0F172A");
        return c;
    }
    std::shared_ptr<toolkit::W> fenetre_principale() const override { return root; }
    void after(int ms, std::function<void()> f) override { timers.push_back({ms, std::move(f)}); }
    void _appliquer_icone_fenetre(toolkit::W&) override { ++icones; }
    void alerte(const std::string& t, const std::string& m, const std::string& k) override {
        alertes.push_back({t, m, k});
    }
    std::vector<std::string> arguments() const override { return args; }
    void withdraw() override { j_->push_back("fenetre.withdraw"); }
    bool operation_en_cours() const override { return operation; }

    // Delays still armed, in the order they were armed and with duplicates kept: two timers of 500
    // ms give {500, 500}.
    std::vector<int> delais() const {
        std::vector<int> d;
        for (const auto& t : timers) d.push_back(t.first);
        return d;
    }
    // Runs (and drops) the timers armed with `ms`.
    void fire(int ms) {
        // Due callbacks leave the list before the first one runs, because a callback may call
        // after(), and growing the vector during the walk would invalidate the iterator. With
        // delays {100, 500, 100}, fire(100) leaves {500}, then runs two callbacks in arming order.
        // One that arms itself again with 100 waits for the next fire(100).
        std::vector<std::function<void()>> due;
        for (auto it = timers.begin(); it != timers.end();) {
            if (it->first == ms) {
                due.push_back(std::move(it->second));
                // erase() already returns the following element, so only the other branch
                // advances.
                it = timers.erase(it);
            } else {
                ++it;
            }
        }
        for (auto& f : due) f();
    }

    std::shared_ptr<toolkit::KitRoot> root;
    std::vector<std::pair<int, std::function<void()>>> timers;
    std::vector<Alerte> alertes;
    std::vector<std::string> args{"quenza"};
    int icones = 0;
    // A simulation, sort or undo of the main window runs.
    bool operation = false;

private:
    Journal j_;
};

// Every live descendant of `w`, depth first in child order.
inline void descendants(const std::shared_ptr<toolkit::W>& w, std::vector<std::shared_ptr<toolkit::W>>& out) {
    // A parent comes before its own children, and `w` itself is left out. This overload needs a
    // non-null widget; the one below accepts null and gives an empty list, so reading a page
    // before it exists yields no texts.
    for (const auto& c : w->winfo_children()) {
        out.push_back(c);
        descendants(c, out);
    }
}
inline std::vector<std::shared_ptr<toolkit::W>> descendants(const std::shared_ptr<toolkit::W>& w) {
    std::vector<std::shared_ptr<toolkit::W>> out;
    if (w) descendants(w, out);
    return out;
}

inline std::string texte_de(const std::shared_ptr<toolkit::W>& w) { return w->cget("text").to_text(); }

// The texts shown under `w`, in build order.
inline std::vector<std::string> textes(const std::shared_ptr<toolkit::W>& w) {
    std::vector<std::string> out;
    for (const auto& d : descendants(w)) {
        // The type is checked first, so the "text" option is asked of labels and buttons only.
        if (dynamic_cast<toolkit::KitLabel*>(d.get()) || dynamic_cast<toolkit::KitButton*>(d.get())) {
            out.push_back(texte_de(d));
        }
    }
    return out;
}

inline bool contient(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

// First widget under `w` that is a T and whose text matches in full, or null. Asking for a
// KitButton passes over a label with the same words; when two buttons match, the earlier in tree
// order wins.
template <class T>
std::shared_ptr<T> trouver(const std::shared_ptr<toolkit::W>& w, const std::string& texte) {
    for (const auto& d : descendants(w)) {
        if (auto t = std::dynamic_pointer_cast<T>(d); t && texte_de(d) == texte) return t;
    }
    return nullptr;
}

inline std::string couleur_de(const std::shared_ptr<toolkit::W>& w, const char* option) {
    return w->cget(option).to_text();
}

class WorkspaceTest : public ::testing::Test {
protected:
    WorkspaceTest() {
        fs::create_directories(dir_ / "QUENZA");
        init_error_log(dir_ / "erreurs.log");
        hote_->root = toolkit::W::make<toolkit::KitRoot>();
        pages_ = toolkit::W::make<toolkit::KitFrame>(hote_->root, toolkit::Options{{"fg_color", "transparent"}});
        // Pages are gridded inside this frame; weight 1 gives the spare space to row 0 and column
        // 0.
        pages_->pack({{"fill", "both"}, {"expand", true}});
        pages_->grid_columnconfigure(0, {{"weight", 1}});
        pages_->grid_rowconfigure(0, {{"weight", 1}});
    }
    ~WorkspaceTest() override {
        // The workspace goes first, while the state it points to is still alive. A derived fixture
        // may have reset it already, which makes this a no-op.
        espace_.reset();
        // Walks a copy, since destroying a window may change the global list. Each entry is
        // checked again because an earlier destroy may have taken it along.
        for (auto& w : std::vector<std::weak_ptr<toolkit::W>>(toolkit::TOPLEVELS())) {
            if (auto s = w.lock(); s && s->_alive) s->destroy();
        }
        // Lets events left by the destruction run while the error log is still open.
        tour();
        close_error_log();
    }

    // Made on the first call; later calls return the same object without reading the members
    // again, so vues_ and the doubles must be ready before then. DeuxMoteurs fills espace_ in its
    // constructor, so there this returns the workspace with the real engines.
    EnterpriseWorkspace& espace() {
        if (!espace_) {
            EnterpriseWorkspace::Params p;
            p.etat.ent_config = &config_;
            p.etat.ent_pret = &pret_;
            p.etat.lang = &lang_;
            p.etat.current_page = &page_;
            p.etat.plan_rangement = &plan_;
            p.hote = hote_;
            p.moteur = moteur_;
            // The double already exists; this only records the request and starts it, so
            // "perso.creer" precedes "perso.initialiser". With echec_init set, the exception
            // leaves the function and no engine is returned.
            p.creer_moteur_perso = [this] {
                journal_->push_back("perso.creer");
                perso_->_auto_initialiser_etat();
                return perso_;
            };
            p.equipe = equipe_;
            p.tray = tray_;
            p.vues = vues_;
            p.fichier_config = fichier();
            espace_ = std::make_unique<EnterpriseWorkspace>(std::move(p));
        }
        return *espace_;
    }

    // What the application does: the constructor's load, the page made by
    // the window builder, then the start-up.
    void demarrer() {
        // Loaded into the member, not a local, because the workspace reads its settings through
        // the pointer to config_.
        config_ = espace()._ent_charger_config();
        espace()._creer_page_entreprise(pages_, hote_->_palette());
        espace()._ent_initialiser();
        montrer();
    }
    // The page shown, as navigation does.
    void montrer() {
        if (auto p = espace().page_entreprise()) p->grid();
        tour();
    }
    std::shared_ptr<toolkit::W> page() { return espace().page_entreprise(); }
    std::vector<std::string> vus() { return textes(page()); }
    fs::path fichier() const { return dir_ / "QUENZA" / "entreprise.json"; }
    std::string log() const {
        std::error_code ec;
        // A log file that does not exist reads as empty text, so lignes_log() then gives 0.
        return fs::exists(dir_ / "erreurs.log", ec) ? test::read_file(dir_ / "erreurs.log") : std::string();
    }
    int lignes_log() const {
        const std::string l = log();
        // Counts line ends, so a last line without one is not counted: "a\nb" gives 1.
        return static_cast<int>(std::count(l.begin(), l.end(), '\n'));
    }

    // Declaration order matters: the journal is built before the doubles that share it, and the
    // workspace comes last, so it is destroyed before the state it points to.
    test::TempDir dir_;
    Journal journal_ = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<FakeHote> hote_ = std::make_shared<FakeHote>(journal_);
    std::shared_ptr<FakeMoteur> moteur_ = std::make_shared<FakeMoteur>(journal_, "moteur");
    std::shared_ptr<FakeMoteur> perso_ = std::make_shared<FakeMoteur>(journal_, "perso");
    std::shared_ptr<FakeEquipe> equipe_ = std::make_shared<FakeEquipe>(journal_);
    std::shared_ptr<FakeTray> tray_ = std::make_shared<FakeTray>(journal_);
    VuesEntreprise vues_;
    AutoTeamSettings config_;
    bool pret_ = false;
    texts::Language lang_ = texts::EN;
    // Stands for the page on screen, so the workspace starts as if Enterprise were showing; a test
    // writes another name here to simulate navigation.
    std::string page_ = "entreprise";
    sorting::SortingPlan plan_;
    std::shared_ptr<toolkit::KitFrame> pages_;
    std::unique_ptr<EnterpriseWorkspace> espace_;
};

}  // namespace quenza::enterprise::test_support
