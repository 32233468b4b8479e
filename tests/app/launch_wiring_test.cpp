// Filing a folder from the Enterprise page in the running program: the
// sort-now card's choosers and Start button, the plan filing what it names
// whatever the Organise page is set to, the progress block following the
// sort, the undo from History; an Organise sort that ignores the plan; a
// plan switched off after the click that refuses the sort; the team folder
// left alone.

#include "app/enterprise_wiring.h"
#include "app/language_pages.h"
#include "app/language_wiring.h"
#include "app/launch_wiring.h"
#include "app/main_window.h"
#include "app/plan_wiring.h"
#include "app/quenza_app.h"
#include "app/wiring.h"
#include "autosort/enterprise_settings.h"
#include "pages/history_page.h"
#include "pages/organise_page.h"
#include "pages/summary_window.h"
#include "platform/sort_date.h"
#include "platform/text_format.h"
#include "plan/plan_storage.h"
#include "notices/alert.h"
#include "sorting/date_reader.h"
#include "sorting/tables.h"
#include "support/temp_dir.h"
#include "support/widgets.h"
#include "texts/enterprise_texts.h"
#include "texts/text_table.h"
#include "texts/texts.h"
#include "toolkit/button.h"
#include "toolkit/drawing.h"
#include "toolkit/fonts.h"
#include "toolkit/entry.h"
#include "toolkit/filedialog.h"
#include "toolkit/label.h"
#include "toolkit/progressbar.h"
#include "toolkit/scrollable.h"
#include "toolkit/slider.h"
#include "toolkit/toplevel.h"
#include "toolkit/variables.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPixmap>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <thread>

namespace quenza::app {
namespace {

namespace fs = std::filesystem;
using namespace quenza::test;

void set_mtime(const fs::path& p, int year, int month) {
    const auto d = *SortDate::from_parts(year, month, 10, 12, 0, 0);
    fs::last_write_time(p, fs::file_time_type::clock::from_sys(std::chrono::sys_seconds(
                               std::chrono::seconds(static_cast<std::int64_t>(d.timestamp())))));
}

std::vector<std::string> arbre(const fs::path& racine) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(racine)) {
        if (e.is_regular_file()) out.push_back(fs::relative(e.path(), racine).generic_string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

template <class T>
std::vector<std::shared_ptr<T>> fenetres() {
    std::vector<std::shared_ptr<T>> out;
    for (auto& w : toolkit::TOPLEVELS()) {
        if (auto t = std::dynamic_pointer_cast<T>(w.lock()); t && t->_alive) out.push_back(t);
    }
    return out;
}

class AlertesVues final : public AlertServices {
public:
    struct Vue : AlertHandle {
        bool winfo_exists() const override { return false; }
        void lift_and_focus() override {}
    };
    std::shared_ptr<AlertHandle> alerte(const std::string& titre, const std::string& message, const std::string&,
                                        const std::string&, std::function<void()>) override {
        vues.push_back({titre, message});
        return std::make_shared<Vue>();
    }
    std::vector<std::pair<std::string, std::string>> vues;
};

// The program over a data folder holding a filing plan that files invoices
// into Factures/<year> and leaves the rest to the usual sorting.
struct Programme {
    test::TempDir tmp;
    test::TempDir data;
    test::ScopedEnv env{"LOCALAPPDATA", data.path().string()};
    std::shared_ptr<Branchement> b;
    std::shared_ptr<EntrepriseBranchement> e;
    std::shared_ptr<PlanBranchement> plan;
    std::shared_ptr<LancementBranchement> lancement;
    std::shared_ptr<LangueBranchement> langue;
    std::shared_ptr<MainWindow> fenetre;
    std::shared_ptr<AlertesVues> alertes = std::make_shared<AlertesVues>();
    std::shared_ptr<QUENZAApp> app;

    // `pages_langue`: the organise page and the History follow the
    // language switch too, as in the running program.
    explicit Programme(bool pages_langue = false) {
        sorting::init_date_reader();
        fs::create_directories(data / "QUENZA");
        autosort::EnterpriseSettings s;
        s.equipe.choix = "solo";
        EXPECT_TRUE(autosort::_ent_sauver_config(data / "QUENZA" / "entreprise.json", s));
        sorting::PlanRule facture;
        facture.dossier = "Factures";
        facture.mots = "facture";
        facture.type = "all";
        facture.annee = true;
        EXPECT_TRUE(plan::ecrire_plan_rangement(data / "QUENZA" / "plan_rangement.json",
                                                sorting::SortingPlan{1, true, "quenza", {facture}}));

        BuilderHooks hooks;
        langue = brancher_langue(hooks);
        b = brancher_application(hooks);
        e = brancher_entreprise(hooks);
        fenetre = std::make_shared<MainWindow>(std::move(hooks));
        e->fenetre = fenetre;
        plan = brancher_plan(*b, *e, fenetre);
        lancement = brancher_lancement(*b, *e, *plan);
        ShellServices services;
        services.builder = constructeur_branche(b, fenetre);
        services.history = b;
        services.enterprise = e;
        services.plan = plan;
        services.alerts = alertes;
        app = QUENZAApp::create(services, false);
        LanguageSwitchHost host = language_switch_host(app->shell(), *fenetre, app);
        e->brancher_langue(host);
        attacher_langue(*langue, std::move(host));
        if (pages_langue) attacher_pages_langue(*langue, *b, app->shell(), *fenetre);
        turn();
        langue->changement->_changer_langue("EN");
        turn();
    }
    ~Programme() {
        toolkit::set_directory_chooser(std::nullopt);
        if (langue) langue->changement.reset();
        b->liberer();
        lancement->liberer();
        e->liberer();
        plan->liberer();
        app->destroy();
        turn();
    }
    ApplicationShell& shell() { return app->shell(); }
    pages::OrganisePage& o() { return *b->organise(); }
    std::shared_ptr<toolkit::W> page() const { return fenetre->pw.page_entreprise.lock(); }
    enterprise::LancementEntreprise& carte() { return *lancement->lancement(); }
    enterprise::BlocProgression& bloc() { return *lancement->bloc(); }

    // Picks both folders with the card's own Choose buttons.
    void choisir(const fs::path& source, const fs::path& destination) {
        std::deque<std::string> reponses{source.string(), destination.string()};
        toolkit::set_directory_chooser([&](QWidget*, const QString&, const QString&) {
            QString r = QString::fromStdString(reponses.front());
            reponses.pop_front();
            return r;
        });
        carte().carte().choisir_source.lock()->invoke();
        carte().carte().choisir_destination.lock()->invoke();
        toolkit::set_directory_chooser(std::nullopt);
    }
    // Runs the event loop until `pret` holds (or a long while has passed).
    bool attendre_que(const std::function<bool()>& pret) {
        for (int i = 0; i < 60000 && !pret(); ++i) {
            shell().ui_queue()._traiter_file_ui();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (!pret()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return pret();
    }
    // Until the sort started by a click has run and the window settled.
    void attendre_operation() {
        ASSERT_TRUE(attendre_que([&] { return shell().operation_en_cours(); })) << "no operation started";
        ASSERT_TRUE(attendre_que([&] { return !shell().operation_en_cours(); }));
        shell().ui_queue()._traiter_file_ui();
        turn();
    }
    void fermer_fenetres() {
        for (auto& w : std::vector<std::weak_ptr<toolkit::W>>(toolkit::TOPLEVELS())) {
            if (auto s = w.lock(); s && s != app && s->_alive) s->destroy();
        }
        turn();
    }
    void capture(const std::string& nom, const char* taille = "1440x1000") {
        app->deiconify();
        app->geometry(toolkit::Value(taille));
        for (int k = 0; k < 5; ++k) {
            app->update_idletasks();
            QApplication::processEvents();
        }
        const QPixmap shot = app->qw()->grab();
        ASSERT_FALSE(shot.isNull());
        const fs::path out = fs::path(QCoreApplication::applicationDirPath().toStdString()) / (nom + ".png");
        EXPECT_TRUE(shot.save(QString::fromStdString(out.string())));
    }
    // The Organise page set as far from the neutral settings as it goes:
    // Copy, a name filter nothing matches and a size limit nothing passes.
    void organiser_hors_neutre() {
        o().btn_action_copy.lock()->invoke();
        o().var_filter_name->set(true);
        o().entry_filter_name.lock()->insert(0, "zzz");
        o().slider_min_size.lock()->set(500);
        // Every option of the photos off: an Organise sort would leave them.
        if (auto* photos = o().category_vars.find(CAT_IMAGES)) {
            photos->var_iso->set(false);
            photos->var_annee->set(false);
            photos->var_mois->set(false);
        }
        o().var_clean_empty->set(true);
    }
};

// The Enterprise page drawn by a switch mirrors the organise page's Pause
// caption already in the new language, never the old one.
TEST(LaunchWiring, TheEnterprisePageDrawnByASwitchReadsTheNewPauseCaption) {
    Programme p(/*pages_langue=*/true);
    std::static_pointer_cast<toolkit::KitButton>(p.fenetre->pw.nav_entreprise.lock())->invoke();
    p.shell().ui_queue()._traiter_file_ui();
    turn();
    for (const texts::Language lang : {texts::ES, texts::IT, texts::PT, texts::FR, texts::EN}) {
        SCOPED_TRACE(lang.str());
        p.langue->changement->_changer_langue(lang.str());
        auto pause = p.bloc().ent_btn_pause.lock();
        ASSERT_TRUE(pause);
        EXPECT_EQ(pause->cget("text").to_text(), texts::texte(lang, "btn_pause")) << "at once, from the rebuild";
        EXPECT_EQ(pause->cget("text").to_text(), p.o().btn_pause.lock()->cget("text").to_text());
    }
    p.langue->changement->_changer_langue("ES");
    p.capture("enterprise_page_es");
}

TEST(LaunchWiring, SortNowFilesByThePlanIgnoringTheOrganiseSettingsShowsProgressAndIsUndoneFromHistory) {
    Programme p;
    test::TempDir& tmp = p.tmp;
    set_mtime(tmp.write("Bureau/facture-44.pdf", "PDF-44"), 2021, 4);
    set_mtime(tmp.write("Bureau/docs/devis.pdf", "PDF-DEVIS"), 2020, 3);
    set_mtime(tmp.write("Bureau/vacances.jpg", "JPEGDATA-A"), 2019, 7);
    set_mtime(tmp.write("Bureau/QUENZA_Equipe/plan_equipe.json", "{\"revision\": 2}"), 2022, 1);
    fs::create_directories(tmp / "Rangement");
    const std::vector<std::string> source_avant = arbre(tmp / "Bureau");

    p.fenetre->navigation()._afficher_page("entreprise");
    turn();
    p.choisir(tmp / "Bureau", tmp / "Rangement");
    EXPECT_EQ(p.o().dossier_source(), (tmp / "Bureau").string());
    EXPECT_EQ(p.o().dossier_destination(), (tmp / "Rangement").string());
    EXPECT_EQ(p.o().btn_dest.lock()->cget("state").to_text(), "normal") << "the Organise page follows the card";
    EXPECT_NE(p.o().lbl_source_path.lock()->cget("text").to_text().find("Bureau"), std::string::npos);
    p.organiser_hors_neutre();

    p.capture("sort_now_ready_EN", "1440x1500");
    auto go = p.carte().carte().tri.lock();
    ASSERT_TRUE(go);
    EXPECT_EQ(go->cget("text").to_text(), "\u25B6  Start sorting");
    ASSERT_EQ(go->cget("state").to_text(), "normal");
    go->invoke();
    EXPECT_EQ(p.shell().current_page, "entreprise") << "the user stays on the Enterprise page";
    p.attendre_operation();
    EXPECT_TRUE(p.alertes->vues.empty()) << (p.alertes->vues.empty() ? "" : p.alertes->vues[0].second);

    // Moved (not copied), every file whatever its name and size; invoices
    // by the plan, the rest by the usual sorting; the team folder stays.
    EXPECT_EQ(arbre(tmp / "Rangement"),
              (std::vector<std::string>{"2019/07_July/Photos/vacances.jpg", "Documents/2020/03_March/devis.pdf",
                                        "Factures/2021/facture-44.pdf"}));
    EXPECT_EQ(arbre(tmp / "Bureau"), (std::vector<std::string>{"QUENZA_Equipe/plan_equipe.json"}));
    EXPECT_TRUE(fs::is_directory(tmp / "Bureau" / "docs")) << "emptied folders stay";

    // The block at the top of the page shows the end of the sort, as the
    // action bar does, within the mirror's passes.
    const auto pareil = [&] {
        auto statut = p.bloc().ent_lbl_status.lock();
        auto barre = p.bloc().ent_progress.lock();
        auto pourcent = p.bloc().ent_lbl_percent.lock();
        return statut && barre && pourcent &&
               statut->cget("text").to_text() == p.o().lbl_status.lock()->cget("text").to_text() &&
               pourcent->cget("text").to_text() == p.o().lbl_progress_percent.lock()->cget("text").to_text() &&
               barre->get() == p.o().progress.lock()->get();
    };
    ASSERT_TRUE(p.attendre_que(pareil));
    EXPECT_EQ(p.o().progress.lock()->get(), 1.0);
    EXPECT_EQ(p.bloc().ent_btn_pause.lock()->cget("state").to_text(), "disabled");
    EXPECT_EQ(p.o().btn_undo.lock()->cget("state").to_text(), "normal");
    EXPECT_EQ(p.bloc().ent_btn_undo.lock()->cget("state").to_text(), "normal") << "the sort can be undone from here";
    p.fermer_fenetres();
    p.capture("sort_now_done_EN");

    // History shows the sort; its Undo puts everything back.
    pages::HistoryPage& h = *p.b->historique();
    h._afficher_historique();
    ASSERT_TRUE(p.attendre_que([&] { return !h.lignes().empty(); }));
    ASSERT_EQ(h.lignes().size(), 1u);
    ASSERT_TRUE(h.bouton_annuler());
    h.bouton_annuler()->invoke();
    turn();
    for (auto& alerte : fenetres<notices::QUENZAAlert>()) {
        if (alerte->bouton_action()) alerte->bouton_action()->invoke();
    }
    p.attendre_operation();
    EXPECT_EQ(arbre(tmp / "Bureau"), source_avant);
    p.fermer_fenetres();
}

TEST(LaunchWiring, AnOrganiseSortIgnoresThePlanEvenAfterASortNow) {
    Programme p;
    test::TempDir& tmp = p.tmp;
    set_mtime(tmp.write("Bureau/facture-44.pdf", "PDF-44"), 2021, 4);
    fs::create_directories(tmp / "Rangement");
    p.fenetre->navigation()._afficher_page("entreprise");
    turn();
    p.choisir(tmp / "Bureau", tmp / "Rangement");
    // A preview from the card first: the origin is then the Enterprise page.
    p.carte().carte().simulation.lock()->invoke();
    p.attendre_operation();
    EXPECT_TRUE(p.e->espace()->_tri_entreprise);
    const auto resumes = fenetres<pages::SummaryWindow>();
    ASSERT_EQ(resumes.size(), 1u);
    ASSERT_EQ(resumes[0]->_groupes.size(), 1u);
    EXPECT_NE(resumes[0]->_groupes[0].label.find("Factures"), std::string::npos) << "the preview follows the plan";
    p.fermer_fenetres();
    EXPECT_EQ(arbre(tmp / "Bureau"), (std::vector<std::string>{"facture-44.pdf"}));

    p.fenetre->navigation()._afficher_page("organize");
    p.o().btn_action_move.lock()->invoke();
    p.o().btn_lancer.lock()->invoke();
    p.attendre_operation();
    EXPECT_FALSE(p.e->espace()->_tri_entreprise);
    EXPECT_EQ(arbre(tmp / "Rangement"), (std::vector<std::string>{"Documents/2021/04_April/facture-44.pdf"}));
    p.fermer_fenetres();
}

TEST(LaunchWiring, APlanSwitchedOffAfterTheClickRefusesTheSortAndMovesNothing) {
    Programme p;
    test::TempDir& tmp = p.tmp;
    set_mtime(tmp.write("Bureau/facture-44.pdf", "PDF-44"), 2021, 4);
    set_mtime(tmp.write("Bureau/vacances.jpg", "JPEGDATA-A"), 2019, 7);
    fs::create_directories(tmp / "Rangement");
    p.fenetre->navigation()._afficher_page("entreprise");
    turn();
    p.choisir(tmp / "Bureau", tmp / "Rangement");
    p.carte().carte().tri.lock()->invoke();
    // Before the launcher runs, 50 ms after the click.
    p.shell().plan_rangement.actif = false;
    ASSERT_TRUE(p.attendre_que([&] { return !p.alertes->vues.empty(); }));
    EXPECT_EQ(p.alertes->vues[0].second, "First turn on your filing plan (Filing plan tab).");
    EXPECT_FALSE(p.shell().operation_en_cours());
    EXPECT_EQ(arbre(tmp / "Bureau"), (std::vector<std::string>{"facture-44.pdf", "vacances.jpg"}));
    EXPECT_TRUE(fs::is_empty(tmp / "Rangement"));
}

}  // namespace
}  // namespace quenza::app

namespace quenza::app {
namespace {

// The automatic card of the running program takes the same folder checks:
// a synchronised destination and a watched folder on the network warn.
TEST(LaunchWiring, TheAutomaticCardWarnsOfACloudDestinationAndANetworkWatchedFolder) {
    Programme p;
    fs::create_directories(p.tmp / "Dropbox" / "Rangement");
    fs::create_directories(p.tmp / "Bureau");
    p.shell().ent_config.auto_.destination = (p.tmp / "Dropbox" / "Rangement").string();
    p.shell().ent_config.auto_.dossiers = {"//nas/partage/Scans", (p.tmp / "Bureau").string()};
    p.e->moteur_auto()->prendre_reglages(p.shell().ent_config.auto_);
    p.fenetre->navigation()._afficher_page("entreprise");
    p.e->espace()->_ent_changer_onglet(enterprise::ONGLET_AUTO);
    turn();
    EXPECT_TRUE(widget<toolkit::KitLabel>(
        p.page(), "\u26A0  This folder is synchronized with Dropbox: files filed here will also be sent online. "
                  "Choose a folder on your PC instead if you want to keep them only locally."));
    std::vector<std::shared_ptr<toolkit::W>> tout;
    collect(p.page(), tout);
    const std::string reseau = texts::map_text(texts::_ent_textes(texts::EN), "ENT_TEXTS", "auto_network_warn");
    const auto n = std::count_if(tout.begin(), tout.end(), [&](const auto& w) {
        return dynamic_cast<toolkit::KitLabel*>(w.get()) && w->cget("text").to_text().find(reseau) != std::string::npos;
    });
    EXPECT_EQ(n, 1) << "only the share warns";
    p.capture("auto_card_warnings_EN", "1440x1500");
}

}  // namespace
}  // namespace quenza::app

namespace quenza::app {
namespace {

// No Move or Copy is ever asked for here: with no destination chosen the
// card's Preview shows the missing-folders alert and starts nothing.
TEST(LaunchWiring, APreviewWithoutADestinationSaysTheFoldersAreMissingAndNeverAsksMoveOrCopy) {
    Programme p;
    fs::create_directories(p.tmp / "Bureau");
    p.o().set_dossier_source((p.tmp / "Bureau").string());
    p.fenetre->navigation()._afficher_page("entreprise");
    p.e->espace()->_reconstruire_page_entreprise();
    turn();
    p.carte().carte().simulation.lock()->invoke();
    const std::string manque = texts::texte(texts::EN, "msg_missing_folders_body");
    ASSERT_TRUE(p.attendre_que([&] {
        for (auto& a : fenetres<notices::QUENZAAlert>()) {
            if (widget<toolkit::KitLabel>(a, manque)) return true;
        }
        return false;
    }));
    EXPECT_FALSE(p.shell().operation_en_cours());
    EXPECT_EQ(fenetres<notices::QUENZAAlert>().size(), 1u);
    p.fermer_fenetres();
}

}  // namespace
}  // namespace quenza::app

namespace quenza::app {
namespace {

// What the line of the action bar and of the Enterprise block says after an
// operation of the Organise page, then after each language switch: the
// operation's own line with its numbers, in the language of the moment,
// never "ready", over a bar that stays full.
struct FinCas {
    const char* nom;
    bool copie;
    bool simulation;
    bool annuler;
    // The line in `lang`: four files, one of them a duplicate.
    std::function<std::string(texts::Language)> ligne;
};

void PrintTo(const FinCas& c, std::ostream* os) { *os << c.nom; }

std::string avec_doublon(texts::Language lang, const char* cle) {
    return format_text(texts::texte(lang, cle), {{"n", 4}}) +
           format_text(texts::texte(lang, "status_done_duplicates"), {{"n", 1}});
}

class LigneDeFin : public ::testing::TestWithParam<FinCas> {};

TEST_P(LigneDeFin, StaysThroughLanguageSwitchesInTheOrganisePageAndTheEnterpriseBlock) {
    const FinCas& cas = GetParam();
    Programme p(/*pages_langue=*/true);
    test::TempDir& tmp = p.tmp;
    set_mtime(tmp.write("Bureau/vacances.jpg", "JPEGDATA-A"), 2019, 7);
    set_mtime(tmp.write("Bureau/copie/vacances-2.jpg", "JPEGDATA-A"), 2021, 6);
    set_mtime(tmp.write("Bureau/devis.pdf", "PDF-DEVIS"), 2020, 3);
    set_mtime(tmp.write("Bureau/chanson.mp3", "ID3 chanson"), 2018, 1);
    fs::create_directories(tmp / "Rangement");
    const std::vector<std::string> source_avant = arbre(tmp / "Bureau");

    p.fenetre->navigation()._afficher_page("organize");
    turn();
    std::deque<std::string> reponses{(tmp / "Bureau").string(), (tmp / "Rangement").string()};
    toolkit::set_directory_chooser([&](QWidget*, const QString&, const QString&) {
        QString r = QString::fromStdString(reponses.front());
        reponses.pop_front();
        return r;
    });
    p.o().btn_source.lock()->invoke();
    p.o().btn_dest.lock()->invoke();
    toolkit::set_directory_chooser(std::nullopt);
    (cas.copie ? p.o().btn_action_copy : p.o().btn_action_move).lock()->invoke();
    (cas.simulation ? p.o().btn_preview : p.o().btn_lancer).lock()->invoke();
    p.attendre_operation();
    p.fermer_fenetres();
    if (cas.annuler) {
        EXPECT_EQ(arbre(tmp / "Bureau"), source_avant) << "a copy sort moves nothing";
        ASSERT_EQ(arbre(tmp / "Rangement").size(), 4u);
        ASSERT_TRUE(p.attendre_que([&] { return p.o().btn_undo.lock()->cget("state").to_text() == "normal"; }));
        p.o().btn_undo.lock()->invoke();
        // Running from the click until its end is handled on this thread.
        ASSERT_TRUE(p.shell().operation_en_cours());
        ASSERT_TRUE(p.attendre_que([&] { return !p.shell().operation_en_cours(); }));
        p.shell().ui_queue()._traiter_file_ui();
        turn();
        p.fermer_fenetres();
        EXPECT_TRUE(arbre(tmp / "Rangement").empty()) << "the copies are removed";
    }
    EXPECT_EQ(arbre(tmp / "Bureau").size(), cas.simulation || cas.copie ? 4u : 0u);

    auto statut = [&] { return p.o().lbl_status.lock()->cget("text").to_text(); };
    EXPECT_EQ(statut(), cas.ligne(texts::EN));
    for (const texts::Language lang : {texts::ES, texts::FR, texts::PT}) {
        SCOPED_TRACE(lang.str());
        p.langue->changement->_changer_langue(lang.str());
        turn();
        EXPECT_EQ(statut(), cas.ligne(lang));
        EXPECT_NE(statut(), texts::texte(lang, "ready"));
        EXPECT_EQ(p.o().progress.lock()->get(), 1.0);
        // The block, built again by the switch, reads the line at once.
        auto bloc = p.bloc().ent_lbl_status.lock();
        ASSERT_TRUE(bloc);
        EXPECT_EQ(bloc->cget("text").to_text(), cas.ligne(lang));
        EXPECT_EQ(p.bloc().ent_progress.lock()->get(), 1.0);
    }
    p.capture(std::string("done_line_after_switch_") + cas.nom, "1280x720");
    p.langue->changement->_changer_langue("ES");
    p.capture(std::string("done_line_after_switch_") + cas.nom + "_ES", "1100x620");
    // At the smallest window the line goes on two lines rather than losing
    // its numbers, and the bar makes room for it: the buttons keep their
    // height.
    auto ligne = p.o().lbl_status.lock();
    const QFont f = toolkit::_qfont(ligne->cget("font"));
    const std::string texte = ligne->cget("text").to_text();
    EXPECT_EQ(texte, cas.ligne(texts::ES));
    EXPECT_GE(ligne->qw()->height(), toolkit::_text_block(f, texte, ligne->_wrap_width()).h);
    EXPECT_LE(ligne->qw()->width(), p.o().action_bar.lock()->qw()->width());
    auto hauteurs = [&] {
        std::vector<int> h;
        for (const auto& b : {p.o().btn_stop.lock(), p.o().btn_undo.lock(), p.o().btn_lancer.lock()}) {
            h.push_back(b->qw()->height());
        }
        return h;
    };
    const std::vector<int> avec_la_ligne = hauteurs();
    ligne->configure({{"text", texts::texte(texts::ES, "ready")}});
    for (int k = 0; k < 5; ++k) {
        p.app->update_idletasks();
        QApplication::processEvents();
    }
    const std::vector<int> sous_une_ligne = hauteurs();
    for (std::size_t i = 0; i < sous_une_ligne.size(); ++i) {
        EXPECT_GE(avec_la_ligne[i], sous_une_ligne[i]) << "no shorter than under a line of one line";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Operations, LigneDeFin,
    ::testing::Values(FinCas{"Simulation", false, true, false,
                             [](texts::Language l) { return avec_doublon(l, "status_sim_done"); }},
                      FinCas{"Sort", false, false, false,
                             [](texts::Language l) { return avec_doublon(l, "status_sort_done"); }},
                      FinCas{"CopyUndo", true, false, true,
                             [](texts::Language l) {
                                 return format_text(texts::texte(l, "status_undo_copies_done"), {{"n", 4}});
                             }}),
    [](const auto& info) { return std::string(info.param.nom); });

}  // namespace
}  // namespace quenza::app
