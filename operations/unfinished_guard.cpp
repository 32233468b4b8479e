#include "operations/unfinished_guard.h"

#include "operations/undo_store.h"
#include "platform/error_log.h"
#include "platform/text_format.h"

#include <QString>

#include <set>

namespace quenza::operations {

namespace {

// The operation id as the guard compares it: the text of `operation_id`,
// "" when missing, null or empty.
std::string operation_key(const Json& record) {
    const Json* v = member(record, "operation_id");
    if (is_empty_value(v)) {
        return {};
    }
    return v->is_string() ? v->get<std::string>() : value_text(v);
}

const TextesGarde FR{
    "Le tri précédent n'est pas terminé",
    "Le tri précédent a été arrêté avant la fin ({n} fichier(s) déjà rangés). Il peut encore être annulé.\n\n"
    "Si vous lancez un nouveau tri maintenant, vous ne pourrez plus annuler le précédent.\n\n"
    "Pour continuer quand même, cliquez à nouveau sur « Lancer le tri ».",
    "Annuler d'abord le tri précédent"};
const TextesGarde EN{
    "The previous sort is not finished",
    "The previous sort was stopped before the end ({n} file(s) already sorted). It can still be undone.\n\n"
    "If you start a new sort now, you will no longer be able to undo the previous one.\n\n"
    "To continue anyway, click \"Start sorting\" again.",
    "Undo the previous sort first"};
const TextesGarde ES{
    "La organización anterior no ha terminado",
    "La organización anterior se detuvo antes del final ({n} archivo(s) ya organizados). Todavía se puede "
    "deshacer.\n\n"
    "Si inicias una nueva organización ahora, ya no podrás deshacer la anterior.\n\n"
    "Para continuar de todos modos, vuelve a hacer clic en « Iniciar ».",
    "Deshacer primero la anterior"};
const TextesGarde IT{
    "Il riordino precedente non è terminato",
    "Il riordino precedente è stato interrotto prima della fine ({n} file già riordinati). Può ancora essere "
    "annullato.\n\n"
    "Se avvii ora un nuovo riordino, non potrai più annullare il precedente.\n\n"
    "Per continuare comunque, fai di nuovo clic su « Avvia ».",
    "Annulla prima il riordino precedente"};
const TextesGarde PT{
    "A organização anterior não terminou",
    "A organização anterior foi interrompida antes do fim ({n} ficheiro(s) já organizados). Ainda pode ser "
    "anulada.\n\n"
    "Se iniciar agora uma nova organização, já não poderá anular a anterior.\n\n"
    "Para continuar mesmo assim, clique novamente em « Iniciar ».",
    "Anular primeiro a anterior"};

}  // namespace

const TextesGarde& textes_garde(std::string_view lang) {
    const std::string code = QString::fromUtf8(lang.data(), static_cast<qsizetype>(lang.size())).toUpper().toStdString();
    if (code == "EN") return EN;
    if (code == "ES") return ES;
    if (code == "IT") return IT;
    if (code == "PT") return PT;
    return FR;
}

std::optional<Json> _tri_precedent_inacheve() {
    try {
        const std::vector<Json> entries = _charger_historique_brut();
        if (entries.empty()) {
            return std::nullopt;
        }
        std::set<std::string> actives;
        for (const Json& e : entries) {
            if (!e.is_object()) {
                continue;
            }
            const Json* s = member(e, "status");
            const std::string status = s == nullptr ? "committed" : (s->is_string() ? s->get<std::string>() : "");
            if (status == "committed" || status == "pending") {
                actives.insert(operation_key(e));
            }
        }
        if (actives.empty()) {
            return std::nullopt;
        }
        const std::vector<Json> summaries = _charger_historique_resume();
        for (auto it = summaries.rbegin(); it != summaries.rend(); ++it) {
            if (actives.count(operation_key(*it)) == 0) {
                continue;
            }
            const Json* s = member(*it, "status");
            const std::string status = s != nullptr && s->is_string() ? s->get<std::string>() : "";
            if (status == "stopped" || status == "partial" || status == "pending") {
                return *it;
            }
            return std::nullopt;
        }
        return std::nullopt;
    } catch (...) {
        log_exception("Erreur en cherchant un tri précédent inachevé");
        return std::nullopt;
    }
}

GardeTriPrecedent::GardeTriPrecedent(Alerte alerte, std::function<void()> lancer_annulation, Horloge horloge)
    : alerte_(std::move(alerte)), lancer_annulation_(std::move(lancer_annulation)), horloge_(std::move(horloge)) {}

std::chrono::steady_clock::time_point GardeTriPrecedent::maintenant() const {
    return horloge_ ? horloge_() : std::chrono::steady_clock::now();
}

bool GardeTriPrecedent::fenetre_ouverte() const { return continuer_jusqua_ && maintenant() < *continuer_jusqua_; }

bool GardeTriPrecedent::_garde_tri_precedent(std::string_view lang) {
    if (fenetre_ouverte()) {
        continuer_jusqua_.reset();
        return true;
    }
    std::optional<Json> precedent = _tri_precedent_inacheve();
    if (!precedent) {
        return true;
    }
    continuer_jusqua_ = maintenant() + FENETRE;
    const TextesGarde& t = textes_garde(lang);
    const std::int64_t n = read_count(*precedent, "count");
    const std::string message = format_text(t.message, {{"n", static_cast<long long>(n)}});
    if (alerte_) {
        alerte_(std::string(t.titre), message, std::string(t.action), [this] { _annuler_avant(); });
    }
    return false;
}

void GardeTriPrecedent::_annuler_avant() {
    continuer_jusqua_.reset();
    if (lancer_annulation_) {
        lancer_annulation_();
    }
}

}  // namespace quenza::operations
