/*
 * Turns the stored summaries, the last sort's file entries and the raw undo history into one
 * HistoryLoadResult, then derives counts, statuses and display texts from it. _preparer does the
 * reading and catches failures; preparer_depuis builds the records in order, gives the entries to
 * the newest one and stores the key the undo would act on. That key can be found in two ways:
 * cle_a_annuler walks a list in memory, while VerdictEnregistre takes the records one at a time
 * and then has the journal replayed over them. Both must keep the same rules for key, group and
 * status, or the buttons and the page would disagree.
 */
#include "pages/history_data.h"

#include "operations/damaged_files.h"
#include "operations/undo_store.h"
#include "platform/error_log.h"
#include "sorting/paths.h"
#include "sorting/settings.h"
#include "texts/texts.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

namespace quenza::pages {

namespace fs = std::filesystem;
using operations::is_empty_value;
using operations::member;
using operations::value_text;

namespace {

bool contient(const std::vector<std::string>& v, std::string_view s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

// One matching status is enough: {"undone", "committed"} gives true, while {"stopped"} or
// {"partial"} alone gives false. choisir_last_active_id has to look at the file entries as well
// for that reason.
bool a_annuler(const std::vector<std::string>& statuts) {
    return contient(statuts, "pending") || contient(statuts, "committed");
}

// A stored text shown as stored: "" when empty, a text unchanged, anything
// else in its JSON form.
std::string texte_stocke(const Json& obj, std::string_view cle) {
    // The emptiness test has to come before the dereference below, because member gives null for
    // an absent key.
    const Json* v = member(obj, cle);
    if (is_empty_value(v)) {
        return {};
    }
    return v->is_string() ? v->get<std::string>() : value_text(v);
}

// A record's id: its `operation_id` as text, trimmed ("" when empty).
std::string id_de(const Json& obj) {
    return is_empty_value(member(obj, "operation_id")) ? std::string() : operations::normalize_operation_id(obj);
}

// A status: "committed" when the key is absent.
std::string statut_de(const Json& obj) {
    // Just the absent key gets the default. A status stored as an empty string stays "" and so
    // counts neither as committed nor as undoable.
    const Json* s = member(obj, "status");
    if (s == nullptr) {
        return "committed";
    }
    return s->is_string() ? s->get<std::string>() : value_text(s);
}

// 0 when empty, else the integer reading; none when there is none.
std::optional<std::int64_t> entier(const Json& obj, std::string_view cle) {
    // An absent or empty count reads as 0 and is no error. A value that to_integer cannot read
    // comes back as none, and operation_de then rejects the whole summary.
    const Json* v = member(obj, cle);
    if (is_empty_value(v)) {
        return 0;
    }
    return operations::to_integer(*v);
}

// The comparison form of a source path: the same file spelled twice counts
// once. Letter case matters only where the file system says so.
// The summary as a row record; none when a count of it cannot be read.
std::optional<HistoryOperation> operation_de(const Json& s, const std::string& id, std::string& champ_illisible) {
    HistoryOperation op;
    op.operation_id = id;
    op.timestamp = texte_stocke(s, "timestamp");
    op.source = texte_stocke(s, "source");
    op.destination = texte_stocke(s, "destination");
    // Each key is paired with the address of the field it fills, so that both counts share one
    // check and the name of the failing key can be handed back for the log.
    for (auto [cle, cible] : {std::pair{"count", &op.count}, std::pair{"duplicates", &op.duplicates}}) {
        auto n = entier(s, cle);
        if (!n) {
            champ_illisible = cle;
            return std::nullopt;
        }
        *cible = *n;
    }
    // Starts with exactly one status. attacher_entrees relies on this when it takes the front of
    // the list.
    op.statuses = {statut_de(s)};
    // A null number is treated like an absent one, which makes ligne_titre fall back on the row's
    // position.
    if (const Json* t = member(s, "tri_number"); t != nullptr && !t->is_null()) {
        op.tri_number = value_text(t);
    }
    return op;
}

// Gives the newest operation its file entries and works out its statuses again from them. Whether
// the entries belong to it is judged by the id of the first one; on a mismatch the operation keeps
// its summary status and has no entries.
void attacher_entrees(HistoryOperation& op, const std::vector<Json>& details) {
    if (details.empty() || !details.front().is_object() || id_de(details.front()) != op.operation_id) {
        return;  // the entries of another sort
    }
    // The list is kept whole, with elements that are not objects, since texte_mouvements shows
    // those too. The statuses below come from the objects alone.
    op.entries = details;
    std::vector<std::string> statuts;
    for (const Json& e : details) {
        if (e.is_object()) {
            statuts.push_back(statut_de(e));
        }
    }
    if (statuts.empty()) {
        return;
    }
    // A summary that says "stopped", "undone" or "partial" outranks the files. With "stopped" and
    // three "committed" entries the statuses stay {"stopped"}, so the row does not read as done;
    // the entries remain attached for the undo test.
    const std::string resume = op.statuses.front();
    if (resume == "stopped" || resume == "undone" || resume == "partial") {
        op.statuses = {resume};
        return;
    }
    op.statuses = statuts;

    // Holds the distinct sources found under the operation's source folder. It is a set so that
    // two entries for the same file count once against the announced number.
    std::set<std::string> reel;
    std::int64_t annonce = 0;
    for (const Json& e : details) {
        if (!e.is_object()) {
            continue;
        }
        // The entries may announce different input counts; the largest one is what the sort is
        // measured against.
        annonce = std::max(annonce, operations::read_count(e, "operation_input_count"));
        const std::string src = texte_stocke(e, "source");
        // Moved-away sources no longer exist: the containment test judges
        // them as far as their folders still exist.
        if (!src.empty() && !op.source.empty() &&
            sorting::_chemin_sous_racine(fs::u8path(src), fs::u8path(op.source))) {
            reel.insert(sorting::cle_chemin(src));
        }
    }
    // Fewer distinct sources than announced means a partial sort: 10 announced and 8 found gives
    // {"partial"}, 10 found keeps the statuses per file. The comparison is skipped when an entry
    // is undone or pending, and when no count above 0 was announced.
    if (!contient(statuts, "undone") && !contient(statuts, "pending") && annonce > 0 &&
        static_cast<std::int64_t>(reel.size()) < annonce) {
        op.statuses = {"partial"};
    }
}

// Something stands at the history's place, yet holds no readable list: a
// damaged file that could not be set aside (a folder, a link to nothing).
bool fichier_illisible() {
    const fs::path f = HISTORIQUE_FILE();
    std::error_code ec;
    // symlink_status looks at the link itself, so a link to nothing still counts as present;
    // following it would report no file and the history would pass for an empty one. If the query
    // fails, the status is unknown and the answer is false.
    if (!fs::exists(fs::symlink_status(f, ec))) {
        return false;
    }
    // A readable empty array is an ordinary empty history and gives false.
    auto v = read_json_file(f);
    return !v || !v->is_array();
}

}  // namespace

// Expects the summaries oldest first, because the last accepted one is taken as the newest and is
// the sole one to receive the entries. Elements that are not objects or have no id are passed over
// without adding to records_skipped.
HistoryLoadResult preparer_depuis(const std::vector<Json>& resumes, const std::vector<Json>& details,
                                  const std::vector<Json>& brut) {
    HistoryLoadResult r;
    for (const Json& s : resumes) {
        if (!s.is_object()) {
            continue;
        }
        const std::string id = id_de(s);
        if (id.empty()) {
            continue;
        }
        std::string champ;
        auto op = operation_de(s, id, champ);
        if (!op) {
            // One damaged summary must not hide the others.
            ++r.records_skipped;
            log_error("Historique : opération " + id + " ignorée, valeur illisible de « " + champ + " »");
            continue;
        }
        // For an id met again the later summary replaces the record, while the order list grows
        // each time: A, B, A leaves two records and three ids.
        r.operations[id] = std::move(*op);
        r.operation_order.push_back(id);
    }
    // Taking the last id of an empty list would be undefined behaviour, so the function leaves
    // here, with undo_target still "".
    if (r.operation_order.empty()) {
        return r;
    }
    attacher_entrees(r.operations.at(r.operation_order.back()), details);
    // "" stands for nothing to undo. It cannot match a row, since summaries with an empty id were
    // passed over above.
    r.undo_target = cle_a_annuler(brut).value_or("");
    return r;
}

namespace {

// Where this run set a damaged history aside; "" when it did not.
std::string historique_mis_de_cote() {
    std::string out;
    const fs::path fichier = HISTORIQUE_FILE();
    // The loop runs to the end, so if the history was set aside several times in this run the last
    // place listed is returned.
    for (const operations::DamagedDataFile& f : operations::damaged_data_files_of_this_run()) {
        if (f.kind == operations::DataFileKind::History && f.file == fichier && !f.moved_aside.empty()) {
            out = f.moved_aside.string();
        }
    }
    return out;
}

}  // namespace

// Reads the summaries first, then the details and the raw history, and hands all three to
// preparer_depuis. Failures end up in the returned record: a standard exception gives its own
// text, anything else a fixed one.
HistoryLoadResult _preparer() {
    try {
        const std::vector<Json> resumes = operations::_charger_historique_resume();
        // No summaries can mean a new history or one that cannot be read; fichier_illisible tells
        // the two apart, so that the page does not present a damaged file as an empty history.
        if (resumes.empty()) {
            HistoryLoadResult r;
            r.file_unreadable = fichier_illisible();
            if (r.file_unreadable) {
                log_error("Historique illisible : " + log_name(HISTORIQUE_FILE()));
            }
            r.history_set_aside = historique_mis_de_cote();
            return r;
        }
        operations::EtatDetailsUndo etat;
        const std::vector<Json> details = operations::_charger_details_undo(&etat);
        std::vector<Json> brut;
        // A failure here has its own handler because it costs the undo alone: brut stays empty,
        // cle_a_annuler finds no key, and the rows are still shown.
        try {
            brut = operations::_charger_historique_brut();
        } catch (const std::exception&) {
            log_exception("Historique : journal d'annulation illisible");
        }
        HistoryLoadResult r = preparer_depuis(resumes, details, brut);
        // Asked after the reads above, so that a file set aside in the course of them is reported
        // too.
        r.history_set_aside = historique_mis_de_cote();
        if (etat.endommage) {
            r.details_endommages = true;
            // none_of is true for an empty list, so a damaged record that yielded no entries at
            // all also counts as unreadable.
            r.details_illisibles = std::none_of(details.begin(), details.end(),
                                                [](const Json& e) { return operations::is_file_entry(e); });
            r.details_conserves = (etat.conserve.empty() ? UNDO_DETAILS_FILE() : etat.conserve).string();
        }
        return r;
    } catch (const std::exception& e) {
        log_exception("Chargement de l'historique");
        HistoryLoadResult r;
        r.error = e.what();
        return r;
    } catch (...) {
        HistoryLoadResult r;
        r.error = "erreur inconnue";
        return r;
    }
}

// The last group is the one whose key appeared last for the first time, not the one of the last
// entry: with keys A, B, A it is B. If B is wholly undone the answer is none, even when A still
// has committed files; the search does not go back to older groups.
std::optional<std::string> cle_a_annuler(const std::vector<Json>& brut) {
    std::vector<std::string> ordre;
    std::map<std::string, std::vector<std::string>> statuts;
    for (const Json& e : brut) {
        if (!e.is_object()) {
            continue;
        }
        std::string cle;
        // VerdictEnregistre::lire applies the same rule for the key. A change here has to be made
        // there as well.
        if (!is_empty_value(member(e, "operation_id"))) {
            cle = value_text(member(e, "operation_id"));
        } else if (!is_empty_value(member(e, "id"))) {
            cle = value_text(member(e, "id"));
        }
        if (cle.empty()) {
            continue;
        }
        auto [it, neuf] = statuts.try_emplace(cle);
        if (neuf) {
            ordre.push_back(cle);
        }
        it->second.push_back(statut_de(e));
    }
    // The emptiness test comes first because back() needs at least one key.
    if (ordre.empty() || !a_annuler(statuts[ordre.back()])) {
        return std::nullopt;
    }
    return ordre.back();
}

bool bouton_undo_actif(const std::vector<Json>& brut, bool operation_en_cours) {
    return !operation_en_cours && cle_a_annuler(brut).has_value();
}

namespace {

// The raw history as the undo verdict reads it: per record its group
// (index of its key), its id for the journal's replay (packed in one text)
// and its status (one of the few distinct texts).
class VerdictEnregistre final : public operations::CibleRejeu {
public:
    // debuts_ holds one offset more than there are records. The leading 0 is what lets record i
    // end where record i + 1 starts.
    VerdictEnregistre() { debuts_.push_back(0); }

    // Adds one element to groupe_, debuts_, statut_ and chaine_ whatever the record looks like,
    // even when it is not an object. Index i must mean the same record in all of them, because the
    // replay addresses records by index.
    void lire(const Json& e) {
        std::string cle;
        if (e.is_object()) {
            if (!is_empty_value(member(e, "operation_id"))) {
                cle = value_text(member(e, "operation_id"));
            } else if (!is_empty_value(member(e, "id"))) {
                cle = value_text(member(e, "id"));
            }
        }
        std::uint32_t groupe = SANS_GROUPE;
        if (!cle.empty()) {
            // The number of a new group is the count of keys so far, so ordre_[n] is the key of
            // group n and the last element of ordre_ belongs to the last group.
            const auto [it, neuf] = groupes_.try_emplace(std::move(cle), static_cast<std::uint32_t>(ordre_.size()));
            if (neuf) {
                ordre_.push_back(it->first);
            }
            groupe = it->second;
        }
        groupe_.push_back(groupe);
        // This is the record's own "id", by which the replay finds it, and not the operation key
        // that formed the group above.
        const Json* id = member(e, "id");
        if (!is_empty_value(id)) {
            ids_ += value_text(id);
        }
        // Pushed for an empty id as well, which gives that record a span of length zero.
        debuts_.push_back(ids_.size());
        const Json* s = member(e, "status");
        statut_.push_back(texte_statut(e.is_object() ? statut_de(e) : std::string()));
        // Remembers whether the status was stored as a string. An absent status reads as
        // "committed" in statut_ but leaves false here.
        chaine_.push_back(s != nullptr && s->is_string());
    }

    std::size_t taille() const override { return groupe_.size(); }
    // For the ids "ab", "" and "cde" the text is "abcde" and the offsets are 0, 2, 2, 5; cle(2)
    // takes 3 characters from offset 2 and gives "cde".
    std::string cle(std::size_t i) const override { return ids_.substr(debuts_[i], debuts_[i + 1] - debuts_[i]); }
    // An entry added by the replay goes through lire like a stored one, so it can open a new group
    // and thereby become the one the verdict is about.
    void ajouter(const Json& entry, const std::string& id) override {
        Json copie = entry;
        copie["id"] = id;
        lire(copie);
    }
    bool annule(std::size_t i) const override { return chaine_[i] && statuts_[statut_[i]] == "undone"; }
    // Changes the status alone; group and id stay. The flag is set because the new status is a
    // string, and annule would otherwise not see an "undone" set here.
    void poser_statut(std::size_t i, const std::string& status) override {
        statut_[i] = texte_statut(status);
        chaine_[i] = true;
    }

    // Gives the same answer as cle_a_annuler. The whole list is scanned because the records of one
    // group need not stand next to each other.
    std::optional<std::string> verdict() const {
        if (ordre_.empty()) {
            return std::nullopt;
        }
        const auto dernier = static_cast<std::uint32_t>(ordre_.size() - 1);
        for (std::size_t i = 0; i < groupe_.size(); ++i) {
            if (groupe_[i] == dernier && (statuts_[statut_[i]] == "pending" || statuts_[statut_[i]] == "committed")) {
                return ordre_.back();
            }
        }
        return std::nullopt;
    }

private:
    static constexpr std::uint32_t SANS_GROUPE = UINT32_MAX;
    // Begins with a control character to keep it apart from the status words stored in the files.
    inline static const std::string AUTRE = "\x01autre";

    std::uint16_t texte_statut(const std::string& s) {
        for (std::size_t i = 0; i < statuts_.size(); ++i) {
            if (statuts_[i] == s) {
                return static_cast<std::uint16_t>(i);
            }
        }
        // Past a few distinct texts the rest share one that is neither
        // undoable nor "undone", which is all the verdict asks of them.
        if (statuts_.size() >= 64 && s != AUTRE) {
            // The second call ends the recursion: it finds AUTRE or appends it. The table
            // therefore stops at 65 texts, which keeps the search short and the index within 16
            // bits.
            return texte_statut(AUTRE);
        }
        statuts_.push_back(s);
        return static_cast<std::uint16_t>(statuts_.size() - 1);
    }

    std::map<std::string, std::uint32_t> groupes_;
    std::vector<std::string> ordre_;
    std::vector<std::uint32_t> groupe_;
    std::string ids_;
    std::vector<std::size_t> debuts_;
    // The distinct status texts. statut_ holds indexes into this table, two bytes for a record in
    // place of a string.
    std::vector<std::string> statuts_;
    std::vector<std::uint16_t> statut_;
    std::vector<bool> chaine_;
};

}  // namespace

std::optional<std::string> cle_a_annuler_enregistree() {
    VerdictEnregistre verdict;
    // The stored records have to be read before the journal is replayed, since the replay changes
    // statuses of records already held and adds new ones after them.
    operations::lire_objets_details_undo([&verdict](Json&& e) { verdict.lire(e); });
    operations::rejouer_journal_undo(verdict);
    return verdict.verdict();
}

bool bouton_undo_actif_enregistre(bool operation_en_cours) {
    // The files are read before the running flag is looked at, so a read failure reaches the
    // caller even while an operation runs.
    const bool a_annuler = cle_a_annuler_enregistree().has_value();
    return !operation_en_cours && a_annuler;
}

HistoryCounts compter_operations(const HistoryLoadResult& r) {
    HistoryCounts c;
    if (r.error) {
        return c;
    }
    // Counted from the map, so an id stored twice in the history counts once.
    c.total = r.operations.size();
    for (const auto& [id, op] : r.operations) {
        // The bool adds 0 or 1, so an operation counts once in a class however many files it has:
        // two "committed" and one "pending" add 1 to each of the two classes.
        c.committed += contient(op.statuses, "committed");
        c.partial += contient(op.statuses, "partial");
        c.stopped += contient(op.statuses, "stopped");
        c.pending += contient(op.statuses, "pending");
    }
    return c;
}

std::optional<std::string> choisir_last_active_id(const HistoryLoadResult& r) {
    if (r.error || r.operation_order.empty()) {
        return std::nullopt;
    }
    const std::string& candidat = r.operation_order.back();
    const HistoryOperation& op = r.operations.at(candidat);
    bool actif = a_annuler(op.statuses);
    // attacher_entrees may have reduced the statuses to "stopped" or "partial" although files of
    // that sort are still committed, so the entries are asked before the undo is refused.
    if (!actif) {
        std::vector<std::string> detail;
        for (const Json& e : op.entries) {
            if (e.is_object()) {
                detail.push_back(statut_de(e));
            }
        }
        actif = a_annuler(detail);
    }
    // The row's undo undoes the last sort of the undo records: offered only
    // when that sort is this row's.
    if (!actif || r.undo_target != candidat) {
        return std::nullopt;
    }
    return candidat;
}

StatutLigne statut_ligne(const std::vector<std::string>& s) {
    // all_of is true for an empty list, hence the emptiness test; without it a row with no status
    // would read as cancelled. A mix of "undone" and "committed" falls through to done.
    if (!s.empty() && std::all_of(s.begin(), s.end(), [](const std::string& x) { return x == "undone"; })) {
        return {"history_cancelled", "muted"};
    }
    // The order of these tests is the order of priority: {"committed", "pending"} shows as
    // pending, and "stopped" wins over both.
    if (contient(s, "stopped")) return {"history_stopped", "danger"};
    if (contient(s, "partial")) return {"history_partial", "danger"};
    if (contient(s, "pending")) return {"history_pending", "danger"};
    return {"history_done", "success"};
}

std::string texte_date(const std::string& timestamp) {
    QString s = QString::fromStdString(timestamp);
    // The UTC mark is written as an offset before parsing. "2025-03-14T09:05:00Z" is thus read as
    // 09:05 UTC and shown as 10:05 where local time is one hour ahead.
    s.replace(QLatin1Char('Z'), QStringLiteral("+00:00"));
    QDateTime dt;
    // Ten characters is the length of a plain date such as "2025-03-14", which is taken as
    // midnight local time.
    if (s.size() == 10) {
        const QDate d = QDate::fromString(s, Qt::ISODate);
        if (d.isValid()) {
            dt = QDateTime(d, QTime(0, 0));
        }
    } else {
        dt = QDateTime::fromString(s, Qt::ISODateWithMs);
    }
    if (dt.isValid()) {
        return dt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")).toStdString();
    }
    // Starts again from the stored text, since s had its "Z" replaced. Cutting by code points
    // keeps a character outside the basic plane from being split in half.
    QList<uint> points = QString::fromStdString(timestamp).toUcs4();
    if (points.size() > 16) {
        points.resize(16);
    }
    QString court = QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), points.size());
    court.replace(QLatin1Char('T'), QLatin1Char(' '));
    return court.toStdString();
}

std::string grouper_milliers(std::int64_t n) {
    const bool negatif = n < 0;
    std::string chiffres = std::to_string(n);
    // The sign is taken off the text rather than by negating n, which would overflow for the
    // smallest 64-bit value.
    if (negatif) {
        chiffres.erase(0, 1);
    }
    std::string out;
    const std::size_t len = chiffres.size();
    for (std::size_t i = 0; i < len; ++i) {
        // A space goes in where the digits left are a multiple of three: for 1234567 that is
        // before index 1, with 6 left, and before index 4, with 3 left.
        if (i > 0 && (len - i) % 3 == 0) {
            out.push_back(' ');
        }
        out.push_back(chiffres[i]);
    }
    return negatif ? "-" + out : out;
}


std::string ligne_titre(const HistoryOperation& op, std::size_t numero_repli, texts::Language lang) {
    const StatutLigne st = statut_ligne(op.statuses);
    const std::string numero = op.tri_number ? *op.tri_number : std::to_string(numero_repli);
    const std::string date = op.timestamp.empty() ? std::string("—") : texte_date(op.timestamp);
    return "#" + numero + "  " + date + "  •  " + texts::texte(lang, st.cle);
}

std::string ligne_comptes(const HistoryOperation& op, texts::Language lang) {
    std::string s = grouper_milliers(op.count) + " " + texts::texte(lang, "history_files");
    if (op.duplicates != 0) {
        s += "  •  " + grouper_milliers(op.duplicates) + " " + texts::texte(lang, "history_duplicates");
    }
    return s;
}

std::string ligne_source(const HistoryOperation& op, texts::Language lang) {
    return remplacer(texts::texte(lang, "history_source"), "{source}", op.source);
}

std::string ligne_destination(const HistoryOperation& op, texts::Language lang) {
    return remplacer(texts::texte(lang, "history_destination"), "{destination}", op.destination);
}

std::string titre_mouvements(std::size_t n, texts::Language lang) {
    return remplacer(texts::texte(lang, "history_movements"), "{count}", std::to_string(n));
}

std::string texte_mouvements(const std::vector<Json>& entries, texts::Language lang) {
    const std::string source = texts::texte(lang, "history_source_label");
    const std::string destination = texts::texte(lang, "history_destination_label");
    std::string out;
    std::size_t n = 0;
    // Elements that are not objects are numbered too, so the last number equals the count in the
    // window's title when that is taken from the same list.
    for (const Json& e : entries) {
        ++n;
        std::string statut;
        std::string src, dst;
        if (e.is_object()) {
            statut = texte_stocke(e, "status");
            src = texte_stocke(e, "source");
            dst = texte_stocke(e, "destination");
        } else {
            // Not an entry (a hand-edited file): shown as it stands.
            statut = e.dump(-1, ' ', false, Json::error_handler_t::replace);
        }
        std::string libelle;
        // An entry with no status reads as committed, in line with the default in statut_de.
        if (statut.empty() || statut == "committed") {
            libelle = texts::texte(lang, "history_committed");
        } else if (statut == "pending") {
            libelle = texts::texte(lang, "history_pending_entry");
        } else if (statut == "undone") {
            libelle = texts::texte(lang, "history_undone");
        } else {
            libelle = statut;
        }
        out += std::to_string(n) + ". [" + libelle + "]\n";
        out += "   " + source + ": " + src + "\n";
        out += "   → " + destination + ": " + dst + "\n";
        out += "\n";
    }
    return out;
}

}  // namespace quenza::pages
