/*
 * Indexes the files already under a destination by the hash of their content.
 * `_obtenir_indexation_destination` walks the tree twice through one `Indexeur`, first to count
 * the files and then to hash them, taking hashes from the cache where it can. Results go into a
 * `DestinationIndex`, a hash table over a list of entries whose positions do not shift. Entries
 * hold ids into a `MagasinChemins`, which stores each folder text once and packs the file names
 * into blocks. Both tables probe linearly and need a free slot for a search to end, so `agrandir`
 * must run before an insertion picks its slot. A stopped walk returns before the index is handed
 * over.
 */
#include "sorting/destination_index.h"

#include "platform/error_log.h"
#include "platform/os.h"
#include "sorting/duplicates_folders.h"
#include "sorting/protected_paths.h"
#include "sorting/tables.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <chrono>
#include <set>
#include <utility>

#include <sys/stat.h>

namespace quenza::sorting {

namespace {

using Clock = std::chrono::steady_clock;

// Folders of the system that a destination may hold and that are never
// entered, compared with the lower-cased name.
const std::unordered_set<std::string>& dossiers_systeme() {
    static const std::unordered_set<std::string> s = {"$recycle.bin", "system volume information", "recycler",
                                                      "found.000",    "$windows.~bt",             "$windows.~ws"};
    return s;
}

std::string minuscules(std::string s) {
    // The lambda takes `unsigned char` because `tolower` is undefined for negative values, which
    // bytes above 127 would be as plain `char`.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool hex_minuscule(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

struct Listing {
    std::vector<fs::directory_entry> fichiers;
    std::vector<fs::path> sous_dossiers;
};

// Keeps a reference to the options, which must outlive it. Both passes use the same object, so
// they apply the same exclusions and share the progress timer.
class Indexeur {
public:
    Indexeur(const fs::path& racine, const IndexationOptions& options) : racine_(racine), options_(options) {
        noms_doublons_ = _noms_dossiers_doublons();
        // The names for the available languages are added too, so a duplicates folder made under
        // another language is also left out.
        for (const auto& lang : LANGUES_DISPONIBLES()) {
            std::string nom = duplicates_folder_name(lang);
            if (!nom.empty()) {
                noms_doublons_.insert(nom);
            }
        }
        for (const auto& dossier : options.fichiers_exclus_de) {
            struct stat st {};
            // Folders are identified by device and inode, so another spelling of the path or a
            // link to it still matches. One that does not exist is ignored.
            if (::stat(dossier.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                exclus_.insert({static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)});
            }
        }
    }

    // Walks top-down, depth-first, each folder before its sub-folders and
    // sub-folders in listing order. `visiter` returns false to stop.
    template <class Visiter>
    bool parcourir(Visiter&& visiter) {
        std::vector<fs::path> pile{racine_};
        while (!pile.empty()) {
            fs::path dossier = std::move(pile.back());
            pile.pop_back();
            auto listing = lister(dossier);
            // A folder that cannot be listed does not stop the walk or change its result; false
            // comes only from `visiter`.
            if (!listing) {
                continue;
            }
            if (!visiter(*listing)) {
                return false;
            }
            // Pushed in reverse because the stack pops the last one first: for a, b, c the pushes
            // are c, b, a, and a is visited next.
            for (auto it = listing->sous_dossiers.rbegin(); it != listing->sous_dossiers.rend(); ++it) {
                pile.push_back(std::move(*it));
            }
        }
        return true;
    }

    // Reports at most once per 250 ms unless forced. The first call passes because no time is
    // recorded yet, and a forced call restarts the interval.
    void signal(std::int64_t scanned, std::int64_t total_connu, bool force = false) {
        if (!options_.progress_callback) {
            return;
        }
        const auto maintenant = Clock::now();
        if (!force && dernier_signal_ && maintenant - *dernier_signal_ < std::chrono::milliseconds(250)) {
            return;
        }
        dernier_signal_ = maintenant;
        options_.progress_callback(scanned, total_connu);
    }

private:
    // Nullopt when the folder cannot be listed, also midway: it is then
    // skipped with everything below it.
    std::optional<Listing> lister(const fs::path& dossier) const {
        Listing out;
        // An excluded folder loses only its own files; its sub-folders are still returned and
        // walked.
        bool sans_fichiers = false;
        if (!exclus_.empty()) {
            struct stat st {};
            sans_fichiers = ::stat(dossier.c_str(), &st) == 0 &&
                            exclus_.count({static_cast<std::uint64_t>(st.st_dev),
                                           static_cast<std::uint64_t>(st.st_ino)}) != 0;
        }
        std::error_code ec;
        fs::directory_iterator it(dossier, ec);
        if (ec) {
            return std::nullopt;
        }
        // On an error `increment` sets `ec` and makes the iterator the end one, so the loop stops
        // and the test after it rejects the partial listing. Type queries use their own error
        // codes, so one odd entry does not discard the folder.
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            const fs::directory_entry& entry = *it;
            const std::string nom = entry.path().filename().string();
            std::error_code ec_type;
            // Follows links, so a link to a folder enters this branch and is dropped by the link
            // test below.
            if (entry.is_directory(ec_type)) {
                if (dossiers_systeme().count(minuscules(nom)) != 0 || noms_doublons_.count(nom) != 0 ||
                    _est_dossier_equipe(nom)) {
                    continue;
                }
                // Links and junctions lead out of the destination (or round
                // in a loop): listed, never entered.
                std::error_code ec_lien;
                if (entry.is_symlink(ec_lien) ||
                    TAGS_REPARSE_NON_SUIVIS().count(_attributs_windows_entree(entry).tag_reparse) != 0) {
                    continue;
                }
                out.sous_dossiers.push_back(entry.path());
            } else if (!sans_fichiers && !est_copie_temporaire(nom)) {
                // May still be a FIFO or a device; the passes filter with `fichier_ordinaire`.
                out.fichiers.push_back(entry);
            }
        }
        if (ec) {
            return std::nullopt;
        }
        return out;
    }

    fs::path racine_;
    const IndexationOptions& options_;
    std::set<std::string> noms_doublons_;
    std::set<std::pair<std::uint64_t, std::uint64_t>> exclus_;
    std::optional<Clock::time_point> dernier_signal_;
};

// Only regular files are read: a FIFO or a device would block the sort or
// feed it endless bytes.
bool fichier_ordinaire(const fs::directory_entry& entry) {
    std::error_code ec;
    return entry.is_regular_file(ec);
}

}  // namespace

// Ids, offsets and slots mean the same in the copy and are taken over as they are. Only
// `par_dossier_` is rebuilt, since its keys would otherwise point into `o`.
MagasinChemins::MagasinChemins(const MagasinChemins& o)
    : dossiers_(o.dossiers_), blocs_(o.blocs_), longs_(o.longs_), entrees_(o.entrees_), cases_(o.cases_) {
    // The views name this store's own folder texts.
    for (std::uint32_t i = 0; i < dossiers_.size(); ++i) {
        par_dossier_.emplace(std::string_view(dossiers_[i]), i);
    }
}

MagasinChemins& MagasinChemins::operator=(const MagasinChemins& o) {
    if (this != &o) {
        // The copy is completed before this object is touched, so an exception while copying
        // leaves it unchanged.
        MagasinChemins copie(o);
        *this = std::move(copie);
    }
    return *this;
}

std::uint32_t MagasinChemins::dossier(std::string_view texte) {
    if (auto it = par_dossier_.find(texte); it != par_dossier_.end()) {
        return it->second;
    }
    const auto id = static_cast<std::uint32_t>(dossiers_.size());
    dossiers_.emplace_back(texte);
    // The key must view the stored text, not `texte`, which belongs to the caller. It also means
    // that stored folder texts must not move as `dossiers_` grows.
    par_dossier_.emplace(std::string_view(dossiers_.back()), id);
    return id;
}

// For a packed name, `debut` holds block number times `BLOC` plus the offset in the block, so
// division and remainder recover both. `NOM_LONG` in `longueur` marks a name kept whole in
// `longs_`, with `debut` as its index there.
std::string_view MagasinChemins::nom(const Entree& e) const {
    if (e.longueur == NOM_LONG) {
        return longs_[e.debut];
    }
    return std::string_view(blocs_[e.debut / BLOC]).substr(e.debut % BLOC, e.longueur);
}

const MagasinChemins& MagasinPartage::vide() {
    static const MagasinChemins v;
    return v;
}

// Returns the slot holding the path, or the free slot where it belongs. Slots store the id plus
// one, so 0 means free. The table must not be empty, and its size must be a power of two for the
// mask to work. Comparing hashes first spares most text comparisons.
std::size_t MagasinChemins::case_de(std::string_view chemin, std::uint32_t h) const {
    const std::size_t masque = cases_.size() - 1;
    for (std::size_t i = h & masque;; i = (i + 1) & masque) {
        const Case& c = cases_[i];
        if (c.id == 0 || (c.hachage == h && egal(c.id - 1, chemin))) {
            return i;
        }
    }
}

// Makes room for one more path. With 16 slots the twelfth path still fits (4 × 12 = 48 = 3 × 16);
// the thirteenth gives 52, and the size doubles until it reaches at least 26, hence 32.
void MagasinChemins::agrandir() {
    // At most three quarters full, so a search ends.
    if (!cases_.empty() && 4 * (entrees_.size() + 1) <= 3 * cases_.size()) {
        return;
    }
    std::size_t taille = 16;
    while (taille < 2 * (entrees_.size() + 1)) {
        taille *= 2;
    }
    std::vector<Case> cases(taille);
    for (const Case& c : cases_) {
        if (c.id == 0) {
            continue;
        }
        // The stored hash is reused, so no path text is read again, and known paths are distinct,
        // so no equality test is needed.
        std::size_t i = c.hachage & (taille - 1);
        while (cases[i].id != 0) {
            i = (i + 1) & (taille - 1);
        }
        cases[i] = c;
    }
    cases_.swap(cases);
}

// Gives back the existing id when the path is known. `meme_nom` is a hint: the id of a path that
// may end in the same file name, whose stored name can then be shared.
MagasinChemins::Id MagasinChemins::ajouter(std::string_view chemin, const Id* meme_nom) {
    agrandir();
    const std::uint32_t h = hachage_de(chemin);
    const std::size_t slot = case_de(chemin, h);
    if (cases_[slot].id != 0) {
        return cases_[slot].id - 1;
    }
    // Keeps the id plus one within 32 bits, so that it cannot wrap to 0, the mark of a free slot.
    if (entrees_.size() >= 0xFFFFFFFEu) {
        throw std::length_error("magasin des chemins plein");
    }
    // The slash stays with the folder: "/a/b/c.txt" splits into "/a/b/" and "c.txt", and plain
    // concatenation restores the path. Without a slash the folder text is empty.
    const std::size_t coupe = chemin.rfind('/');
    const std::size_t debut_nom = coupe == std::string_view::npos ? 0 : coupe + 1;
    const std::string_view leaf = chemin.substr(debut_nom);
    Entree e;
    e.dossier = dossier(chemin.substr(0, debut_nom));
    if (meme_nom && *meme_nom < entrees_.size() && nom(entrees_[*meme_nom]) == leaf) {
        e.debut = entrees_[*meme_nom].debut;
        e.longueur = entrees_[*meme_nom].longueur;
    } else if (leaf.size() >= NOM_LONG) {
        e.debut = static_cast<std::uint32_t>(longs_.size());
        e.longueur = NOM_LONG;
        longs_.emplace_back(leaf);
    } else {
        // A name never straddles two blocks; when it does not fit, a new block starts and the rest
        // of the old one stays unused.
        if (blocs_.empty() || blocs_.back().size() + leaf.size() > BLOC) {
            blocs_.emplace_back();
            // Small at first: a store of a few paths stays small.
            blocs_.back().reserve(blocs_.size() == 1 ? 256 : BLOC);
        }
        std::string& bloc = blocs_.back();
        if (bloc.size() + leaf.size() > bloc.capacity()) {
            // Capacity doubles, for instance from 256 to 512, but the request is capped at `BLOC`,
            // the limit the test above keeps the block within.
            bloc.reserve(std::min<std::size_t>(BLOC, std::max(bloc.capacity() * 2, bloc.size() + leaf.size())));
        }
        e.debut = static_cast<std::uint32_t>((blocs_.size() - 1) * BLOC + bloc.size());
        e.longueur = static_cast<std::uint16_t>(leaf.size());
        bloc.append(leaf);
    }
    entrees_.push_back(e);
    // Written after the push, so the size is already the id plus one.
    cases_[slot] = {static_cast<std::uint32_t>(entrees_.size()), h};
    return static_cast<Id>(entrees_.size() - 1);
}

std::string MagasinChemins::texte(Id id) const {
    std::string out;
    texte_dans(id, out);
    return out;
}

// Replaces the content of `out` but reuses its buffer, which spares allocations when called in a
// loop.
void MagasinChemins::texte_dans(Id id, std::string& out) const {
    const Entree& e = entrees_[id];
    const std::string& d = dossiers_[e.dossier];
    const std::string_view n = nom(e);
    out.clear();
    out.reserve(d.size() + n.size());
    out.append(d).append(n);
}

bool MagasinChemins::egal(Id id, std::string_view chemin) const {
    const Entree& e = entrees_[id];
    const std::string& d = dossiers_[e.dossier];
    const std::string_view n = nom(e);
    // The lengths are compared first, which keeps both `substr` calls in range, and no joined
    // string is built.
    return chemin.size() == d.size() + n.size() && chemin.substr(0, d.size()) == d && chemin.substr(d.size()) == n;
}

namespace {

int chiffre_hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Accepts exactly 64 lower-case hex digits, two per byte: "a3" gives 10 × 16 + 3 = 163. Upper case
// is refused so that `hex_de` restores the very text that was given; refused keys are kept as text
// in `autres_`.
std::optional<std::array<std::uint8_t, 32>> condensat_de(std::string_view hash) {
    if (hash.size() != 64) return std::nullopt;
    std::array<std::uint8_t, 32> c{};
    for (std::size_t i = 0; i < 32; ++i) {
        const int h = chiffre_hex(hash[2 * i]);
        const int l = chiffre_hex(hash[2 * i + 1]);
        if (h < 0 || l < 0) return std::nullopt;
        c[i] = static_cast<std::uint8_t>(h * 16 + l);
    }
    return c;
}

std::string hex_de(const std::array<std::uint8_t, 32>& c) {
    static constexpr char chiffres[] = "0123456789abcdef";
    std::string out(64, '0');
    for (std::size_t i = 0; i < 32; ++i) {
        out[2 * i] = chiffres[c[i] >> 4];
        out[2 * i + 1] = chiffres[c[i] & 15];
    }
    return out;
}

// The first eight bytes of the digest serve as its table hash. The value depends on the machine's
// byte order, so it suits only tables in memory.
std::size_t depart(const std::array<std::uint8_t, 32>& c) {
    std::uint64_t h = 0;
    std::memcpy(&h, c.data(), sizeof h);
    return static_cast<std::size_t>(h);
}

}  // namespace

// Returns the slot of the digest if present, else the slot where it should be inserted. A removed
// slot does not end the search, because the digest may lie beyond it; the first one met is
// remembered and reused once a `VIDE` slot proves the digest absent.
std::size_t DestinationIndex::case_de(const Condensat& c) const {
    const std::size_t masque = cases_.size() - 1;
    std::size_t premiere_otee = cases_.size();
    for (std::size_t i = depart(c) & masque;; i = (i + 1) & masque) {
        const std::uint32_t v = cases_[i];
        if (v == VIDE) {
            return premiere_otee < cases_.size() ? premiere_otee : i;
        }
        if (v == OTEE) {
            if (premiere_otee == cases_.size()) premiere_otee = i;
            continue;
        }
        if (entrees_[v - 1].condensat == c) {
            return i;
        }
    }
}

void DestinationIndex::agrandir() {
    // Kept at most three quarters full, removed slots counted, so a search
    // ends.
    if (!cases_.empty() && 4 * (occupees_ + 1) <= 3 * cases_.size()) {
        return;
    }
    // Sized on live entries only, so a rebuild may just clear removed slots: with 16 slots, 12
    // occupied and 3 live, the size stays 16 and `occupees_` falls to 3. `entrees_` is not
    // compacted, so positions keep their meaning.
    std::size_t taille = 16;
    while (taille < 2 * (vivantes_ + 1)) taille *= 2;
    std::vector<std::uint32_t>(taille, VIDE).swap(cases_);
    occupees_ = 0;
    const std::size_t masque = taille - 1;
    for (std::size_t n = 0; n < entrees_.size(); ++n) {
        if (!entrees_[n].vivante) continue;
        std::size_t i = depart(entrees_[n].condensat) & masque;
        while (cases_[i] != VIDE) i = (i + 1) & masque;
        cases_[i] = static_cast<std::uint32_t>(n + 1);
        ++occupees_;
    }
}

// A key that is not a digest is looked up in `autres_`, and its position is counted after those of
// `entrees_`.
DestinationIndex::const_iterator DestinationIndex::find(std::string_view hash) const {
    if (const auto c = condensat_de(hash)) {
        if (cases_.empty()) return end();
        const std::uint32_t v = cases_[case_de(*c)];
        return v == VIDE || v == OTEE ? end() : const_iterator(this, v - 1);
    }
    const auto it = autres_.find(std::string(hash));
    return it == autres_.end() ? end() : const_iterator(this, position_autre(it));
}

// An existing hash keeps its path, unlike with `insert_or_assign`.
std::pair<DestinationIndex::const_iterator, bool> DestinationIndex::emplace(std::string_view hash,
                                                                            std::string_view chemin) {
    if (const auto it = find(hash); it != end()) {
        return {it, false};
    }
    insert_or_assign(hash, chemin);
    return {find(hash), true};
}

void DestinationIndex::insert_or_assign(std::string_view hash, std::string_view chemin) {
    const auto c = condensat_de(hash);
    if (!c) {
        autres_.insert_or_assign(std::string(hash), std::string(chemin));
        return;
    }
    // Must come before `case_de`, which needs a non-empty table and returns a slot that a rebuild
    // would make stale.
    agrandir();
    const std::size_t i = case_de(*c);
    const std::uint32_t v = cases_[i];
    if (v != VIDE && v != OTEE) {
        Entree& e = entrees_[v - 1];
        if (!chemins_->egal(e.chemin, chemin)) {
            // The old id is passed as the hint, so a file that only changed folder shares its
            // stored name. The entry keeps its position.
            e.chemin = chemins_->ajouter(chemin, &e.chemin);
        }
        return;
    }
    if (entrees_.size() >= OTEE - 1) {
        throw std::length_error("index de la destination plein");
    }
    Entree e;
    e.condensat = *c;
    // Done before the index changes, so if the store throws, the table and its counters are as
    // they were.
    e.chemin = chemins_->ajouter(chemin);
    entrees_.push_back(e);
    // A reused `OTEE` slot is already counted in `occupees_`.
    if (v == VIDE) ++occupees_;
    cases_[i] = static_cast<std::uint32_t>(entrees_.size());
    ++vivantes_;
}

std::size_t DestinationIndex::erase(std::string_view hash) {
    const auto c = condensat_de(hash);
    if (!c) {
        return autres_.erase(std::string(hash));
    }
    if (cases_.empty()) return 0;
    const std::size_t i = case_de(*c);
    const std::uint32_t v = cases_[i];
    if (v == VIDE || v == OTEE) return 0;
    // The entry stays in the list, marked dead, so the positions of the others do not shift. Its
    // slot becomes `OTEE` rather than `VIDE`, which would cut off digests placed further along the
    // same probe. Adding the hash again creates a new entry at the end.
    entrees_[v - 1].vivante = false;
    cases_[i] = OTEE;
    --vivantes_;
    return 1;
}

// Positions run through `entrees_` first, then `autres_` in key order: with 5 entries, position 7
// is the third item of `autres_`. The position must name an existing item.
DestinationIndex::value_type DestinationIndex::entree(std::size_t position) const {
    if (position < entrees_.size()) {
        const Entree& e = entrees_[position];
        return {hex_de(e.condensat), chemins_->texte(e.chemin)};
    }
    auto it = autres_.begin();
    std::advance(it, static_cast<std::ptrdiff_t>(position - entrees_.size()));
    return *it;
}

std::size_t DestinationIndex::position_autre(std::map<std::string, std::string>::const_iterator it) const {
    return entrees_.size() + static_cast<std::size_t>(std::distance(autres_.begin(), it));
}

DestinationIndex::const_iterator DestinationIndex::begin() const {
    // With no live entry this stops at `entrees_.size()`, which is the first item of `autres_`, or
    // the end when that is empty too.
    std::size_t p = 0;
    while (p < entrees_.size() && !entrees_[p].vivante) ++p;
    return {this, p};
}

DestinationIndex::const_iterator& DestinationIndex::const_iterator::operator++() {
    ++position_;
    while (position_ < index_->entrees_.size() && !index_->entrees_[position_].vivante) ++position_;
    return *this;
}

// Moves the paths to `magasin`. Ids mean something only within their own store, so each is turned
// back into text and added to the new one before the old store is replaced. Dead entries are
// converted as well, and `autres_` holds plain text and needs nothing.
void DestinationIndex::partager_magasin(const std::shared_ptr<MagasinChemins>& magasin) {
    if (magasin.get() == chemins_.partage().get()) {
        return;
    }
    for (Entree& e : entrees_) {
        e.chemin = magasin->ajouter(chemins_->texte(e.chemin));
    }
    chemins_.remplacer(magasin);
}

// Equal sizes plus a match for each entry here are enough, since hashes are unique within an
// index. Insertion order and the stores used play no part.
bool DestinationIndex::operator==(const DestinationIndex& o) const {
    if (size() != o.size()) return false;
    for (auto it = begin(); it != end(); ++it) {
        const value_type e = *it;
        const auto autre = o.find(e.first);
        if (autre == o.end() || autre->second != e.second) return false;
    }
    return true;
}

// Recognises a dot, the original name, the mark, 32 lower-case hex digits and ".tmp". The fixed
// end takes 13 + 32 + 4 = 49 characters, so the shortest match has 51, with the mark starting at
// index 2.
bool est_copie_temporaire(const std::string& nom) {
    static const std::string marque = ".QUENZA-copy-";
    static const std::string fin = ".tmp";
    const std::size_t suffixe = marque.size() + 32 + fin.size();
    // A leading dot and at least one character of the original name.
    if (nom.size() < suffixe + 2 || nom[0] != '.') {
        return false;
    }
    const std::size_t debut = nom.size() - suffixe;
    if (nom.compare(debut, marque.size(), marque) != 0 || nom.compare(nom.size() - fin.size(), fin.size(), fin) != 0) {
        return false;
    }
    return std::all_of(nom.begin() + static_cast<std::ptrdiff_t>(debut + marque.size()),
                       nom.end() - static_cast<std::ptrdiff_t>(fin.size()), hex_minuscule);
}

namespace {

// Only a definite "not found" counts; another failure, such as a refused access, does not make the
// path gone. Links are followed, so a dangling one is gone.
bool disparu(const std::string& chemin) {
    std::error_code ec;
    return fs::status(fs::path(chemin), ec).type() == fs::file_type::not_found;
}

}  // namespace

// Lists the missing paths without erasing them; they are checked once more before the indexing
// prunes them.
CacheDepart lire_cache_depart() {
    CacheDepart depart{_charger_cache_hashes(), {}};
    for (const auto& [chemin, valeur] : depart.cache) {
        if (disparu(chemin)) {
            depart.disparues.push_back(chemin);
        }
    }
    return depart;
}

// When a walk is stopped, the result has neither index nor sizes, and nothing is saved here.
// Hashes computed until then remain in the cache in use. With `options.cache` set,
// `resultat.cache` stays empty.
IndexationDestination _obtenir_indexation_destination(const fs::path& dossier_destination,
                                                      const IndexationOptions& options) {
    IndexationDestination resultat;
    // A cache the caller holds is the caller's to prune and save.
    std::vector<std::string> disparues;
    if (!options.cache) {
        CacheDepart depart = options.cache_lu ? options.cache_lu() : lire_cache_depart();
        resultat.cache = std::move(depart.cache);
        disparues = std::move(depart.disparues);
    }
    HashCache& cache = options.cache ? *options.cache : resultat.cache;
    DestinationIndex index;
    bool cache_mis_a_jour = false;
    Indexeur indexeur(dossier_destination, options);

    // Evaluated before each pass. An empty path or one that is not a folder skips the pass, giving
    // an empty index rather than an error.
    auto est_dossier = [&] {
        std::error_code ec;
        return !dossier_destination.empty() && fs::is_directory(dossier_destination, ec);
    };

    // Count pass: one stat per file, so the work pass has a known total.
    std::int64_t total = 0;
    if (est_dossier()) {
        const bool complet = indexeur.parcourir([&](const Listing& listing) {
            if (!continue_at(options.checkpoint)) {
                return false;
            }
            for (const auto& entry : listing.fichiers) {
                std::error_code ec;
                if (!file_status(entry.path(), ec) || !fichier_ordinaire(entry)) {
                    continue;
                }
                ++total;
                // A total of 0 accompanies the counting, as the total is not known yet.
                indexeur.signal(total, 0);
            }
            return true;
        });
        if (!complet) {
            return resultat;
        }
    }
    if (total > 0) {
        indexeur.signal(0, total, true);
    }

    // Work pass.
    std::int64_t scanned = 0;
    std::unordered_set<std::uint64_t> tailles;
    if (est_dossier()) {
        const bool complet = indexeur.parcourir([&](const Listing& listing) {
            for (const auto& entry : listing.fichiers) {
                // Checked before each file, not once per folder as in the count pass, because
                // hashing can take long.
                if (!continue_at(options.checkpoint)) {
                    return false;
                }
                const fs::path& chemin = entry.path();
                std::error_code ec;
                const auto statut = file_status(chemin, ec);
                if (!statut || !fichier_ordinaire(entry)) {
                    continue;
                }
                // Online-only placeholders are never read: that would
                // download them.
                if ((platform::file_attributes(chemin) & ATTR_CLOUD_EN_LIGNE) != 0) {
                    continue;
                }
                // Recorded before the size filter, so the set also holds the sizes of files that
                // are not hashed.
                tailles.insert(statut->size);
                // A file whose size is not among the useful ones is left out of the index, but
                // still counts as progress.
                if (options.tailles_utiles && options.tailles_utiles->count(statut->size) == 0) {
                    ++scanned;
                    indexeur.signal(scanned, total);
                    continue;
                }
                const std::string cle = chemin.string();
                std::optional<std::string> hash = hash_cache_lookup(cache, cle, *statut);
                if (!hash) {
                    if (options.avant_lecture) {
                        options.avant_lecture(chemin);
                    }
                    std::error_code ec_hash;
                    hash = _calculer_hash_fichier(chemin, options.checkpoint, ec_hash);
                    // The order of the two tests matters: an error code means an unreadable file,
                    // which is skipped, while a missing hash without an error means that the
                    // checkpoint stopped the read.
                    if (ec_hash) {
                        // One locked or damaged old file must not stop every
                        // sort into this destination: leave it out.
                        log_error("Indexation de la destination : fichier illisible ignoré : " + log_name(cle) + " (" +
                                  ec_hash.message() + ")");
                        resultat.fichiers_illisibles.push_back(chemin);
                        ++scanned;
                        indexeur.signal(scanned, total);
                        continue;
                    }
                    if (!hash) {
                        // Stopped while reading: never a partial index.
                        return false;
                    }
                    hash_cache_update(cache, cle, *statut, *hash);
                    cache_mis_a_jour = true;
                }
                // Of several files with the same content, the last one visited gives the path.
                index[*hash] = chemin.native();
                ++scanned;
                indexeur.signal(scanned, total);
            }
            return true;
        });
        if (!complet) {
            return resultat;
        }
    }
    // Forced, so the final count is not lost to the 250 ms limit. It can be below `total`, since
    // online-only files are counted in the first pass and skipped in the second.
    indexeur.signal(scanned, total, true);
    resultat.tailles_destination = std::move(tailles);

    // Entries of paths gone when the cache was read and still gone now.
    for (const std::string& chemin : disparues) {
        // The second check spares a file that came back during the walk. `disparues` is empty when
        // the caller supplied the cache.
        if (const auto it = resultat.cache.find(chemin); it != resultat.cache.end() && disparu(chemin)) {
            resultat.cache.erase(it);
            cache_mis_a_jour = true;
        }
    }
    if (cache_mis_a_jour && !options.cache) {
        _sauvegarder_cache_hashes(resultat.cache);
    }
    resultat.index = std::move(index);
    return resultat;
}

}  // namespace quenza::sorting
