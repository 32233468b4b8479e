/*
 * Runs the update check and the installer download end to end against a local HTTPS server. The
 * check tests sign a manifest, put it on a route and compare the outcome code of verifier() for
 * running version 1.1.3. The download tests build a record whose hash and size match the served
 * bytes, spoil one part of the record or of the reply, then look at both the code and the disk. A
 * route must be set before the call that fetches it, and the settings need the server's CA, or the
 * TLS handshake fails. Cancelling goes through an atomic flag raised from a second thread.
 */
#include "services/update_manager.h"

#include "services/http_client.h"
#include "support/https_server.h"
#include "support/temp_dir.h"
#include "update_keys.h"

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace quenza;
using namespace quenza::services;
using quenza::test::HttpsReply;
using quenza::test::HttpsServer;
using quenza::test::TempDir;
using quenza::test::TestKeyPair;

namespace fs = std::filesystem;

namespace {

// EVP_Digest gives 32 bytes for SHA-256, and each byte becomes two lower-case digits, high half
// first: 0xA3 is h[10] then h[3], so "a3". The result is the 64-character form used for the signed
// hash.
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

// GoogleTest builds a new fixture for each test, so routes, request log and key pair start anew,
// and one test's requests cannot show up in another's counts.
struct Check : testing::Test {
    HttpsServer server;
    TestKeyPair keys;

    // The public key belongs to the pair that signs the manifests, and the CA is the one behind
    // the server's certificate. With major 1, the {major} in the pattern becomes 1, which is why
    // serve() answers on /1/latest.json.
    ParametresMaj parametres(const std::string& pattern = "/{major}/latest.json") const {
        ParametresMaj p;
        p.manifest_url = server.url(pattern);
        p.public_key_b64 = keys.public_b64();
        p.major = 1;
        p.ca_pem = server.ca_pem();
        return p;
    }
    // The body is sent indented, unlike the compact canonical text, so a check that passes here
    // also shows that the layout of the body does not matter to the signature.
    void serve(const Json& manifest, int status = 200) {
        server.route("/1/latest.json", HttpsReply::text(status, manifest.dump(2)));
    }
    VerificationMaj check(const ParametresMaj& p) const { return UpdateManager(p).verifier("1.1.3"); }
    VerificationMaj check() const { return check(parametres()); }
};

TEST_F(Check, NotConfiguredWithoutAnyNetworkAccess) {
    serve(keys.signed_manifest(test::manifest_payload()));
    auto sans_cle = parametres();
    // A key made of a space and a tab counts as no key at all.
    sans_cle.public_key_b64 = " \t";
    auto sans_adresse = parametres();
    sans_adresse.manifest_url = "";
    auto http = parametres();
    // Same host and port as the running server, so the address is refused for its scheme and not
    // because nothing listens there.
    http.manifest_url = "http://127.0.0.1:" + std::to_string(server.port()) + "/{major}/latest.json";
    for (const auto& p : {sans_cle, sans_adresse, http}) {
        const VerificationMaj v = check(p);
        EXPECT_FALSE(v.ok);
        EXPECT_FALSE(v.payload);
        EXPECT_EQ(v.code, CodeMaj::NonConfiguree) << p.manifest_url;
    }
    // The log covers all three cases: the settings are judged before a request goes out.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(Check, OneGetWithTheTimeStampAndHeadersAtTheMajorsAddress) {
    serve(keys.signed_manifest(test::manifest_payload()));
    auto p = parametres();
    p.manifest_url = "HTTPS://" + p.manifest_url.substr(8);
    const VerificationMaj v = check(p);
    ASSERT_TRUE(v.ok) << v.code;
    EXPECT_EQ(v.code, CodeMaj::Disponible);
    EXPECT_EQ(v.payload->target_version, "1.2.0");
    EXPECT_EQ(v.payload->size, 1000);
    const auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "GET");
    // With start position 0, rfind can match at the beginning alone, which makes this a prefix
    // test.
    ASSERT_EQ(reqs[0].path.rfind("/1/latest.json?t=", 0), 0u) << reqs[0].path;
    // The prefix is 14 characters of path plus 3 for "?t=", so position 17 is where the time stamp
    // starts.
    const std::string t = reqs[0].path.substr(17);
    EXPECT_FALSE(t.empty());
    EXPECT_EQ(t.find_first_not_of("0123456789"), std::string::npos) << t;
    // The stamp is the current time in seconds, with 600 s of tolerance; a stamp in milliseconds
    // would be about a thousand times too large and fail here.
    EXPECT_NEAR(std::stoll(t), static_cast<long long>(std::time(nullptr)), 600);
    EXPECT_EQ(reqs[0].header("Accept"), "application/json");
    EXPECT_EQ(reqs[0].header("Cache-Control"), "no-cache");
}

TEST_F(Check, UpToDateAndOtherMajorFromTheServer) {
    serve(keys.signed_manifest(test::manifest_payload("1.1.3")));
    EXPECT_EQ(check().code, CodeMaj::AJour);
    serve(keys.signed_manifest(test::manifest_payload("2.0.0")));
    EXPECT_EQ(check().code, CodeMaj::Invalide);
    Json sans_taille = test::manifest_payload();
    sans_taille.erase("size");
    serve(keys.signed_manifest(sans_taille));
    EXPECT_EQ(check().code, CodeMaj::Incomplet);
}

TEST_F(Check, AnythingButAStatus200OrJsonCannotBeReached) {
    const Json bon = keys.signed_manifest(test::manifest_payload());
    // The body stays a valid signed manifest, so the status alone turns the answer down, even for
    // the other 2xx codes.
    for (int status : {201, 204, 304, 404, 500}) {
        serve(bon, status);
        EXPECT_EQ(check().code, CodeMaj::Injoignable) << status;
    }
    server.route("/1/latest.json", HttpsReply::text(200, "<html>maintenance</html>", "text/html"));
    EXPECT_EQ(check().code, CodeMaj::Injoignable);
    // The wrapped body is well-formed JSON, so the host counts as reached. An array has no
    // signature member of its own, hence the different code.
    server.route("/1/latest.json", HttpsReply::text(200, "[" + bon.dump() + "]"));
    EXPECT_EQ(check().code, CodeMaj::NonAuthentifiee);
}

TEST_F(Check, BodyPastTheCapIsRefused) {
    Json gros = test::manifest_payload();
    // The padding alone is as long as the cap, so the other members put the body past it. It is
    // signed like the rest, which rules out the signature as the cause.
    gros["padding"] = std::string(UpdateManager::MANIFESTE_MAX_OCTETS, 'x');
    serve(keys.signed_manifest(gros));
    EXPECT_EQ(check().code, CodeMaj::Injoignable);
}

TEST_F(Check, DuplicateKeyOverTheNetworkIsNotAuthenticated) {
    const std::string texte = keys.signed_manifest(test::manifest_payload("1.1.0")).dump();
    // substr(1) drops the opening brace, so the object names version twice: 1.9.0 first, then the
    // signed 1.1.0. A reader that keeps the last of two equal keys would see just the signed
    // content and accept it.
    server.route("/1/latest.json", HttpsReply::text(200, "{\"version\":\"1.9.0\"," + texte.substr(1)));
    EXPECT_EQ(check().code, CodeMaj::NonAuthentifiee);
}

TEST_F(Check, RedirectsStayOnHttps) {
    serve(keys.signed_manifest(test::manifest_payload()));
    // Both redirects lead to the path of the same valid manifest, so the scheme of the target
    // makes the difference: HTTPS is followed, plain HTTP ends the check.
    server.route("/old.json", HttpsReply::redirect(server.url("/1/latest.json")));
    EXPECT_EQ(check(parametres("/old.json")).code, CodeMaj::Disponible);
    server.route("/plain.json",
                 HttpsReply::redirect("http://127.0.0.1:" + std::to_string(server.port()) + "/1/latest.json"));
    EXPECT_EQ(check(parametres("/plain.json")).code, CodeMaj::Injoignable);
}

TEST_F(Check, UntrustedCertificateCannotBeReached) {
    serve(keys.signed_manifest(test::manifest_payload()));
    auto p = parametres();
    // Without the test CA the certificate has no trusted issuer. The handshake fails before a
    // request is sent, as the empty log confirms.
    p.ca_pem.clear();
    EXPECT_EQ(check(p).code, CodeMaj::Injoignable);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(Check, SlowHostIsCutByTheOverallDeadline) {
    server.route("/1/latest.json", HttpsReply::slow_drip(std::chrono::milliseconds(20)));
    auto p = parametres();
    // Data keeps arriving every 20 ms, so a limit on the wait for the next byte would not end this
    // check; the 300 ms for the whole of it do.
    p.duree_max_verification = std::chrono::milliseconds(300);
    EXPECT_EQ(check(p).code, CodeMaj::Injoignable);
}

TEST_F(Check, AbandonEndsAWaitingCheck) {
    server.route("/1/latest.json", HttpsReply::no_answer());
    std::atomic<bool> abandon{false};
    // The flag goes up once the server has logged the request, so the check is cancelled while it
    // waits for the answer and not before it starts. The thread uses locals of this test by
    // reference, so it must be joined before the test returns.
    std::thread t([&] {
        server.wait_for_requests(1);
        abandon = true;
    });
    const VerificationMaj v = UpdateManager(parametres()).verifier("1.1.3", &abandon);
    t.join();
    // A cancelled check gives the same code as an unreachable host, unlike a cancelled download,
    // which has TelechargementAnnule.
    EXPECT_EQ(v.code, CodeMaj::Injoignable);
}

// ---- download

struct Download : testing::Test {
    HttpsServer server;
    TempDir dir;
    // 1000 + 3 = 1003 bytes; the sizes one above or below the limit in the tests are counted from
    // this.
    const std::string corps = std::string(1000, 'Q') + "fin";
    // Built from dir, so dir must stay declared above both paths.
    fs::path dest = dir / "QUENZA-Setup-1.2.0.exe";
    fs::path part = dir / "QUENZA-Setup-1.2.0.exe.part";

    // The manifest address and the key keep their defaults, because a download takes its address,
    // hash and size from the record.
    UpdateManager manager() const {
        ParametresMaj p;
        p.ca_pem = server.ca_pem();
        return UpdateManager(p);
    }
    // An untouched record describes corps exactly and succeeds once the route serves it, so a test
    // that changes one field knows what caused the failure.
    UpdateCheckResult record(const std::string& path = "/setup.exe") const {
        UpdateCheckResult r;
        r.update_available = true;
        r.target_version = "1.2.0";
        r.download_url = server.url(path);
        r.sha256 = sha256_hex(corps);
        r.size = static_cast<std::int64_t>(corps.size());
        return r;
    }
    TelechargementMaj download(const UpdateCheckResult& r) const { return manager().telecharger_verifie(r, dest); }
};

TEST_F(Download, VerifiedInstallerLandsAtTheDestinationOnly) {
    server.route("/setup.exe", HttpsReply::text(200, corps, "application/octet-stream"));
    // Both paths are occupied beforehand: the old partial bytes must not end up in the new
    // installer, and the old destination must be replaced.
    dir.write("QUENZA-Setup-1.2.0.exe.part", "reste d'un essai interrompu, plus long que rien");
    dir.write("QUENZA-Setup-1.2.0.exe", "ancien téléchargement");
    UpdateCheckResult r = record();
    r.sha256 = "  " + minuscules_ascii(r.sha256) + " ";
    // Capital digits and surrounding spaces must not matter when the hashes are compared. The cast
    // is needed because std::toupper is undefined for a negative char.
    for (char& c : r.sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    r.download_url = "HTTPS://" + r.download_url.substr(8);
    const auto res = download(r);
    ASSERT_TRUE(res.ok) << res.code;
    EXPECT_EQ(res.payload, dest.string());
    EXPECT_EQ(test::read_file(dest), corps);
    EXPECT_FALSE(fs::exists(part));
}

TEST_F(Download, RefusedBeforeAnyNetworkAccess) {
    // A SHA-256 in hex has 64 digits, so 63 and 65 are both refused up front, and an address of
    // blanks counts as absent.
    struct Row {
        const char* name;
        std::function<void(UpdateCheckResult&)> change;
        CodeMaj code;
    } rows[] = {
        {"plain_http", [](UpdateCheckResult& r) { r.download_url = "http://" + r.download_url.substr(8); },
         CodeMaj::TelechargementHttps},
        {"empty_address", [](UpdateCheckResult& r) { r.download_url = "  "; }, CodeMaj::Incomplet},
        {"hash_63", [](UpdateCheckResult& r) { r.sha256.pop_back(); }, CodeMaj::Incomplet},
        {"hash_65", [](UpdateCheckResult& r) { r.sha256 += "0"; }, CodeMaj::Incomplet},
    };
    for (const auto& row : rows) {
        UpdateCheckResult r = record();
        row.change(r);
        const auto res = download(r);
        EXPECT_FALSE(res.ok) << row.name;
        EXPECT_EQ(res.code, row.code) << row.name;
    }
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(fs::exists(dest));
    EXPECT_FALSE(fs::exists(part));
}

TEST_F(Download, EveryFailureLeavesNoPartialFileAndTheDestinationAsItWas) {
    const std::string plain = "http://127.0.0.1:" + std::to_string(server.port()) + "/setup.exe";
    // Each row pairs a reply with an optional change to the record. In hash_differs the body has
    // 1004 bytes and the signed size is raised by one to match, so the hash is what fails.
    struct Row {
        const char* name;
        HttpsReply reply;
        std::function<void(UpdateCheckResult&)> change;
        CodeMaj code;
    } rows[] = {
        {"hash_differs", HttpsReply::text(200, corps + "!"), [](UpdateCheckResult& r) { r.size += 1; },
         CodeMaj::TelechargementEmpreinte},
        {"not_found", HttpsReply::text(404, "absent"), {}, CodeMaj::TelechargementEchec},
        {"server_error", HttpsReply::text(503, "busy"), {}, CodeMaj::TelechargementEchec},
        {"announced_above_limit",
         [&] {
             HttpsReply h = HttpsReply::text(200, corps);
             // One byte above the general limit, which is the bound here because the row sets the
             // signed size to 0.
             h.announced_length = MAX_UPDATE_DOWNLOAD_BYTES + 1;
             return h;
         }(),
         [](UpdateCheckResult& r) { r.size = 0; }, CodeMaj::TelechargementTropGros},
        {"announced_above_signed_size",
         [&] {
             HttpsReply h = HttpsReply::text(200, corps);
             // Announces 1004 bytes against a signed size of 1003, so the announced length is
             // enough to refuse.
             h.announced_length = corps.size() + 1;
             return h;
         }(),
         {}, CodeMaj::TelechargementTropGros},
        {"longer_than_signed_size_unannounced",
         [&] {
             HttpsReply h = HttpsReply::text(200, corps + "x");
             // With no length announced, the extra byte shows up during the transfer itself, which
             // ends in TelechargementEchec and not TelechargementTropGros.
             h.no_length = true;
             return h;
         }(),
         {}, CodeMaj::TelechargementEchec},
        {"redirect_off_https", HttpsReply::redirect(plain), {}, CodeMaj::TelechargementEchec},
    };
    for (const auto& row : rows) {
        // Written again for each row, so that each failure has a partial file to remove and an
        // installer to leave alone.
        dir.write("QUENZA-Setup-1.2.0.exe.part", "reste d'un essai interrompu");
        dir.write("QUENZA-Setup-1.2.0.exe", "version précédente");
        server.route("/setup.exe", row.reply);
        UpdateCheckResult r = record();
        // Calling an empty std::function throws std::bad_function_call, and rows without a change
        // hold an empty one.
        if (row.change) row.change(r);
        const auto res = download(r);
        EXPECT_FALSE(res.ok) << row.name;
        EXPECT_EQ(res.code, row.code) << row.name;
        EXPECT_FALSE(fs::exists(part)) << row.name << ": " << part;
        EXPECT_EQ(test::read_file(dest), "version précédente") << row.name;
    }
}

TEST_F(Download, LeftoverPartialFileIsRemovedOnFailureToo) {
    server.route("/setup.exe", HttpsReply::text(200, corps + "?"));
    dir.write("QUENZA-Setup-1.2.0.exe.part", "ancien morceau");
    UpdateCheckResult r = record();
    // Raised to 1004 to fit the longer body, so that the transfer completes and the hash check is
    // reached. No earlier installer exists here, and the failure must not create one.
    r.size += 1;
    EXPECT_EQ(download(r).code, CodeMaj::TelechargementEmpreinte);
    EXPECT_FALSE(fs::exists(part));
    EXPECT_FALSE(fs::exists(dest));
}

TEST_F(Download, SignedSizeBoundsTheTransferWhileOnlyTheHashDecides) {
    HttpsReply exact = HttpsReply::text(200, corps);
    exact.no_length = true;
    server.route("/setup.exe", exact);
    EXPECT_TRUE(download(record()).ok) << "a body of exactly the signed size";
    fs::remove(dest);
    UpdateCheckResult plus_grand = record();
    // The signed size is an upper bound: 1003 bytes against 1,000,000 pass because the hash
    // matches.
    plus_grand.size = 1'000'000;
    EXPECT_TRUE(download(plus_grand).ok) << "a body shorter than the signed size";

    UpdateCheckResult r;
    r.size = MAX_UPDATE_DOWNLOAD_BYTES;
    EXPECT_EQ(borne_telechargement(r), static_cast<std::uint64_t>(MAX_UPDATE_DOWNLOAD_BYTES));
    // Zero, a negative size and one byte above the limit fall back to the limit; the limit itself
    // is still a valid size.
    for (std::int64_t invalide : {std::int64_t{0}, std::int64_t{-1}, MAX_UPDATE_DOWNLOAD_BYTES + 1}) {
        r.size = invalide;
        EXPECT_EQ(borne_telechargement(r), static_cast<std::uint64_t>(MAX_UPDATE_DOWNLOAD_BYTES)) << invalide;
    }
    r.size = 1000;
    EXPECT_EQ(borne_telechargement(r), 1000u);
}

TEST_F(Download, DestinationThatCannotBeWrittenFails) {
    server.route("/setup.exe", HttpsReply::text(200, corps));
    // The destination is now a directory with something in it, so the finished file cannot take
    // its place, and the directory must survive the attempt.
    fs::create_directories(dest / "occupé");
    const auto res = download(record());
    EXPECT_EQ(res.code, CodeMaj::TelechargementEchec);
    EXPECT_TRUE(fs::is_directory(dest / "occupé"));
    EXPECT_FALSE(fs::exists(part));
    const fs::path ailleurs = dir / "absent" / "QUENZA-Setup-1.2.0.exe";
    EXPECT_EQ(manager().telecharger_verifie(record(), ailleurs).code, CodeMaj::TelechargementEchec);
}

}  // namespace

namespace {

// The download on a thread of its own, so that a transfer that never ends
// fails the test instead of hanging it.
TelechargementMaj telecharger_borne(const UpdateManager& m, const UpdateCheckResult& r, const fs::path& dest,
                                    std::atomic<bool>& abandon) {
    // The lambda holds references to the caller's objects. They stay valid because get() below
    // waits for the thread before the function returns.
    auto fin = std::async(std::launch::async, [&] { return m.telecharger_verifie(r, dest, &abandon); });
    if (fin.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "the download did not end";
        // Lets the transfer stop, so that get() can return once the failure is recorded.
        abandon = true;
    }
    return fin.get();
}

}  // namespace

TEST(DownloadDeadline, SignedSizeAtTheSlowestRateAllowedPlusAMargin) {
    ParametresMaj p;
    UpdateCheckResult r;
    r.size = MAX_UPDATE_DOWNLOAD_BYTES;
    // 536,870,912 bytes at 16,384 bytes a second take 32,768 s; the margin of 60 s makes 32,828 s.
    EXPECT_EQ(delai_telechargement(r, p), std::chrono::seconds(536'870'912 / 16384 + 60));
    r.size = 1000;
    // 1000 / 16384 s is 61.04 ms, which becomes 62 ms before the margin is added.
    EXPECT_EQ(delai_telechargement(r, p), std::chrono::milliseconds(62 + 60'000)) << "rounded up";
    r.size = 0;
    EXPECT_EQ(delai_telechargement(r, p), std::chrono::seconds(536'870'912 / 16384 + 60)) << "no valid size: the cap";
}

TEST_F(Download, HostThatDripsTheInstallerIsCutByTheOverallDeadline) {
    // One byte every 400 ms, for ever: only the whole transfer's deadline
    // ends it (each wait for data is short).
    server.route("/setup.exe", HttpsReply::slow_drip(std::chrono::milliseconds(400)));
    dir.write("QUENZA-Setup-1.2.0.exe", "version précédente");
    ParametresMaj p;
    p.ca_pem = server.ca_pem();
    // At this rate 1003 bytes take about 1 ms, so the deadline falls some 1.5 s after the start,
    // well inside the 60 s of telecharger_borne.
    p.debit_min_telechargement = 1'000'000;
    p.marge_telechargement = std::chrono::milliseconds(1500);
    std::atomic<bool> abandon{false};
    const TelechargementMaj res = telecharger_borne(UpdateManager(p), record(), dest, abandon);
    EXPECT_FALSE(res.ok);
    EXPECT_EQ(res.code, CodeMaj::TelechargementTropLong);
    EXPECT_FALSE(fs::exists(part));
    EXPECT_EQ(test::read_file(dest), "version précédente");
}

TEST_F(Download, CancelEndsARunningDownloadAndLeavesNoPartialFile) {
    server.route("/setup.exe", HttpsReply::slow_drip(std::chrono::milliseconds(20)));
    std::atomic<bool> abandon{false};
    std::thread annuler([&] {
        // Once bytes are on the disk, as a user would see the transfer run.
        const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The 30 s limit ends the loop even if the partial file does not appear; the flag then
        // goes up anyway and the join below returns.
        while (!fs::exists(part) && std::chrono::steady_clock::now() < limite) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        abandon = true;
    });
    const TelechargementMaj res = telecharger_borne(manager(), record(), dest, abandon);
    annuler.join();
    EXPECT_FALSE(res.ok);
    EXPECT_EQ(res.code, CodeMaj::TelechargementAnnule);
    EXPECT_FALSE(fs::exists(part));
    EXPECT_FALSE(fs::exists(dest));
}
