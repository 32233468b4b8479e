/*
 * Turns JSON documents into team plan records and records back into JSON. Both readers go through
 * one routine that takes plan, code, revision and the two author and time texts in turn; a small
 * set of rules decides whether a bad code or revision is tolerated, as in the cache, or not, as in
 * the plan file. The two writers are separate because only the file form carries a format version.
 * Nothing here touches the disk or keeps state, so the functions can be called in any order.
 */
#include "team/team_record.h"
#include "platform/blanks.h"

#include <cmath>
#include <limits>

namespace quenza::team {

namespace {

constexpr std::int64_t REVISION_MAX = std::numeric_limits<std::int64_t>::max() - 1;

std::optional<std::int64_t> depuis_texte(const std::string& t) {
    std::size_t debut = 0;
    std::size_t fin = t.size();
    while (debut < fin && est_blanc(t[debut])) ++debut;
    while (fin > debut && est_blanc(t[fin - 1])) --fin;
    bool negatif = false;
    if (debut < fin && (t[debut] == '+' || t[debut] == '-')) {
        negatif = t[debut] == '-';
        ++debut;
    }
    if (debut == fin) {
        return std::nullopt;
    }
    std::int64_t v = 0;
    for (std::size_t i = debut; i < fin; ++i) {
        if (t[i] < '0' || t[i] > '9') {
            return std::nullopt;
        }
        const int chiffre = t[i] - '0';
        // Tests before multiplying, so v never overflows. With v at 922337203685477580, a next
        // digit 6 gives exactly REVISION_MAX and passes, while 7 lowers the quotient to
        // 922337203685477579 and is refused.
        if (v > (REVISION_MAX - chiffre) / 10) {
            return std::nullopt;
        }
        v = v * 10 + chiffre;
    }
    // The magnitude is at most REVISION_MAX, so the negation cannot overflow.
    return negatif ? -v : v;
}

std::string champ_texte(const Json& doc, const char* cle) {
    auto it = doc.find(cle);
    // A missing key gives "", but a key present with null gives "None".
    return texte_depuis_json(it == doc.end() ? nullptr : &*it);
}

// One reader for the plan file and the local cache; `regles` says how
// strict it is with the two values they treat differently.
struct ReglesLecture {
    bool code_objet_seul;            // a code that is not an object is dropped
    bool revision_illisible_refuse;  // else an unreadable revision counts as 0
};

std::optional<TeamPlanRecord> record_lu(const Json& doc, ReglesLecture regles) {
    if (!doc.is_object()) {
        return std::nullopt;
    }
    TeamPlanRecord r;
    auto plan = doc.find("plan");
    r.plan = sorting::plan_normaliser(plan == doc.end() ? Json(nullptr) : *plan);
    auto code = doc.find("code");
    // Under the cache's rules a code of another type is kept as it stands; under the file's it
    // becomes null and the record survives.
    const bool code_garde = code != doc.end() && (!regles.code_objet_seul || code->is_object());
    r.code = code_garde ? *code : Json(nullptr);
    auto rev = doc.find("revision");
    const std::optional<std::int64_t> revision = revision_depuis_json(rev == doc.end() ? Json(nullptr) : *rev);
    // A missing revision does not end here: it is passed on as null and reads as 0. A text such as
    // "12a" does.
    if (!revision && regles.revision_illisible_refuse) {
        return std::nullopt;
    }
    r.revision = revision.value_or(0);
    r.modifie_le = champ_texte(doc, "modifie_le");
    r.modifie_par = champ_texte(doc, "modifie_par");
    return r;
}

}  // namespace

std::optional<std::int64_t> revision_depuis_json(const Json& v) {
    if (!json_truthy(v)) {
        return 0;
    }
    if (v.is_boolean()) {
        return 1;
    }
    // Must come before the signed test, which the JSON library also answers true for unsigned
    // values: a huge one would then wrap to a negative number.
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(REVISION_MAX)) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (v.is_number_integer()) {
        const auto i = v.get<std::int64_t>();
        if (i > REVISION_MAX || i < -REVISION_MAX) return std::nullopt;
        return i;
    }
    if (v.is_number_float()) {
        const double d = std::trunc(v.get<double>());
        // The bound lies below 2^63, about 9.22e18, because casting a double out of range is
        // undefined. 2.9 gives 2 and -2.9 gives -2.
        if (!std::isfinite(d) || std::fabs(d) >= 9.0e18) return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    if (v.is_string()) {
        return depuis_texte(v.get<std::string>());
    }
    return std::nullopt;
}

std::string texte_depuis_json(const Json* v) {
    if (!v) return {};
    if (v->is_string()) return v->get<std::string>();
    if (v->is_null()) return "None";
    if (v->is_boolean()) return v->get<bool>() ? "True" : "False";
    try {
        // Invalid UTF-8 inside the value is replaced instead of making the dump throw.
        return v->dump(-1, ' ', false, Json::error_handler_t::replace);
    } catch (...) {
        return {};
    }
}

RevisionStamp _equipe_revision(const TeamPlanRecord* info) {
    if (!info) {
        return {};
    }
    return {info->revision, info->modifie_le, info->modifie_par};
}

std::optional<TeamPlanRecord> record_depuis_document(const Json& doc) {
    return record_lu(doc, {.code_objet_seul = true, .revision_illisible_refuse = true});
}

std::optional<TeamPlanRecord> record_depuis_cache(const Json& doc) {
    return record_lu(doc, {.code_objet_seul = false, .revision_illisible_refuse = false});
}

Json record_en_memoire(const TeamPlanRecord& r) {
    Json j = Json::object();
    j["plan"] = sorting::plan_to_json(r.plan);
    j["code"] = r.code;
    j["revision"] = r.revision;
    j["modifie_le"] = r.modifie_le;
    j["modifie_par"] = r.modifie_par;
    return j;
}

Json record_fichier(const TeamPlanRecord& r) {
    Json j = Json::object();
    j["version"] = VERSION_PLAN_EQUIPE;
    j["revision"] = r.revision;
    j["plan"] = sorting::plan_to_json(r.plan);
    j["code"] = r.code;
    j["modifie_le"] = r.modifie_le;
    j["modifie_par"] = r.modifie_par;
    return j;
}

bool _equipe_a_un_code(const TeamPlanRecord* info) {
    if (!info || !info->code.is_object()) {
        return false;
    }
    auto it = info->code.find("empreinte");
    // An `empreinte` of null or "" counts as no code, even though the key is there.
    return it != info->code.end() && json_truthy(*it);
}

}  // namespace quenza::team
