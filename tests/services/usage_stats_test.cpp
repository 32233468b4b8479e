// Usage statistics: the record, the events and the opening events against
// a loopback HTTPS endpoint. Without consent, or without an https
// endpoint, nothing is written or sent.

#include "services/usage_stats.h"

#include "platform/error_log.h"
#include "support/https_server.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>

namespace quenza::services {
namespace {

namespace fs = std::filesystem;
using test::HttpsReply;
using test::HttpsServer;

// What one test needs: a folder of its own, a loopback server and the service. Members are
// destroyed in reverse order, so s goes first, while the server, the folder and the values its
// callbacks read still exist. The callbacks hold this, so a Stats has to stay where it was built.
struct Stats {
    test::TempDir dossier;
    HttpsServer serveur;
    std::string jour = "2024-03-01";
    texts::Language langue = texts::EN;
    std::unique_ptr<Statistiques> s;

    explicit Stats(std::optional<std::string> url = std::nullopt) {
        serveur.route("/v1/event", HttpsReply::text(204, ""));
        OptionsStatistiques o;
        o.fichier = dossier / "statistiques.json";
        // The choice is made on presence, not on emptiness: an empty string passed by a test stays
        // the endpoint, and nullopt alone selects the server.
        o.url = url ? *url : serveur.url("/v1/event");
        o.ca_pem = serveur.ca_pem();
        o.aujourdhui = [this] { return jour; };
        s = std::make_unique<Statistiques>([this] { return langue; }, o);
    }
    fs::path fichier() const { return dossier / "statistiques.json"; }
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the service reads it.
    void ecrire(const std::string& texte) const { std::ofstream(fichier()) << texte; }
    Json sur_disque() const {
        const auto j = parse_json(test::read_file(fichier()));
        return j ? *j : Json();
    }
    std::vector<Json> recus() {
        // Waiting comes first because a request still under way would be missing from the list.
        // The list covers the server's whole life, so a second call returns the earlier events
        // again.
        s->attendre_envois();
        std::vector<Json> out;
        for (const auto& r : serveur.requests()) {
            EXPECT_EQ(r.path, "/v1/event");
            EXPECT_EQ(r.header("content-type"), "application/json");
            out.push_back(Json::parse(r.body));
        }
        return out;
    }
    // Each event leaves on a thread of its own, so the server may see them
    // in any order: the names come sorted.
    std::vector<std::string> noms() {
        std::vector<std::string> out;
        for (const Json& j : recus()) out.push_back(j["e"]);
        std::sort(out.begin(), out.end());
        return out;
    }
};

// Keys in the order the object holds them. Json keeps insertion order, which lets the tests
// compare the exact layout of a record or an event and not just its set of keys.
std::vector<std::string> cles(const Json& j) {
    std::vector<std::string> out;
    for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
    return out;
}

TEST(UsageStats, WithoutConsentNothingIsWrittenOrSent) {
    struct Cas {
        const char* nom;
        std::optional<std::string> fichier;
    };
    // Consent is the JSON value true and nothing near it: the number 1, the text "true" and an
    // array holding true all count as no.
    for (const Cas& c : {Cas{"no file", std::nullopt}, Cas{"never asked", R"({"id": "x"})"},
                         Cas{"no", R"({"accord": false})"}, Cas{"one", R"({"accord": 1})"},
                         Cas{"text", R"({"accord": "true"})"}, Cas{"an array", "[true]"},
                         Cas{"not JSON", "{\"accord\": tr"}}) {
        SCOPED_TRACE(c.nom);
        Stats x;
        if (c.fichier) x.ecrire(*c.fichier);
        const std::string avant = c.fichier ? test::read_file(x.fichier()) : std::string();
        x.s->_telemetrie("tri", Json(3));
        x.s->_telemetrie_ouverture();
        EXPECT_TRUE(x.recus().empty());
        EXPECT_EQ(x.s->envois_demarres(), 0u);
        // A damaged record may have been moved aside by the calls above, so a file that is gone is
        // accepted; one still in place must be unchanged.
        if (c.fichier && fs::exists(x.fichier())) {
            EXPECT_EQ(test::read_file(x.fichier()), avant);
        }
    }
}

TEST(UsageStats, DamagedRecordIsSetAsideAndReadsAsNeverAsked) {
    // JSON that is no record (not an object) is as damaged as broken text:
    // the next save would write over it.
    for (const char* texte : {"{\"accord\": tr", "[true]"}) {
        SCOPED_TRACE(texte);
        Stats x;
        x.ecrire(texte);
        EXPECT_EQ(x.s->_stats_charger(), Json::object());
        EXPECT_FALSE(fs::exists(x.fichier()));
        bool mis_de_cote = false;
        for (const auto& e : fs::directory_iterator(x.dossier.path())) {
            if (e.path().filename().string().rfind("statistiques.json.endommage-", 0) == 0) mis_de_cote = true;
        }
        EXPECT_TRUE(mis_de_cote);
    }
}

TEST(UsageStats, FirstOpeningSendsInstallationThenOuverture) {
    Stats x;
    x.ecrire(R"({"accord": true, "ajout": "à la main"})");
    x.s->_telemetrie_ouverture();
    const auto recus = x.recus();
    ASSERT_EQ(recus.size(), 2u);
    EXPECT_EQ(x.noms(), (std::vector<std::string>{"installation", "ouverture"}));
    const Json etat = x.sur_disque();
    EXPECT_EQ(cles(etat), (std::vector<std::string>{"accord", "ajout", "id", "installation_envoyee", "dernier_jour"}));
    EXPECT_EQ(etat["ajout"], "à la main") << "a key of its own survives in its place";
    const std::string id = etat["id"];
    // The record had no id, so one is made: 32 lower-case hexadecimal digits, the same in the file
    // and in both events.
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    for (const Json& e : recus) {
        // There is no "n" key, as an opening carries no count. The comparison is exact, so a field
        // added to the events fails here.
        EXPECT_EQ(cles(e), (std::vector<std::string>{"id", "e", "v", "lang"}));
        EXPECT_EQ(e["id"], id);
        EXPECT_EQ(e["v"], "1.1.3");
        EXPECT_EQ(e["lang"], "EN");
    }
    EXPECT_EQ(etat["installation_envoyee"], true);
    EXPECT_EQ(etat["dernier_jour"], "2024-03-01");
}

TEST(UsageStats, OuvertureAtMostOncePerDay) {
    Stats x;
    x.ecrire(R"({"accord": true})");
    x.s->_telemetrie_ouverture();
    x.s->_telemetrie_ouverture();
    EXPECT_EQ(x.noms(), (std::vector<std::string>{"installation", "ouverture"})) << "same day: nothing more";
    x.jour = "2024-03-02";
    x.s->_telemetrie_ouverture();
    x.jour = "2024-02-28";  // a clock set back still counts as another day
    x.s->_telemetrie_ouverture();
    // Three distinct days give three ouverture events, while installation stays at one because the
    // record remembers it: 1 + 3 = 4 names.
    EXPECT_EQ(x.noms(), (std::vector<std::string>{"installation", "ouverture", "ouverture", "ouverture"}));
}

TEST(UsageStats, WithoutAnHttpsEndpointNoEventButTheOpeningIsRecorded) {
    for (const char* url : {"", "http://127.0.0.1:9/v1/event"}) {
        SCOPED_TRACE(url);
        Stats x{std::string(url)};
        x.ecrire(R"({"accord": true})");
        x.s->_telemetrie("tri", Json(5));
        EXPECT_FALSE(x.sur_disque().contains("id")) << "no identifier made for nothing";
        x.s->_telemetrie_ouverture();
        EXPECT_EQ(x.s->envois_demarres(), 0u);
        const Json etat = x.sur_disque();
        EXPECT_EQ(etat["installation_envoyee"], true);
        EXPECT_EQ(etat["dernier_jour"], "2024-03-01");
        EXPECT_FALSE(etat.contains("id"));
    }
}

TEST(UsageStats, EventNameAndCount) {
    struct Cas {
        const char* nom;
        std::string evenement;
        std::optional<Json> valeur;
        std::string e;
        std::optional<Json> n;  // none: no "n" key
    };
    const std::string long_nom = "évènement_bien_trop_long_pour_le_serveur";
    // The long name has 40 characters and is cut to 32. The cut counts characters, not bytes: é
    // and è take two bytes each, so 32 bytes would end two characters earlier, at "pour_".
    // Fractions lose their decimals toward zero, -2.5 giving -2 where rounding down would give -3.
    for (const Cas& c : {Cas{"zero", "tri", Json(0), "tri", Json(0)},
                         Cas{"no value", "simulation", std::nullopt, "simulation", std::nullopt},
                         Cas{"fraction", "tri", Json(12.7), "tri", Json(12)},
                         Cas{"negative fraction", "tri", Json(-2.5), "tri", Json(-2)},
                         Cas{"long name", long_nom, std::nullopt, "évènement_bien_trop_long_pour_le", std::nullopt}}) {
        SCOPED_TRACE(c.nom);
        Stats x;
        x.ecrire(R"({"accord": true, "id": "0123456789abcdef0123456789abcdef"})");
        x.s->_telemetrie(c.evenement, c.valeur);
        const auto recus = x.recus();
        ASSERT_EQ(recus.size(), 1u);
        EXPECT_EQ(recus[0]["id"], "0123456789abcdef0123456789abcdef");
        EXPECT_EQ(recus[0]["e"], c.e);
        EXPECT_EQ(recus[0].contains("n"), c.n.has_value());
        if (c.n) {
            EXPECT_EQ(recus[0]["n"], *c.n);
            // Needed beside the equality, since Json compares numbers by value and 12.0 would
            // equal 12.
            EXPECT_TRUE(recus[0]["n"].is_number_integer());
        }
    }
}

TEST(UsageStats, ACountThatIsNoNumberDropsTheEvent) {
    Stats x;
    x.ecrire(R"({"accord": true, "id": "0123456789abcdef0123456789abcdef"})");
    // The whole event goes, not just its "n" key. Consent and id are in place, so the count alone
    // explains the silence.
    x.s->_telemetrie("tri", Json("douze"));
    EXPECT_TRUE(x.recus().empty());
}

TEST(UsageStats, UnreachableEndpointIsNeitherShownNorLogged) {
    test::TempDir logs;
    ASSERT_TRUE(init_error_log(logs / "erreurs.log"));
    {
        // The service is destroyed at the end of this block, before the log is closed, so a line
        // written by a late post would still reach the file.
        Stats x{std::string("https://127.0.0.1:1/v1/event")};
        x.ecrire(R"({"accord": true})");
        x.s->_telemetrie_ouverture();
        x.s->attendre_envois();
        EXPECT_EQ(x.s->envois_demarres(), 2u);
        EXPECT_EQ(x.sur_disque()["installation_envoyee"], true) << "the hand-over is recorded, not the delivery";
    }
    close_error_log();
    // Either no file or an empty one will do; the existence test comes first because file_size
    // throws on a missing path.
    EXPECT_FALSE(fs::exists(logs / "erreurs.log") && fs::file_size(logs / "erreurs.log") > 0);
}

TEST(UsageStats, ClosingStopsThePostsAndDropsLaterEvents) {
    Stats x;
    x.serveur.route("/v1/event", HttpsReply::no_answer());
    x.ecrire(R"({"accord": true, "id": "0123456789abcdef0123456789abcdef"})");
    x.s->_telemetrie("tri", Json(1));
    // Without this wait, fermer could run before the post reached the server, and the test would
    // no longer cover a post under way.
    ASSERT_TRUE(x.serveur.wait_for_requests(1));
    x.s->fermer();
    x.s->_telemetrie("tri", Json(2));
    EXPECT_EQ(x.s->envois_demarres(), 1u);
}

}  // namespace
}  // namespace quenza::services
