#include "operations/undo_worker.h"

#include "operations/root_containment.h"
#include "operations/undo_cleanup.h"
#include "operations/undo_store.h"
#include "platform/error_log.h"
#include "platform/text_format.h"
#include "sorting/duplicates_folders.h"
#include "sorting/hash_cache.h"
#include "sorting/settings.h"
#include "sorting/transfer.h"

#include <QString>

#include <algorithm>
#include <exception>
#include <map>
#include <set>
#include <system_error>

namespace quenza::operations {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t MAX_PROBLEMES = 50;

std::string upper(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).toUpper().toStdString();
}

std::string text_of(const Json& entry, const char* key) {
    const Json* v = member(entry, key);
    if (is_empty_value(v)) {
        return {};
    }
    return v->is_string() ? v->get<std::string>() : value_text(v);
}

// The recorded integer of a key; nullopt when absent, null or unreadable.
std::optional<std::int64_t> recorded_int(const Json& entry, const char* key) {
    const Json* v = member(entry, key);
    if (v == nullptr || v->is_null()) {
        return std::nullopt;
    }
    return to_integer(*v);
}

bool exists_followed(const std::string& p) {
    std::error_code ec;
    return !p.empty() && fs::exists(fs::path(p), ec);
}

bool entry_present(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

bool regular_not_link(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(p, ec));
}

enum class Issue { Continue, Interrupted };

class Annulation {
public:
    explicit Annulation(const UndoWorkerEnv& env) : env_(env) {}

    UndoRunResult run();

private:
    std::string t(std::string_view key, std::string_view def) const {
        return env_.textes ? env_.textes(key, def) : std::string(def);
    }
    void fin(FinAnnulation f, bool verifier);
    void fin_rien();
    void progression(bool compte);
    void probleme(const Json& e, const std::string& raison, const char* categorie);
    Issue traiter(std::size_t i);
    Issue restaurer_copie(std::size_t i, bool compte);
    Issue restaurer_deplacement(std::size_t i, bool compte);
    void restaure(std::size_t i, bool compte);
    void enregistrer();
    bool protege(const fs::path& dossier);
    // The hash of a file through the run's checkpoint: nullopt with `ec`
    // clear means the stop was asked.
    std::optional<std::string> hash(const fs::path& p, std::error_code& ec) const {
        return sorting::_calculer_hash_fichier(p, env_.checkpoint, ec);
    }
    // Destination gone: a file already back at its original path, matching
    // the entry, was restored by an undo that never got to record it.
    std::optional<bool> deja_restaure(const Json& e, const fs::path& source);

    const UndoWorkerEnv& env_;
    UndoRunResult r_;
    std::vector<Json> list_;
    std::vector<std::size_t> indices_;
    std::vector<bool> restaure_;
    std::optional<std::string> racine_source_;
    std::optional<std::string> racine_destination_;
    std::vector<std::string> dossiers_doublons_;
    std::optional<sorting::CheminsProteges> proteges_;
    std::int64_t total_ = 1;
    std::int64_t fait_ = 0;
    std::set<std::string> fichiers_annules_;
    std::set<std::string> destinations_restaurees_;
    std::vector<std::string> ordre_destinations_;
    std::size_t changements_ = 0;
};

void Annulation::fin(FinAnnulation f, bool verifier) {
    r_.fin = f;
    if (env_.poster && env_.verifier_etat_undo && verifier) {
        env_.poster._poster_ui(0, env_.verifier_etat_undo);
    }
    if (env_.poster && env_.fin_annulation) {
        env_.poster._poster_ui(0, [cb = env_.fin_annulation, f] { cb(f); });
    }
}

void Annulation::fin_rien() {
    fin({"info", t("msg_undo_title", "Annulation"), t("msg_undo_none", "Aucune action récente à annuler.")}, false);
}

void Annulation::progression(bool compte) {
    if (compte) {
        fait_ = std::min(total_, fait_ + 1);
    }
    if (env_.poster) {
        const double ratio = std::min(1.0, static_cast<double>(fait_) / static_cast<double>(total_));
        env_.poster._poster_progression(
            ratio, format_text(t("status_undo_restoring", "⏳ Restauration : {count} / {total} fichier(s)…"),
                               {{"count", static_cast<long long>(fait_)}, {"total", static_cast<long long>(total_)}}));
    }
}

void Annulation::probleme(const Json& e, const std::string& raison, const char* categorie) {
    if (std::string_view(categorie) == "Conflit") {
        ++r_.conflits;
    } else {
        ++r_.erreurs;
    }
    if (r_.problemes.size() < MAX_PROBLEMES) {
        r_.problemes.push_back({categorie, text_of(e, "source"), text_of(e, "destination"), raison});
    }
}

bool Annulation::protege(const fs::path& dossier) {
    if (!proteges_) {
        proteges_ = env_.proteges ? *env_.proteges : sorting::_chemins_systeme_proteges();
    }
    return sorting::_emplacement_systeme_protege(dossier, *proteges_);
}

void Annulation::restaure(std::size_t i, bool compte) {
    const Json& e = list_[i];
    restaure_[i] = true;
    ++changements_;
    const std::string destination = text_of(e, "destination");
    if (destinations_restaurees_.insert(destination).second) {
        ordre_destinations_.push_back(destination);
    }
    if (compte) {
        fichiers_annules_.insert(cle_chemin(text_of(e, "source")));
    }
}

std::optional<bool> Annulation::deja_restaure(const Json& e, const fs::path& source) {
    if (!regular_not_link(source)) {
        return false;
    }
    std::error_code ec;
    std::optional<sorting::FileStatus> st = sorting::file_status(source, ec);
    if (!st) {
        return false;
    }
    if (auto size = recorded_int(e, "size"); size && static_cast<std::uint64_t>(*size) != st->size) {
        return false;
    }
    const std::string h = text_of(e, "hash");
    if (!h.empty()) {
        std::optional<std::string> digest = hash(source, ec);
        if (!digest && !ec) {
            return std::nullopt;
        }
        return digest && *digest == h;
    }
    if (auto mtime = recorded_int(e, "mtime_ns"); mtime && *mtime != st->mtime_ns) {
        return false;
    }
    return true;
}

Issue Annulation::restaurer_copie(std::size_t i, bool compte) {
    Json& e = list_[i];
    const fs::path copie(text_of(e, "destination"));
    const fs::path original(text_of(e, "source"));
    if (!entry_present(copie)) {
        e["status"] = "undone";
        ++changements_;
        return Issue::Continue;
    }
    if (!entry_present(original)) {
        probleme(e, RAISON_ORIGINAL_ABSENT, "Conflit");
        return Issue::Continue;
    }
    if (!regular_not_link(copie)) {
        probleme(e, RAISON_PAS_UN_FICHIER, "Erreur");
        return Issue::Continue;
    }
    if (protege(copie.parent_path())) {
        probleme(e, RAISON_EMPLACEMENT_PROTEGE, "Erreur");
        return Issue::Continue;
    }
    auto erreur_os = [&](const std::error_code& ec) {
        probleme(e, std::string(RAISON_SUPPRESSION_IMPOSSIBLE) + ec.message(), "Erreur");
        return Issue::Continue;
    };
    std::error_code ec;
    std::optional<sorting::FileStatus> st = sorting::file_status(copie, ec);
    if (!st) {
        return erreur_os(ec);
    }
    const std::optional<std::int64_t> size = recorded_int(e, "size");
    const std::optional<std::int64_t> mtime = recorded_int(e, "mtime_ns");
    const std::string h = text_of(e, "hash");
    std::optional<std::string> hash_copie;
    bool changee = size && static_cast<std::uint64_t>(*size) != st->size;
    if (!changee && !h.empty()) {
        hash_copie = hash(copie, ec);
        if (ec) {
            return erreur_os(ec);
        }
        if (!hash_copie) {
            return Issue::Interrupted;
        }
        changee = *hash_copie != h;
    } else if (!changee && mtime) {
        changee = *mtime != st->mtime_ns;
    }
    if (changee) {
        probleme(e, RAISON_COPIE_MODIFIEE, "Conflit");
        return Issue::Continue;
    }

    // The copy may be the only one left of these bytes: a new file can sit
    // at the original's path (a card formatted and filled again). The copy
    // goes only while the original is the file that was copied.
    bool original_identique = regular_not_link(original);
    std::optional<sorting::FileStatus> so;
    if (original_identique) {
        so = sorting::file_status(original, ec);
        if (!so) {
            return erreur_os(ec);
        }
        original_identique = (!size || static_cast<std::uint64_t>(*size) == so->size) &&
                             (!mtime || *mtime == so->mtime_ns);
    }
    if (original_identique) {
        if (h.empty()) {
            hash_copie = hash(copie, ec);
            if (ec) {
                return erreur_os(ec);
            }
            if (!hash_copie) {
                return Issue::Interrupted;
            }
        }
        std::optional<std::string> hash_original = hash(original, ec);
        if (ec) {
            return erreur_os(ec);
        }
        if (!hash_original) {
            return Issue::Interrupted;
        }
        original_identique = *hash_original == (h.empty() ? *hash_copie : h);
    }
    if (!original_identique) {
        probleme(e, raison_original_modifie(env_.lang), "Conflit");
        return Issue::Continue;
    }
    if (!fs::remove(copie, ec) || ec) {
        return erreur_os(ec ? ec : std::make_error_code(std::errc::no_such_file_or_directory));
    }
    restaure(i, compte);
    return Issue::Continue;
}

Issue Annulation::restaurer_deplacement(std::size_t i, bool compte) {
    const Json& e = list_[i];
    const fs::path destination(text_of(e, "destination"));
    const fs::path source(text_of(e, "source"));
    if (!entry_present(destination)) {
        std::optional<bool> deja = deja_restaure(e, source);
        if (!deja) {
            return Issue::Interrupted;
        }
        if (*deja) {
            restaure(i, compte);
        } else {
            probleme(e, RAISON_DESTINATION_ABSENTE, "Erreur");
        }
        return Issue::Continue;
    }
    if (entry_present(source)) {
        probleme(e, RAISON_SOURCE_EXISTE, "Conflit");
        return Issue::Continue;
    }
    if (!regular_not_link(destination)) {
        probleme(e, RAISON_PAS_UN_FICHIER, "Erreur");
        return Issue::Continue;
    }
    if (protege(source.parent_path())) {
        probleme(e, RAISON_EMPLACEMENT_PROTEGE, "Erreur");
        return Issue::Continue;
    }
    auto erreur = [&](const std::string& texte) {
        probleme(e, std::string(RAISON_DEPLACEMENT_IMPOSSIBLE) + texte, "Erreur");
        return Issue::Continue;
    };
    std::error_code ec;
    std::optional<sorting::FileStatus> st = sorting::file_status(destination, ec);
    if (!st) {
        return erreur(ec.message());
    }
    if (auto size = recorded_int(e, "size"); size && static_cast<std::uint64_t>(*size) != st->size) {
        probleme(e, RAISON_TAILLE_CHANGEE, "Conflit");
        return Issue::Continue;
    }
    const std::string h = text_of(e, "hash");
    if (!h.empty()) {
        std::optional<std::string> digest = hash(destination, ec);
        if (ec) {
            return erreur(ec.message());
        }
        if (!digest) {
            return Issue::Interrupted;
        }
        if (*digest != h) {
            probleme(e, RAISON_CONTENU_CHANGE, "Conflit");
            return Issue::Continue;
        }
    } else if (auto mtime = recorded_int(e, "mtime_ns"); mtime && *mtime != st->mtime_ns) {
        probleme(e, RAISON_CONTENU_CHANGE, "Conflit");
        return Issue::Continue;
    }
    // The mover creates the missing folders itself, never through a link,
    // and never replaces a file that appears at the target meanwhile.
    sorting::FsStatus moved = sorting::_deplacer_fichier_securise(destination, source, h, env_.checkpoint);
    if (!moved) {
        if (moved.kind == sorting::FsErrorKind::Interrupted) {
            return Issue::Interrupted;
        }
        if (moved.kind == sorting::FsErrorKind::AlreadyExists) {
            probleme(e, RAISON_SOURCE_EXISTE, "Conflit");
            return Issue::Continue;
        }
        return erreur(moved.message.empty() ? moved.code.message() : moved.message);
    }
    restaure(i, compte);
    return Issue::Continue;
}

Issue Annulation::traiter(std::size_t i) {
    Json& e = list_[i];
    const std::string source = text_of(e, "source");
    const std::string destination = text_of(e, "destination");
    const std::string status = status_of(e);
    const bool compte = racine_source_ && !source.empty() && sorting::_chemin_sous_racine(source, *racine_source_);

    Issue issue = Issue::Continue;
    [&] {
        if (status != "undone" && status != "pending" && status != "committed") {
            probleme(e, RAISON_ETAT_INVALIDE, "Erreur");
            return;
        }
        if (status == "undone") {
            return;
        }
        if (status == "pending") {
            const bool s = exists_followed(source);
            const bool d = exists_followed(destination);
            if (s && !d) {
                e["status"] = "undone";
                ++changements_;
                return;
            }
            if (!s && !d) {
                probleme(e, RAISON_ATTENTE_INDETERMINEE, "Erreur");
                return;
            }
        }
        if (source.empty() || destination.empty()) {
            probleme(e, RAISON_CHEMINS_MANQUANTS, "Erreur");
            return;
        }
        bool restauration_doublon = false;
        if (!dossiers_doublons_.empty() && racine_destination_ &&
            sorting::_chemin_sous_racine(source, *racine_destination_)) {
            restauration_doublon = std::any_of(dossiers_doublons_.begin(), dossiers_doublons_.end(),
                                               [&](const std::string& d) { return sorting::_chemin_sous_racine(destination, d); });
        }
        if (racine_source_ && !sorting::_chemin_sous_racine(source, *racine_source_) && !restauration_doublon) {
            probleme(e, RAISON_SOURCE_HORS_RACINE, "Erreur");
            return;
        }
        if (racine_destination_ && !sorting::_chemin_sous_racine(destination, *racine_destination_)) {
            probleme(e, RAISON_DESTINATION_HORS_RACINE, "Erreur");
            return;
        }
        issue = text_of(e, "type") == UNDO_TYPE_COPIE ? restaurer_copie(i, compte) : restaurer_deplacement(i, compte);
    }();
    if (issue == Issue::Interrupted) {
        return issue;
    }
    progression(compte);
    return Issue::Continue;
}

// The operation's records with what this run did: restored ones "undone",
// the in-memory marks kept. Written through the compaction, which also
// removes the journal.
void Annulation::enregistrer() {
    std::vector<Json> details;
    details.reserve(indices_.size());
    for (std::size_t i : indices_) {
        Json rec = list_[i];
        if (restaure_[i]) {
            rec["status"] = "undone";
        }
        details.push_back(std::move(rec));
    }
    try {
        _compact_undo_journal(details);
    } catch (...) {
        log_exception("Annulation : état intermédiaire non enregistré");
    }
    changements_ = 0;
}

UndoRunResult Annulation::run() {
    list_ = _charger_historique_brut();
    if (list_.empty()) {
        fin_rien();
        return r_;
    }
    for (Json& rec : list_) {
        if (rec.is_object() && is_empty_value(member(rec, "operation_id"))) {
            const std::string id = entry_id_text(rec);
            rec["operation_id"] = "LEGACY-" + (id.empty() ? new_uuid_hex() : id);
        }
    }
    std::vector<std::string> ordre;
    std::map<std::string, std::vector<std::string>> statuts;
    for (const Json& rec : list_) {
        const std::string id = normalize_operation_id(rec);
        if (id.empty()) {
            continue;
        }
        auto [it, neuf] = statuts.try_emplace(id);
        if (neuf) {
            ordre.push_back(id);
        }
        it->second.push_back(status_of(rec));
    }
    if (ordre.empty()) {
        fin_rien();
        return r_;
    }
    const std::string operation_id = ordre.back();
    const auto& st = statuts[operation_id];
    if (std::none_of(st.begin(), st.end(), [](const std::string& s) { return s == "pending" || s == "committed"; })) {
        fin_rien();
        return r_;
    }
    // Ids are compared in one normal form everywhere: an id stored with
    // blanks around it still selects its own entries.
    for (std::size_t i = 0; i < list_.size(); ++i) {
        if (list_[i].is_object() && normalize_operation_id(list_[i]) == operation_id) {
            indices_.push_back(i);
        }
    }
    restaure_.assign(list_.size(), false);

    std::int64_t input_count = 0;
    std::set<std::string> sources_texte;
    for (std::size_t i : indices_) {
        input_count = std::max(input_count, read_count(list_[i], "operation_input_count"));
        const std::string s = text_of(list_[i], "source");
        if (!s.empty()) {
            sources_texte.insert(s);
        }
        if (!racine_source_) {
            if (std::string r = text_of(list_[i], "operation_source_root"); !r.empty()) {
                racine_source_ = normaliser_chemin(r);
            }
        }
        if (!racine_destination_) {
            if (std::string r = text_of(list_[i], "operation_destination_root"); !r.empty()) {
                racine_destination_ = normaliser_chemin(r);
            }
        }
    }
    if (input_count <= 0) {
        input_count = static_cast<std::int64_t>(sources_texte.size());
    }
    std::set<std::string> traitees;
    if (racine_source_) {
        // Counted before anything moves, so the folders stay as they are.
        ContenanceRacine sous_source{fs::path(*racine_source_)};
        for (std::size_t i : indices_) {
            const std::string s = status_of(list_[i]);
            const std::string src = text_of(list_[i], "source");
            if ((s == "pending" || s == "committed") && !src.empty() && sous_source.contient(fs::path(src))) {
                traitees.insert(cle_chemin(src));
            }
        }
    }
    total_ = traitees.empty() ? std::max<std::int64_t>(1, input_count)
                              : std::max<std::int64_t>(1, static_cast<std::int64_t>(traitees.size()));
    if (env_.poster) {
        env_.poster._poster_progression(
            0.0, format_text(t("status_undoing", "⏳ Annulation en cours… {count} / {total}"),
                             {{"count", 0}, {"total", static_cast<long long>(total_)}}));
    }
    if (racine_destination_) {
        for (const std::string& nom : sorting::_noms_dossiers_doublons()) {
            dossiers_doublons_.push_back((fs::path(*racine_destination_) / nom).string());
        }
    }

    // Recorded as it goes, in a number of steps that does not grow with the
    // size of the sort; a kill between two records is covered by the
    // already-restored rule.
    const std::size_t seuil = std::max<std::size_t>(50, indices_.size() / 16);
    for (auto it = indices_.rbegin(); it != indices_.rend(); ++it) {
        const std::size_t i = *it;
        Issue issue = sorting::continue_at(env_.checkpoint) ? traiter(i) : Issue::Interrupted;
        if (issue == Issue::Interrupted) {
            // A stop (the program closing): what is done is recorded below,
            // the rest waits for the next undo untouched.
            r_.interrompu = true;
            probleme(list_[i], RAISON_INTERROMPUE, "Erreur");
            break;
        }
        if (changements_ >= seuil) {
            enregistrer();
        }
    }

    if (!ordre_destinations_.empty()) {
        _nettoyer_dossiers_vides_destination(ordre_destinations_, racine_destination_.value_or(std::string()));
    }
    enregistrer();

    std::vector<Json> resume;
    bool copies = false;
    for (std::size_t i : indices_) {
        resume.push_back(list_[i]);
        copies = copies || text_of(list_[i], "type") == UNDO_TYPE_COPIE;
    }
    if (!resume.empty()) {
        const bool complet = r_.conflits == 0 && r_.erreurs == 0;
        _ecrire_resume_operation(resume, complet ? std::optional(OperationStatus::Undone) : std::nullopt);
    }

    try {
        std::error_code ec;
        if (!destinations_restaurees_.empty() && fs::exists(CACHE_HASHES_FILE(), ec)) {
            sorting::HashCache cache = sorting::_charger_cache_hashes();
            bool change = false;
            for (const std::string& d : destinations_restaurees_) {
                change = cache.erase(d) > 0 || change;
            }
            if (change) {
                sorting::_sauvegarder_cache_hashes(cache);
            }
        }
    } catch (...) {
    }

    r_.restaures = fichiers_annules_.size();
    const auto n = static_cast<long long>(r_.restaures);
    if (r_.conflits > 0 || r_.erreurs > 0) {
        std::string modele =
            env_.ui_textes
                ? env_.ui_textes("partial_undo",
                                 "{n} fichier(s) restauré(s). {conflicts} conflit(s) et {errors} erreur(s) nécessitent "
                                 "une vérification. Les entrées concernées ont été conservées dans l'historique.")
                : std::string("{n} fichier(s) restauré(s). {conflicts} conflit(s) et {errors} erreur(s) nécessitent "
                              "une vérification. Les entrées concernées ont été conservées dans l'historique.");
        std::string body =
            format_text(modele, {{"n", n}, {"conflicts", r_.conflits}, {"errors", r_.erreurs}});
        if (!r_.problemes.empty()) {
            std::vector<std::string> blocs;
            blocs.push_back(t("undo_problem_details", "Problèmes d’annulation"));
            const std::string ls = t("undo_source_label", "Source");
            const std::string ld = t("undo_destination_label", "Destination");
            for (const UndoProblem& p : r_.problemes) {
                blocs.push_back("• " + p.category + " : " + p.reason + "\n  " + ls + " : " + p.source + "\n  " + ld +
                                " : " + p.destination);
            }
            const long long reste = static_cast<long long>(r_.conflits + r_.erreurs) -
                                    static_cast<long long>(r_.problemes.size());
            if (reste > 0) {
                blocs.push_back(format_text(
                    t("undo_extra_problems", "… {n} autre(s) problème(s) non affiché(s)."), {{"n", reste}}));
            }
            body += "\n\n";
            for (std::size_t k = 0; k < blocs.size(); ++k) {
                body += (k ? "\n\n" : "") + blocs[k];
            }
        }
        fin({"warning", t("msg_error_title", "Annulation partielle"), std::move(body)}, true);
    } else {
        const std::string modele =
            copies ? texte_succes_copies(env_.lang)
                   : t("msg_undo_success_body", "L'opération a été annulée. {n} fichier(s) du tri ont été restaurés.");
        fin({"success", t("msg_undo_success_title", "Annulation réussie"), format_text(modele, {{"n", n}})}, true);
    }
    return r_;
}

}  // namespace

std::string raison_original_modifie(std::string_view lang) {
    const std::string code = upper(lang);
    if (code == "EN") return "The original has changed since the sort: QUENZA keeps the copy.";
    if (code == "ES") return "El original ha cambiado desde la organización: QUENZA conserva la copia.";
    if (code == "IT") return "L'originale è cambiato dopo il riordino: QUENZA conserva la copia.";
    if (code == "PT") return "O original foi alterado desde a organização: o QUENZA mantém a cópia.";
    return "L'original a changé depuis le tri : QUENZA garde la copie.";
}

std::string texte_succes_copies(std::string_view lang) {
    const std::string code = upper(lang);
    if (code == "FR")
        return "L'opération a été annulée : {n} copie(s) faites par QUENZA ont été retirées. Vos fichiers d'origine "
               "n'ont pas bougé.";
    if (code == "EN")
        return "The operation was undone: {n} copy(ies) made by QUENZA were removed. Your original files were not "
               "touched.";
    if (code == "ES")
        return "La operación se ha deshecho: se han quitado {n} copia(s) hechas por QUENZA. Tus archivos originales no "
               "se han movido.";
    if (code == "IT")
        return "L'operazione è stata annullata: {n} copia(e) fatte da QUENZA sono state rimosse. I tuoi file originali "
               "non sono stati toccati.";
    if (code == "PT")
        return "A operação foi anulada: {n} cópia(s) feitas pelo QUENZA foram removidas. Os seus ficheiros originais "
               "não foram tocados.";
    return "L'opération a été annulée : {n} copie(s) retirées.";
}

UndoRunResult _worker_annuler_dernier_tri(const UndoWorkerEnv& env) {
    Annulation annulation(env);
    try {
        return annulation.run();
    } catch (...) {
        std::string texte;
        try {
            throw;
        } catch (const std::exception& e) {
            texte = e.what();
        } catch (...) {
            texte = "erreur inconnue";
        }
        log_exception("Erreur inattendue pendant l'annulation du dernier tri");
        auto t = [&](std::string_view key, std::string_view def) {
            return env.textes ? env.textes(key, def) : std::string(def);
        };
        UndoRunResult r;
        r.fin = {"error", t("msg_error_title", "Erreur"),
                 format_text(t("msg_undo_error", "Erreur lors de l'annulation : {e}"), {{"e", texte}})};
        try {
            if (env.poster && env.fin_annulation) {
                env.poster._poster_ui(0, [cb = env.fin_annulation, f = r.fin] { cb(f); });
            }
        } catch (...) {
        }
        return r;
    }
}

}  // namespace quenza::operations
