// The team folder written by another program while this one reads, saves,
// signs in and lists there. The other program (a thread here, and the same
// steps run inside the program's own file work through the fault seam, so
// that they land between its open and its use) replaces the plan file, the
// lock and the presence files by links (out of the share, to /dev/zero, to
// a folder, to nothing), FIFOs, folders, huge sparse, truncated, half-written
// or too deeply nested files, and moves the team folder and its sub-folders
// away, putting new ones, links or files in their place.
//
// It never deletes: whatever it takes away goes to a folder of its own, and
// every file it makes starts with a tag of its own. So at the end every byte
// is accounted for: each of its files is still somewhere with its bytes
// (unless the program may replace it: a stale lock, a file at this station's
// own presence name), each save reported done is somewhere with its bytes,
// nothing outside the share changed, and no lock or temporary of the program
// is left. A save during which the team folder was moved, its lock taken
// away or the plan replaced after the read is never reported done.
//
// Seeded and bounded. QUENZA_TEAM_RACE_ROUNDS runs more seeds,
// QUENZA_TEAM_RACE_OPS more operations per round, QUENZA_TEAM_RACE_SEED
// shifts the seeds.

#include "team/team_lock.h"
#include "team/team_store.h"

#include "support/plans.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_set>
#include <vector>

using namespace quenza;
using namespace quenza::team;
using quenza::test::TempDir;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::system_clock;
using quenza::test::plan_avec;

int nombre_env(const char* nom, int defaut) {
    const char* v = std::getenv(nom);
    return v && *v ? std::atoi(v) : defaut;
}

const IdentitePoste ID{"POSTE1", "jean", ""};
const std::string NOM_PRESENCE = _equipe_id_poste(ID) + ".json";
const std::vector<std::string> AUTRES_PRESENCES = {"AUTRE_marie.json", "TROIS_paul.json"};

// What a file of the share holds, without following a link or blocking:
// nothing for anything but a regular file.
std::optional<std::string> contenu_sans_lien(const fs::path& p, std::size_t max = 4 << 20) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string out(std::min<std::size_t>(static_cast<std::size_t>(st.st_size), max), '\0');
    std::size_t n = 0;
    while (n < out.size()) {
        const ssize_t r = ::read(fd, out.data() + n, out.size() - n);
        if (r <= 0) break;
        n += static_cast<std::size_t>(r);
    }
    ::close(fd);
    out.resize(n);
    return out;
}

// The tag "W" + seven digits near the start of a file of the other program.
std::string etiquette_de(std::string_view octets) {
    const std::string_view tete = octets.substr(0, 64);
    for (std::size_t i = 0; i + 8 <= tete.size(); ++i) {
        if (tete[i] != 'W') continue;
        bool chiffres = true;
        for (std::size_t k = 1; k < 8; ++k) chiffres = chiffres && tete[i + k] >= '0' && tete[i + k] <= '9';
        if (chiffres) return std::string(tete.substr(i, 8));
    }
    return {};
}

// Everything outside the share, as it stands: kinds, sizes, times, bytes.
std::map<std::string, std::string> etat_dehors(const fs::path& racine) {
    std::map<std::string, std::string> out;
    auto ajouter = [&](const fs::path& p) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0) return;
        std::string e = std::to_string(st.st_mode) + "|" + std::to_string(st.st_ino) + "|" +
                        std::to_string(st.st_size) + "|" + std::to_string(st.st_mtim.tv_sec) + "." +
                        std::to_string(st.st_mtim.tv_nsec) + "|";
        if (S_ISREG(st.st_mode)) e += contenu_sans_lien(p).value_or("?");
        out[p.string()] = e;
    };
    ajouter(racine);
    for (auto it = fs::recursive_directory_iterator(racine); it != fs::recursive_directory_iterator(); ++it) {
        ajouter(it->path());
    }
    return out;
}

// One file the other program made, as it must still be found.
struct Depot {
    std::string octets;         // its bytes (the first ones only, for a huge file)
    std::uintmax_t taille = 0;  // its size
    std::string ou;             // where it was put, for the message
    bool peut_disparaitre = false;
    bool verrou_frais = false;  // a live lock of another station
    std::int64_t date_s = 0;    // the program's clock when put there
};

// What the other program did during one save of the program, step by step.
struct PendantEnregistrement {
    bool actif = false;
    int phase = 0;  // 1: team folder opened, 2: lock held, 3: plan read, 4: written
    // The team folder the program opened, by its inode.
    ino_t equipe = 0;
    // The steps seen and what was done at them, for the message.
    std::string journal;
    bool dossier_deplace = false;
    bool verrou_change = false;
    bool plan_change = false;
};

class AutreProgramme {
public:
    AutreProgramme(const fs::path& racine, unsigned graine, std::atomic<std::int64_t>& horloge_s)
        : racine_(racine), rng_(graine), horloge_s_(horloge_s) {
        fs::create_directories(cimetiere());
        verrous_doux_ = rng_() % 2 == 0;
    }

    fs::path partage() const { return racine_ / "Partage"; }
    fs::path equipe() const { return partage() / "QUENZA_Equipe"; }
    fs::path dehors() const { return racine_ / "dehors"; }
    fs::path cimetiere() const { return racine_ / "cimetiere"; }

    // One step of its own, at any time.
    void un_pas() {
        std::lock_guard lock(m_);
        // A team folder that is not one is put back soon, as its owner would.
        for (const fs::path& d : {equipe(), equipe() / "postes", equipe() / "versions"}) {
            if (lieu_sur(d) && !dossier_reel(d) && rng_() % 3 == 0) {
                ecarter(d);
                ::mkdir(d.c_str(), 0777);
                return;
            }
        }
        const unsigned c = rng_() % 100;
        if (c < 35) {
            plan();
        } else if (c < 65) {
            verrou();
        } else if (c < 90) {
            presence();
        } else if (c < 97) {
            sous_dossier(rng_() % 2 ? "postes" : "versions");
        } else {
            dossier_equipe();
        }
    }

    // A step run inside the program's own file work, at `etape`.
    void dans_le_programme(EtapeEquipe etape, const fs::path& chemin) {
        std::lock_guard lock(m_);
        PendantEnregistrement& e = pendant_;
        // In a save, the first read step comes with the lock held, and the
        // plan is read when it returns.
        if (e.actif && etape == EtapeEquipe::Lire && e.phase == 1) e.phase = 2;
        // The lock's release comes after the save's last checks: from there
        // on nothing counts.
        if (e.actif && e.phase >= 1 && etape == EtapeEquipe::Supprimer) e.phase = 4;
        // What is done here counts only in the folder the program holds
        // (the other thread may have moved it just before it was opened).
        const bool le_sien = e.actif && e.phase >= 1 && e.phase < 4 && inode(equipe()) == e.equipe;
        if (e.actif) e.journal += " " + std::to_string(static_cast<int>(etape)) + ":" + chemin.filename().string();
        if (rng_() % 6 == 0) {
            const unsigned c = rng_() % 20 < 3 ? 0 : 1 + rng_() % 3;
            if (e.actif) e.journal += "[do " + std::to_string(c) + (le_sien ? " own" : "") + "]";
            if (c == 0) {
                // After the check that the folder stands: too late to see.
                if (dossier_equipe_deplace() && le_sien && etape != EtapeEquipe::Ecrire) e.dossier_deplace = true;
            } else if (c == 1) {
                if (verrou() && le_sien && e.phase >= 2) e.verrou_change = true;
            } else if (c == 2) {
                if (plan() && le_sien && e.phase >= 3) e.plan_change = true;
            } else {
                presence();
            }
        }
        // The team folder is opened right after its own step.
        if (e.actif && e.phase == 0 && etape == EtapeEquipe::Dossier && chemin == equipe()) {
            e.phase = 1;
            e.equipe = inode(equipe());
        }
        if (e.actif && etape == EtapeEquipe::Lire && e.phase == 2) e.phase = 3;
    }

    void debut_enregistrement() {
        std::lock_guard lock(m_);
        pendant_ = {};
        pendant_.actif = true;
    }
    PendantEnregistrement fin_enregistrement() {
        std::lock_guard lock(m_);
        PendantEnregistrement e = pendant_;
        pendant_ = {};
        return e;
    }
    std::map<std::string, Depot> depots() {
        std::lock_guard lock(m_);
        return depots_;
    }
    int pas() {
        std::lock_guard lock(m_);
        return static_cast<int>(depots_.size());
    }

private:
    // ---- one of its files

    std::string nouvelle_etiquette() {
        char b[16];
        std::snprintf(b, sizeof b, "W%07d", ++n_);
        return b;
    }

    static bool dossier_reel(const fs::path& p) {
        struct stat st {};
        return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    static ino_t inode(const fs::path& p) {
        struct stat st {};
        return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? st.st_ino : 0;
    }
    // `p` can be made without going through a link of its own making:
    // its folder, and the team folder above it, are real folders.
    bool lieu_sur(const fs::path& p) const {
        return dossier_reel(p.parent_path()) && (p.parent_path() == partage() || dossier_reel(equipe()));
    }

    // Whatever stands at `p` goes to its own folder; true when something was there.
    bool ecarter(const fs::path& p) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0) return false;
        const fs::path cible = cimetiere() / ("c" + std::to_string(++n_));
        if (::rename(p.c_str(), cible.c_str()) != 0) return false;
        // A station holding the lock of a team folder moved away releases it
        // there (else a save that still holds that folder waits it out).
        if (S_ISDIR(st.st_mode)) ecarter(cible / "plan_equipe.lock");
        return true;
    }

    std::string texte_plan(const std::string& e) {
        const unsigned v = rng_() % 8;
        const std::string revision = v == 0   ? "\"9223372036854775807\""
                                     : v == 1 ? "[1]"
                                              : std::to_string(rng_() % 40);
        return "{\"_w\": \"" + e + "\", \"version\": 2, \"revision\": " + revision +
               ", \"plan\": {\"version\": 1, \"actif\": true, \"sans_regle\": \"quenza\", \"regles\": "
               "[{\"dossier\": \"" + e + "\", \"mots\": \"x\", \"type\": \"all\", \"annee\": false, \"mois\": false}]}, "
               "\"code\": null, \"modifie_le\": \"2020-01-01T00:00:00\", \"modifie_par\": \"AUTRE\"}";
    }

    std::string texte_presence(const std::string& e, const std::string& nom) {
        return "{\"_w\": \"" + e + "\", \"id\": \"" + nom.substr(0, nom.size() - 5) +
               "\", \"poste\": \"AUTRE\", \"utilisateur\": \"marie\", \"vu\": \"2026-01-01T00:00:00\", \"plan\": \"\"}";
    }

    // A regular file of `octets`, made at `p`, with the given modification
    // time (the program's clock) when not zero; true when made.
    bool fichier(const fs::path& p, const std::string& e, const std::string& octets, bool moitie,
                 std::uintmax_t taille_creuse, std::int64_t mtime_s, Depot d) {
        const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        std::size_t premier = moitie ? octets.size() / 2 : octets.size();
        bool ok = ::write(fd, octets.data(), premier) == static_cast<ssize_t>(premier);
        if (moitie) {
            // Half a file for a while, as a slow copy leaves it.
            ::usleep(static_cast<useconds_t>(rng_() % 3000));
            ok = ok && ::write(fd, octets.data() + premier, octets.size() - premier) ==
                           static_cast<ssize_t>(octets.size() - premier);
        }
        if (taille_creuse) ok = ok && ::ftruncate(fd, static_cast<off_t>(taille_creuse)) == 0;
        if (mtime_s) {
            const struct timespec t[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(mtime_s), 0}};
            ::futimens(fd, t);
        }
        ::close(fd);
        if (!ok) std::abort();
        d.octets = octets;
        d.taille = taille_creuse ? taille_creuse : octets.size();
        d.ou = p.string();
        d.date_s = horloge_s_.load();
        depots_[e] = d;
        dernier_ = e;
        return true;
    }

    // Puts what `faire` makes at the name `p`, in one step when something
    // stands there (the old entry goes to its own folder). True when the
    // entry at `p` changed.
    bool remplacer(const fs::path& p, const std::function<bool(const fs::path&)>& faire) {
        if (!lieu_sur(p)) return false;
        const fs::path prepare = p.parent_path() / (".w" + std::to_string(++n_));
        dernier_.clear();
        if (!faire(prepare)) return false;
        const auto it = depots_.find(dernier_);
        if (it != depots_.end()) it->second.ou = p.string() + " (from " + prepare.filename().string() + ")";
        if (::renameat2(AT_FDCWD, prepare.c_str(), AT_FDCWD, p.c_str(), RENAME_EXCHANGE) == 0) {
            ecarter(prepare);
            return true;
        }
        if (::renameat2(AT_FDCWD, prepare.c_str(), AT_FDCWD, p.c_str(), RENAME_NOREPLACE) == 0) return true;
        if (it != depots_.end()) it->second.ou += " moved away unused";
        ecarter(prepare);
        return false;
    }

    // Something hostile or broken in place of `p`, a file of kind `sorte`.
    bool hostile(const fs::path& p, int sorte, bool peut_disparaitre) {
        const unsigned c = rng_() % 9;
        const std::string e = nouvelle_etiquette();
        Depot d;
        d.peut_disparaitre = peut_disparaitre;
        switch (c) {
            case 0: {
                const fs::path cible = rng_() % 2 ? dehors() / "secret.json"
                                     : rng_() % 2 ? fs::path("/dev/zero")
                                                  : dehors();
                return remplacer(p, [&](const fs::path& q) { return ::symlink(cible.c_str(), q.c_str()) == 0; });
            }
            case 1:
                return remplacer(p, [&](const fs::path& q) { return ::mkfifo(q.c_str(), 0644) == 0; });
            case 2:
                return remplacer(p, [&](const fs::path& q) {
                    // A folder with a file of its own inside.
                    if (::mkdir(q.c_str(), 0777) != 0) return false;
                    Depot dedans;
                    return fichier(q / "dedans.txt", e, e + " dedans", false, 0, 0, dedans);
                });
            case 3:
                return remplacer(p, [&](const fs::path& q) {
                    return fichier(q, e, e + " creux", false, rng_() % 2 ? (3ull << 30) : (1u << 20) + 1, 0, d);
                });
            case 4: {
                // Nested past any sane depth, within the size limit.
                std::string t = "{\"_w\": \"" + e + "\", \"plan\": ";
                const std::size_t n = 20'000 + rng_() % 200'000;
                t.append(n, '[');
                if (rng_() % 2) t.append(n, ']').append("}");
                return remplacer(p, [&](const fs::path& q) { return fichier(q, e, t, false, 0, 0, d); });
            }
            case 5: {
                std::string t = sorte == 0 ? texte_plan(e) : texte_presence(e, p.filename().string());
                // Cut anywhere after the tag.
                t.resize(24 + rng_() % (t.size() - 24));
                return remplacer(p, [&](const fs::path& q) { return fichier(q, e, t, false, 0, 0, d); });
            }
            case 6: {
                const std::string t = (rng_() % 2 ? "\xEF\xBB\xBF" : "") + std::string("{\"_w\": \"") + e +
                                      "\", \"revision\": 3, \"x\": \"\xff\"}";
                return remplacer(p, [&](const fs::path& q) { return fichier(q, e, t, false, 0, 0, d); });
            }
            case 7: {
                // Written in place, half of it first.
                if (!lieu_sur(p)) return false;
                const bool avant = ecarter(p);
                const std::string t = sorte == 0 ? texte_plan(e) : texte_presence(e, p.filename().string());
                return fichier(p, e, t, true, 0, 0, d) || avant;
            }
            default:
                return lieu_sur(p) && ecarter(p);
        }
    }

    // ---- its steps on each name

    bool plan() {
        const fs::path p = equipe() / "plan_equipe.json";
        if (rng_() % 10 < 7) {
            const std::string e = nouvelle_etiquette();
            Depot d;
            const std::string t = texte_plan(e);
            return remplacer(p, [&](const fs::path& q) { return fichier(q, e, t, false, 0, 0, d); });
        }
        return hostile(p, 0, false);
    }

    bool verrou() {
        const fs::path p = equipe() / "plan_equipe.lock";
        const unsigned c = rng_() % 10;
        if (c < 4) return lieu_sur(p) && ecarter(p);  // released, or taken away from its holder
        if (c < 7 || verrous_doux_) {
            // Another station's lock: live, or, when the round allows it,
            // left behind long ago or dated far ahead.
            const std::int64_t maintenant = horloge_s_.load();
            const unsigned age = verrous_doux_ ? 0 : rng_() % 3;
            const std::string e = nouvelle_etiquette();
            Depot d;
            // A stale lock is broken; when stale ones come and go, a live
            // one that took its place in between may go with it (its holder
            // then finds its lock gone and fails its save).
            d.verrou_frais = age == 0;
            d.peut_disparaitre = age != 0 || !verrous_doux_;
            const std::int64_t mtime = age == 0 ? maintenant : age == 1 ? maintenant - 3600 : maintenant + 3600;
            const std::string t = "{\"_w\": \"" + e + "\", \"poste\": \"AUTRE\"}";
            return remplacer(p, [&](const fs::path& q) { return fichier(q, e, t, false, 0, mtime, d); });
        }
        return hostile(p, 1, true);
    }

    bool presence() {
        const bool la_mienne = rng_() % 3 == 0;
        const std::string nom = la_mienne ? NOM_PRESENCE : AUTRES_PRESENCES[rng_() % AUTRES_PRESENCES.size()];
        const fs::path p = equipe() / "postes" / nom;
        if (rng_() % 10 < 6) {
            const std::string e = nouvelle_etiquette();
            Depot d;
            d.peut_disparaitre = la_mienne;
            const std::string t = texte_presence(e, nom);
            return remplacer(p, [&](const fs::path& q) { return fichier(q, e, t, false, 0, 0, d); });
        }
        return hostile(p, 1, la_mienne);
    }

    // A folder of the team folder (or the team folder itself) moved away,
    // and a new one, a link out of the share or a file in its place.
    bool changer_dossier(const fs::path& p) {
        const unsigned c = rng_() % 4;
        if (!lieu_sur(p)) return false;
        if (c == 0) {
            return remplacer(p, [&](const fs::path& q) { return ::mkdir(q.c_str(), 0777) == 0; });
        }
        if (c == 1) {
            return remplacer(p, [&](const fs::path& q) { return ::symlink(dehors().c_str(), q.c_str()) == 0; });
        }
        if (c == 2) {
            const std::string e = nouvelle_etiquette();
            Depot d;
            return remplacer(p, [&](const fs::path& q) { return fichier(q, e, e + " fichier", false, 0, 0, d); });
        }
        // Deleted (moved away) and made again, empty.
        const bool avant = ecarter(p);
        return ::mkdir(p.c_str(), 0777) == 0 || avant;
    }

    bool sous_dossier(const std::string& nom) {
        if (!dossier_reel(equipe())) return false;
        if (!dossier_reel(equipe() / nom) && rng_() % 2) {
            ecarter(equipe() / nom);
            return ::mkdir((equipe() / nom).c_str(), 0777) == 0;
        }
        return changer_dossier(equipe() / nom);
    }

    bool dossier_equipe() {
        if (!dossier_reel(equipe()) && rng_() % 3 != 0) {
            ecarter(equipe());
            return ::mkdir(equipe().c_str(), 0777) == 0;
        }
        return changer_dossier(equipe());
    }

    // The team folder moved away and made again (empty or with a plan of
    // its own), between two steps of the program.
    bool dossier_equipe_deplace() {
        if (!dossier_reel(equipe())) return false;
        if (!ecarter(equipe())) return false;
        ::mkdir(equipe().c_str(), 0777);
        if (rng_() % 2) plan();
        return true;
    }

    std::mutex m_;
    fs::path racine_;
    std::mt19937 rng_;
    std::atomic<std::int64_t>& horloge_s_;
    // A round where every lock it puts is a live one: then none of them may
    // ever be removed by the program (no stale lock is there to break).
    bool verrous_doux_ = false;
    int n_ = 0;
    std::string dernier_;
    std::map<std::string, Depot> depots_;
    PendantEnregistrement pendant_;
};

struct Sauvegarde {
    std::string octets;
    std::string quoi;
};

void une_manche(unsigned graine, int operations) {
    TempDir dir;
    const fs::path racine = dir.path();
    fs::create_directories(racine / "Partage");
    dir.write("dehors/secret.json",
              R"({"revision": 4, "plan": {"regles": [{"dossier": "DEHORS", "mots": "x"}]}, "modifie_par": "DEHORS"})");
    dir.write("dehors/presence.json", R"({"id": "DEHORS", "poste": "DEHORS", "vu": "2099-01-01T00:00:00"})");
    dir.write("dehors/dossier/note.txt", "à l'utilisateur");
    const std::map<std::string, std::string> dehors_avant = etat_dehors(racine / "dehors");

    std::atomic<std::int64_t> horloge_s{
        std::chrono::duration_cast<std::chrono::seconds>(Clock::now().time_since_epoch()).count()};
    AutreProgramme autre(racine, graine, horloge_s);
    const fs::path partage = autre.partage();

    std::atomic<bool> fin{false};
    std::thread fil([&] {
        std::mt19937 r(graine * 7 + 1);
        while (!fin.load()) {
            autre.un_pas();
            ::usleep(static_cast<useconds_t>(r() % 3000));
        }
    });
    // Stopped on every way out, a failed assertion included.
    struct Arret {
        std::atomic<bool>& fin;
        std::thread& fil;
        ~Arret() {
            fin = true;
            if (fil.joinable()) fil.join();
        }
    } arret{fin, fil};
    ScopedFauteEquipe seam([&](EtapeEquipe etape, const fs::path& chemin) {
        autre.dans_le_programme(etape, chemin);
        return std::error_code{};
    });

    std::mt19937 rng(graine);
    std::vector<Sauvegarde> faites;
    std::map<std::string, int> issues;
    std::optional<RevisionStamp> base;
    const Maintenant maintenant = [&] { return Clock::time_point(std::chrono::seconds(horloge_s.load())); };
    auto verifier_record = [&](const TeamPlanRecord& r, const std::string& ou) {
        const std::string dossier = r.plan.regles.empty() ? std::string() : r.plan.regles[0].dossier;
        EXPECT_NE(dossier, "DEHORS") << ou << ": a file outside the share was read";
        if (dossier.starts_with("S")) {
            EXPECT_EQ(r.modifie_par, ID.modifie_par()) << ou;
        } else if (dossier.starts_with("W")) {
            EXPECT_EQ(r.modifie_par, "AUTRE") << ou;
        }
    };

    for (int i = 0; i < operations; ++i) {
        // At about the other program's pace, so that each sees the other's work.
        ::usleep(static_cast<useconds_t>(rng() % 3000));
        horloge_s += 1;
        const unsigned c = rng() % 100;
        if (c < 45) {
            char nom[16];
            std::snprintf(nom, sizeof nom, "S%05d", i);
            DemandeEcriture d;
            d.dossier = partage;
            d.plan = plan_avec(nom);
            const unsigned b = rng() % 10;
            if (b < 5) d.base = base;
            d.creation = b == 9 && rng() % 2;
            autre.debut_enregistrement();
            const IssueEcriture r = _equipe_ecrire(d, ID, maintenant);
            const PendantEnregistrement pendant = autre.fin_enregistrement();
            const std::string quoi = std::string("save ") + nom + " -> " + (r.ok ? "ok" : r.erreur) + " " + r.raison +
                                     " steps" + pendant.journal;
            const std::size_t sep = r.raison.rfind(" : ");
            ++issues[(r.ok ? std::string("ok") : r.erreur) + (pendant.dossier_deplace ? "+dossier" : "") +
                     (pendant.verrou_change ? "+verrou" : "") + (pendant.plan_change ? "+plan" : "") + " (" +
                     (sep == std::string::npos ? r.raison : r.raison.substr(sep + 3)) + ")"];
            if (r.ok) {
                ASSERT_TRUE(r.ecrit) << quoi;
                EXPECT_EQ(r.ecrit->plan.regles.at(0).dossier, nom) << quoi;
                faites.push_back({dump_json(record_fichier(*r.ecrit)), quoi});
                base = _equipe_revision(&*r.ecrit);
            } else if (r.conflit) {
                verifier_record(*r.conflit, quoi);
                base = _equipe_revision(&*r.conflit);
            }
            EXPECT_FALSE(r.ok && pendant.dossier_deplace) << quoi << ": the team folder was moved meanwhile";
            EXPECT_FALSE(r.ok && pendant.verrou_change) << quoi << ": the lock was taken away meanwhile";
            EXPECT_FALSE(r.ok && pendant.plan_change) << quoi << ": the plan was replaced after the read";
            // Never a lock of its own left behind.
            const std::optional<std::string> v = contenu_sans_lien(autre.equipe() / "plan_equipe.lock");
            EXPECT_FALSE(v && v->find("\"POSTE1\"") != std::string::npos) << quoi << ": its lock was left";
        } else if (c < 65) {
            const LecturePlan l = lire_plan_equipe(partage);
            if (l.issue == IssuePlan::Lu) {
                ASSERT_TRUE(l.record);
                verifier_record(*l.record, "read");
                if (rng() % 2) base = _equipe_revision(&*l.record);
            }
        } else if (c < 80) {
            (void)ecrire_presence(partage, ID, record_presence(ID, nullptr, heure_iso_locale(maintenant())));
        } else if (c < 93) {
            for (const PresencePoste& p : _equipe_postes(partage)) {
                EXPECT_TRUE(p.record.is_object());
                EXPECT_NE(p.record.value("id", std::string()), "DEHORS") << "a presence outside the share was listed";
                EXPECT_TRUE(nom_presence_valide(p.fichier)) << p.fichier;
            }
        } else {
            (void)retirer_presence(partage, NOM_PRESENCE);
        }
    }
    fin = true;
    fil.join();
    if (std::getenv("QUENZA_TEAM_RACE_TRACE")) {
        for (const auto& [k, n] : issues) std::fprintf(stderr, "seed %u: %d saves %s\n", graine, n, k.c_str());
    }

    // ---- every byte accounted for
    EXPECT_EQ(etat_dehors(racine / "dehors"), dehors_avant) << "something outside the share changed";

    std::unordered_set<std::string> contenus;
    std::map<std::string, std::vector<std::pair<std::uintmax_t, std::string>>> par_etiquette;
    std::vector<std::string> restes;
    const std::string pid = "." + std::to_string(::getpid()) + ".";
    for (auto it = fs::recursive_directory_iterator(racine); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& p = it->path();
        if (p.string().starts_with((racine / "dehors").string() + "/")) continue;
        const std::string nom = p.filename().string();
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        const std::optional<std::string> octets = contenu_sans_lien(p);
        if (!octets) continue;
        // Its own temporaries and the files telling a read-only share (a
        // file of the other program swapped in under such a name is not).
        if (nom.find(pid) != std::string::npos && (nom.ends_with(".tmp") || nom.ends_with(".essai")) &&
            etiquette_de(*octets).empty()) {
            restes.push_back(p.string());
        }
        if (static_cast<std::uintmax_t>(st.st_size) == octets->size()) contenus.insert(*octets);
        const std::string e = etiquette_de(*octets);
        if (!e.empty()) par_etiquette[e].push_back({static_cast<std::uintmax_t>(st.st_size), *octets});
    }
    EXPECT_EQ(restes, std::vector<std::string>{}) << "temporaries of the program left behind";

    for (const Sauvegarde& s : faites) {
        EXPECT_TRUE(contenus.count(s.octets)) << s.quoi << ": reported saved, found nowhere";
    }
    const std::int64_t fin_s = horloge_s.load();
    int perdus = 0;
    for (const auto& [e, d] : autre.depots()) {
        if (d.peut_disparaitre) continue;
        // A live lock left standing long enough turns stale, and goes.
        if (d.verrou_frais && fin_s - d.date_s > static_cast<std::int64_t>(AGE_VERROU_ABANDONNE.count()) - 5) continue;
        auto it = par_etiquette.find(e);
        bool trouve = false;
        if (it != par_etiquette.end()) {
            for (const auto& [taille, octets] : it->second) {
                const bool creux = d.taille != d.octets.size();
                trouve = trouve || (taille == d.taille && (creux ? octets.starts_with(d.octets) : octets == d.octets));
            }
        }
        if (!trouve && ++perdus <= 10) {
            ADD_FAILURE() << "a file of the other program was lost or changed: " << e << " put at " << d.ou
                          << (it == par_etiquette.end() ? " (no file with its tag)" : " (bytes changed)");
        }
    }
    EXPECT_EQ(perdus, 0);
    EXPECT_GT(autre.pas(), 0);
}

}  // namespace

TEST(TeamRace, SavesReadsAndPresenceWhileAnotherProgramRewritesTheTeamFolder) {
    const int manches = std::max(1, nombre_env("QUENZA_TEAM_RACE_ROUNDS", 2));
    const int operations = std::max(1, nombre_env("QUENZA_TEAM_RACE_OPS", 120));
    const unsigned decalage = static_cast<unsigned>(nombre_env("QUENZA_TEAM_RACE_SEED", 0));
    for (int m = 0; m < manches; ++m) {
        const unsigned graine = decalage + static_cast<unsigned>(m) + 1;
        SCOPED_TRACE("seed " + std::to_string(graine));
        une_manche(graine, operations);
        if (HasFatalFailure()) return;
    }
}
