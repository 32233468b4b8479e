#pragma once

// The records of the last sort as the undo walks them: the list
// `_charger_historique_brut` gives, held compactly. A record in the shape
// the sort writes keeps its texts end to end in one buffer and the texts
// all its records share (operation id, roots, type) once for the list; any
// other record is kept whole as it was read. Every read answers as the
// helpers of undo_store.h answer on the record itself, and a record is
// written back with the bytes its JSON value would give.

#include "operations/undo_store.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quenza::operations {

class ListeAnnulation {
public:
    // The members a record may have, in the order the sort writes them.
    enum class Cle : std::uint8_t {
        Id,
        Type,
        OperationId,
        InputCount,
        SourceRoot,
        DestinationRoot,
        Source,
        Destination,
        Hash,
        Size,
        Mtime,
        Timestamp,
        Status,
        DuplicateCount,
    };

    ListeAnnulation() = default;
    ListeAnnulation(ListeAnnulation&&) noexcept = default;
    ListeAnnulation& operator=(ListeAnnulation&&) noexcept = default;

    // The details with the journal replayed over them, read without holding
    // either file whole: the records of `_charger_historique_brut()`, in its
    // order; `etat` receives the state of the details file.
    static ListeAnnulation charger(EtatDetailsUndo* etat = nullptr);

    // Appends a record; anything but an object is ignored.
    void ajouter(Json&& record);
    void vider();
    std::size_t size() const { return fiches_.size(); }
    bool empty() const { return fiches_.empty(); }

    // The record as a JSON value (members and values as read).
    Json json(std::size_t i) const;

    // `text_of`: "" when the member is missing or empty, a string as
    // stored, anything else as `value_text`.
    std::string texte(std::size_t i, Cle cle) const;
    // The member's integer reading (`to_integer`); nullopt when missing,
    // null or unreadable.
    std::optional<std::int64_t> entier(std::size_t i, Cle cle) const;
    // `read_count` of the member.
    std::int64_t compte(std::size_t i, Cle cle) const;
    // `status_of`.
    std::string statut(std::size_t i) const;
    // The status is the string "undone".
    bool statut_annule(std::size_t i) const;
    // `normalize_operation_id`.
    std::string operation(std::size_t i) const;
    // `entry_id_text`.
    std::string id(std::size_t i) const;
    // The journal replay's key: `entry_id_text`, "" when the id is empty.
    std::string cle_rejeu(std::size_t i) const;
    // `operation_id` missing or empty.
    bool sans_operation(std::size_t i) const;
    // `is_file_entry`.
    bool est_fiche(std::size_t i) const;

    // record[cle] = valeur, a member that is missing being added last.
    void poser(std::size_t i, Cle cle, const std::string& valeur);

    // Appends the record as an element of the details array
    // (`texte_element_liste`), its status written as "undone" when
    // `annule`; false when some text is not valid UTF-8.
    bool texte_element(std::size_t i, bool annule, std::string& out) const;

    // Records kept whole (of another shape than the sort's).
    std::size_t entiers() const;

private:
    struct Fiche {
        // A record of another shape, kept as read.
        std::unique_ptr<Json> entier;
        // id, source, destination, hash and timestamp, end to end.
        std::string textes;
        std::uint32_t fin_id = 0;
        std::uint32_t fin_source = 0;
        std::uint32_t fin_destination = 0;
        std::uint32_t fin_hash = 0;
        // Positions in the shared texts.
        std::uint32_t operation = 0;
        std::uint32_t racine_source = 0;
        std::uint32_t racine_destination = 0;
        std::uint32_t type = 0;
        std::int64_t input_count = 0;
        std::int64_t size = 0;
        std::int64_t mtime = 0;
        std::int64_t doublons = 0;
        std::uint8_t statut = 0;
        bool a_type = false;
        bool a_mtime = false;
        bool a_doublons = false;
        bool hash_nul = false;
    };

    // Texts shared by many records, each stored once.
    class Partages {
    public:
        std::uint32_t indice(std::string_view texte);
        const std::string& texte(std::uint32_t i) const { return textes_[i]; }

    private:
        std::deque<std::string> textes_;
        std::unordered_map<std::string_view, std::uint32_t> indices_;
    };

    static bool compacter(const Json& record, Fiche& fiche, Partages& partages);
    // A text member of a compact record; nullopt when absent (or a null
    // hash, or not a text).
    std::optional<std::string_view> chaine(const Fiche& f, Cle cle) const;
    // The same, "" for nullopt.
    std::string_view vue(const Fiche& f, Cle cle) const;

    std::deque<Fiche> fiches_;
    std::unique_ptr<Partages> partages_ = std::make_unique<Partages>();
};

}  // namespace quenza::operations
