/*
 * Drives MisesAJour through a fake host that records dialogs, notifications and hand-over steps.
 * Network work runs on real worker threads against a local HTTPS server, while the timers that
 * collect the results belong to a clock that moves when the test says so. A test usually calls
 * creer(), then offrir() or a route of its own, starts a check, and waits with jusqua(), which
 * moves the clock until a condition holds. Pressing a dialog's button means calling the action
 * stored with it. TearDown closes MisesAJour before the fixture goes away.
 */
#include "services/update_tasks.h"

#include "support/https_server.h"
#include "support/temp_dir.h"
#include "update_keys.h"

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>

using namespace quenza;
using namespace quenza::services;
using quenza::test::HttpsReply;
using quenza::test::HttpsServer;
using quenza::test::TempDir;
using quenza::test::TestKeyPair;

namespace fs = std::filesystem;

namespace {

// Builds the 64 lower-case hex digits that offrir() puts in the manifest; each digest byte gives
// its high half first, so 0x0F becomes "0f".
std::string sha256_hex(std::string_view data) {
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    EVP_Digest(data.data(), data.size(), d, &n, EVP_sha256(), nullptr);
    static const char h[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < n; ++i) {
        out += h[d[i] >> 4];
        out += h[d[i] & 15];
    }
    return out;
}

// One dialog as it was asked for. The action is kept and not run, so a test presses the button by
// calling it, or leaves the dialog alone.
struct Alerte {
    std::string titre, message, kind, action_text;
    std::function<void()> action;
};

// The application as the update actions see it, with a clock of its own:
// timers run only when the test moves the clock on.
class FakeHote final : public HoteMisesAJour {
public:
    // Read anew at each lang() call, so a test can switch the language while a task is running.
    // The tests expect French when it is left alone.
    texts::Language langue;
    bool existe = true;
    bool cachee = false;
    // Makes fenetre_cachee() throw, to test how a failing visibility query is handled.
    bool visibilite_en_panne = false;
    bool operation = false;
    // While false, setting the button or the version label throws, as if the settings page had not
    // been built yet.
    bool bouton_construit = true;
    bool installateur_demarre = false;
    bool navigateur = true;

    // Starts with the idle caption in French, so a test in another language sees a change if the
    // caption is really set again.
    std::string bouton_texte = "Télécharger les nouvelles mises à jour";
    bool bouton_desactive = false;
    // Counts the calls, so a test can tell a button left alone from one set to the same text
    // again.
    int bouton_appels = 0;
    std::string info_version;
    std::vector<Alerte> alertes;
    std::vector<std::string> adresses;
    std::vector<std::pair<std::string, std::string>> notifications;
    std::vector<fs::path> installateurs, dossiers;
    std::vector<std::string> journal;  // the hand-over's steps in order
    // The download window: open while set, its texts and its Cancel.
    struct Fenetre {
        std::string titre, texte, annuler;
        std::function<void()> action;
    };
    std::optional<Fenetre> fenetre;
    // Counts openings, because fenetre is empty again after a close and could not show that a
    // window had opened twice.
    int fenetres_ouvertes = 0;

    // --- the clock
    std::int64_t maintenant = 0;
    // delai keeps the delay as it was requested, beside the absolute deadline, so that arme() can
    // recognise a kind of timer by its constant.
    struct Minuterie {
        std::int64_t echeance;
        int delai;
        std::function<void()> f;
    };
    // Ordered by deadline, then by sequence number, so timers due at the same moment run in the
    // order they were set.
    std::multimap<std::pair<std::int64_t, long>, Minuterie> minuteries;
    long sequence = 0;

    // Runs the due timers one after the other. With a poll that re-arms itself every 150 ms, a
    // move of 1000 ms runs it at 150, 300 and so on up to 900: six times.
    void avancer(std::int64_t ms) {
        const std::int64_t fin = maintenant + ms;
        // Looks at the first timer again on each round, because a callback may add one that is
        // also due before the end.
        while (!minuteries.empty() && minuteries.begin()->first.first <= fin) {
            auto it = minuteries.begin();
            // The clock stands at the timer's own deadline while its callback runs, so a timer set
            // from inside it counts from there and not from the end of the move.
            maintenant = it->first.first;
            // Moved out and erased before the call, since the callback may itself change the map.
            auto f = std::move(it->second.f);
            minuteries.erase(it);
            f();
        }
        maintenant = fin;
    }
    bool arme(int delai) const {
        for (const auto& [cle, m] : minuteries) {
            if (m.delai == delai) return true;
        }
        return false;
    }
    // Moves the clock on in poll steps until `fait` holds (workers run
    // for real; the wait for them is bounded).
    bool jusqua(const std::function<bool()>& fait, int pas = MisesAJour::POLL_TACHE_MS) {
        // This limit is in real time, as the workers are real threads; the fake clock cannot tell
        // when they hang.
        const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The condition is tested before the clock moves, so a state already reached runs no
        // timers.
        while (!fait()) {
            if (std::chrono::steady_clock::now() > limite) return false;
            // Gives the workers 2 ms of real time for each step of the fake clock, which therefore
            // runs much faster than the real one.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            avancer(pas);
        }
        return true;
    }

    // --- HoteMisesAJour
    texts::Language lang() const override { return langue; }
    void after(int ms, std::function<void()> f) override {
        // The sequence number grows with each timer, which keeps the keys distinct and the order
        // stable.
        minuteries.emplace(std::make_pair(maintenant + ms, sequence++), Minuterie{maintenant + ms, ms, std::move(f)});
    }
    bool fenetre_existe() const override { return existe; }
    bool fenetre_cachee() const override {
        if (visibilite_en_panne) throw std::runtime_error("visibility");
        return cachee;
    }
    bool operation_en_cours() const override { return operation; }
    void configurer_bouton_mises_a_jour(const std::string& texte, bool desactive) override {
        if (!bouton_construit) throw std::runtime_error("no settings page");
        bouton_texte = texte;
        bouton_desactive = desactive;
        ++bouton_appels;
    }
    void configurer_info_version(const std::string& texte) override {
        if (!bouton_construit) throw std::runtime_error("no settings page");
        info_version = texte;
    }
    void alerte(const std::string& titre, const std::string& message, const std::string& kind,
                const std::string& action_text, std::function<void()> action) override {
        alertes.push_back({titre, message, kind, action_text, std::move(action)});
    }
    // The result tells the caller whether a browser took the address; false leads to the dialog
    // that shows it.
    bool ouvrir_adresse(const std::string& url) override {
        adresses.push_back(url);
        return navigateur;
    }
    void notifier(const std::string& titre, const std::string& texte) override {
        notifications.emplace_back(titre, texte);
    }
    // Noted in the journal even when the start fails, so a test sees both the attempt and what
    // follows it.
    bool demarrer_installateur(const fs::path& chemin) override {
        installateurs.push_back(chemin);
        journal.push_back("installateur");
        return installateur_demarre;
    }
    void ouvrir_dossier_fichier(const fs::path& chemin) override { dossiers.push_back(chemin); }
    void noter_mise_a_jour() override { journal.push_back("note"); }
    void quitter_vraiment() override { journal.push_back("quitter"); }
    void cacher_icone_tray() override { journal.push_back("tray"); }
    void fermer_application() override { journal.push_back("fermer"); }
    void ouvrir_fenetre_telechargement(const std::string& titre, const std::string& texte,
                                       const std::string& texte_annuler, std::function<void()> annuler) override {
        fenetre = Fenetre{titre, texte, texte_annuler, std::move(annuler)};
        ++fenetres_ouvertes;
    }
    // Destroys the stored Cancel action together with the window, which matters when that action
    // is the one asking for the close.
    void fermer_fenetre_telechargement() override { fenetre.reset(); }
};

// A manifest host and an installer, both over HTTPS on the loopback.
struct Updates : testing::Test {
    HttpsServer server;
    TestKeyPair keys;
    TempDir dir;
    FakeHote hote;
    // 4000 bytes; offrir() signs their hash and their count.
    const std::string installateur = std::string(4000, 'I');
    // Declared after hote, which it is built with, so it is destroyed first.
    std::unique_ptr<MisesAJour> maj;

    // The download folder exists but is empty, so a test can use is_empty() to prove that a
    // failure left nothing behind.
    void SetUp() override { fs::create_directories(dir / "Téléchargements"); }
    // Timers left in the host may hold references to locals of the finished test body, so they are
    // dropped and not run.
    void TearDown() override {
        if (maj) maj->fermer();
        hote.minuteries.clear();
    }

    ParametresMaj parametres() const {
        ParametresMaj p;
        p.manifest_url = server.url("/{major}/latest.json");
        p.public_key_b64 = keys.public_b64();
        p.major = 1;
        p.ca_pem = server.ca_pem();
        return p;
    }
    OptionsMisesAJour options() const {
        OptionsMisesAJour o;
        o.version = "1.1.3";
        // SetUp does not create this folder, so the first record of a day also has to work without
        // it.
        o.fichier_auto = dir / "donnees" / "mises_a_jour.json";
        o.page_mises_a_jour = "https://quenza.example/mises-a-jour";
        // The path is copied into the lambda, which then does not depend on the fixture.
        o.dossier_installateur = [d = dir / "Téléchargements"] { return d; };
        // Reads jour at the moment of the call, so a test can let midnight pass by assigning to
        // it.
        o.aujourdhui = [this] { return jour; };
        return o;
    }
    // A second call in the same test replaces the object but keeps the host, along with the timers
    // and dialogs recorded so far.
    MisesAJour& creer(ParametresMaj p, OptionsMisesAJour o) {
        maj = std::make_unique<MisesAJour>(hote, std::make_shared<UpdateManager>(std::move(p)), std::move(o));
        return *maj;
    }
    MisesAJour& creer() { return creer(parametres(), options()); }

    void offrir(const std::string& version = "1.2.0") {
        Json p = test::manifest_payload(version);
        // These members are set before signing and describe the bytes on the installer route. A
        // test that wants a bad installer replaces that route after this call, or it would be
        // overwritten here.
        p["download_url"] = server.url("/QUENZA-Setup.exe");
        p["sha256"] = sha256_hex(installateur);
        p["size"] = installateur.size();
        server.route("/1/latest.json", HttpsReply::text(200, keys.signed_manifest(p).dump()));
        server.route("/QUENZA-Setup.exe", HttpsReply::text(200, installateur, "application/octet-stream"));
    }
    // True once the result has been collected by a poll, not as soon as the worker ends, so
    // jusqua() has to move the clock for it.
    bool fini() const { return !maj->_mise_a_jour_en_cours(); }

    std::string jour = "2025-06-01";
};

// ---- the runner

TEST_F(Updates, RunnerRunsOneTaskAtATimeAndRestoresTheButtonInTheLanguageOfTheEnd) {
    // The task blocks on a condition variable until the test lets it go, which makes "while a task
    // runs" a state the test controls.
    creer();
    std::mutex m;
    std::condition_variable cv;
    bool libre = false;
    int apres = 0, seconde = 0;
    // The value 7 is the result and -1 the value used if the task throws. The callback adds to
    // apres, so a second call would show as 14.
    maj->_lancer_tache_mise_a_jour<int>(
        [&] {
            std::unique_lock l(m);
            cv.wait(l, [&] { return libre; });
            return 7;
        },
        "Vérification…", [&](const int& v) { apres += v; }, -1);
    EXPECT_TRUE(maj->_mise_a_jour_en_cours());
    EXPECT_EQ(hote.bouton_texte, "Vérification…");
    EXPECT_TRUE(hote.bouton_desactive);

    // Both the task and its callback would raise seconde, so a value of 0 at the end shows that
    // neither ran.
    maj->_lancer_tache_mise_a_jour<int>([&] { return ++seconde; }, "Autre", [&](const int&) { ++seconde; }, 0);
    maj->_bouton_mises_a_jour();
    EXPECT_EQ(hote.bouton_texte, "Vérification…") << "a second task while one runs changes nothing";
    // Several polls fall within this second, and none of them may finish the task, since the
    // worker still waits.
    hote.avancer(1000);
    EXPECT_EQ(apres, 0);

    // Switched while the task runs: the caption set at the end must use the language of that
    // moment, not that of the start.
    hote.langue = texts::EN;
    {
        // The flag changes under the mutex, so the worker cannot miss the wake-up between testing
        // it and going to sleep.
        std::lock_guard l(m);
        libre = true;
    }
    cv.notify_all();
    ASSERT_TRUE(hote.jusqua([&] { return apres != 0; }));
    EXPECT_EQ(apres, 7);
    EXPECT_EQ(seconde, 0);
    EXPECT_EQ(hote.bouton_texte, "Download new updates");
    EXPECT_FALSE(hote.bouton_desactive);
    EXPECT_FALSE(maj->_mise_a_jour_en_cours());
    EXPECT_FALSE(hote.arme(MisesAJour::POLL_TACHE_MS)) << "no timer while no task runs";
}

TEST_F(Updates, FirstPollComesAfter150Milliseconds) {
    creer();
    int apres = 0;
    maj->_lancer_tache_mise_a_jour<int>([] { return 1; }, "x", [&](const int&) { ++apres; }, 0);
    while (maj->fils_actifs() != 0) std::this_thread::yield();
    // The worker has already ended, yet its result waits for the timer: nothing at 149 ms, the
    // callback at 150.
    hote.avancer(149);
    EXPECT_EQ(apres, 0);
    hote.avancer(1);
    EXPECT_EQ(apres, 1);
}

TEST_F(Updates, ThrowingCheckEndsInTheWarningWithTheFailureMessage) {
    creer();
    // The exception stays out of the interface: the last argument takes the place of the result
    // and goes to the same callback as an ordinary one.
    maj->_lancer_tache_mise_a_jour<VerificationMaj>(
        []() -> VerificationMaj { throw std::runtime_error("panne"); }, "Vérification…",
        [&](const VerificationMaj& v) { maj->_mise_a_jour_apres_verification(v.ok, v.payload, v.code); },
        VerificationMaj::failure(CodeMaj::ErreurVerification));
    // Changed after the task was started; the message is made from the code when it is shown, so
    // it comes out in English.
    hote.langue = texts::EN;
    ASSERT_TRUE(hote.jusqua([&] { return !hote.alertes.empty(); }));
    ASSERT_EQ(hote.alertes.size(), 1u);
    EXPECT_EQ(hote.alertes[0].titre, "Updates");
    EXPECT_EQ(hote.alertes[0].message, "The check failed.") << "the interface language, not French";
    EXPECT_EQ(hote.alertes[0].kind, "warning");
    EXPECT_FALSE(maj->_mise_a_jour_en_cours());
}

TEST_F(Updates, WindowGoneDuringATaskEndsThePolling) {
    creer();
    int apres = 0;
    maj->_lancer_tache_mise_a_jour<int>([] { return 1; }, "x", [&](const int&) { ++apres; }, 0);
    // The poll finds no window, so it neither runs the callback nor sets another timer. The task
    // still counts as running, because its result was not collected.
    hote.existe = false;
    hote.avancer(10'000);
    EXPECT_EQ(apres, 0);
    EXPECT_TRUE(hote.minuteries.empty()) << "no further poll armed";
    EXPECT_TRUE(maj->_mise_a_jour_en_cours());
}

TEST_F(Updates, ButtonAndLabelUpdatesThatFailAreIgnored) {
    creer();
    // The host now throws from both setters. The calls must swallow that, and the label must work
    // again once the page exists.
    hote.bouton_construit = false;
    EXPECT_NO_THROW(maj->_bouton_maj_etat("x", true));
    EXPECT_NO_THROW(maj->_maj_info_version());
    hote.bouton_construit = true;
    maj->_maj_info_version();
    EXPECT_EQ(hote.info_version, "Version 1.1.3");
}

// ---- the manual check

TEST_F(Updates, WithoutKeyOrAddressTheButtonOpensTheUpdatesPage) {
    // An empty key and one of blanks are treated alike: the page opens in the browser and no
    // worker is started.
    for (auto blank : {std::string(), std::string(" \t ")}) {
        auto p = parametres();
        p.public_key_b64 = blank;
        creer(p, options());
        // Reset on each round, because the host is kept from one object to the next.
        hote.bouton_appels = 0;
        maj->_bouton_mises_a_jour();
        EXPECT_EQ(hote.adresses, std::vector<std::string>{"https://quenza.example/mises-a-jour"});
        EXPECT_EQ(hote.bouton_appels, 0) << "the button is not touched";
        EXPECT_EQ(maj->fils_actifs(), 0u);
        ASSERT_EQ(hote.alertes.size(), 1u) << "the user is told the page opened";
        EXPECT_EQ(hote.alertes[0].kind, "info");
        EXPECT_EQ(hote.alertes[0].message,
                  "La page des mises à jour s'est ouverte dans votre navigateur :\nhttps://quenza.example/mises-a-jour");
        hote.adresses.clear();
        hote.alertes.clear();
    }
    // The same rule applies to a blank address with a good key; the empty request log covers all
    // three cases.
    auto p = parametres();
    p.manifest_url = "   ";
    creer(p, options());
    maj->_bouton_mises_a_jour();
    EXPECT_EQ(hote.adresses.size(), 1u);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(Updates, BlankUpdatesPageShowsTheNotConfiguredMessageInTheInterfaceLanguage) {
    auto p = parametres();
    p.public_key_b64.clear();
    auto o = options();
    // With neither a key nor a page to open, there is nothing to offer, so a message takes the
    // place of the browser.
    o.page_mises_a_jour = "  ";
    creer(p, o);
    hote.langue = texts::EN;
    maj->_bouton_mises_a_jour();
    EXPECT_TRUE(hote.adresses.empty());
    ASSERT_EQ(hote.alertes.size(), 1u);
    EXPECT_EQ(hote.alertes[0].titre, "Updates");
    EXPECT_EQ(hote.alertes[0].message,
              "The update download page is not set up yet. It will be available before the product goes on sale.");
    EXPECT_EQ(hote.alertes[0].kind, "info");
}

TEST_F(Updates, CheckUpToDateFailedOrAvailable) {
    creer();
    // Equal to the running version, so the signed answer leads to the success dialog and offers no
    // button for a download.
    offrir("1.1.3");
    maj->_bouton_mises_a_jour();
    EXPECT_EQ(hote.bouton_texte, "Vérification…");
    EXPECT_TRUE(hote.bouton_desactive);
    ASSERT_TRUE(hote.jusqua([&] { return fini(); }));
    ASSERT_EQ(hote.alertes.size(), 1u);
    EXPECT_EQ(hote.alertes[0].kind, "success");
    EXPECT_EQ(hote.alertes[0].message, "QUENZA est à jour (version 1.1.3).");

    // Replaces the manifest route, so the same button now ends in the warning for an unreachable
    // server.
    server.route("/1/latest.json", HttpsReply::text(404, "absent"));
    maj->_bouton_mises_a_jour();
    ASSERT_TRUE(hote.jusqua([&] { return fini(); }));
    ASSERT_EQ(hote.alertes.size(), 2u);
    EXPECT_EQ(hote.alertes[1].kind, "warning");
    EXPECT_EQ(hote.alertes[1].message, "Impossible de contacter le serveur de mises à jour.");

    offrir("1.2.0");
    maj->_bouton_mises_a_jour();
    ASSERT_TRUE(hote.jusqua([&] { return fini(); }));
    ASSERT_EQ(hote.alertes.size(), 3u);
    // A reference into the vector, valid until the next dialog is added. That holds here, because
    // the clock does not move after the action is called.
    const Alerte& a = hote.alertes[2];
    EXPECT_EQ(a.titre, "Mises à jour");
    EXPECT_EQ(a.kind, "info");
    EXPECT_EQ(a.message,
              "La version 1.2.0 est disponible (vous utilisez la 1.1.3).\n\nCliquez sur « Installer maintenant » : "
              "elle sera téléchargée et vérifiée, puis l'installation démarrera. QUENZA se fermera le temps de "
              "l'installation.");
    EXPECT_EQ(a.action_text, "Installer maintenant");
    EXPECT_FALSE(hote.bouton_desactive) << "the button is enabled again while the dialog shows";
    ASSERT_TRUE(a.action);
    a.action();
    EXPECT_TRUE(maj->_mise_a_jour_en_cours()) << "the dialog's button starts the download at once";
    EXPECT_EQ(hote.bouton_texte, "Téléchargement…");
}

TEST_F(Updates, DownloadVerifiesThenTellsWhereTheInstallerWaitsWhenItCannotStart) {
    creer();
    offrir("1.2.0");
    maj->_bouton_mises_a_jour();
    ASSERT_TRUE(hote.jusqua([&] { return fini(); }));
    // Presses "Installer maintenant" in the dialog that the check has just shown.
    hote.alertes.back().action();
    ASSERT_TRUE(hote.jusqua([&] { return fini(); }));

    const fs::path attendu = dir / "Téléchargements" / "QUENZA-Setup-1.2.0.exe";
    EXPECT_EQ(test::read_file(attendu), installateur);
    EXPECT_FALSE(fs::exists(attendu.string() + ".part"));
    // The installer is tried once. The fake reports that it did not start, which leads to the
    // dialog with the path and the folder button.
    EXPECT_EQ(hote.installateurs, std::vector<fs::path>{attendu});
    ASSERT_EQ(hote.alertes.size(), 2u);
    const Alerte& a = hote.alertes[1];
    EXPECT_EQ(a.kind, "warning");
    EXPECT_EQ(a.message, "La version 1.2.0 est téléchargée et vérifiée.\n\nFermez QUENZA, puis lancez l'installateur :\n" +
                             attendu.string());
    EXPECT_EQ(a.action_text, "Ouvrir le dossier");
    a.action();
    EXPECT_EQ(hote.dossiers, std::vector<fs::path>{attendu});
    EXPECT_EQ(hote.journal, std::vector<std::string>{"installateur"}) << "the application stays open";
}

TEST_F(Updates, StartedInstallerClosesTheApplicationInItsOrder) {
    creer();
    hote.installateur_demarre = true;
    // Handed over directly, without a download: success, path, no code, version.
    maj->_mise_a_jour_apres_telechargement({true, (dir / "QUENZA-Setup-1.2.0.exe").string(), CodeMaj::Aucun, "1.2.0"});
    // The application is marked as quitting before the update is noted and the tray icon hidden.
    // The close itself comes 300 ms later, which the next steps check to the millisecond.
    EXPECT_EQ(hote.journal, (std::vector<std::string>{"installateur", "quitter", "note", "tray"}));
    hote.avancer(299);
    EXPECT_EQ(hote.journal.size(), 4u);
    hote.avancer(1);
    EXPECT_EQ(hote.journal.back(), "fermer");
    EXPECT_TRUE(hote.alertes.empty());
}

TEST_F(Updates, InstallerNeverStartsWhileAnOperationRuns) {
    creer();
    // The installer would start if asked, so the running operation is the one thing that can hold
    // it back.
    hote.installateur_demarre = true;
    hote.operation = true;
    const std::string chemin = (dir / "QUENZA-Setup-1.2.0.exe").string();
    maj->_mise_a_jour_apres_telechargement({true, chemin, CodeMaj::Aucun, "1.2.0"});
    EXPECT_TRUE(hote.installateurs.empty());
    EXPECT_TRUE(hote.journal.empty());
    ASSERT_EQ(hote.alertes.size(), 1u);
    EXPECT_EQ(hote.alertes[0].kind, "warning");
    // The path appears in the message, so the user can still run the verified installer later.
    EXPECT_NE(hote.alertes[0].message.find(chemin), std::string::npos);
    hote.avancer(1000);
    EXPECT_TRUE(hote.journal.empty()) << "no close follows";
}

TEST_F(Updates, FailedDownloadShowsItsMessageAsAnError) {
    creer();
    offrir("1.2.0");
    // One byte is dropped and another added, so the body keeps its 4000 bytes and passes the size
    // bound. The hash is what fails.
    server.route("/QUENZA-Setup.exe", HttpsReply::text(200, installateur.substr(1) + "!"));
    maj->_bouton_mises_a_jour();
    ASSERT_TRUE(hote.jusqua([&] { return fini(); }));
    hote.alertes.back().action();
    ASSERT_TRUE(hote.jusqua([&] { return fini(); }));
    ASSERT_EQ(hote.alertes.size(), 2u);
    EXPECT_EQ(hote.alertes[1].kind, "error");
    EXPECT_EQ(hote.alertes[1].message, "Le fichier téléchargé ne correspond pas à son empreinte SHA-256.");
    EXPECT_TRUE(hote.installateurs.empty());
    EXPECT_TRUE(fs::is_empty(dir / "Téléchargements"));
}

TEST_F(Updates, AvailableUpdateWithoutTargetVersionShowsAnEmptyVersion) {
    creer();
    UpdateCheckResult r;
    r.update_available = true;
    maj->_mise_a_jour_apres_verification(true, r, CodeMaj::Disponible);
    // The expected start has two spaces where the version would stand. It is plain ASCII, so its
    // 42 characters are also 42 bytes for substr().
    EXPECT_EQ(hote.alertes.at(0).message.substr(0, 42), "La version  est disponible (vous utilisez ");
    // update_available is false by default, so the record says there is nothing to install even
    // though ok is false and the code is Invalide.
    UpdateCheckResult a_jour;
    maj->_mise_a_jour_apres_verification(false, a_jour, CodeMaj::Invalide);
    EXPECT_EQ(hote.alertes.at(1).kind, "success") << "the record decides, not ok";
}

TEST_F(Updates, NoBrowserForTheUpdatesPageSaysSoWithTheAddress) {
    auto p = parametres();
    p.public_key_b64.clear();
    creer(p, options());
    // The address is still tried once; after the refusal the dialog must contain it, so that the
    // user can open it by hand.
    hote.navigateur = false;
    hote.langue = texts::EN;
    maj->_bouton_mises_a_jour();
    EXPECT_EQ(hote.adresses.size(), 1u);
    ASSERT_EQ(hote.alertes.size(), 1u);
    EXPECT_EQ(hote.alertes[0].titre, "Updates");
    EXPECT_EQ(hote.alertes[0].kind, "warning");
    EXPECT_EQ(hote.alertes[0].message,
              "No browser could open the updates page. Please open this address yourself:\n"
              "https://quenza.example/mises-a-jour");
}

TEST_F(Updates, AnEnglishUserReadsAFailedCheckInEnglish) {
    creer();
    hote.langue = texts::EN;
    // The 404 gives the same outcome code as in the French test; the text is what changes with the
    // language.
    server.route("/1/latest.json", HttpsReply::text(404, "absent"));
    maj->_bouton_mises_a_jour();
    ASSERT_TRUE(hote.jusqua([&] { return fini(); }));
    ASSERT_EQ(hote.alertes.size(), 1u);
    EXPECT_EQ(hote.alertes[0].titre, "Updates");
    EXPECT_EQ(hote.alertes[0].message, "The update server could not be reached.");
}

TEST_F(Updates, SlowDownloadEndsWithinItsDeadlineWithAClearMessage) {
    auto p = parametres();
    // 4000 bytes at this rate take 4 ms, so with the margin the deadline is about 1.5 s. At one
    // byte every 400 ms the whole file would need 1600 s.
    p.debit_min_telechargement = 1'000'000;
    p.marge_telechargement = std::chrono::milliseconds(1500);
    creer(p, options());
    offrir("1.2.0");
    server.route("/QUENZA-Setup.exe", HttpsReply::slow_drip(std::chrono::milliseconds(400)));
    maj->_bouton_mises_a_jour();
    ASSERT_TRUE(hote.jusqua([&] { return fini(); }));
    hote.alertes.back().action();
    // The window opens during the click itself, before the clock moves.
    ASSERT_TRUE(hote.fenetre) << "the download shows in its window";
    ASSERT_TRUE(hote.jusqua([&] { return fini(); }));
    EXPECT_FALSE(hote.fenetre) << "closed at the end";
    ASSERT_EQ(hote.alertes.size(), 2u);
    EXPECT_EQ(hote.alertes[1].kind, "error");
    EXPECT_EQ(hote.alertes[1].message,
              "Le téléchargement de la mise à jour était trop lent et a été arrêté. Réessayez plus tard.");
    EXPECT_TRUE(fs::is_empty(dir / "Téléchargements")) << "no partial file";
}

TEST_F(Updates, CancelInTheDownloadWindowEndsItAtOnceAndLeavesNoPartialFile) {
    creer();
    offrir("1.2.0");
    server.route("/QUENZA-Setup.exe", HttpsReply::slow_drip(std::chrono::milliseconds(20)));
    maj->_bouton_mises_a_jour();
    ASSERT_TRUE(hote.jusqua([&] { return fini(); }));
    hote.alertes.back().action();
    ASSERT_TRUE(hote.fenetre);
    EXPECT_EQ(hote.fenetre->titre, "Mises à jour");
    EXPECT_EQ(hote.fenetre->texte,
              "Téléchargement de la version 1.2.0…\n\nVous pouvez continuer à utiliser QUENZA pendant ce temps.");
    EXPECT_EQ(hote.fenetre->annuler, "Annuler");
    const fs::path part = dir / "Téléchargements" / "QUENZA-Setup-1.2.0.exe.part";
    // Waits for the partial file, so that the cancel meets a transfer which has something on the
    // disk to remove.
    ASSERT_TRUE(hote.jusqua([&] { return fs::exists(part); }));

    // Copied first, because the action closes the window and so destroys the stored function while
    // it would still be running.
    auto annuler = hote.fenetre->action;
    annuler();
    EXPECT_FALSE(hote.fenetre) << "the window goes at once";
    ASSERT_TRUE(hote.jusqua([&] { return fini(); }));
    // The one dialog is the offer from the check. A cancel by the user is not reported as an
    // error.
    EXPECT_EQ(hote.alertes.size(), 1u) << "nothing more is shown";
    EXPECT_TRUE(fs::is_empty(dir / "Téléchargements"));
    EXPECT_TRUE(hote.installateurs.empty());
    EXPECT_FALSE(hote.bouton_desactive);
    // The window was opened once and did not come back while the worker was ending.
    EXPECT_EQ(hote.fenetres_ouvertes, 1);
}

TEST(UpdateTexts, EveryOutcomeCodeHasItsTextInEveryLanguage) {
    // CodeMaj::Aucun is left out: the tests pass it along with a successful download, where there
    // is no outcome to explain. A new code with a text of its own belongs in this list.
    const CodeMaj codes[] = {CodeMaj::Disponible,
                             CodeMaj::AJour,
                             CodeMaj::NonConfiguree,
                             CodeMaj::Injoignable,
                             CodeMaj::NonAuthentifiee,
                             CodeMaj::Invalide,
                             CodeMaj::Incomplet,
                             CodeMaj::TelechargementHttps,
                             CodeMaj::TelechargementTropGros,
                             CodeMaj::TelechargementEmpreinte,
                             CodeMaj::TelechargementEchec,
                             CodeMaj::TelechargementTropLong,
                             CodeMaj::TelechargementAnnule,
                             CodeMaj::ErreurVerification};
    for (const CodeMaj code : codes) {
        FakeHote hote;
        ParametresMaj p;
        MisesAJour maj(hote, std::make_shared<UpdateManager>(p), OptionsMisesAJour{});
        std::set<std::string> vus;
        for (const char* l : {"FR", "EN", "ES", "IT", "PT"}) {
            hote.langue = texts::Language(l);
            const std::string t = maj.texte_code(code);
            EXPECT_FALSE(t.empty()) << code << " " << l;
            // Getting the key back would mean that the language has no entry for it, so an unequal
            // text shows that one exists.
            EXPECT_NE(t, cle_texte_maj(code)) << code << " " << l << ": the key itself, no text";
            // A set keeps equal texts once, so five entries prove that no language repeats the
            // words of another.
            vus.insert(t);
        }
        EXPECT_EQ(vus.size(), 5u) << code << ": each language its own words";
    }
    FakeHote hote;
    MisesAJour maj(hote, std::make_shared<UpdateManager>(ParametresMaj{}), OptionsMisesAJour{});
    EXPECT_EQ(maj.texte_code(CodeMaj::Injoignable), "Impossible de contacter le serveur de mises à jour.");
    EXPECT_EQ(maj.texte_code(CodeMaj::TelechargementEmpreinte),
              "Le fichier téléchargé ne correspond pas à son empreinte SHA-256.");
}

TEST(UpdateTexts, TheDialogsOfEveryLanguage) {
    // Each row holds the full texts of one language with the versions filled in, 1.1.3 running and
    // 1.2.0 offered, so a placeholder left in place or swapped would show.
    struct Row {
        const char* lang;
        const char* version;
        const char* uptodate;
        const char* available;
        const char* downloaded;
        const char* notif;
        const char* folder;
        const char* caption;
    } rows[] = {
        {"FR", "Version 1.1.3", "QUENZA est à jour (version 1.1.3).",
         "La version 1.2.0 est disponible (vous utilisez la 1.1.3).\n\nCliquez sur « Installer maintenant » : elle "
         "sera téléchargée et vérifiée, puis l'installation démarrera. QUENZA se fermera le temps de l'installation.",
         "La version 1.2.0 est téléchargée et vérifiée.\n\nFermez QUENZA, puis lancez l'installateur :\n/p",
         "La version 1.2.0 est disponible. Cliquez ici pour l'installer.", "Ouvrir le dossier",
         "Télécharger les nouvelles mises à jour"},
        {"EN", "Version 1.1.3", "QUENZA is up to date (version 1.1.3).",
         "Version 1.2.0 is available (you are using 1.1.3).\n\nClick “Install now”: it will be downloaded and "
         "verified, then the installation will start. QUENZA will close during the installation.",
         "Version 1.2.0 has been downloaded and verified.\n\nClose QUENZA, then run the installer:\n/p",
         "Version 1.2.0 is available. Click here to install it.", "Open folder", "Download new updates"},
        {"ES", "Versión 1.1.3", "QUENZA está actualizado (versión 1.1.3).",
         "La versión 1.2.0 está disponible (usas la 1.1.3).\n\nHaz clic en «Instalar ahora»: se descargará y "
         "verificará, y después empezará la instalación. QUENZA se cerrará durante la instalación.",
         "La versión 1.2.0 se ha descargado y verificado.\n\nCierra QUENZA y ejecuta el instalador:\n/p",
         "La versión 1.2.0 está disponible. Haz clic aquí para instalarla.", "Abrir carpeta",
         "Descargar nuevas actualizaciones"},
        {"IT", "Versione 1.1.3", "QUENZA è aggiornato (versione 1.1.3).",
         "La versione 1.2.0 è disponibile (stai usando la 1.1.3).\n\nFai clic su «Installa ora»: verrà scaricata e "
         "verificata, poi partirà l'installazione. QUENZA si chiuderà durante l'installazione.",
         "La versione 1.2.0 è stata scaricata e verificata.\n\nChiudi QUENZA, poi avvia il programma di "
         "installazione:\n/p",
         "La versione 1.2.0 è disponibile. Fai clic qui per installarla.", "Apri cartella",
         "Scarica i nuovi aggiornamenti"},
        {"PT", "Versão 1.1.3", "O QUENZA está atualizado (versão 1.1.3).",
         "A versão 1.2.0 está disponível (está a usar a 1.1.3).\n\nClique em «Instalar agora»: será transferida e "
         "verificada e, depois, a instalação começará. O QUENZA fechará durante a instalação.",
         "A versão 1.2.0 foi transferida e verificada.\n\nFeche o QUENZA e execute o instalador:\n/p",
         "A versão 1.2.0 está disponível. Clique aqui para a instalar.", "Abrir pasta",
         "Descarregar novas atualizações"},
    };
    for (const auto& r : rows) {
        FakeHote hote;
        hote.langue = texts::Language(r.lang);
        ParametresMaj p;
        p.public_key_b64 = "x";
        OptionsMisesAJour o;
        o.version = "1.1.3";
        MisesAJour maj(hote, std::make_shared<UpdateManager>(p), o);
        EXPECT_EQ(maj._texte_info_version(), r.version) << r.lang;
        UpdateCheckResult a_jour;
        // The order of the next calls fixes the indices below: up to date is 0, available is 1,
        // downloaded is 2.
        maj._mise_a_jour_apres_verification(true, a_jour, CodeMaj::AJour);
        UpdateCheckResult dispo;
        dispo.update_available = true;
        dispo.target_version = "1.2.0";
        maj._mise_a_jour_apres_verification(true, dispo, CodeMaj::Disponible);
        // The fake host reports that the installer did not start, so this call shows the dialog
        // with the path and does not close the application.
        maj._mise_a_jour_apres_telechargement({true, "/p", CodeMaj::Aucun, "1.2.0"});
        // Set after the three dialogs: with the window hidden, the next call sends a notification,
        // so the count stays at three.
        hote.cachee = true;
        maj._maj_signaler(dispo);
        // Without a caption the button returns to its idle text in the current language.
        maj._bouton_maj_etat(std::nullopt, false);
        ASSERT_EQ(hote.alertes.size(), 3u) << r.lang;
        EXPECT_EQ(hote.alertes[0].message, r.uptodate) << r.lang;
        EXPECT_EQ(hote.alertes[1].message, r.available) << r.lang;
        EXPECT_EQ(hote.alertes[2].message, r.downloaded) << r.lang;
        EXPECT_EQ(hote.alertes[2].action_text, r.folder) << r.lang;
        ASSERT_EQ(hote.notifications.size(), 1u) << r.lang;
        EXPECT_EQ(hote.notifications[0].second, r.notif) << r.lang;
        EXPECT_EQ(hote.bouton_texte, r.caption) << r.lang;
    }
}

// ---- the installer's name and folder

TEST(InstallerName, VersionTextOrUpdate) {
    // The version becomes part of a file name, so it passes unchanged with 1 to 20 ASCII letters,
    // digits, dots or hyphens. Anything else gives "update", with no trimming or repair. Slashes
    // in particular would move the file to another folder.
    struct Row {
        const char* name;
        std::string version;
        const char* texte;
    } rows[] = {
        {"plain", "1.4.0", "1.4.0"},
        {"letters_hyphen", "2.0-rc1", "2.0-rc1"},
        {"twenty", std::string(20, '9'), "99999999999999999999"},
        {"twenty_one", std::string(21, '9'), "update"},
        {"empty", "", "update"},
        {"space", "1.4 .0", "update"},
        {"spaces_around", " 1.2.0 ", "update"},
        {"slash", "1/4", "update"},
        {"backslash", "1\\4", "update"},
        {"underscore", "1_4", "update"},
        {"non_ascii", "1.4é", "update"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(texte_version_installateur(r.version), r.texte) << r.name;
    }
}

TEST(InstallerName, DownloadFolderWhenItExistsElseHomeAndNothingCreated) {
    TempDir d;
    const fs::path home = d / "maison";
    fs::create_directories(home);
    // The folder is missing, so home is used, and the next line checks that asking did not create
    // it.
    EXPECT_EQ(dossier_installateur(home / "Téléchargements", home), home);
    EXPECT_FALSE(fs::exists(home / "Téléchargements"));
    fs::create_directories(home / "Téléchargements");
    EXPECT_EQ(dossier_installateur(home / "Téléchargements", home), home / "Téléchargements");
    // Existing is not enough: a plain file of that name could not hold the installer.
    d.write("maison/fichier", "x");
    EXPECT_EQ(dossier_installateur(home / "fichier", home), home) << "a file is no folder";
    // An empty path, for when no download folder is known, also leads to home.
    EXPECT_EQ(dossier_installateur({}, home), home);
}

// ---- the daily check

TEST_F(Updates, DailyCheckRecordsTheDayOfASuccessAndShowsNothingWhenUpToDate) {
    creer();
    offrir("1.1.3");
    maj->_maj_verification_auto();
    // The next run is armed when the check starts, so it does not depend on how this one ends.
    EXPECT_TRUE(hote.arme(MisesAJour::REARMEMENT_AUTO_MS));
    // The file appears when a poll collects the result, so its existence marks the end of a
    // successful check.
    ASSERT_TRUE(hote.jusqua([&] { return fs::exists(maj->_maj_auto_fichier()); }, MisesAJour::POLL_AUTO_MS));
    EXPECT_EQ(*read_json_file(maj->_maj_auto_fichier()), (Json{{"dernier_controle", "2025-06-01"}}));
    EXPECT_TRUE(hote.alertes.empty());
    EXPECT_TRUE(hote.notifications.empty());
    EXPECT_EQ(server.requests().size(), 1u);

    // Later runs of the day stop before the network.
    hote.avancer(MisesAJour::REARMEMENT_AUTO_MS);
    // The recorded day equals today, so the second run started no worker and the request count
    // stays at one.
    EXPECT_EQ(maj->fils_actifs(), 0u);
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(hote.arme(MisesAJour::REARMEMENT_AUTO_MS)) << "still re-armed";
}

TEST_F(Updates, DailyCheckKeepsOtherKeysAndRecordsTheDayItStarted) {
    creer();
    offrir("1.1.3");
    // Yesterday's date lets the check run. The two foreign keys stand on either side of it to show
    // whether order and content survive the rewrite.
    dir.write("donnees/mises_a_jour.json", R"({"avant": [1, 2], "dernier_controle": "2025-05-31", "apres": "x"})");
    jour = "2025-06-01";
    maj->_maj_verification_auto();
    // The day noted is that of the start. Noting the 2nd would make the check of that day be
    // skipped.
    jour = "2025-06-02";  // midnight passes during the check
    ASSERT_TRUE(hote.jusqua([&] { return json_string(*read_json_file(maj->_maj_auto_fichier()), "dernier_controle") != "2025-05-31"; },
                            MisesAJour::POLL_AUTO_MS));
    // Compared byte for byte: indent of two, keys in their old places, no line break at the end.
    EXPECT_EQ(test::read_file(maj->_maj_auto_fichier()),
              "{\n  \"avant\": [\n    1,\n    2\n  ],\n  \"dernier_controle\": \"2025-06-01\",\n  \"apres\": \"x\"\n}");
}

TEST_F(Updates, DailyCheckOfflineWritesNothingAndTriesAgainLater) {
    creer();
    server.route("/1/latest.json", HttpsReply::text(503, "down"));
    maj->_maj_verification_auto();
    // Both conditions are needed: the request has arrived and the worker has ended, so that its
    // result is ready for the next poll.
    ASSERT_TRUE(hote.jusqua([&] { return server.requests().size() == 1 && maj->fils_actifs() == 0; },
                            MisesAJour::POLL_AUTO_MS));
    // One more poll collects the failed result, and no date may be written then; a date would stop
    // the later attempts of that day.
    hote.avancer(MisesAJour::POLL_AUTO_MS);
    EXPECT_FALSE(fs::exists(maj->_maj_auto_fichier()));
    EXPECT_TRUE(hote.alertes.empty());
    hote.avancer(MisesAJour::REARMEMENT_AUTO_MS);
    ASSERT_TRUE(hote.jusqua([&] { return server.requests().size() == 2; }, MisesAJour::POLL_AUTO_MS));
}

TEST_F(Updates, DailyCheckNotConfiguredOrDuringATaskTouchesNothing) {
    auto p = parametres();
    p.public_key_b64 = "";
    creer(p, options());
    offrir();
    maj->_maj_verification_auto();
    EXPECT_EQ(maj->fils_actifs(), 0u);
    // The timer is armed even without a key, so the daily run goes on for as long as the
    // application is open.
    EXPECT_TRUE(hote.arme(MisesAJour::REARMEMENT_AUTO_MS));
    hote.avancer(1000);
    EXPECT_FALSE(fs::exists(maj->_maj_auto_fichier()));

    creer();
    // Drops the timer of the first object, so the test of arme() below can be met by the new
    // object alone.
    hote.minuteries.clear();
    // Shared by value with the worker, which may still read the flag after this test body has
    // returned.
    auto libre = std::make_shared<std::atomic<bool>>(false);
    maj->_lancer_tache_mise_a_jour<int>(
        [libre] {
            while (!*libre) std::this_thread::yield();
            return 0;
        },
        "x", [](const int&) {}, 0);
    // A task is already running, so the daily check gives way: it sends no request and sets its
    // next run.
    maj->_maj_verification_auto();
    *libre = true;
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(hote.arme(MisesAJour::REARMEMENT_AUTO_MS));
}

TEST_F(Updates, UpdateFoundWhileShownIsAnnouncedAtOnce) {
    creer();
    offrir();
    maj->_maj_verification_auto();
    ASSERT_TRUE(hote.jusqua([&] { return !hote.alertes.empty(); }, MisesAJour::POLL_AUTO_MS));
    EXPECT_EQ(hote.alertes[0].kind, "info");
    EXPECT_EQ(hote.alertes[0].action_text, "Installer maintenant");
    // Nothing is left waiting, since the window was visible and the dialog was shown right away.
    EXPECT_FALSE(maj->_maj_en_attente());
    EXPECT_TRUE(hote.notifications.empty());
}

TEST_F(Updates, UpdateFoundWhileHiddenNotifiesAndWaitsForTheWindow) {
    creer();
    offrir();
    hote.cachee = true;
    maj->_maj_verification_auto();
    ASSERT_TRUE(hote.jusqua([&] { return !hote.notifications.empty(); }, MisesAJour::POLL_AUTO_MS));
    EXPECT_EQ(hote.notifications[0],
              (std::pair<std::string, std::string>{"Mise à jour de QUENZA",
                                                   "La version 1.2.0 est disponible. Cliquez ici pour l'installer."}));
    // The update is kept until the window is shown, as a dialog over a hidden window would go
    // unseen.
    ASSERT_TRUE(maj->_maj_en_attente());
    EXPECT_TRUE(hote.alertes.empty());

    // Takes the waiting update at once but shows the dialog 400 ms later. The second call further
    // down finds nothing waiting, so the dialog does not repeat.
    maj->afficher_en_attente();
    EXPECT_FALSE(maj->_maj_en_attente());
    hote.avancer(399);
    EXPECT_TRUE(hote.alertes.empty());
    hote.avancer(1);
    ASSERT_EQ(hote.alertes.size(), 1u);
    EXPECT_EQ(hote.alertes[0].kind, "info");
    maj->afficher_en_attente();
    hote.avancer(1000);
    EXPECT_EQ(hote.alertes.size(), 1u) << "shown once";
}

TEST_F(Updates, AnnouncementWaitsForTheEndOfAnOperation) {
    creer();
    UpdateCheckResult r;
    r.update_available = true;
    r.target_version = "1.2.0";
    hote.operation = true;
    maj->_maj_signaler(r);
    // Three retries fall due while the operation runs; each must put the announcement off again
    // and not lose it.
    hote.avancer(3 * MisesAJour::REPRISE_ANNONCE_MS);
    EXPECT_TRUE(hote.alertes.empty());
    hote.operation = false;
    // The operation has ended, so the next retry shows the dialog, once and not for each attempt
    // missed.
    hote.avancer(MisesAJour::REPRISE_ANNONCE_MS);
    ASSERT_EQ(hote.alertes.size(), 1u);

    // The visibility query throws from here on. The dialog must still come at once, because
    // treating the window as hidden could leave the update unseen.
    hote.visibilite_en_panne = true;
    maj->_maj_signaler(r);
    EXPECT_EQ(hote.alertes.size(), 2u) << "a failing visibility test counts as shown";
}

}  // namespace
