/*
 * Runs one station's side of a sorting plan shared through a common folder: reading and saving it,
 * the code that locks it, and the list of stations present. Access to that folder goes through
 * travailleur_, whose answers come back as callbacks that update info_, etat_ and postes_; saves
 * and joins wait for it, up to s_.attente_max. Reads, saves and joins take a number from ticket_,
 * and applique_ marks the oldest number still accepted, so that a late answer does not overwrite
 * newer state. base_ holds the revision an edit started from, against which a save is checked.
 * Several hooks in s_ may be empty and are tested before use.
 */
#include "team/session_equipe.h"

#include "platform/error_log.h"
#include "platform/numeric.h"
#include "team/team_code.h"
#include "texts/enterprise_texts.h"
#include "texts/horodatage_iso.h"

#include <QString>

#include <utility>

namespace quenza::team {

namespace {

std::string sans_blancs(const std::string& s) { return QString::fromStdString(s).trimmed().toStdString(); }

}  // namespace

// Shortens to `max` code points and adds an ellipsis: with max 3, "abcd" becomes "abc…", one
// character longer than max. A text that fits is returned untouched.
std::string nom_affiche(const std::string& texte_brut, std::size_t max) {
    if (utf8_length(texte_brut) <= max) {
        return texte_brut;
    }
    const QString q = QString::fromStdString(texte_brut);
    QString out;
    std::size_t n = 0;
    for (auto it = q.cbegin(); it != q.cend() && n < max; ++it, ++n) {
        out += *it;
        // A character outside the basic plane takes two QChars; both are copied in one turn, so it
        // counts once and is never cut in half.
        if (it->isHighSurrogate() && it + 1 != q.cend()) out += *++it;
    }
    return out.toStdString() + "\u2026";
}

// One pass from left to right, and inserted text is not looked at again: a station named "{date}"
// appears as it is. Near the end, compare works on the shorter tail, which cannot equal the whole
// mark.
std::string remplacer_poste_date(const std::string& t, const std::string& poste, const std::string& date) {
    std::string out;
    for (std::size_t i = 0; i < t.size();) {
        if (t.compare(i, 7, "{poste}") == 0) {
            out += poste;
            i += 7;
        } else if (t.compare(i, 6, "{date}") == 0) {
            out += date;
            i += 6;
        } else {
            out.push_back(t[i++]);
        }
    }
    return out;
}

// The clocks get defaults here, so the rest of the class calls them without a test. The other
// hooks may stay empty.
SessionEquipe::SessionEquipe(ServicesEquipe s) : s_(std::move(s)), vivant_(std::make_shared<bool>(true)) {
    if (!s_.maintenant) s_.maintenant = horloge_systeme();
    if (!s_.monotone) s_.monotone = [] { return std::chrono::steady_clock::now(); };
    travailleur_ = std::make_unique<TravailleurEquipe>(s_.vers_ui);
}

SessionEquipe::~SessionEquipe() {
    *vivant_ = false;
    // The flag was cleared first, so a guarded callback that arrives while the worker is being
    // destroyed, or later, returns without touching this object.
    travailleur_.reset();
}

void SessionEquipe::journaliser() { log_exception("Partage d'équipe :"); }

// Wraps a callback so that it does nothing once the session is gone and lets no exception out. The
// flag is a plain bool, so the wrapped function must run on the thread that destroys the session.
std::function<void()> SessionEquipe::garde(std::function<void()> f) const {
    std::weak_ptr<bool> vivant = vivant_;
    return [vivant, f = std::move(f)] {
        if (auto v = vivant.lock(); !v || !*v) return;
        try {
            f();
        } catch (...) {
            journaliser();
        }
    };
}

const Json& SessionEquipe::textes() const { return texts::_ent_textes(s_.lang ? s_.lang() : texts::Language()); }

// A missing key or a value that is not a string gives an empty text, not an exception.
std::string SessionEquipe::texte(const char* cle) const {
    const Json& t = textes();
    auto it = t.find(cle);
    return it != t.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// ------------------------------------------------------------------ state

void SessionEquipe::reinitialiser() {
    erreur_.clear();
    conflit_.reset();
    base_.reset();
    info_.reset();
    deverrouille_ = false;
    etat_.clear();
    dernier_signal_.reset();
    postes_.clear();
    // lecture_en_cours_ is left alone: a read under way will still come back and clears it itself.
    relire_ = false;
    // Makes older answers stale. If ticket_ was 4, both become 5, and a read that carries 4 is
    // dropped by appliquer_lecture.
    applique_ = ++ticket_;
}

// Whatever is not exactly "equipe", a missing hook included, counts as "poste".
std::string SessionEquipe::_equipe_mode() const {
    return s_.mode && s_.mode() == "equipe" ? "equipe" : "poste";
}

std::string SessionEquipe::_equipe_dossier() const {
    return s_.dossier_commun ? s_.dossier_commun() : std::string();
}

std::string SessionEquipe::_equipe_id_poste() const { return team::_equipe_id_poste(s_.identite); }

bool SessionEquipe::_equipe_a_un_code() const { return team::_equipe_a_un_code(info_ ? &*info_ : nullptr); }

// Only a team plan with a code locks the station, and only until the code has been entered in this
// session.
bool SessionEquipe::_equipe_lecture_seule() const {
    return en_equipe() && _equipe_a_un_code() && !deverrouille_;
}

void SessionEquipe::_equipe_debut_edition() {
    if (en_equipe()) {
        // Fixes what the coming save is compared with. A refresh may replace info_ during the
        // edit; without this copy the save would seem to be based on a plan the user never saw.
        base_ = _equipe_revision(info_);
    }
}

// ------------------------------------------------------------------ refresh

void SessionEquipe::_equipe_rafraichir() {
    if (!info_ && en_equipe()) {
        // The last known team plan from the first moment; the shared one
        // follows when the folder answers.
        if (std::optional<TeamPlanRecord> c = lire_cache(s_.fichier_cache)) {
            info_ = std::move(c);
            adopter_plan(info_->plan);
        }
    }
    if (lecture_en_cours_) {
        // The read under way may have looked before what this request is
        // for (another station's save): one more follows it, so the last
        // request is always answered.
        relire_ = true;
        return;
    }
    lecture_en_cours_ = true;
    relire_ = false;
    const std::uint64_t ticket = ++ticket_;
    // The job runs on the worker, so it receives copies and does not reach into this object.
    const fs::path dossier = _equipe_dossier();
    const fs::path cache = s_.fichier_cache;
    travailleur_->lancer<Lecture>(
        [dossier, cache] {
            Lecture l;
            l.plan = lire_plan_equipe(dossier);
            // A good read renews the local copy; the copy is read back only when the folder gave
            // no plan.
            if (l.plan.record) {
                (void)ecrire_cache(cache, *l.plan.record);
            } else {
                l.cache = lire_cache(cache);
            }
            return l;
        },
        rappel<Lecture>([this, ticket, dossier](Lecture l) {
            lecture_en_cours_ = false;
            // Both flags are cleared before the answer is applied, because the notification it
            // sends may itself ask for a refresh, which must then start a new read.
            const bool encore = std::exchange(relire_, false);
            appliquer_lecture(ticket, dossier, std::move(l));
            if (encore && en_equipe()) _equipe_rafraichir();
        }));
}

void SessionEquipe::appliquer_lecture(std::uint64_t ticket, const fs::path& dossier, Lecture l) {
    // Work asked before a save, a join or a leave that was applied since.
    if (ticket < applique_ || !en_equipe() || fs::path(_equipe_dossier()) != dossier) {
        return;
    }
    // Kept to tell afterwards what changed, since info_ and etat_ are overwritten below.
    const RevisionStamp avant = _equipe_revision(info_);
    const std::string etat_avant = etat_;
    applique_ = ticket;
    if (l.plan.record) {
        info_ = std::move(l.plan.record);
        etat_ = "a_jour";
        adopter_plan(info_->plan);
        // Presence is renewed only after the folder has answered; the call is not forced, so the
        // interval still applies.
        _equipe_signal(false);
    } else {
        etat_ = "hors_ligne";
        // The local copy is adopted even offline. With no copy either, the plan already in use
        // stays.
        if (l.cache) {
            info_ = std::move(l.cache);
            adopter_plan(info_->plan);
        }
    }
    // At most one notice is sent: a changed revision takes precedence over a changed state.
    if (_equipe_revision(info_) != avant) {
        notifier(ChangementEquipe::PlanPlusRecent);
    } else if (etat_ != etat_avant) {
        notifier(ChangementEquipe::Etat);
    }
}

// The prendre_plan hook, when given, replaces the direct write through the pointer.
void SessionEquipe::adopter_plan(const sorting::SortingPlan& plan) {
    if (s_.prendre_plan) {
        s_.prendre_plan(plan);
    } else if (s_.plan_rangement) {
        *s_.plan_rangement = plan;
    }
}

// An exception from the listener is logged here, so the caller can finish its own steps after the
// notice.
void SessionEquipe::notifier(ChangementEquipe quoi) const {
    if (!s_.changement) return;
    try {
        s_.changement(quoi);
    } catch (...) {
        journaliser();
    }
}

void SessionEquipe::_equipe_tick() {
    try {
        if (en_equipe() && !(s_.operation_en_cours && s_.operation_en_cours())) {
            _equipe_rafraichir();
        }
    } catch (...) {
        log_exception("Vérification du plan d'équipe :");
    }
    // Set again outside the try block, so that one failed round does not end the regular checks.
    // While another operation is running the read is skipped, not the next appointment.
    if (s_.after) {
        s_.after(TICK_EQUIPE_MS, garde([this] { _equipe_tick(); }));
    }
}

// ------------------------------------------------------------------ saving

bool SessionEquipe::_equipe_ecrire(const fs::path& dossier, const sorting::SortingPlan& plan, const Json& code,
                                           const std::optional<RevisionStamp>& base, bool creation, bool signal) {
    DemandeEcriture d;
    d.dossier = dossier;
    d.plan = plan;
    d.code = code;
    d.base = base;
    d.creation = creation;
    return enregistrer(std::move(d), signal);
}

// Waits for the write up to s_.attente_max. An answer in time is applied and returned here; one
// that comes later reaches appliquer_ecriture through the callback, with `tardive` true.
bool SessionEquipe::enregistrer(DemandeEcriture d, bool signal) {
    erreur_.clear();
    const fs::path dossier = d.dossier;
    const std::uint64_t ticket = ++ticket_;
    // Shared, because the job may still look at it after this function has returned.
    auto abandon = std::make_shared<std::atomic<bool>>(false);
    const IdentitePoste id = s_.identite;
    const Maintenant maintenant = s_.maintenant;
    const fs::path cache = s_.fichier_cache;
    std::optional<Ecriture> e = travailleur_->attendre<Ecriture>(
        [d, id, maintenant, cache, abandon, signal] {
            Ecriture e;
            e.issue = team::_equipe_ecrire(d, id, maintenant, abandon.get());
            // The local copy and the presence record are written only after the plan was saved,
            // and a failure of either does not turn the save into a failure.
            if (e.issue.ok) {
                (void)ecrire_cache(cache, *e.issue.ecrit);
                if (signal) {
                    e.presence = !ecrire_presence(d.dossier, id,
                                                  record_presence(id, &*e.issue.ecrit, heure_iso_locale(maintenant())));
                }
            }
            return e;
        },
        s_.attente_max,
        rappel<Ecriture>([this, ticket](Ecriture e) { appliquer_ecriture(ticket, std::move(e), true); }));
    if (!e) {
        // Asks the job to give up. It may already be past that point, and the late callback exists
        // for a write that goes through all the same.
        abandon->store(true);
        erreur_ = std::string(ERR_HORS_LIGNE);
        log_error("Partage d'équipe : le dossier commun " + log_name(dossier) + " n'a pas répondu à temps.");
        return false;
    }
    return appliquer_ecriture(ticket, std::move(*e), false);
}

bool SessionEquipe::appliquer_ecriture(std::uint64_t ticket, Ecriture e, bool tardive) {
    if (!e.issue.ok) {
        // Another station saved since this one last read: the plan's state
        // and the stations' versions are read again now, not at the next
        // tick, so that nothing says "up to date" about the older plan.
        if (e.issue.erreur == ERR_CONFLIT && en_equipe()) _equipe_rafraichir();
        // The user was already told the folder is offline, so a late failure leaves erreur_ and
        // conflit_ as they are.
        if (tardive) return false;
        erreur_ = e.issue.erreur;
        if (e.issue.conflit) conflit_ = e.issue.conflit;
        if (!e.issue.raison.empty()) log_error("Partage d'équipe, enregistrement refusé (" + erreur_ + ") : " + e.issue.raison);
        return false;
    }
    // A later operation, such as a join, a leave or a newer read, has been applied since; the late
    // result must not undo it.
    if (tardive && ticket < applique_) {
        return false;
    }
    const RevisionStamp avant = _equipe_revision(info_);
    // The maximum keeps applique_ from going backwards when a higher number was applied in the
    // meantime.
    applique_ = std::max(applique_, ticket);
    info_ = std::move(e.issue.ecrit);
    // The next save of the same edit builds on this one; with the old base it would conflict with
    // the station's own work.
    base_ = _equipe_revision(info_);
    etat_ = "a_jour";
    // The save also wrote the presence record, so the interval before the next signal starts here.
    if (e.presence) dernier_signal_ = s_.monotone();
    if (tardive) {
        // The save went through after the window stopped waiting for it:
        // the station now works on top of it.
        if (en_equipe()) adopter_plan(info_->plan);
        if (_equipe_revision(info_) != avant) notifier(ChangementEquipe::PlanPlusRecent);
    }
    return true;
}

bool SessionEquipe::_equipe_ecrire_plan(const sorting::SortingPlan& plan) {
    if (_equipe_lecture_seule()) return false;
    // Without an edit under way the save is checked against the revision now known.
    return _equipe_ecrire_plan(plan, base_ ? *base_ : _equipe_revision(info_));
}

bool SessionEquipe::_equipe_ecrire_plan(const sorting::SortingPlan& plan, const RevisionStamp& base) {
    if (_equipe_lecture_seule()) return false;
    // The code travels with the plan and is written back unchanged; changer_code is the way to
    // alter it.
    const Json code = info_ ? info_->code : Json(nullptr);
    return _equipe_ecrire(_equipe_dossier(), plan, code, base, false, en_equipe());
}

// Gives the bare revision number for a caller to hand back later when saving. Outside team mode,
// or with no plan known, there is none, and the matching save falls back on base_.
BaseRevision SessionEquipe::revision_lue() const {
    if (!en_equipe() || !info_) return std::nullopt;
    return info_->revision;
}

bool SessionEquipe::_equipe_ecrire_plan(const sorting::SortingPlan& plan, const BaseRevision& base) {
    if (_equipe_lecture_seule()) return false;
    if (!base) return _equipe_ecrire_plan(plan);
    DemandeEcriture d;
    d.dossier = _equipe_dossier();
    d.plan = plan;
    d.code = info_ ? info_->code : Json(nullptr);
    // If the plan known is still the one the caller read, its full stamp is used. With base 7 and
    // info_ now at 8, only the number 7 is left, and base_revision_seule says the other fields
    // hold nothing to compare.
    if (info_ && info_->revision == *base) {
        d.base = _equipe_revision(info_);
    } else {
        d.base = RevisionStamp{*base, {}, {}};
        d.base_revision_seule = true;
    }
    return enregistrer(std::move(d), en_equipe());
}

std::string SessionEquipe::_equipe_message_erreur() const { return _equipe_message_erreur((s_.lang ? s_.lang() : texts::Language()).str()); }

// Takes the language as an argument, and the local `texte` looks in that language's table where
// the member function would use the session's. No error, or an unlisted one, gives an empty text,
// which changer_code and creer replace with the general write error.
std::string SessionEquipe::_equipe_message_erreur(const std::string& lang) const {
    const Json& t = texts::_ent_textes(texts::Language(lang));
    auto texte = [&t](const char* cle) {
        auto it = t.find(cle);
        return it != t.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    if (erreur_ == ERR_CONFLIT) {
        // Without details of the other save the message is still built, with the name and date
        // left blank.
        const std::string poste = conflit_ ? nom_affiche(conflit_->modifie_par) : std::string();
        const std::string date = conflit_ ? texts::_ent_date_lisible(conflit_->modifie_le) : std::string();
        return remplacer_poste_date(texte("team_err_conflict"), poste, date);
    }
    if (erreur_ == ERR_HORS_LIGNE) return texte("team_err_offline");
    if (erreur_ == ERR_OCCUPE) return texte("team_err_busy");
    if (erreur_ == ERR_EXISTE) return texte("team_err_exists");
    if (erreur_ == ERR_LECTURE_SEULE) return texte("team_err_readonly");
    if (erreur_ == ERR_ILLISIBLE) return texte("team_err_unreadable");
    if (erreur_ == ERR_OBSTACLE) return texte("team_err_in_the_way");
    if (erreur_ == ERR_ECRITURE) return texte("team_err_write");
    return {};
}

// ------------------------------------------------------------------ code

bool SessionEquipe::_equipe_code_valide(const std::string& code) const {
    return team::_equipe_code_valide(info_ ? info_->code : Json(nullptr), code);
}

// Empty on success, otherwise the text to show. The code is compared with the one in info_, and
// the unlocking lasts only as long as this session's state.
std::optional<std::string> SessionEquipe::deverrouiller(const std::string& code) {
    if (!_equipe_code_valide(code)) {
        return texte("code_wrong");
    }
    deverrouille_ = true;
    notifier(ChangementEquipe::Deverrouille);
    return std::nullopt;
}

std::optional<std::string> SessionEquipe::changer_code(const std::string& saisi) {
    // Offered only where the plan may be changed; a locked station never
    // drops or replaces the code.
    if (_equipe_lecture_seule()) {
        return texte("team_managed");
    }
    const std::string code = sans_blancs(saisi);
    // Length is counted after trimming, in characters and not bytes. An empty entry passes this
    // test and goes on to _equipe_nouveau_code as it is.
    if (!code.empty() && utf8_length(code) < CODE_MIN_CARACTERES) {
        return texte("team_err_code");
    }
    const Result<Json> record = _equipe_nouveau_code(code);
    if (!record) {
        log_error("Partage d'équipe : " + record.message);
        return texte("team_err_write");
    }
    // The code is saved by writing the whole plan again with the new record, so the known plan is
    // sent along unchanged and the usual conflict check applies.
    const sorting::SortingPlan plan = info_ ? info_->plan : (s_.plan_rangement ? *s_.plan_rangement : sorting::plan_rangement_vide());
    if (!_equipe_ecrire(_equipe_dossier(), plan, record.payload, _equipe_revision(info_), false, en_equipe())) {
        const std::string m = _equipe_message_erreur();
        return m.empty() ? texte("team_err_write") : m;
    }
    // Whoever just set the code keeps the right to edit; otherwise the new code would lock this
    // station at once.
    deverrouille_ = true;
    notifier(ChangementEquipe::Deverrouille);
    return std::nullopt;
}

void SessionEquipe::_equipe_verrouiller() {
    deverrouille_ = false;
    notifier(ChangementEquipe::Verrouille);
}

// ------------------------------------------------------------------ create, join, leave

std::string SessionEquipe::creer(const std::string& dossier, bool avec_code, const std::string& code1,
                                         const std::string& code2) {
    // Returns an empty string on success and the message to show otherwise.
    if (dossier.empty()) {
        return texte("team_err_folder");
    }
    Json code = nullptr;
    if (avec_code) {
        const std::string a = sans_blancs(code1);
        const std::string b = sans_blancs(code2);
        // Compared after trimming, so a stray blank in one of the two fields does not count as a
        // difference.
        if (utf8_length(a) < CODE_MIN_CARACTERES || a != b) {
            return texte("team_err_code");
        }
        const Result<Json> record = _equipe_nouveau_code(a);
        if (!record) {
            log_error("Partage d'équipe : " + record.message);
            return texte("team_err_write");
        }
        code = record.payload;
    }
    const sorting::SortingPlan plan =
        sorting::plan_normaliser(s_.plan_rangement ? *s_.plan_rangement : sorting::plan_rangement_vide());
    // Written before the mode is switched: a failure leaves the station as it was. No base exists
    // for a new plan, and presence is not signalled yet because the station is not in the team.
    if (!_equipe_ecrire(dossier, plan, code, std::nullopt, true, false)) {
        const std::string m = _equipe_message_erreur();
        return m.empty() ? texte("team_err_write") : m;
    }
    if (s_.choisir) s_.choisir("equipe", dossier);
    if (s_.sauver_config) s_.sauver_config();
    deverrouille_ = true;
    if (info_) adopter_plan(info_->plan);
    // Now in team mode: the creator appears in the list at once.
    _equipe_signal(true);
    // These steps need the mode chosen above, since the signal and _equipe_debut_edition do
    // nothing outside team mode.
    _equipe_rafraichir();
    _equipe_debut_edition();
    notifier(ChangementEquipe::Rejoint);
    return {};
}

std::string SessionEquipe::rejoindre(const std::string& dossier) {
    if (dossier.empty()) {
        return texte("team_err_folder");
    }
    const fs::path d = dossier;
    // Taken before the read, so that work requested earlier ranks below the join once it is
    // applied.
    const std::uint64_t ticket = ++ticket_;
    std::optional<std::optional<TeamPlanRecord>> lu =
        travailleur_->attendre<std::optional<TeamPlanRecord>>([d] { return _equipe_lire(d); }, s_.attente_max);
    // The outer value is empty when the wait ran out, the inner one when no plan could be read;
    // both get the same message, and nothing has been changed yet.
    if (!lu || !*lu) {
        return texte("team_err_nofile");
    }
    if (s_.choisir) s_.choisir("equipe", dossier);
    if (s_.sauver_config) s_.sauver_config();
    // Joining does not carry over an earlier unlocking: if the plan has a code, the station starts
    // read-only.
    deverrouille_ = false;
    applique_ = std::max(applique_, ticket);
    info_ = std::move(**lu);
    etat_ = "a_jour";
    adopter_plan(info_->plan);
    const fs::path cache = s_.fichier_cache;
    // The local copy is written in the background from a copy of the record, and nobody waits for
    // the result.
    travailleur_->lancer<bool>([cache, r = *info_] { return !ecrire_cache(cache, r); }, {});
    _equipe_signal(true);
    _equipe_debut_edition();
    notifier(ChangementEquipe::Rejoint);
    return {};
}

void SessionEquipe::_equipe_quitter_confirme() {
    // Comes first, while the folder setting still names the team being left.
    _equipe_retirer_poste_silencieux();
    if (s_.choisir) s_.choisir("poste", _equipe_dossier());
    if (s_.sauver_config) s_.sauver_config();
    info_.reset();
    etat_.clear();
    deverrouille_ = false;
    postes_.clear();
    // Whatever the worker still brings back belongs to the team just left.
    applique_ = ++ticket_;
    if (s_.charger_plan_local) adopter_plan(s_.charger_plan_local());
    notifier(ChangementEquipe::Quitte);
}

// ------------------------------------------------------------------ presence

void SessionEquipe::_equipe_signal(bool force) {
    if (!en_equipe()) {
        return;
    }
    // Unless forced, one signal at a time and no more than one per INTERVALLE_PRESENCE. The
    // monotonic clock keeps a change of the system time from stretching or shortening that
    // interval.
    if (!force && (signal_en_cours_ || (dernier_signal_ && s_.monotone() - *dernier_signal_ < INTERVALLE_PRESENCE))) {
        return;
    }
    signal_en_cours_ = true;
    const fs::path dossier = _equipe_dossier();
    const IdentitePoste id = s_.identite;
    const Json record = record_presence(id, info_ ? &*info_ : nullptr, heure_iso_locale(s_.maintenant()));
    travailleur_->lancer<bool>([dossier, id, record] { return !ecrire_presence(dossier, id, record); },
                               rappel<bool>([this](bool ok) {
                                   signal_en_cours_ = false;
                                   // Not written: the next refresh tries again.
                                   if (ok) dernier_signal_ = s_.monotone();
                               }));
}

// Returns the list known so far without waiting for the folder. If the new listing differs,
// ChangementEquipe::Postes announces it and the caller can ask again.
const std::vector<PresencePoste>& SessionEquipe::_equipe_postes() {
    lister_postes();
    return postes_;
}

void SessionEquipe::lister_postes() {
    if (!en_equipe()) {
        return;
    }
    if (listage_en_cours_) {
        // The listing under way may have looked before a station appeared:
        // one more follows it, so the last request is always answered.
        relister_ = true;
        return;
    }
    listage_en_cours_ = true;
    relister_ = false;
    const fs::path dossier = _equipe_dossier();
    const std::string moi = _equipe_id_poste();
    using Liste = std::optional<std::vector<PresencePoste>>;
    travailleur_->lancer<Liste>(
        [dossier, moi, maintenant = s_.maintenant]() -> Liste {
            // Whatever happens, an answer comes back: a listing that never
            // answered would leave every later request waiting on it.
            try {
                return team::_equipe_postes(dossier, moi, maintenant);
            } catch (...) {
                journaliser();
                return std::nullopt;
            }
        },
        rappel<Liste>([this, dossier](Liste postes) {
            listage_en_cours_ = false;
            const bool encore = std::exchange(relister_, false);
            // A failed listing keeps the stations already known instead of emptying the list.
            if (postes) prendre_postes(dossier, std::move(*postes));
            if (encore) lister_postes();
        }));
}

void SessionEquipe::prendre_postes(const fs::path& dossier, std::vector<PresencePoste> postes) {
    // The mode or the folder may have changed while the listing ran; stations of another team must
    // not appear.
    if (!en_equipe() || fs::path(_equipe_dossier()) != dossier) return;
    auto memes = [](const std::vector<PresencePoste>& a, const std::vector<PresencePoste>& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (a[i].fichier != b[i].fichier || a[i].record != b[i].record) return false;
        }
        return true;
    };
    // Silent when nothing changed. A listener that calls _equipe_postes on each notice would
    // otherwise start listing after listing without end.
    if (memes(postes, postes_)) return;
    postes_ = std::move(postes);
    notifier(ChangementEquipe::Postes);
}

void SessionEquipe::_equipe_retirer_poste(const std::string& fichier) {
    const fs::path dossier = _equipe_dossier();
    // The station disappears from the list at once; the listing made after the removal then
    // confirms it, or brings the station back if its file is still there.
    std::erase_if(postes_, [&](const PresencePoste& p) { return p.fichier == fichier; });
    travailleur_->lancer<bool>([dossier, fichier] { return !retirer_presence(dossier, fichier); },
                               rappel<bool>([this](bool) { lister_postes(); }));
    notifier(ChangementEquipe::Postes);
}

// Takes this station's own presence file away without touching postes_ or sending a notice, as the
// caller clears the list itself.
void SessionEquipe::_equipe_retirer_poste_silencieux() {
    const fs::path dossier = _equipe_dossier();
    if (dossier.empty()) return;
    // The presence file is named after the station's identifier, so only this station's entry is
    // removed.
    const std::string fichier = _equipe_id_poste() + ".json";
    travailleur_->lancer<bool>([dossier, fichier] { return !retirer_presence(dossier, fichier); }, {});
}

}  // namespace quenza::team
