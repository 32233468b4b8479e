/*
 * Holds undo records in one of two forms and answers the same questions on both. ajouter tries to
 * pack a record through compacter; one that does not fit goes whole into Fiche::entier, which the
 * public readers test first. Packed records rely on offsets into their own buffer and on indices
 * into partages_, which belongs to the list, so a Fiche means nothing without it. poser may turn a
 * packed record into a whole one, never the reverse. charger fills the list from the details, then
 * replays the journal over it through CibleListe; texte_element writes records back as text.
 */
#include "operations/undo_list.h"
#include "operations/undo_entry_text.h"

#include "operations/atomic_json.h"
#include "platform/blanks.h"
#include "platform/numeric.h"

#include <array>
#include <iterator>
#include <limits>

namespace quenza::operations {

namespace {

// Kinds of value the packed form can hold. TexteOuNul serves the hash, and Statut a text that must
// be one of STATUTS.
enum class Genre : std::uint8_t { Texte, Entier, TexteOuNul, Statut };

// One row of the expected shape. An optional member may be absent but, when present, still has to
// match its genre.
struct Membre {
    const char* nom;
    bool optionnel;
    Genre genre;
};

// The members of a record as the sort writes them, in its order.
constexpr Membre MEMBRES[] = {
    {"id", false, Genre::Texte},
    {"type", true, Genre::Texte},
    {"operation_id", false, Genre::Texte},
    {"operation_input_count", false, Genre::Entier},
    {"operation_source_root", false, Genre::Texte},
    {"operation_destination_root", false, Genre::Texte},
    {"source", false, Genre::Texte},
    {"destination", false, Genre::Texte},
    {"hash", false, Genre::TexteOuNul},
    {"size", false, Genre::Entier},
    {"mtime_ns", true, Genre::Entier},
    {"timestamp", false, Genre::Texte},
    {"status", false, Genre::Statut},
    {"operation_duplicate_count", true, Genre::Entier},
};
constexpr std::size_t NB_MEMBRES = std::size(MEMBRES);

using Cle = ListeAnnulation::Cle;

// Cle values index MEMBRES directly, so the enum and the table must keep the same order: Cle::Hash
// is 8 and row 8 is "hash".
constexpr const Membre& membre_de(Cle cle) { return MEMBRES[static_cast<std::size_t>(cle)]; }

// A packed record stores its status as a position in this table: "committed" is 1.
constexpr const char* STATUTS[] = {"pending", "committed", "undone"};

// Compares exactly, so "Undone" gives nullopt and a record holding it is kept whole.
std::optional<std::uint8_t> code_statut(std::string_view s) {
    for (std::uint8_t k = 0; k < std::size(STATUTS); ++k) {
        if (s == STATUTS[k]) {
            return k;
        }
    }
    return std::nullopt;
}

bool genre_conforme(const Json& v, Genre genre) {
    switch (genre) {
        case Genre::Texte:
            return v.is_string();
        case Genre::TexteOuNul:
            return v.is_string() || v.is_null();
        case Genre::Entier:
            // is_number_integer is also true for unsigned values, so the range test has to come
            // first: 9223372036854775808 is refused here, since an int64_t field could not hold
            // it.
            if (v.is_number_unsigned()) {
                return v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
            }
            return v.is_number_integer();
        case Genre::Statut:
            return v.is_string() && code_statut(v.get_ref<const std::string&>()).has_value();
    }
    return false;
}

// `value_text` of a stored string: blanks at both ends removed.
std::string sans_blancs(std::string_view s) { return std::string(quenza::sans_blancs(s)); }

// A text as a JSON string, quotes included; false when it is not UTF-8.
bool ecrire_chaine(std::string& out, std::string_view s) {
    out += '"';
    if (!echapper_texte_json(s, out)) {
        return false;
    }
    out += '"';
    return true;
}

// Reads of one member of a whole record, through the shared helpers.
std::string texte_json(const Json& record, const char* nom) {
    // A string comes back as stored, blanks included, while another value goes through value_text,
    // which trims its JSON text.
    const Json* v = member(record, nom);
    if (is_empty_value(v)) {
        return {};
    }
    return v->is_string() ? v->get<std::string>() : value_text(v);
}

std::optional<std::int64_t> entier_json(const Json& record, const char* nom) {
    const Json* v = member(record, nom);
    if (v == nullptr || v->is_null()) {
        return std::nullopt;
    }
    return to_integer(*v);
}

}  // namespace

// ---------------------------------------------------------------------------

std::uint32_t ListeAnnulation::Partages::indice(std::string_view texte) {
    // Indices are never freed or renumbered, so a record can keep one for the life of the table.
    if (auto it = indices_.find(texte); it != indices_.end()) {
        return it->second;
    }
    const auto i = static_cast<std::uint32_t>(textes_.size());
    // The map's key must view the stored copy, not the argument, whose characters may be gone
    // after the call. A deque keeps its elements in place when it grows at the end, so these views
    // stay valid; a vector could move the strings and leave them dangling.
    textes_.emplace_back(texte);
    indices_.emplace(std::string_view(textes_.back()), i);
    return i;
}

// Packs a record only when its members are those of MEMBRES, in that order and of the right kind.
// The checks that can refuse come before the first write to f or partages, so a refused record
// leaves nothing in the shared table.
bool ListeAnnulation::compacter(const Json& record, Fiche& f, Partages& partages) {
    const Json* valeurs[NB_MEMBRES] = {};
    std::size_t pos = 0;
    for (auto it = record.begin(); it != record.end(); ++it) {
        const std::string& nom = it.key();
        // Steps past optional rows the record leaves out. With no "type", the second member
        // "operation_id" moves pos from 1 to 2 and matches there. An unknown or misplaced name
        // ends on a row with another name, or past the last one, and is refused.
        while (pos < NB_MEMBRES && MEMBRES[pos].optionnel && nom != MEMBRES[pos].nom) {
            ++pos;
        }
        if (pos == NB_MEMBRES || nom != MEMBRES[pos].nom || !genre_conforme(*it, MEMBRES[pos].genre)) {
            return false;
        }
        valeurs[pos++] = &*it;
    }
    // The record has ended: the rows that remain may only be optional, as when it stops at
    // "status".
    for (; pos < NB_MEMBRES; ++pos) {
        if (!MEMBRES[pos].optionnel) {
            return false;
        }
    }
    // v gives nullptr for an absent optional member. s may be called only on a member known to be
    // a present string, which is why hash and type are tested before it.
    auto v = [&](Cle cle) { return valeurs[static_cast<std::size_t>(cle)]; };
    auto s = [&](Cle cle) -> const std::string& { return v(cle)->get_ref<const std::string&>(); };

    // The fin_ offsets are 32 bits wide, so a longer total is refused before they are computed.
    // The sum covers the same five texts that are appended below.
    const std::size_t longueur = s(Cle::Id).size() + s(Cle::Source).size() + s(Cle::Destination).size() +
                                 (v(Cle::Hash)->is_string() ? s(Cle::Hash).size() : 0) + s(Cle::Timestamp).size();
    if (longueur > std::numeric_limits<std::uint32_t>::max()) {
        return false;
    }
    f.textes.reserve(longueur);
    // Each offset is the end of one text and the start of the next. With id "ab", source "/s/x"
    // and destination "/d/x", fin_id is 2, fin_source 6 and fin_destination 10. chaine() cuts in
    // this same order.
    f.textes += s(Cle::Id);
    f.fin_id = static_cast<std::uint32_t>(f.textes.size());
    f.textes += s(Cle::Source);
    f.fin_source = static_cast<std::uint32_t>(f.textes.size());
    f.textes += s(Cle::Destination);
    f.fin_destination = static_cast<std::uint32_t>(f.textes.size());
    // A null hash adds nothing, so fin_hash equals fin_destination, just as for an empty hash;
    // hash_nul is what tells the two apart.
    f.hash_nul = v(Cle::Hash)->is_null();
    if (!f.hash_nul) {
        f.textes += s(Cle::Hash);
    }
    f.fin_hash = static_cast<std::uint32_t>(f.textes.size());
    f.textes += s(Cle::Timestamp);

    // An absent member leaves its field at 0, which is also a valid index or number, so the a_
    // flag has to be read before the field.
    f.a_type = v(Cle::Type) != nullptr;
    if (f.a_type) {
        f.type = partages.indice(s(Cle::Type));
    }
    f.operation = partages.indice(s(Cle::OperationId));
    f.racine_source = partages.indice(s(Cle::SourceRoot));
    f.racine_destination = partages.indice(s(Cle::DestinationRoot));
    f.input_count = v(Cle::InputCount)->get<std::int64_t>();
    f.size = v(Cle::Size)->get<std::int64_t>();
    f.a_mtime = v(Cle::Mtime) != nullptr;
    if (f.a_mtime) {
        f.mtime = v(Cle::Mtime)->get<std::int64_t>();
    }
    f.a_doublons = v(Cle::DuplicateCount) != nullptr;
    if (f.a_doublons) {
        f.doublons = v(Cle::DuplicateCount)->get<std::int64_t>();
    }
    // The Statut check already found this text in STATUTS, so the optional holds a value here.
    f.statut = *code_statut(s(Cle::Status));
    return true;
}

void ListeAnnulation::ajouter(Json&& record) {
    if (!record.is_object()) {
        return;
    }
    Fiche f;
    // compacter only reads the record and copies its texts out, so after a refusal the record is
    // still intact and can be moved into entier.
    if (!compacter(record, f, *partages_)) {
        f = Fiche{};
        f.entier = std::make_unique<Json>(std::move(record));
    }
    fiches_.push_back(std::move(f));
}

// Shared texts go with the records that index them. A fresh table is needed because ajouter
// dereferences partages_.
void ListeAnnulation::vider() {
    fiches_.clear();
    partages_ = std::make_unique<Partages>();
}

std::size_t ListeAnnulation::entiers() const {
    std::size_t n = 0;
    for (const Fiche& f : fiches_) {
        n += f.entier ? 1 : 0;
    }
    return n;
}

// ---------------------------------------------------------------------------
// Reads

std::optional<std::string_view> ListeAnnulation::chaine(const Fiche& f, Cle cle) const {
    // Serves packed records only: a whole one has neither offsets nor shared indices, so f.entier
    // has to be tested before coming here. A view into the buffer ends when the record is replaced
    // or removed.
    const std::string_view t = f.textes;
    switch (cle) {
        case Cle::Id:
            return t.substr(0, f.fin_id);
        case Cle::Source:
            return t.substr(f.fin_id, f.fin_source - f.fin_id);
        case Cle::Destination:
            return t.substr(f.fin_source, f.fin_destination - f.fin_source);
        case Cle::Hash:
            if (f.hash_nul) {
                return std::nullopt;
            }
            return t.substr(f.fin_destination, f.fin_hash - f.fin_destination);
        case Cle::Timestamp:
            // The timestamp comes last and needs no end offset: it runs to the end of the buffer.
            return t.substr(f.fin_hash);
        case Cle::Type:
            if (!f.a_type) {
                return std::nullopt;
            }
            return std::string_view(partages_->texte(f.type));
        case Cle::OperationId:
            return std::string_view(partages_->texte(f.operation));
        case Cle::SourceRoot:
            return std::string_view(partages_->texte(f.racine_source));
        case Cle::DestinationRoot:
            return std::string_view(partages_->texte(f.racine_destination));
        case Cle::Status:
            return std::string_view(STATUTS[f.statut]);
        default:
            return std::nullopt;
    }
}

// Merges absent and empty, so code that must tell a null hash from an empty one checks hash_nul
// first, as json() and texte_element() do.
std::string_view ListeAnnulation::vue(const Fiche& f, Cle cle) const { return chaine(f, cle).value_or(""); }

// Rebuilds a packed record in the order of MEMBRES, leaving out the optional members whose flag is
// off. A change to the members has to be made here, in compacter and in texte_element alike.
Json ListeAnnulation::json(std::size_t i) const {
    const Fiche& f = fiches_[i];
    if (f.entier) {
        return *f.entier;
    }
    Json j = Json::object();
    j["id"] = std::string(vue(f, Cle::Id));
    if (f.a_type) {
        j["type"] = partages_->texte(f.type);
    }
    j["operation_id"] = partages_->texte(f.operation);
    j["operation_input_count"] = f.input_count;
    j["operation_source_root"] = partages_->texte(f.racine_source);
    j["operation_destination_root"] = partages_->texte(f.racine_destination);
    j["source"] = std::string(vue(f, Cle::Source));
    j["destination"] = std::string(vue(f, Cle::Destination));
    j["hash"] = f.hash_nul ? Json(nullptr) : Json(std::string(vue(f, Cle::Hash)));
    j["size"] = f.size;
    if (f.a_mtime) {
        j["mtime_ns"] = f.mtime;
    }
    j["timestamp"] = std::string(vue(f, Cle::Timestamp));
    j["status"] = STATUTS[f.statut];
    if (f.a_doublons) {
        j["operation_duplicate_count"] = f.doublons;
    }
    return j;
}

std::string ListeAnnulation::texte(std::size_t i, Cle cle) const {
    const Fiche& f = fiches_[i];
    if (f.entier) {
        return texte_json(*f.entier, membre_de(cle).nom);
    }
    if (membre_de(cle).genre == Genre::Entier) {
        // An integer reads as text through its JSON form; 0 is empty.
        const std::optional<std::int64_t> v = entier(i, cle);
        return v && *v != 0 ? std::to_string(*v) : std::string();
    }
    return std::string(vue(f, cle));
}

std::optional<std::int64_t> ListeAnnulation::entier(std::size_t i, Cle cle) const {
    const Fiche& f = fiches_[i];
    if (f.entier) {
        return entier_json(*f.entier, membre_de(cle).nom);
    }
    switch (cle) {
        case Cle::InputCount:
            return f.input_count;
        case Cle::Size:
            return f.size;
        case Cle::Mtime:
            return f.a_mtime ? std::optional<std::int64_t>(f.mtime) : std::nullopt;
        case Cle::DuplicateCount:
            return f.a_doublons ? std::optional<std::int64_t>(f.doublons) : std::nullopt;
        // A text is wrapped in a Json so that to_integer applies its usual rules: an operation id
        // "42" gives 42 and "a42" gives nullopt.
        default: {
            const std::optional<std::string_view> s = chaine(f, cle);
            if (!s) {
                return std::nullopt;
            }
            return to_integer(Json(std::string(*s)));
        }
    }
}

std::int64_t ListeAnnulation::compte(std::size_t i, Cle cle) const {
    const Fiche& f = fiches_[i];
    if (f.entier) {
        return read_count(*f.entier, membre_de(cle).nom);
    }
    // Packed integers were checked on entry, so there is no bad value to log and an absent member
    // simply counts 0.
    if (membre_de(cle).genre == Genre::Entier) {
        return entier(i, cle).value_or(0);
    }
    // The count of a text member rebuilds the whole record, so that read_count judges and logs it
    // as it would the original.
    return read_count(json(i), membre_de(cle).nom);
}

std::string ListeAnnulation::statut(std::size_t i) const {
    const Fiche& f = fiches_[i];
    return f.entier ? status_of(*f.entier) : std::string(STATUTS[f.statut]);
}

bool ListeAnnulation::statut_annule(std::size_t i) const {
    const Fiche& f = fiches_[i];
    if (f.entier) {
        return json_string(*f.entier, "status") == undo_entry_status_text(UndoEntryStatus::Undone);
    }
    return std::string_view(STATUTS[f.statut]) == undo_entry_status_text(UndoEntryStatus::Undone);
}

// Both forms are trimmed here, while sans_operation() tests a packed id as stored.
std::string ListeAnnulation::operation(std::size_t i) const {
    const Fiche& f = fiches_[i];
    return f.entier ? normalize_operation_id(*f.entier) : sans_blancs(partages_->texte(f.operation));
}

std::string ListeAnnulation::id(std::size_t i) const {
    const Fiche& f = fiches_[i];
    return f.entier ? entry_id_text(*f.entier) : sans_blancs(vue(f, Cle::Id));
}

// Differs from id() on whole records only: an id that is_empty_value calls empty gives "" here,
// where id() would give its JSON text. A packed id is a string, so trimming is enough.
std::string ListeAnnulation::cle_rejeu(std::size_t i) const {
    const Fiche& f = fiches_[i];
    if (f.entier) {
        const Json* v = member(*f.entier, "id");
        return is_empty_value(v) ? std::string() : value_text(v);
    }
    return sans_blancs(vue(f, Cle::Id));
}

bool ListeAnnulation::sans_operation(std::size_t i) const {
    const Fiche& f = fiches_[i];
    return f.entier ? is_empty_value(member(*f.entier, "operation_id")) : partages_->texte(f.operation).empty();
}

bool ListeAnnulation::est_fiche(std::size_t i) const {
    const Fiche& f = fiches_[i];
    if (f.entier) {
        return is_file_entry(*f.entier);
    }
    // The size is always there, so only the three texts decide.
    return !partages_->texte(f.operation).empty() && !vue(f, Cle::Source).empty() &&
           !vue(f, Cle::Destination).empty();
}

// ---------------------------------------------------------------------------
// Changes

void ListeAnnulation::poser(std::size_t i, Cle cle, const std::string& valeur) {
    Fiche& f = fiches_[i];
    if (!f.entier) {
        // Status and operation id can change in place, being stored as a code and an index. A
        // status outside STATUTS has no code and falls through to the whole form. A new operation
        // id gets its own index, so records that shared the old text keep it.
        if (cle == Cle::Status) {
            if (auto code = code_statut(valeur)) {
                f.statut = *code;
                return;
            }
        } else if (cle == Cle::OperationId) {
            f.operation = partages_->indice(valeur);
            return;
        }
        // Any other change is rare (never made by the undo): the record is
        // kept whole from then on.
        Json j = json(i);
        // json(i) must have run before this line, as it reads the fields wiped here.
        f = Fiche{};
        f.entier = std::make_unique<Json>(std::move(j));
    }
    (*f.entier)[membre_de(cle).nom] = valeur;
}

// ---------------------------------------------------------------------------
// Writing

bool ListeAnnulation::texte_element(std::size_t i, bool annule, std::string& out) const {
    // Writes a packed record straight to text without building a Json value, so names, order and
    // layout must match what json(i) would serialize to. On false, out may already hold the start
    // of the element, which the caller cannot use.
    const Fiche& f = fiches_[i];
    if (f.entier) {
        if (!annule) {
            return texte_element_liste(*f.entier, out);
        }
        // annule concerns the written text only, so the status is changed on a copy and the record
        // stays as it is.
        Json copie = *f.entier;
        copie["status"] = undo_entry_status_text(UndoEntryStatus::Undone);
        return texte_element_liste(copie, out);
    }
    // The serializer's layout for an object one level deep: one member a
    // line, indented by four, the closing brace by two.
    bool premier = true;
    // The first member opens the brace and later ones put a comma before themselves. The names are
    // fixed and need no escaping.
    auto nom = [&](const char* n) {
        out += premier ? "{\n    \"" : ",\n    \"";
        premier = false;
        out += n;
        out += "\": ";
    };
    auto texte = [&](const char* n, std::string_view s) {
        nom(n);
        return ecrire_chaine(out, s);
    };
    auto nombre = [&](const char* n, std::int64_t v) {
        nom(n);
        out += std::to_string(v);
    };
    if (!texte("id", vue(f, Cle::Id))) {
        return false;
    }
    if (f.a_type && !texte("type", partages_->texte(f.type))) {
        return false;
    }
    if (!texte("operation_id", partages_->texte(f.operation))) {
        return false;
    }
    nombre("operation_input_count", f.input_count);
    if (!texte("operation_source_root", partages_->texte(f.racine_source)) ||
        !texte("operation_destination_root", partages_->texte(f.racine_destination)) ||
        !texte("source", vue(f, Cle::Source)) || !texte("destination", vue(f, Cle::Destination))) {
        return false;
    }
    // The bare word null stays distinct from an empty hash, which is written as "".
    if (f.hash_nul) {
        nom("hash");
        out += "null";
    } else if (!texte("hash", vue(f, Cle::Hash))) {
        return false;
    }
    nombre("size", f.size);
    if (f.a_mtime) {
        nombre("mtime_ns", f.mtime);
    }
    if (!texte("timestamp", vue(f, Cle::Timestamp))) {
        return false;
    }
    if (!texte("status", annule ? undo_entry_status_text(UndoEntryStatus::Undone) : std::string_view(STATUTS[f.statut]))) {
        return false;
    }
    if (f.a_doublons) {
        nombre("operation_duplicate_count", f.doublons);
    }
    // No comma or newline follows: joining the elements is left to the caller.
    out += "\n  }";
    return true;
}

// ---------------------------------------------------------------------------

namespace {

// Lets the journal replay work on the list by position, without knowing how records are stored. It
// holds a reference, so the list must outlive it.
class CibleListe final : public CibleRejeu {
public:
    explicit CibleListe(ListeAnnulation& liste) : liste_(liste) {}
    std::size_t taille() const override { return liste_.size(); }
    std::string cle(std::size_t i) const override { return liste_.cle_rejeu(i); }
    void ajouter(const Json& entry, const std::string& id) override {
        // The entry is const and must carry the id the replay passes, so that id is set on a copy,
        // which is then packed or kept whole like any other record.
        Json copie = entry;
        copie["id"] = id;
        liste_.ajouter(std::move(copie));
    }
    bool annule(std::size_t i) const override { return liste_.statut_annule(i); }
    void poser_statut(std::size_t i, const std::string& status) override {
        liste_.poser(i, ListeAnnulation::Cle::Status, status);
    }

private:
    ListeAnnulation& liste_;
};

}  // namespace

ListeAnnulation ListeAnnulation::charger(EtatDetailsUndo* etat) {
    ListeAnnulation liste;
    // The records must be in the list before the replay, which reads their keys and statuses
    // through cible. They are handed over one at a time.
    lire_objets_details_undo([&liste](Json&& record) { liste.ajouter(std::move(record)); }, etat);
    CibleListe cible(liste);
    rejouer_journal_undo(cible);
    return liste;
}

}  // namespace quenza::operations
