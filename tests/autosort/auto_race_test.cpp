// Batches of the automatic sort raced by another program writing the watched
// folder and the destination at the same time (a child process: creates,
// appends, truncates, renames, swaps, deletes, puts a link, a folder or a
// FIFO in a file's place, a link in a destination folder's place). Each
// content the writer leaves carries a tag of its own, so that at the end
// every byte on disk is accounted for: nothing it left is missing, nothing
// is mixed or stale, the journal names what is there, nothing outside was
// touched, and an undo of everything puts back what it can, over nothing.
//
// What is allowed besides: a file deleted while its move ran may be filed
// all the same, with what it held when copied; a copy across volumes may
// stay beside a file renamed or changed while it took its place, as when a
// deletion fails, and after a kill beside a source written to before the
// start looked; bytes written after a move's deletion through a descriptor
// opened before it go with the file; and after a kill, what went into a
// destination folder the writer moved away is out of the settling's reach.
//
// Seeded and bounded. Locally, QUENZA_SOAK_ROUNDS runs more seeds,
// QUENZA_SOAK_OPS gives the writer more operations per round and
// QUENZA_SOAK_TRACE prints what both sides did; QUENZA_SOAK_FIRST starts
// at a later round, to run other seeds.

#include "autosort/auto_engine.h"
#include "autosort/auto_undo.h"
#include "autosort/auto_wal.h"
#include "autosort/auto_worker.h"
#include "autosort/kill_points.h"
#include "platform/os.h"
#include "sorting/fake_operation_context.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

namespace fs = std::filesystem;
using namespace quenza;
using namespace quenza::autosort;
using quenza::test::TempDir;

namespace {

const std::vector<std::string> NOMS = {"a.txt", "b.txt", "c.txt", "d.txt", "e.bin", "f.bin", "g.bin", "h.txt"};
const std::vector<std::string> SOUS_DOSSIERS = {"Docs", "Autres"};

std::string sous_dossier_de(const std::string& nom) { return nom.ends_with(".txt") ? "Docs" : "Autres"; }

// `c` is what a file of content `r` held at some time: the writer only
// ever appends ";A<n>" to a file it keeps.
bool version_de(const std::string& c, const std::string& r) {
    return r.compare(0, c.size(), c) == 0 && (r.size() == c.size() || r.compare(c.size(), 2, ";A") == 0);
}

std::string lire(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Every regular file below `racine`, never through a link, with its bytes.
std::map<std::string, std::string> fichiers(const fs::path& racine) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(racine, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->symlink_status().type() == fs::file_type::regular) {
            out[it->path().string()] = lire(it->path());
        }
    }
    return out;
}

// What is outside: names, kinds and bytes.
std::map<std::string, std::string> etat_exterieur(const fs::path& racine) {
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(racine); it != fs::recursive_directory_iterator(); ++it) {
        const auto t = it->symlink_status().type();
        out[it->path().string()] = t == fs::file_type::regular ? lire(it->path()) : std::to_string(static_cast<int>(t));
    }
    return out;
}

// ---- the other program

struct Instance {
    std::string contenu;
    bool vivant = true;
    // Gone by the writer's delete, not by its writing over.
    bool supprime = false;
    std::set<std::string> noms;  // names it had in the watched folder
};

class Ecrivain {
public:
    Ecrivain(fs::path w, fs::path d, fs::path dehors, unsigned graine, int operations)
        : w_(std::move(w)), d_(std::move(d)), dehors_(std::move(dehors)), rng_(graine), operations_(operations) {}

    // Runs in the child; writes its account to `compte` and ends.
    [[noreturn]] void courir(const fs::path& compte) {
        for (int i = 0; i < operations_; ++i) {
            une_operation();
            ::usleep(static_cast<useconds_t>(rng_() % 1500));
        }
        // Whatever stands in a destination folder's place goes, as the
        // program that put it there would leave.
        for (const auto& s : SOUS_DOSSIERS) {
            struct stat st {};
            if (::lstat((d_ / s).c_str(), &st) == 0 && S_ISLNK(st.st_mode)) ::unlink((d_ / s).c_str());
        }
        std::ofstream out(compte, std::ios::binary);
        for (const auto& inst : instances_) {
            out << (inst.vivant ? 'V' : inst.supprime ? 'S' : 'M') << '\t';
            for (const auto& n : inst.noms) out << n << '|';
            out << '\t' << inst.contenu << '\n';
        }
        out.close();
        ::_exit(0);
    }

private:
    std::string nom() { return NOMS[rng_() % NOMS.size()]; }

    std::string nouveau_contenu() {
        std::string c = "T" + std::to_string(++etiquette_) + ":";
        const std::size_t taille = rng_() % 8 == 0 ? 40'000 + rng_() % 200'000 : rng_() % 64;
        c.append(taille, static_cast<char>('a' + etiquette_ % 26));
        return c;
    }

    // The instance of the file open on `fd`, by its inode.
    int instance_de(int fd) {
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
        auto it = par_inode_.find(st.st_ino);
        return it == par_inode_.end() ? -1 : it->second;
    }

    int instance_a(const fs::path& p, struct stat& st) {
        if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
        auto it = par_inode_.find(st.st_ino);
        return it == par_inode_.end() ? -1 : it->second;
    }

    void creer(const fs::path& dossier, const std::string& n, const std::string& contenu, bool dans_w) {
        const int dfd = ::open(dossier.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (dfd < 0) return;
        const int fd = ::openat(dfd, n.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        ::close(dfd);
        if (fd < 0) return;
        struct stat st {};
        ::fstat(fd, &st);
        Instance inst;
        inst.contenu = contenu;
        if (dans_w) inst.noms.insert(n);
        instances_.push_back(inst);
        par_inode_[st.st_ino] = static_cast<int>(instances_.size()) - 1;
        if (::write(fd, contenu.data(), contenu.size()) != static_cast<ssize_t>(contenu.size())) std::abort();
        // Files come with their own times, long before the sort sees them
        // (it files only what stayed unchanged for a while).
        const struct timespec temps[2] = {{0, UTIME_OMIT}, {st.st_mtim.tv_sec - 3600 - static_cast<long>(rng_() % 100000), 0}};
        ::futimens(fd, temps);
        ::close(fd);
        trace("created #" + std::to_string(instances_.size() - 1) + " " + contenu.substr(0, 6) + " at " +
              (dossier / n).string());
    }

    std::string contenu_existant() {
        std::vector<int> vivants;
        for (std::size_t i = 0; i < instances_.size(); ++i)
            if (instances_[i].vivant) vivants.push_back(static_cast<int>(i));
        if (vivants.empty()) return nouveau_contenu();
        return instances_[vivants[rng_() % vivants.size()]].contenu;
    }

    // A move to another volume copies a file, checks it is unchanged, then
    // deletes it: bytes written through a descriptor opened before that
    // deletion and written after it go with the file, and its copy keeps
    // what it held before. No deletion can see what is not written yet.
    static bool ecrit_dans_un_fichier_supprime(int fd) {
        struct stat st {};
        return ::fstat(fd, &st) == 0 && st.st_nlink == 0;
    }

    void trace(const std::string& t) {
        if (std::getenv("QUENZA_SOAK_TRACE")) std::fprintf(stderr, "writer: %s\n", t.c_str());
    }

    void une_operation() {
        const unsigned choix = rng_() % 100;

        const fs::path p = w_ / nom();
        struct stat st {};
        if (choix < 25) {
            creer(w_, p.filename().string(), nouveau_contenu(), true);
        } else if (choix < 35) {
            creer(w_, p.filename().string(), contenu_existant(), true);
        } else if (choix < 43) {
            const std::string n = nom();
            creer(d_ / sous_dossier_de(n), n, rng_() % 2 ? contenu_existant() : nouveau_contenu(), false);
        } else if (choix < 55) {
            const int fd = ::open(p.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) return;
            const int i = instance_de(fd);
            if (i >= 0) {
                const std::string ajout = ";A" + std::to_string(++etiquette_);
                if (::write(fd, ajout.data(), ajout.size()) == static_cast<ssize_t>(ajout.size())) {
                    if (ecrit_dans_un_fichier_supprime(fd)) {
                        trace("appended " + ajout + " to #" + std::to_string(i) + " deleted meanwhile");
                    } else {
                        instances_[i].contenu += ajout;
                        trace("appended " + ajout + " to #" + std::to_string(i) + " at " + p.string());
                    }
                }
            }
            ::close(fd);
        } else if (choix < 62) {
            const int fd = ::open(p.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) return;
            const int i = instance_de(fd);
            if (i >= 0) {
                struct stat sf {};
                ::fstat(fd, &sf);
                instances_[i].vivant = false;
                Instance neuve;
                neuve.contenu = nouveau_contenu();
                trace("truncated #" + std::to_string(i) + " at " + p.string() + " for #" +
                      std::to_string(instances_.size()) + " " + neuve.contenu.substr(0, 6));
                neuve.noms = instances_[i].noms;
                instances_.push_back(neuve);
                par_inode_[sf.st_ino] = static_cast<int>(instances_.size()) - 1;
                if (::write(fd, neuve.contenu.data(), neuve.contenu.size()) !=
                    static_cast<ssize_t>(neuve.contenu.size()))
                    std::abort();
                if (ecrit_dans_un_fichier_supprime(fd)) {
                    // Filed with what it held before.
                    instances_[i].vivant = true;
                    instances_.back().vivant = false;
                    instances_.back().supprime = true;
                    trace("truncated #" + std::to_string(i) + " deleted meanwhile");
                }
            }
            ::close(fd);
        } else if (choix < 70) {
            const fs::path q = w_ / nom();
            const int i = instance_a(p, st);
            if (i >= 0 && ::renameat2(AT_FDCWD, p.c_str(), AT_FDCWD, q.c_str(), RENAME_NOREPLACE) == 0) {
                instances_[i].noms.insert(q.filename().string());
                trace("renamed #" + std::to_string(i) + " to " + q.string());
            }
        } else if (choix < 76) {
            const fs::path q = w_ / nom();
            struct stat sq {};
            const int i = instance_a(p, st);
            const int j = instance_a(q, sq);
            if (i >= 0 && j >= 0 && i != j &&
                ::renameat2(AT_FDCWD, p.c_str(), AT_FDCWD, q.c_str(), RENAME_EXCHANGE) == 0) {
                instances_[i].noms.insert(q.filename().string());
                instances_[j].noms.insert(p.filename().string());
                trace("swapped #" + std::to_string(i) + " and #" + std::to_string(j) + " at " + p.string() + ", " +
                      q.string());
            }
        } else if (choix < 84) {
            const int i = instance_a(p, st);
            if (i >= 0 && ::unlink(p.c_str()) == 0) {
                instances_[i].vivant = false;
                instances_[i].supprime = true;
                trace("deleted #" + std::to_string(i) + " at " + p.string());
            }
        } else if (choix < 94) {
            // Something that is no file takes the name.
            const int i = instance_a(p, st);
            if (::lstat(p.c_str(), &st) == 0) {
                if (i < 0 || ::unlink(p.c_str()) != 0) {
                    if (!S_ISREG(st.st_mode)) S_ISDIR(st.st_mode) ? ::rmdir(p.c_str()) : ::unlink(p.c_str());
                    return;
                }
                instances_[i].vivant = false;
                instances_[i].supprime = true;
                trace("replaced #" + std::to_string(i) + " at " + p.string());
            }
            switch (rng_() % 4) {
                case 0: ::symlink((dehors_ / "secret.txt").c_str(), p.c_str()); break;
                case 1: ::symlink(dehors_.c_str(), p.c_str()); break;
                case 2: ::mkdir(p.c_str(), 0755); break;
                default: ::mkfifo(p.c_str(), 0644); break;
            }
        } else {
            // A destination folder moved away and a link to outside put in
            // its place, or that link removed again.
            const fs::path s = d_ / SOUS_DOSSIERS[rng_() % SOUS_DOSSIERS.size()];
            if (::lstat(s.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
                ::unlink(s.c_str());
            } else if (::lstat(s.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                const fs::path ailleurs = d_ / ("Range" + std::to_string(++etiquette_));
                if (::rename(s.c_str(), ailleurs.c_str()) == 0) ::symlink(dehors_.c_str(), s.c_str());
                trace("moved " + s.string() + " to " + ailleurs.string());
            }
        }
    }

    fs::path w_, d_, dehors_;
    std::mt19937 rng_;
    int operations_;
    int etiquette_ = 0;
    std::vector<Instance> instances_;
    std::map<ino_t, int> par_inode_;
};

struct Compte {
    std::vector<Instance> instances;
};

Compte lire_compte(const fs::path& p) {
    Compte c;
    std::ifstream in(p, std::ios::binary);
    std::string ligne;
    while (std::getline(in, ligne)) {
        const auto t1 = ligne.find('\t');
        const auto t2 = ligne.find('\t', t1 + 1);
        Instance inst;
        inst.vivant = ligne[0] == 'V';
        inst.supprime = ligne[0] == 'S';
        std::stringstream noms(ligne.substr(t1 + 1, t2 - t1 - 1));
        std::string n;
        while (std::getline(noms, n, '|'))
            if (!n.empty()) inst.noms.insert(n);
        inst.contenu = ligne.substr(t2 + 1);
        c.instances.push_back(inst);
    }
    return c;
}

// ---- one round

struct Mode {
    bool autre_volume = false;
    bool tuer = false;
};

std::string decrire(const Mode& m, unsigned graine) {
    return std::string(m.autre_volume ? "across volumes" : "one volume") + (m.tuer ? ", killed" : "") + ", seed " +
           std::to_string(graine);
}

class Manche {
public:
    Manche(Mode mode, unsigned graine) : mode_(mode), graine_(graine), rng_(graine * 7919u + 1) {
        fs::create_directories(w_);
        for (const auto& s : SOUS_DOSSIERS) fs::create_directories(d_ / s);
        fs::create_directories(dir_ / "data");
        fs::create_directories(dehors_ / "sub");
        dir_.write("outside/secret.txt", "secret");
        ctx_.creation = [](const fs::path& p) -> std::optional<std::int64_t> {
            struct stat st {};
            if (::stat(p.c_str(), &st) != 0) return std::nullopt;
            return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000LL + st.st_mtim.tv_nsec;
        };
    }

    void jouer(int operations) {
        const auto dehors_avant = etat_exterieur(dehors_);
        const pid_t ecrivain = ::fork();
        ASSERT_NE(ecrivain, -1);
        if (ecrivain == 0) {
            Ecrivain(w_, d_, dehors_, graine_, operations).courir(dir_ / "compte.txt");
        }
        std::optional<platform::ScopedOsFake> faux;
        if (mode_.autre_volume) {
            platform::OsFake os;
            os.volume = volume();
            faux.emplace(os);
        }
        int status = 0;
        bool en_vie = true;
        while (en_vie) {
            lot();
            en_vie = ::waitpid(ecrivain, &status, WNOHANG) == 0;
        }
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << decrire(mode_, graine_);
        // The writer is gone: the rest of the folder is filed, then a start
        // settles what the last run left.
        for (int i = 0; i < 6; ++i) lot();
        redemarrer();
        faux.reset();

        compte_ = lire_compte(dir_ / "compte.txt");
        verifier_contenus("after the batches");
        verifier_journal();
        EXPECT_EQ(etat_exterieur(dehors_), dehors_avant) << decrire(mode_, graine_);
        annuler_tout();
        verifier_contenus("after the undo");
        if (std::getenv("QUENZA_SOAK_ROUNDS")) {
            int vivants = 0;
            for (const auto& i : compte_.instances) vivants += i.vivant;
            std::printf("%s: %d batches, %zu contents (%d left), %zu entries, %d put back, %d filed as deleted, "
                        "%d copies beside a renamed file, %d stray temporaries\n",
                        decrire(mode_, graine_).c_str(), lots_, compte_.instances.size(), vivants, journal_.size(),
                        remis_, revenants_, laisses_, temporaires_);
        }
        EXPECT_EQ(etat_exterieur(dehors_), dehors_avant) << decrire(mode_, graine_);
    }

private:
    std::function<std::optional<std::uint64_t>(const fs::path&)> volume() const {
        const std::string d = d_.string();
        return [d](const fs::path& p) -> std::optional<std::uint64_t> {
            return p.string().starts_with(d) ? 2 : 1;
        };
    }

    OptionsLot options() const {
        OptionsLot o;
        o.lang = texts::FR;
        o.fichier_cache = dir_ / "data/hash_cache.json";
        o.journal_avance = wal();
        o.dossiers_surveilles = {w_.string()};
        o.contexte = &ctx_;
        return o;
    }

    fs::path wal() const { return dir_ / "data/activite_auto_en_cours.jsonl"; }

    // What a pass hands over: the regular files of the watched folder now.
    std::vector<AutoBatchItem> passe() const {
        std::vector<AutoBatchItem> lot;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(w_, ec)) {
            struct stat st {};
            if (::lstat(e.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
            if (nom_jamais_range(e.path().filename().string())) continue;
            AutoBatchItem it;
            it.src = e.path().string();
            it.nom = e.path().filename().string();
            it.dossier_cible = (d_ / sous_dossier_de(it.nom) / "2025").string();
            it.taille = static_cast<std::int64_t>(st.st_size);
            it.racine = d_.string();
            it.sig = _auto_signature(st);
            lot.push_back(it);
        }
        return lot;
    }

    void lot() {
        const auto items = passe();
        if (items.empty()) {
            ::usleep(200);
            return;
        }
        ++lots_;
        if (std::getenv("QUENZA_SOAK_TRACE")) std::fprintf(stderr, "batch of %zu\n", items.size());
        if (!mode_.tuer) {
            ResultatLot r = _auto_worker_lot(items, options());
            if (std::getenv("QUENZA_SOAK_TRACE"))
                for (const auto& e : r.faits)
                    std::fprintf(stderr, "filed %s -> %s (%s)\n", e.src->c_str(), e.dst->c_str(),
                                 lire(*e.dst).substr(0, 6).c_str());
            ajouter(r.faits);
            redemarrer();
            return;
        }
        // Killed at one of its points, or run to its end: either way only
        // the write-ahead file tells what it did.
        const int k = 1 + static_cast<int>(rng_() % 24);
        if (std::getenv("QUENZA_SOAK_TRACE")) std::fprintf(stderr, "kill point %d\n", k);
        const auto fin = quenza::test::travail_tue_au_point(
            k, mode_.autre_volume ? volume() : nullptr, [&] {
                const ResultatLot r = _auto_worker_lot(items, options());
                if (std::getenv("QUENZA_SOAK_TRACE"))
                    for (const auto& e : r.faits)
                        std::fprintf(stderr, "child filed %s -> %s (%s)\n", e.src->c_str(), e.dst->c_str(),
                                     lire(*e.dst).substr(0, 6).c_str());
            });
        ASSERT_TRUE(fin.has_value()) << decrire(mode_, graine_);
        redemarrer();
    }

    // The start-up's settling of the write-ahead file into the journal.
    void redemarrer() {
        std::unordered_set<std::string> ids;
        for (const auto& e : journal_) ids.insert(e.id_texte());
        Reprise r = _auto_reconcilier(wal(), ids);
        if (std::getenv("QUENZA_SOAK_TRACE") && (r.non_faits || r.incertains))
            std::fprintf(stderr, "settling: %d not done, %d uncertain\n", r.non_faits, r.incertains);
        if (std::getenv("QUENZA_SOAK_TRACE"))
            for (const auto& e : r.faits)
                std::fprintf(stderr, "settled %s -> %s (%s)\n", e.src->c_str(), e.dst->c_str(),
                             lire(*e.dst).substr(0, 6).c_str());
        ajouter(r.faits);
        effacer_journal_avance(wal());
    }

    void ajouter(const std::vector<ActivityEntry>& faits) {
        for (const auto& e : faits) {
            EXPECT_TRUE(ids_.insert(e.id_texte()).second) << "entry recorded twice: " << e.id_texte();
            journal_.push_back(e);
        }
    }

    // Every byte on disk is a content the writer left, each exactly as many
    // times as it left it.
    void verifier_contenus(const std::string& quand) {
        std::multiset<std::string> attendus;
        std::set<std::string> ecrases;
        std::map<std::string, int> supprimes;
        // A file renamed while its copy to another volume took its place
        // keeps that copy beside it, as when a deletion fails: with what it
        // held then, before what was appended since.
        std::vector<std::string> renommes;
        for (const auto& i : compte_.instances) {
            if (mode_.autre_volume && i.noms.size() > 1) renommes.push_back(i.contenu);
            if (i.vivant) attendus.insert(i.contenu);
            else if (i.supprime) ++supprimes[i.contenu];
            else ecrases.insert(i.contenu);
        }
        const auto version_parmi = [this](const std::string& c, auto&& retenue) {
            return std::any_of(compte_.instances.begin(), compte_.instances.end(),
                               [&](const Instance& i) { return retenue(i) && version_de(c, i.contenu); });
        };
        const auto renomme_avant = [&renommes](const std::string& c) {
            return std::any_of(renommes.begin(), renommes.end(), [&c](const std::string& r) { return version_de(c, r); });
        };
        std::multiset<std::string> trouves;
        std::map<std::string, std::string> ou;
        std::set<std::string> dans_deplace;
        for (const fs::path& racine : {w_, d_}) {
            for (const auto& [chemin, contenu] : fichiers(racine)) {
                // A copy killed midway in a folder the writer had moved away
                // is out of reach of the settling, which looks beside the
                // recorded destination only.
                if (mode_.tuer && chemin.find(".QUENZA-copy-") != std::string::npos &&
                    chemin.find("/Range") != std::string::npos) {
                    ++temporaires_;
                    continue;
                }
                trouves.insert(contenu);
                ou[contenu] = chemin;
                if (chemin.find("/Range") != std::string::npos) dans_deplace.insert(contenu);
            }
        }
        std::multiset<std::string> manquants;
        std::set_difference(attendus.begin(), attendus.end(), trouves.begin(), trouves.end(),
                            std::inserter(manquants, manquants.begin()));
        std::multiset<std::string> en_trop;
        std::set_difference(trouves.begin(), trouves.end(), attendus.begin(), attendus.end(),
                            std::inserter(en_trop, en_trop.begin()));
        if (std::getenv("QUENZA_SOAK_TRACE") && !manquants.empty())
            for (const fs::path& racine : {w_, d_})
                for (const auto& [chemin, contenu] : fichiers(racine))
                    std::fprintf(stderr, "on disk %s: %s\n", chemin.c_str(), contenu.substr(0, 8).c_str());
        for (const auto& c : manquants)
            ADD_FAILURE() << quand << ", " << decrire(mode_, graine_) << ": missing " << c.substr(0, 40) << " ("
                          << c.size() << " bytes)";
        std::map<std::string, int> revenus;
        for (const auto& c : en_trop) {
            // Deleted while its move ran: the move came first. As many as
            // were deleted (the same bytes overwritten elsewhere are not
            // told apart).
            if (const auto it = supprimes.find(c); it != supprimes.end() && revenus[c] < it->second) {
                ++revenus[c];
                ++revenants_;
                continue;
            }
            // Deleted after it grew while its move ran: filed with what it
            // held when copied.
            if (version_parmi(c, [](const Instance& i) { return i.supprime; })) {
                ++revenants_;
                continue;
            }
            if (renomme_avant(c)) {
                ++laisses_;
                continue;
            }
            // Killed between a copy to another volume and the source's
            // removal, then the source written to before the start looked:
            // the source keeps its new bytes and the copy, behind them,
            // stays beside it, as the start cannot tell which to keep.
            if (mode_.tuer && mode_.autre_volume && ou[c].starts_with(d_.string() + "/") &&
                version_parmi(c, [&c](const Instance& i) { return i.contenu != c || !i.vivant; })) {
                ++laisses_;
                continue;
            }
            // A kill after the copy took its place, then its folder moved
            // away before the start looked: the settling finds no copy there
            // and the file is filed again. Across volumes, a copy that went
            // into a folder moved away meanwhile may stay behind a file
            // changed since, as when a deletion fails.
            if (dans_deplace.count(c) && (mode_.autre_volume || (mode_.tuer && !ecrases.count(c)))) {
                ++laisses_;
                continue;
            }
            ADD_FAILURE() << quand << ", " << decrire(mode_, graine_) << ": unexpected "
                          << (ecrases.count(c) ? "replaced content " : "bytes ") << c.substr(0, 40) << " ("
                          << c.size() << " bytes) at " << ou[c];
        }
    }

    // Each entry names a file there with a content once at its source; an
    // entry whose file a later one moved on is followed there.
    void verifier_journal() {
        std::map<std::string, std::vector<const Instance*>> par_contenu;
        // A file deleted while its move ran was filed all the same.
        for (const auto& i : compte_.instances)
            if (i.vivant || i.supprime) par_contenu[i.contenu].push_back(&i);
        for (std::size_t k = 0; k < journal_.size(); ++k) {
            std::string ici = journal_[k].dst.value_or("");
            for (std::size_t l = k + 1; l < journal_.size(); ++l)
                if (journal_[l].src == ici) ici = journal_[l].dst.value_or("");
            struct stat st {};
            if (::lstat(ici.c_str(), &st) != 0) {
                // Only a destination folder the writer moved away explains it.
                const bool deplace = ici.find("/Docs/") != std::string::npos || ici.find("/Autres/") != std::string::npos;
                EXPECT_TRUE(deplace) << decrire(mode_, graine_) << ": journal names nothing at " << ici;
                continue;
            }
            EXPECT_TRUE(S_ISREG(st.st_mode)) << ici;
            const std::string contenu = lire(ici);
            const std::string src = journal_[k].src.value_or("");
            if (fs::path(src).parent_path() != w_) continue;  // a copy moved aside from the destination
            const std::string nom = fs::path(src).filename().string();
            // Filed as it was then: a file deleted after it grew while its
            // move ran was filed with what it held when copied.
            const auto convient = [&](const std::string& c) {
                bool oui = false;
                for (const Instance* i : par_contenu[c]) oui = oui || i->noms.count(nom) || i->noms.empty();
                for (const auto& i : compte_.instances)
                    oui = oui || (i.supprime && i.noms.count(nom) && version_de(c, i.contenu));
                return oui;
            };
            bool vu = convient(contenu);
            // Another file at the same path: the one recorded went with its
            // folder when the writer moved it away.
            for (const auto& s : SOUS_DOSSIERS) {
                const std::string debut = (d_ / s).string() + "/";
                if (vu || !ici.starts_with(debut)) continue;
                std::error_code ec;
                for (const auto& e : fs::directory_iterator(d_, ec)) {
                    const fs::path ailleurs = e.path() / ici.substr(debut.size());
                    struct stat sa {};
                    if (e.path().filename().string().starts_with("Range") && ::lstat(ailleurs.c_str(), &sa) == 0 &&
                        S_ISREG(sa.st_mode) && convient(lire(ailleurs))) {
                        vu = true;
                        break;
                    }
                }
            }
            EXPECT_TRUE(vu) << decrire(mode_, graine_) << ": " << ici << " holds " << contenu.substr(0, 30)
                            << ", never at " << src;
        }
    }

    // Everything undone, newest first; each file put back is the one filed,
    // and nothing in the watched folder is written over.
    void annuler_tout() {
        std::map<std::string, std::string> avant = fichiers(w_);
        const auto dans_d = fichiers(d_);
        avant.insert(dans_d.begin(), dans_d.end());
        std::vector<ActivityEntry> a_defaire(journal_.rbegin(), journal_.rend());
        OptionsAnnulation o;
        o.journal_avance = dir_ / "data/activite_auto_annulation_en_cours.jsonl";
        o.textes = {"OTHER", "DRIVE", "JOURNAL", "STOPPED"};
        o.bases_montage = {dir_ / "media"};
        const auto resultats = _auto_worker_annulation(a_defaire, o);
        ASSERT_EQ(resultats.size(), a_defaire.size());
        for (std::size_t k = 0; k < resultats.size(); ++k) {
            const UndoResult& r = resultats[k];
            const std::string dst = a_defaire[k].dst.value_or("");
            if (!r.remis()) continue;
            ++remis_;
            // Step by step on what the disk held: a later result may move
            // the same file on.
            EXPECT_FALSE(r.chemin != dst && avant.count(r.chemin)) << "undo wrote over " << r.chemin;
            ASSERT_TRUE(avant.count(dst)) << "undo put back what was not there: " << dst;
            avant[r.chemin] = avant.at(dst);
            avant.erase(dst);
        }
        std::map<std::string, std::string> apres = fichiers(w_);
        const auto d_apres = fichiers(d_);
        apres.insert(d_apres.begin(), d_apres.end());
        EXPECT_EQ(apres, avant) << decrire(mode_, graine_) << ": the undo's results do not tell what moved";
    }

    Mode mode_;
    unsigned graine_;
    std::mt19937 rng_;
    TempDir dir_;
    fs::path w_ = dir_ / "W";
    fs::path d_ = dir_ / "D";
    fs::path dehors_ = dir_ / "outside";
    quenza::test::FakeOperationContext ctx_;
    std::vector<ActivityEntry> journal_;
    std::set<std::string> ids_;
    Compte compte_;
    int lots_ = 0;
    int remis_ = 0;
    int revenants_ = 0;
    int laisses_ = 0;
    int temporaires_ = 0;
};

int manches() {
    const char* v = std::getenv("QUENZA_SOAK_ROUNDS");
    return v ? std::max(1, std::atoi(v)) : 2;
}

int operations_par_manche() {
    const char* v = std::getenv("QUENZA_SOAK_OPS");
    return v ? std::max(1, std::atoi(v)) : 300;
}

}  // namespace

class AutoRace : public ::testing::TestWithParam<Mode> {};

TEST_P(AutoRace, EveryContentTheWriterLeftIsAccountedForAndTheUndoWritesOverNothing) {
    const int n = manches();
    const int premier = std::getenv("QUENZA_SOAK_FIRST") ? std::atoi(std::getenv("QUENZA_SOAK_FIRST")) : 0;
    for (int i = premier; i < premier + n; ++i) {
        const unsigned graine = 1000u + static_cast<unsigned>(i) * 31u + (GetParam().autre_volume ? 7u : 0u) +
                                (GetParam().tuer ? 13u : 0u);
        Manche(GetParam(), graine).jouer(operations_par_manche());
        if (HasFailure()) break;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, AutoRace,
                         ::testing::Values(Mode{false, false}, Mode{true, false}, Mode{false, true}, Mode{true, true}),
                         [](const auto& info) {
                             return std::string(info.param.autre_volume ? "AcrossVolumes" : "OneVolume") +
                                    (info.param.tuer ? "Killed" : "");
                         });
