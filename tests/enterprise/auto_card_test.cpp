// The automatic settings card on the Enterprise page, with the real engine
// and its host over the workspace: what it shows for each state, and what
// each control does.

#include "enterprise/auto_card.h"
#include "enterprise/auto_host.h"
#include "autosort/auto_startup.h"
#include "operations/ui_queue.h"
#include "texts/enterprise_texts.h"
#include "toolkit/filedialog.h"
#include "toolkit/optionmenu.h"
#include "toolkit/toggle.h"
#include "workspace_fixture.h"

#include <QElapsedTimer>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPixmap>

namespace quenza::enterprise {
namespace {

using namespace test_support;
using test::read_file;

// Puts a real engine and its host under a real workspace, with the window, tray and team taken
// from the base fixture. Tests act through the widgets held in carte_ and then check config_, the
// settings file and the texts on the page.
class AutoCard : public WorkspaceTest {
protected:
    // Both variables point into the test's own folder before the host and the engine are built, so
    // what they write there stays out of the user's profile. The autostart test reads its entry
    // back from under the second one.
    test::ScopedEnv local_{"LOCALAPPDATA", dir_.path().string()};
    test::ScopedEnv xdg_{"XDG_CONFIG_HOME", (dir_ / "config").string()};
    operations::UiQueue queue_;
    std::vector<std::string> alertes_auto_;
    std::shared_ptr<HoteAutoEntreprise> hote_auto_;
    std::shared_ptr<AutoEngine> moteur_auto_;
    // The handles must be locked before use, and one whose control was not built locks to null.
    // Each build of the card overwrites them, so take them again after a rebuild.
    CarteAuto carte_;
    // Goes up at each build of the card, which lets a test tell a rebuild from a change made in
    // place.
    int constructions_ = 0;
    fs::path w_ = dir_ / "W";
    fs::path d_ = dir_ / "D";

    // Order matters here. The engine takes a reference to the host, so the host comes first, and
    // the workspace needs the engine. The host also needs the workspace, and that link can only be
    // closed at the end with set_espace.
    AutoCard() {
        fs::create_directories(w_);
        fs::create_directories(d_);
        queue_.start(0);
        ServicesAutoApplication s;
        s.poster = [this](std::function<void()> f) { queue_._poster_ui(0, std::move(f)); };
        s.page_courante = [this] { return page_; };
        // Keeps only the second text of an alert and drops its callback, so whatever an alert
        // offers is not carried out here. A test can check that an alert was raised, or that none
        // was.
        s.alerte = [this](const std::string&, const std::string& m, const std::string&, const std::string&,
                          std::function<void()>) { alertes_auto_.push_back(m); };
        hote_auto_ = std::make_shared<HoteAutoEntreprise>(s);
        // The program path given here is the one the Exec line of the autostart entry must carry.
        moteur_auto_ = std::make_shared<AutoEngine>(
            *hote_auto_, AutoHorloge{},
            autosort::AutoLancement{"/opt/quenza/quenza", {}, {}, {}, chemins_moteur(autosort::FICHIERS_ENTREPRISE())});
        EnterpriseWorkspace::Params p;
        // The workspace works on the fixture's own variables through these pointers, which is why
        // tests can read config_ straight after a click.
        p.etat.ent_config = &config_;
        p.etat.ent_pret = &pret_;
        p.etat.lang = &lang_;
        p.etat.current_page = &page_;
        p.etat.plan_rangement = &plan_;
        p.hote = hote_;
        p.moteur = moteur_auto_;
        p.equipe = equipe_;
        p.tray = tray_;
        p.fichier_config = fichier();
        espace_ = std::make_unique<EnterpriseWorkspace>(std::move(p));
        hote_auto_->set_espace(espace_.get());
        // Wraps the normal card builder to count the builds and keep the handles. It has to be in
        // place before ouvrir shows the sub-tab.
        espace_->vues()._ent_vue_auto = [this](const std::shared_ptr<toolkit::W>& parent, const look::Palette& c,
                                              const Json& txt) {
            ++constructions_;
            carte_ = _ent_vue_auto(*moteur_auto_, *espace_, parent, c, txt);
        };
    }
    // The chooser is global and would leak into the next test. The host holds a plain pointer to
    // the workspace, so it is cleared before the workspace goes, and the engine is released after
    // the workspace that uses it.
    ~AutoCard() override {
        toolkit::set_directory_chooser(std::nullopt);
        hote_auto_->set_espace(nullptr);
        espace_.reset();
        moteur_auto_.reset();
    }

    // The station as saved before the start, then the automatic sub-tab.
    void ouvrir(const std::function<void(AutoTeamSettings&)>& regler = {}) {
        // Settings go through the file instead of straight into config_, so each test also covers
        // loading them. The regler callback runs after the "solo" choice is set and can therefore
        // override it.
        AutoTeamSettings s;
        s.equipe.choix = "solo";
        if (regler) regler(s);
        ASSERT_TRUE(sauver_reglages(fichier(), s));
        demarrer();
        espace()._ent_changer_onglet(ONGLET_AUTO);
        tour();
    }
    std::string t(const char* cle) const { return texts::_ent_textes(texts::Language(lang_)).at(cle).get<std::string>(); }
    void choisir(const fs::path& dossier) {
        // Replaces the folder dialog by a fixed answer, which stays in force until the next call
        // or the end of the test.
        toolkit::set_directory_chooser(
            [dossier](QWidget*, const QString&, const QString&) { return QString::fromStdString(dossier.string()); });
    }
};

TEST_F(AutoCard, NothingSetShowsTheFolderWarningAndEmptyFields) {
    ouvrir();
    const auto v = vus();
    EXPECT_TRUE(contient(v, "\u26A0  " + t("auto_need_folder")));
    // With neither a folder nor a destination, only the folder warning shows; the two are not
    // stacked.
    EXPECT_FALSE(contient(v, "\u26A0  " + t("auto_need_dest")));
    // The placeholder is expected exactly twice, so a plain search would not notice if one field
    // lost it.
    EXPECT_EQ(std::count(v.begin(), v.end(), "\U0001F4C1  " + t("no_folder")), 2);
    EXPECT_FALSE(contient(v, t("auto_remove")));
    EXPECT_TRUE(contient(v, t("auto_desc") + "\n" + t("auto_status_off")));
    EXPECT_TRUE(contient(v, "\u2139  " + avec_n(t("auto_existing"), 0)));
    // What is never touched, in its order.
    const Json& jamais = texts::_ent_textes(texts::Language(lang_)).at("auto_never");
    auto premier = std::find(v.begin(), v.end(), "\u2713  " + jamais[0].get<std::string>());
    ASSERT_NE(premier, v.end());
    // Compares neighbouring positions from the first line onwards, so a swapped line or a text
    // slipped in between fails.
    for (std::size_t i = 0; i < jamais.size(); ++i) {
        EXPECT_EQ(*(premier + static_cast<std::ptrdiff_t>(i)), "\u2713  " + jamais[i].get<std::string>());
    }
}

// Every character of the line on the files already there is one the
// installed fonts draw (no box before it), and in French it cannot break
// before its colon.
TEST_F(AutoCard, TheExistingFilesLineHasNoMissingGlyphAndKeepsItsColon) {
    lang_ = texts::FR;
    ouvrir();
    auto label = carte_.existants.lock();
    ASSERT_TRUE(label);
    const QString text = QString::fromStdString(label->cget("text").to_text());
    const QStringList families = QFontDatabase::families();
    for (const char32_t cp : text.toUcs4()) {
        // One family with the glyph is enough, since Qt falls back to another font when the chosen
        // one lacks a character.
        const bool drawn = std::any_of(families.begin(), families.end(),
                                       [&](const QString& f) { return QFontMetrics(QFont(f)).inFontUcs4(cp); });
        EXPECT_TRUE(drawn) << "U+" << std::hex << static_cast<unsigned>(cp);
    }
    // The two checks go together: a text that had lost its colon would pass the first one alone.
    EXPECT_FALSE(text.contains(" :"));
    EXPECT_TRUE(text.contains(QStringLiteral("\u00a0:")));
}

TEST_F(AutoCard, FoldersWithoutADestinationWarnOfTheDestination) {
    ouvrir([&](AutoTeamSettings& s) {
        s.auto_.actif = true;
        s.auto_.dossiers = {w_.string()};
    });
    const auto v = vus();
    EXPECT_TRUE(contient(v, "\u26A0  " + t("auto_need_dest")));
    // Switched on but unable to run: paused.
    EXPECT_TRUE(contient(v, t("auto_desc") + "\n" + t("auto_status_off")));
    // The box follows the stored choice and not the engine's state, so it stays at 1 while the
    // status line says off.
    auto box = carte_.actif.lock();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->get(), 1);
}

TEST_F(AutoCard, ARunningEngineShowsTodaysCount) {
    ouvrir([&](AutoTeamSettings& s) {
        s.auto_.actif = true;
        s.auto_.dossiers = {w_.string()};
        s.auto_.destination = d_.string();
    });
    // The count covers today's entries only, so the stamps are built from the current date; a
    // fixed date would give 0.
    const std::string aujourdhui = SortDate::now().date_iso();
    for (int i = 0; i < 3; ++i) {
        ActivityEntry e;
        e.id = "e" + std::to_string(i);
        e.t = aujourdhui + "T08:00:00";
        e.annule = false;
        moteur_auto_->_auto_activite.push_back(e);
    }
    // The entries went straight into the journal, which tells the page nothing, so it has to be
    // rebuilt to show 3.
    espace()._reconstruire_page_entreprise();
    EXPECT_TRUE(contient(vus(), t("auto_desc") + "\n" + avec_n(t("auto_status_on"), 3)));
    EXPECT_FALSE(carte_.alerte.lock());
}

TEST_F(AutoCard, TheCommonDestinationButtonShowsOnlyInATeamWithASharedFolder) {
    struct Row {
        const char* mode;
        const char* dossier;
        bool bouton;
    };
    // Either condition alone gives no button: a shared folder in "poste" mode, or "equipe" mode
    // with an empty folder.
    for (const Row& r : {Row{"poste", "/srv/shared", false}, Row{"equipe", "", false}, Row{"equipe", "/srv/shared", true}}) {
        equipe_->mode = r.mode;
        equipe_->dossier = r.dossier;
        ouvrir();
        EXPECT_EQ(static_cast<bool>(carte_.commune.lock()), r.bouton) << r.mode << " " << r.dossier;
    }
}

TEST_F(AutoCard, TheDelayMenuShowsTheStoredWaitAndStoresTheChosenOne) {
    ouvrir([](AutoTeamSettings& s) { s.auto_.delai = 60; });
    auto menu = carte_.delai.lock();
    ASSERT_TRUE(menu);
    const Json& libelles = texts::_ent_textes(texts::Language(lang_)).at("auto_delays");
    // The stored 60 matches the second label, and choosing the third one below must store 300.
    EXPECT_EQ(menu->get(), libelles[1].get<std::string>());
    const int avant = constructions_;
    menu->_choose(libelles[2].get<std::string>());
    EXPECT_EQ(config_.auto_.delai, 300);
    // Read back from the file, because config_ alone would not show that the choice was saved.
    EXPECT_EQ(charger_reglages(fichier()).config.auto_.delai, 300);
    EXPECT_EQ(constructions_, avant) << "a new wait does not rebuild the page";
}

TEST_F(AutoCard, TheOptionBoxesStoreTheirKeysAndStartWithTheSession) {
    ouvrir();
    // Notifications start switched on, so a single click turns them off.
    carte_.notifications.lock()->invoke();
    EXPECT_FALSE(config_.auto_.notifications);
    carte_.demarrage.lock()->invoke();
    EXPECT_TRUE(config_.auto_.demarrage);
    EXPECT_TRUE(charger_reglages(fichier()).config.auto_.demarrage);
    EXPECT_EQ(read_file(dir_ / "config/autostart/quenza.desktop"),
              "[Desktop Entry]\nType=Application\nName=QUENZA\nExec=\"/opt/quenza/quenza\" --arriere-plan\n");
    // The same box clicked again must take the entry away, not merely store false.
    carte_.demarrage.lock()->invoke();
    EXPECT_FALSE(fs::exists(dir_ / "config/autostart/quenza.desktop"));
}

TEST_F(AutoCard, EachRowRemovesItsOwnFolder) {
    const fs::path x = dir_ / "X";
    fs::create_directories(x);
    ouvrir([&](AutoTeamSettings& s) { s.auto_.dossiers = {w_.string(), x.string()}; });
    // The card keeps no handle for these buttons, so they are gathered by label in page order; the
    // second belongs to X.
    std::vector<std::shared_ptr<toolkit::KitButton>> retirer;
    for (const auto& d : descendants(page())) {
        if (auto b = std::dynamic_pointer_cast<toolkit::KitButton>(d); b && texte_de(b) == t("auto_remove")) {
            retirer.push_back(b);
        }
    }
    ASSERT_EQ(retirer.size(), 2u);
    retirer[1]->invoke();
    // Only W is left. A button bound to the wrong row would leave X instead.
    EXPECT_EQ(config_.auto_.dossiers, (std::vector<std::string>{w_.string()}));
}

TEST_F(AutoCard, ARefusedFolderShowsWhyUnderTheAddButton) {
    ouvrir([&](AutoTeamSettings& s) { s.auto_.destination = d_.string(); });
    // D/Inside lies within the destination D, which makes it a refused choice. Creating it after
    // this call is fine, as the chooser only answers on the click.
    choisir(d_ / "Inside");
    fs::create_directories(d_ / "Inside");
    carte_.ajouter.lock()->invoke();
    EXPECT_EQ(texte_de(carte_.erreur.lock()), texts::_ent_textes(texts::Language(lang_)).at("auto_err_watch_dest").get<std::string>());
    EXPECT_TRUE(config_.auto_.dossiers.empty());
}

// A user sets the engine up on the page, drops a file and sees it filed.
TEST_F(AutoCard, SwitchedOnWithAFolderAndADestinationAFileIsFiledAndCounted) {
    ouvrir();
    choisir(w_);
    carte_.ajouter.lock()->invoke();
    EXPECT_EQ(config_.auto_.dossiers, (std::vector<std::string>{w_.string()}));
    choisir(d_);
    auto choisir_dest = trouver<toolkit::KitButton>(page(), t("auto_choose"));
    ASSERT_TRUE(choisir_dest);
    choisir_dest->invoke();
    EXPECT_EQ(config_.auto_.destination, d_.string());
    carte_.actif.lock()->invoke();
    EXPECT_TRUE(config_.auto_.actif);
    // Reloading shows that the clicks reached the file and not just the memory.
    const AutoTeamSettings lu = charger_reglages(fichier()).config;
    EXPECT_TRUE(lu.auto_.actif);
    EXPECT_EQ(lu.auto_.destination, d_.string());
    EXPECT_TRUE(alertes_auto_.empty()) << "an empty folder has nothing to offer";

    dir_.write("W/facture.pdf", "%PDF");
    // The first pass only notes when the file was first seen. Moving that time back 31 s stands in
    // for the wait, so the second pass starts a batch at once.
    moteur_auto_->_auto_traiter();
    ASSERT_TRUE(moteur_auto_->_auto_vus.count((w_ / "facture.pdf").string()));
    moteur_auto_->_auto_vus[(w_ / "facture.pdf").string()].premier -= std::chrono::seconds(31);
    moteur_auto_->_auto_traiter();
    ASSERT_TRUE(moteur_auto_->_auto_travail_en_cours);
    QElapsedTimer attente;
    attente.start();
    // The batch reports its end through the event loop, so events must be run here. The 20 s limit
    // turns a hang into failed checks below.
    while (moteur_auto_->_auto_travail_en_cours && attente.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    EXPECT_FALSE(fs::exists(w_ / "facture.pdf"));
    ASSERT_EQ(moteur_auto_->_auto_activite.size(), 1u);
    EXPECT_TRUE(fs::exists(*moteur_auto_->_auto_activite[0].dst));
    // The page asks for one refresh, 3 s later, and it shows the count.
    const std::vector<int> delais = hote_->delais();
    // The host records the delays asked for, and fire runs the matching one without waiting 3 s.
    EXPECT_EQ(std::count(delais.begin(), delais.end(), 3000), 1);
    hote_->fire(3000);
    EXPECT_TRUE(contient(vus(), t("auto_desc") + "\n" + avec_n(t("auto_status_on"), 1)));

    espace().page_entreprise()->grid();
    hote_->root->deiconify();
    hote_->root->geometry(toolkit::Value("1440x1500"));
    // Layout settles over several rounds of events, and a grab taken too early could show an
    // unfinished page. The picture is for the eye; only its saving is checked.
    for (int k = 0; k < 5; ++k) {
        hote_->root->update_idletasks();
        QCoreApplication::processEvents();
    }
    const QPixmap shot = hote_->root->qw()->grab();
    const fs::path out = fs::path(QCoreApplication::applicationDirPath().toStdString()) / "auto_card_EN.png";
    EXPECT_TRUE(shot.save(QString::fromStdString(out.string())));
}

TEST_F(AutoCard, TheRefreshAfterABatchSkipsASubTabTheUserTurnedTo) {
    ouvrir([&](AutoTeamSettings& s) {
        s.auto_.actif = true;
        s.auto_.dossiers = {w_.string()};
        s.auto_.destination = d_.string();
    });
    ActivityEntry e;
    e.id = "a";
    e.nom = "a.txt";
    ResultatLot r;
    r.faits = {e};
    // Ends a batch by hand, with no file moved, to arm the 3 s refresh while the automatic sub-tab
    // is still shown.
    moteur_auto_->_auto_fin_lot(r);
    espace()._ent_changer_onglet(ONGLET_PLAN);
    // Read after the change of sub-tab, so that only the delayed refresh can make a difference.
    const int avant = espace()._ent_act_generation;
    hote_->fire(3000);
    EXPECT_EQ(espace()._ent_act_generation, avant) << "the plan sub-tab was rebuilt under the user";
}

}  // namespace
}  // namespace quenza::enterprise
