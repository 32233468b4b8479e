/*
 * Runs the floating mascot button, the bubble it opens and the support message written there. One
 * bubble exists at a time: opening a view closes the previous one, builds a tip or a message form,
 * then places it against the window. A reported problem is shared state, read by the tip view, the
 * border colour and the diagnostic, and cleared when the user dismisses it or a message goes out.
 * Sending is asynchronous, so replies and deferred calls hold the view or a life token weakly and
 * check it before they touch anything. The show or hide choice is read from its file on first need
 * and written back at each change.
 */
#include "pages/assistant.h"

#include "operations/damaged_files.h"
#include "pages/assistant_logic.h"
#include "platform/error_log.h"
#include "platform/text_format.h"
#include "sorting/settings.h"
#include "texts/assistant_texts.h"
#include "texts/text_table.h"
#include "toolkit/button.h"
#include "toolkit/core.h"
#include "toolkit/entry.h"
#include "toolkit/fonts.h"
#include "toolkit/frame.h"
#include "toolkit/label.h"
#include "toolkit/textbox.h"

#include <QDesktopServices>
#include <QUrl>

namespace quenza::pages {

using toolkit::KitButton;
using toolkit::KitEntry;
using toolkit::KitFont;
using toolkit::KitFrame;
using toolkit::KitLabel;
using toolkit::KitTextbox;
using toolkit::List;
using toolkit::Options;
using toolkit::Value;
using toolkit::W;

namespace {

std::string tx(const Json& t, const char* cle) { return texts::map_text(t, "TEXTES_V32", cle); }

bool ouvrir_systeme(const std::string& url) {
    // The link is already encoded; a tolerant parse would encode its "%" again.
    return QDesktopServices::openUrl(QUrl::fromEncoded(QByteArray::fromStdString(url)));
}

}  // namespace

// Sets only the preference file, the support and contact addresses and the opener. The remaining
// callbacks are for the caller to fill in; the methods test each one before calling it.
AssistantHost assistant_host_defaut() {
    AssistantHost h;
    h.fichier_preference = MASCOTTE_FILE();
    h.support_email = std::string(QUENZA_SUPPORT_EMAIL);
    h.contact_email = std::string(QUENZA_CONTACT_EMAIL);
    h.contact_page_url = std::string(QUENZA_CONTACT_PAGE_URL);
    h.ouvrir_url = ouvrir_systeme;
    return h;
}

Assistant::Assistant(AssistantHost host, operations::UiPoster poster, SupportSendOptions envoi)
    : host_(std::move(host)), sender_(std::move(poster), std::move(envoi)) {
    // With an opener guaranteed here, the methods below call it without testing it.
    if (!host_.ouvrir_url) host_.ouvrir_url = ouvrir_systeme;
}

Assistant::~Assistant() {
    fermer();
    // The button and the bubble call back into this object: they go first.
    try {
        _masc_fermer();
    } catch (...) {
    }
    // Deleting a null pointer does nothing, so this also holds when no button was built.
    delete _masc_widget.data();
}

// Ends the sender only; the bubble and the button stay until the destructor, which calls this too.
void Assistant::fermer() { sender_.fermer(); }

// ------------------------------------------------------------ mascot

texts::Language Assistant::langue() const { return host_.lang ? host_.lang() : texts::Language(); }

Json Assistant::_masc_textes() const { return texts::_masc_textes(langue()); }

// Reads the saved choice and keeps the result of the load, which the save needs later to judge
// whether the file may be replaced.
void Assistant::lire_preference() {
    PreferenceMascotte p = masc_charger_preference(host_.fichier_preference);
    const operations::DataFileLoad& lu = p.lu;
    // The log line depends on the report call returning true, and the call is made only for a
    // damaged file.
    if (lu.read.damaged() && operations::report_damaged_data_file(
                                 {operations::DataFileKind::Mascot, host_.fichier_preference, lu.moved_aside})) {
        log_error("Préférence de la mascotte illisible (" + log_name(host_.fichier_preference) + ") : " + lu.read.error +
                  (lu.moved_aside.empty() ? " ; laissée en place (" + lu.left_in_place + "), rien ne sera écrit par-dessus"
                                          : " ; mise de côté sous " + log_name(lu.moved_aside)));
    }
    // A choice already made in this run wins over the file. When the bubble hides the mascot
    // before the file was ever read, the save that follows loads it, and the new false must not be
    // replaced by a stored true.
    if (!_masc_pref_visible) _masc_pref_visible = p.visible;
    // Moved last, since `lu` above refers to this same object.
    preference_lue_ = std::move(p.lu);
}

bool Assistant::_masc_visible() {
    // Reading on first use fills the optional whenever it is empty, which is what allows the
    // dereference below.
    if (!_masc_pref_visible) lire_preference();
    return *_masc_pref_visible;
}

void Assistant::_masc_enregistrer() {
    bool ok = false;
    try {
        // The file is judged before anything is written over it; a damaged
        // one that cannot be moved aside is left alone.
        if (!preference_lue_) lire_preference();
        // The order matters: the write is attempted only once the step that sets a damaged file
        // aside has returned true.
        ok = operations::mettre_de_cote_avant_sauvegarde(host_.fichier_preference, *preference_lue_) &&
             masc_ecrire_preference(host_.fichier_preference, _masc_pref_visible.value_or(true));
    } catch (...) {
        ok = false;
    }
    // The choice still holds for this run; the file keeps the old one.
    if (!ok) log_error("Préférence de la mascotte non enregistrée : " + log_name(host_.fichier_preference.filename()));
}

void Assistant::_masc_construire(const std::shared_ptr<W>& parent) {
    // A rebuilt mascot starts without the problem reported to the previous one.
    _masc_probleme.reset();
    try {
        QWidget* q = parent ? parent->qw() : nullptr;
        // Thrown to reach the catch below, which logs it; the window then simply has no mascot,
        // and the methods that use the button test for it first.
        if (!q) throw std::runtime_error("cadre de la mascotte absent");
        _masc_widget = new notices::MascotteBouton(q, [this] { _masc_clic(); }, [this] { return _masc_textes(); });
        // The button is built even when the choice is hidden, so that showing it later only needs
        // the layout to be restored. Its frame and legend leave the layout too, so they take up no
        // room.
        if (!_masc_visible()) {
            _masc_widget->hide();
            parent->pack_forget();
            try {
                if (auto l = host_.legende ? host_.legende() : nullptr) l->pack_forget();
            } catch (...) {
            }
        }
    } catch (...) {
        log_exception("Mascotte flottante");
        // The failure may come after the button was created, for instance while the preference is
        // read, so a half-prepared one is removed here.
        delete _masc_widget.data();
        _masc_widget = nullptr;
    }
}

// Called from the bubble it can only hide; called from elsewhere it inverts the current choice. A
// visible mascot becomes hidden either way, while a hidden one comes back only through a call with
// false.
void Assistant::_masc_basculer(bool depuis_popup) {
    const bool visible = depuis_popup ? false : !_masc_visible();
    _masc_pref_visible = visible;
    // Saved before any widget is touched, so the choice is kept even when no button exists or the
    // layout fails.
    _masc_enregistrer();
    if (_masc_widget) {
        try {
            auto cadre = host_.cadre ? host_.cadre() : nullptr;
            auto legende = host_.legende ? host_.legende() : nullptr;
            if (visible) {
                if (cadre) cadre->pack({{"pady", List{2, 0}}});
                if (legende) legende->pack({{"pady", List{0, 4}}});
                // The frame is back in the layout before the button is shown and then positioned.
                _masc_widget->show();
                _masc_widget->_placer();
            } else {
                _masc_widget->hide();
                if (cadre) cadre->pack_forget();
                if (legende) legende->pack_forget();
            }
            // An open bubble is aligned on the zone or the frame, which may just have moved;
            // without a bubble this returns at once.
            _masc_placer_panneau();
        } catch (...) {
        }
    }
    // Only a hide asked from the bubble is passed on, so that the switch outside it follows the
    // new choice.
    if (depuis_popup && host_.regler_switch) {
        try {
            host_.regler_switch(visible);
        } catch (...) {
        }
    }
}

void Assistant::_masc_maj_langue() {
    const Json t = _masc_textes();
    // Each label has its own try, so a failure on one does not keep the other in the old language.
    try {
        if (auto l = host_.lbl_mascotte ? host_.lbl_mascotte() : nullptr) l->configure({{"text", tx(t, "switch")}});
    } catch (...) {
    }
    try {
        if (auto l = host_.legende ? host_.legende() : nullptr) l->configure({{"text", tx(t, "legende")}});
    } catch (...) {
    }
    // An open bubble was built with the texts of the previous language. It is closed rather than
    // translated in place, and the next opening builds it from the current texts.
    _masc_fermer();
    // The button gets its texts through a callback, so a repaint is enough to let it ask for the
    // new ones.
    if (_masc_widget) _masc_widget->update();
}

void Assistant::_masc_signaler_probleme(const std::string& message, const std::string& fichier,
                                        const std::vector<std::string>& non_traites) {
    // The problem is kept even while the mascot is hidden, because the tip view and the support
    // diagnostic read it from here; only the alert on the button depends on visibility.
    _masc_probleme = make_support_problem(message, fichier, non_traites, support_problem_now());
    if (_masc_widget && _masc_visible()) _masc_widget->set_alerte(true);
}

void Assistant::_masc_effacer_pastille() {
    if (_masc_widget) _masc_widget->set_alerte(false);
}

// ------------------------------------------------------------ bubble

void Assistant::_masc_clic() {
    if (_masc_panneau) {
        _masc_fermer();
    } else {
        _masc_ouvrir("conseil");
    }
}

// Replaces whatever bubble is open with a new one. Any name other than "message" gives the tip
// view.
void Assistant::_masc_ouvrir(const std::string& vue) {
    _masc_fermer();
    const look::Palette c = host_.palette ? host_.palette() : look::palette_de_repli();
    auto fenetre = host_.fenetre ? host_.fenetre() : nullptr;
    // The previous bubble is already closed at this point. The support entry catches this error
    // and falls back to a mail link.
    if (!fenetre) throw std::runtime_error("fenêtre principale absente");
    // The border colour is chosen now from the pending problem, so code that clears the problem
    // must do so before reopening, or change the border itself.
    auto p = W::make<KitFrame>(fenetre, Options{{"fg_color", look::couleur(c, "surface")},
                                               {"corner_radius", 18},
                                               {"border_width", 1},
                                               {"border_color", look::couleur(c, _masc_probleme ? "danger" : "accent")}});
    // Recorded before the view is filled, so if building the view throws, the next close still
    // finds the panel and destroys it.
    _masc_panneau = p;
    if (vue == "message") {
        _masc_vue_message(p, c);
    } else {
        _masc_vue_conseil(p, c);
    }
    // Placed after the view has been filled, so the content is there when the position is set.
    _masc_placer_panneau();
    _suivre_fenetre();
    if (_masc_widget) _masc_widget->set_ouvert(true);
}

void Assistant::_masc_fermer() {
    // The member is emptied before the panel is destroyed, so whatever runs during the destruction
    // already sees no open bubble.
    auto p = std::move(_masc_panneau);
    _masc_panneau = nullptr;
    if (p) {
        // The toolkit hides the bubble now and frees it from the event loop,
        // so a button of the bubble may close it from its own click.
        try {
            p->destroy();
        } catch (...) {
        }
    }
    // This drops the lasting owner of the message view. The weak references held by its buttons
    // and by a message still being sent then expire, and a late reply is logged if it failed
    // instead of being shown.
    _vue_message.reset();
    if (_masc_widget) {
        try {
            _masc_widget->set_ouvert(false);
        } catch (...) {
        }
    }
}

void Assistant::_suivre_fenetre() {
    auto fenetre = host_.fenetre ? host_.fenetre() : nullptr;
    // One binding per window is enough: this runs at each opening, and without the test the
    // handlers would pile up on the same window.
    if (!fenetre || fenetre_suivie_.lock() == fenetre) return;
    fenetre_suivie_ = fenetre;
    // The bubble's place is fixed from the window's corner: follow resizes.
    std::weak_ptr<W> wf = fenetre;
    // The token belongs to this object, so its expiry tells the handlers below that `this` may no
    // longer be used.
    std::weak_ptr<int> vivant = jeton_;
    fenetre->bind(
        "<Configure>",
        [this, wf, vivant](const toolkit::Event&) {
            auto f = wf.lock();
            // The binding outlives this object on the window: check first.
            if (vivant.expired() || !_masc_panneau || !f || replacement_prevu_) return;
            // The window lays its children out after this event: place the
            // bubble once that is done, once per burst of resizes.
            replacement_prevu_ = true;
            f->after(0, [this, vivant] {
                if (vivant.expired()) return;
                // Cleared before the placement, so a resize that arrives during it can schedule
                // another one.
                replacement_prevu_ = false;
                // The placement reads the laid-out size and position of the zone, so waiting
                // layouts are applied first.
                toolkit::_flush_layouts();
                _masc_placer_panneau();
            });
        },
        true);
}

// Puts the bubble against the lower right corner of the zone, or of the mascot frame when there is
// no zone. If neither can be measured, the position is given relative to the window instead. It
// can be called at any time and does nothing without a bubble.
void Assistant::_masc_placer_panneau() {
    auto p = _masc_panneau;
    if (!p) return;
    std::optional<std::pair<int, int>> coin;
    try {
        auto zone = host_.zone ? host_.zone() : nullptr;
        if (!zone && host_.cadre) zone = host_.cadre();
        QWidget* qz = zone ? zone->qw() : nullptr;
        QWidget* cible = p->qw() ? p->qw()->parentWidget() : nullptr;
        // Qt's `mapTo` requires the target to be an ancestor of the widget, so this is checked
        // before the mapping; a zone that is being destroyed is left out as well.
        if (qz && cible && zone->_alive && cible->isAncestorOf(qz)) {
            // The point is the zone's lower right corner in the coordinates of the bubble's
            // parent: a zone 200 wide and 80 high at (10, 600) gives (210, 680).
            const QPoint m = qz->mapTo(cible, QPoint(qz->width(), qz->height()));
            coin = std::pair{m.x(), m.y()};
        }
    } catch (...) {
        coin.reset();
    }
    const PlacementBulle pl = masc_placement(coin, toolkit::K);
    // With "sw" the given point is the bubble's lower left corner, so a taller content grows
    // upward. The relative form counts from the bottom left of the window and therefore needs no
    // measured corner.
    if (pl.relatif) {
        p->place({{"relx", 0.0}, {"rely", 1.0}, {"x", pl.x}, {"y", pl.y}, {"anchor", "sw"},
                  {"width", PlacementBulle::LARGEUR}});
    } else {
        p->place({{"x", pl.x}, {"y", pl.y}, {"anchor", "sw"}, {"width", PlacementBulle::LARGEUR}});
    }
    // Raised last, so that the bubble is not covered by its sibling widgets.
    p->lift();
}

// Builds the title row shared by both views. It adds its buttons to `_vue_boutons`, so a view has
// to clear that list before calling it, not after.
void Assistant::_masc_entete(const std::shared_ptr<W>& parent, const look::Palette& c, const std::string& titre,
                             bool retour) {
    auto row = W::make<KitFrame>(parent, Options{{"fg_color", "transparent"}});
    row->pack({{"fill", "x"}, {"padx", 14}, {"pady", List{12, 4}}});
    // The message view asks for this button, which leads back to the tips; the tip view has
    // nowhere to go back to.
    if (retour) {
        auto b = W::make<KitButton>(row, 30, 28,
                                    Options{{"text", "‹"},
                                            {"fg_color", "transparent"},
                                            {"hover_color", look::couleur(c, "surface2")},
                                            {"text_color", look::couleur(c, "muted")},
                                            {"font", look::police(18, "bold")},
                                            {"command", toolkit::Callback([this] { _masc_ouvrir("conseil"); })}});
        b->pack({{"side", "left"}});
        _vue_boutons.push_back(b);
    }
    W::make<KitLabel>(row, Options{{"text", titre},
                                   {"font", look::police(15, "bold")},
                                   {"text_color", look::couleur(c, "accent")},
                                   {"anchor", "w"}})
        ->pack({{"side", "left"}, {"padx", List{4, 0}}, {"fill", "x"}, {"expand", true}});
    auto fermer = W::make<KitButton>(row, 30, 28,
                                     Options{{"text", "✕"},
                                             {"fg_color", "transparent"},
                                             {"hover_color", look::couleur(c, "surface2")},
                                             {"text_color", look::couleur(c, "muted")},
                                             {"font", look::police(13, "bold")},
                                             {"command", toolkit::Callback([this] { _masc_fermer(); })}});
    fermer->pack({{"side", "right"}});
    _vue_boutons.push_back(fermer);
}

// ------------------------------------------------------------ tip view

std::vector<std::string> Assistant::_masc_conseils_page() const {
    std::string page = host_.current_page ? host_.current_page() : std::string();
    // Tips are looked up by page, so an unknown page takes those of "home".
    if (page.empty()) page = "home";
    return texts::_masc_conseils_page(langue(), page);
}

// Fills the bubble with either the pending problem or a tip for the current page, followed in both
// cases by the way to the support form and the button that hides the mascot.
void Assistant::_masc_vue_conseil(const std::shared_ptr<KitFrame>& panneau, const look::Palette& c) {
    // The list still holds the buttons of the view opened before; they go before the header adds
    // its own.
    _vue_boutons.clear();
    const Json t = _masc_textes();
    _masc_entete(panneau, c, "QUENZA", false);
    std::string titre, corps;
    if (_masc_probleme) {
        titre = "⚠  " + tx(t, "probleme_titre");
        corps = format_text(tx(t, "probleme"), {{"quand", _masc_probleme->quand}});
    } else {
        const auto liste = _masc_conseils_page();
        const auto choix = masc_choisir_conseil(_masc_index.value_or(0), liste.size());
        // The counter moves on only when a tip was chosen. It outlives the bubble, so the next
        // opening continues from there; an empty list leaves the counter alone and the body blank.
        if (choix.index) _masc_index = choix.compteur;
        titre = "💡  " + tx(t, "conseil_titre");
        corps = choix.index ? liste[*choix.index] : std::string();
    }
    W::make<KitLabel>(panneau, Options{{"text", titre}, {"font", look::police(13, "bold")}, {"text_color", look::couleur(c, "text")},
                                       {"anchor", "w"}})
        ->pack({{"fill", "x"}, {"padx", 18}, {"pady", List{2, 2}}});
    auto corps_label = W::make<KitLabel>(panneau, Options{{"text", corps},
                                                          {"font", look::police(13)},
                                                          {"text_color", look::couleur(c, "text")},
                                                          {"justify", "left"},
                                                          {"anchor", "w"},
                                                          {"wraplength", 345}});
    corps_label->pack({{"fill", "x"}, {"padx", 18}, {"pady", List{0, 6}}});
    _vue_conseil_corps = corps_label;
    if (_masc_probleme) {
        auto b = W::make<KitButton>(panneau, Options{{"text", tx(t, "pastille_ok")},
                                                     {"fg_color", "transparent"},
                                                     {"hover_color", look::couleur(c, "surface2")},
                                                     {"text_color", look::couleur(c, "muted")},
                                                     {"height", 26},
                                                     {"command", toolkit::Callback([this] {
                                                          // The problem goes before the reopening, which reads
                                                          // it to choose the border colour and the content. In
                                                          // the other order the same warning would come back.
                                                          _masc_probleme.reset();
                                                          _masc_effacer_pastille();
                                                          _masc_ouvrir("conseil");
                                                      })}});
        b->pack({{"anchor", "e"}, {"padx", 14}, {"pady", List{0, 4}}});
        _vue_boutons.push_back(b);
    } else {
        // The button's command holds the label weakly, so it does not keep a label of a closed
        // bubble alive.
        std::weak_ptr<KitLabel> cible = corps_label;
        auto suivant = [this, cible] {
            // The list is read again at each click, so the tip follows the page shown at that
            // moment rather than the one on which the bubble was opened.
            const auto liste = _masc_conseils_page();
            const auto choix = masc_choisir_conseil(_masc_index.value_or(0), liste.size());
            if (!choix.index) return;
            _masc_index = choix.compteur;
            // Only the text is replaced; the bubble and its other widgets stay as they are.
            if (auto l = cible.lock()) l->configure({{"text", liste[*choix.index]}});
        };
        auto b = W::make<KitButton>(panneau, Options{{"text", tx(t, "autre_conseil")},
                                                     {"fg_color", "transparent"},
                                                     {"hover_color", look::couleur(c, "surface2")},
                                                     {"text_color", look::couleur(c, "accent")},
                                                     {"height", 26},
                                                     {"command", toolkit::Callback(suivant)}});
        b->pack({{"anchor", "e"}, {"padx", 14}, {"pady", List{0, 4}}});
        _vue_boutons.push_back(b);
    }
    W::make<KitFrame>(panneau, Options{{"fg_color", look::couleur(c, "border")}, {"height", 1}})
        ->pack({{"fill", "x"}, {"padx", 18}, {"pady", List{2, 8}}});
    W::make<KitLabel>(panneau, Options{{"text", tx(t, "question")}, {"font", look::police(13, "bold")},
                                       {"text_color", look::couleur(c, "text")}, {"anchor", "w"}})
        ->pack({{"fill", "x"}, {"padx", 18}});
    W::make<KitLabel>(panneau, Options{{"text", tx(t, "question_sous")},
                                       {"font", look::police(12)},
                                       {"text_color", look::couleur(c, "muted")},
                                       {"justify", "left"},
                                       {"anchor", "w"},
                                       {"wraplength", 345}})
        ->pack({{"fill", "x"}, {"padx", 18}, {"pady", List{0, 8}}});
    auto ecrire = W::make<KitButton>(panneau, Options{{"text", "✉  " + tx(t, "ecrire")},
                                                      {"font", look::police(14, "bold")},
                                                      {"fg_color", look::couleur(c, "accent")},
                                                      {"hover_color", look::couleur(c, "accent_hover")},
                                                      {"text_color", "#FFFFFF"},
                                                      {"height", 38},
                                                      {"corner_radius", 19},
                                                      {"command", toolkit::Callback([this] { _masc_ouvrir("message"); })}});
    ecrire->pack({{"fill", "x"}, {"padx", 18}, {"pady", List{0, 6}}});
    _vue_boutons.push_back(ecrire);
    auto masquer = W::make<KitButton>(panneau, Options{{"text", tx(t, "masquer")},
                                                       {"font", look::police(11)},
                                                       {"fg_color", "transparent"},
                                                       {"hover_color", look::couleur(c, "surface2")},
                                                       {"text_color", look::couleur(c, "muted")},
                                                       {"height", 24},
                                                       {"command", toolkit::Callback([this] {
                                                            // Closed first, so the bubble is gone before the
                                                            // frame it is aligned on leaves the layout. The
                                                            // second call then saves the choice and updates the
                                                            // switch.
                                                            _masc_fermer();
                                                            _masc_basculer(true);
                                                        })}});
    masquer->pack({{"pady", List{0, 10}}});
    _vue_boutons.push_back(masquer);
}

// ------------------------------------------------------------ support view

void Assistant::_masc_vue_message(const std::shared_ptr<KitFrame>& panneau, const look::Palette& c) {
    _vue_boutons.clear();
    // The view keeps its own palette and texts, so the messages shown after a send match the form
    // they appear in.
    auto v = std::make_shared<VueMessage>();
    v->panneau = panneau;
    v->c = c;
    v->txt = _masc_textes();
    const Json& t = v->txt;
    _masc_entete(panneau, c, tx(t, "support_titre"), true);
    W::make<KitLabel>(panneau, Options{{"text", tx(t, "question_sous")},
                                       {"font", look::police(12)},
                                       {"text_color", look::couleur(c, "muted")},
                                       {"justify", "left"},
                                       {"anchor", "w"},
                                       {"wraplength", 345}})
        ->pack({{"fill", "x"}, {"padx", 18}, {"pady", List{0, 8}}});
    auto email = W::make<KitEntry>(panneau, Options{{"height", 34},
                                                    {"fg_color", look::couleur(c, "bg")},
                                                    {"text_color", look::couleur(c, "text")},
                                                    {"border_color", look::couleur(c, "border")},
                                                    {"border_width", 1},
                                                    {"corner_radius", 10},
                                                    {"font", look::police(13)},
                                                    {"placeholder_text", tx(t, "support_email_label")}});
    email->pack({{"fill", "x"}, {"padx", 18}, {"pady", List{0, 0}}});
    // A known address is filled in but can still be edited, and it also decides which field gets
    // the focus at the end.
    const std::string connu = support_trim(host_.profile_email ? host_.profile_email() : std::string());
    if (!connu.empty()) email->insert(0, connu);
    auto saisie = W::make<KitTextbox>(panneau, Options{{"height", 110},
                                                       {"fg_color", look::couleur(c, "bg")},
                                                       {"text_color", look::couleur(c, "text")},
                                                       {"border_width", 1},
                                                       {"border_color", look::couleur(c, "border")},
                                                       {"corner_radius", 10},
                                                       {"font", look::police(13)},
                                                       {"wrap", "word"}});
    saisie->pack({{"fill", "x"}, {"padx", 18}, {"pady", List{8, 4}}});
    W::make<KitLabel>(panneau, Options{{"text", "📎  " + tx(t, "support_joint")},
                                       {"font", look::police(11)},
                                       {"text_color", look::couleur(c, "muted")},
                                       {"justify", "left"},
                                       {"anchor", "w"},
                                       {"wraplength", 345}})
        ->pack({{"fill", "x"}, {"padx", 18}, {"pady", List{0, 0}}});
    // Empty at first; it later shows why a message was refused, or how the sending ended.
    auto etat = W::make<KitLabel>(panneau, Options{{"text", ""},
                                                   {"font", look::police(12, "bold")},
                                                   {"text_color", look::couleur(c, "text")},
                                                   {"justify", "left"},
                                                   {"anchor", "w"},
                                                   {"wraplength", 345}});
    etat->pack({{"fill", "x"}, {"padx", 18}, {"pady", List{4, 2}}});
    auto envoyer = W::make<KitButton>(panneau, Options{{"text", "✉  " + tx(t, "support_envoyer")},
                                                       {"height", 38},
                                                       {"corner_radius", 19},
                                                       {"fg_color", look::couleur(c, "accent")},
                                                       {"hover_color", look::couleur(c, "accent_hover")},
                                                       {"text_color", "#FFFFFF"},
                                                       {"font", look::police(14, "bold")}});
    envoyer->pack({{"fill", "x"}, {"padx", 18}, {"pady", List{4, 6}}});
    // Created without being packed, so it stays out of sight until a first failed send makes
    // `_fini` show it.
    auto secours = W::make<KitButton>(panneau, Options{{"text", tx(t, "support_mail_secours")},
                                                       {"height", 24},
                                                       {"fg_color", "transparent"},
                                                       {"hover_color", look::couleur(c, "surface2")},
                                                       {"text_color", look::couleur(c, "muted")},
                                                       {"font", look::police(11)}});
    W::make<KitFrame>(panneau, Options{{"height", 6}, {"fg_color", "transparent"}})->pack();
    v->champ_email = email;
    v->saisie = saisie;
    v->etat = etat;
    v->btn_envoyer = envoyer;
    v->btn_secours = secours;
    // The commands hold the view weakly: a command never keeps a closed view.
    std::weak_ptr<VueMessage> wv = v;
    secours->configure({{"command", toolkit::Callback([this, wv] {
                             if (auto s = wv.lock()) _messagerie(s);
                         })}});
    envoyer->configure({{"command", toolkit::Callback([this, wv] {
                             if (auto s = wv.lock()) _envoyer(s);
                         })}});
    _vue_boutons.push_back(envoyer);
    _vue_boutons.push_back(secours);
    // This member is what keeps the view alive between events; the commands above hold it weakly
    // and do nothing once it is gone.
    _vue_message = v;
    try {
        // With the address already filled in, typing starts in the message. A failure to set the
        // focus is ignored, since the form works without it.
        if (!connu.empty()) {
            saisie->focus_set();
        } else {
            email->focus_set();
        }
    } catch (...) {
    }
}

// Gives the trimmed text of the form, or "" when the field is gone or cannot be read, so callers
// need no error handling of their own.
std::string Assistant::_description(const VueMessage& v) const {
    try {
        auto s = std::dynamic_pointer_cast<KitTextbox>(v.saisie.lock());
        return s ? support_trim(s->get()) : std::string();
    } catch (...) {
        return {};
    }
}

// Checks the form, locks the button and hands the record to the sender; the result comes back
// through `_fini`.
void Assistant::_envoyer(const std::shared_ptr<VueMessage>& v) {
    auto email = std::dynamic_pointer_cast<KitEntry>(v->champ_email.lock());
    auto etat = v->etat.lock();
    auto bouton = v->btn_envoyer.lock();
    // The widgets are held weakly, so each may already be gone even though the view itself still
    // exists.
    if (!email || !etat || !bouton) return;
    const std::string adresse = support_trim(email->get());
    const std::string message = _description(*v);
    // A refusal is the key of the text that explains it. Nothing is sent, and the button stays
    // enabled so that the user can correct the form and try again.
    if (auto refus = support_refus(adresse, message)) {
        etat->configure({{"text", "⚠  " + tx(v->txt, refus->c_str())}, {"text_color", look::couleur(v->c, "danger")}});
        return;
    }
    const SupportMessage m = _masc_message(message);
    Json record = support_submission(adresse, m, langue().code());
    // Disabled before the record is handed over, so a second click cannot send the same message
    // twice while the first is under way.
    bouton->configure({{"text", "…  " + tx(v->txt, "support_envoi")}, {"state", "disabled"}});
    etat->configure({{"text", ""}, {"text_color", look::couleur(v->c, "muted")}});
    std::weak_ptr<VueMessage> wv = v;
    // The reply holds the view weakly, so closing the bubble during a send does not keep the form
    // alive.
    sender_.envoyer(std::move(record), [this, wv](bool ok, const std::string& detail) {
        auto s = wv.lock();
        if (!s) {
            // The view is gone; a failure must still leave a trace.
            if (!ok) log_error("Envoi support impossible : " + detail);
            return;
        }
        _fini(s, ok, detail);
    });
}

void Assistant::_fini(const std::shared_ptr<VueMessage>& v, bool ok, const std::string& detail) {
    auto panneau = v->panneau.lock();
    // The view can still exist while its panel is no longer the open bubble, so the panel is
    // compared too; a result must not alter a bubble opened since.
    if (!panneau || panneau != _masc_panneau) {
        if (!ok) log_error("Envoi support impossible : " + detail);
        return;
    }
    auto etat = v->etat.lock();
    auto bouton = v->btn_envoyer.lock();
    if (ok) {
        if (etat) {
            etat->configure({{"text", "✓  " + tx(v->txt, "support_envoye")},
                             {"text_color", look::couleur_ou(v->c, "success", Value("#22C55E"))}});
        }
        // The button stays disabled after a success; writing again takes a newly opened form.
        if (bouton) bouton->configure({{"text", "✓  " + tx(v->txt, "support_envoye_court")}, {"state", "disabled"}});
        // The problem has now been reported, so it is cleared along with the alert. The border was
        // coloured when the bubble opened and must be changed by hand, as the bubble is not
        // rebuilt.
        _masc_probleme.reset();
        _masc_effacer_pastille();
        try {
            panneau->configure({{"border_color", look::couleur(v->c, "accent")}});
        } catch (...) {
        }
    } else {
        if (etat) {
            // The status names the support address, so the user has another way to write. The text
            // typed in the form is left untouched.
            etat->configure({{"text", "⚠  " + format_text(tx(v->txt, "support_echec"), {{"email", host_.support_email}})},
                             {"text_color", look::couleur(v->c, "danger")}});
        }
        // The label and the state are both restored, which undoes the lock set before the send and
        // allows another try.
        if (bouton) bouton->configure({{"text", "✉  " + tx(v->txt, "support_envoyer")}, {"state", "normal"}});
        try {
            // Packed at the first failure only; after further failures the flag shows that the
            // button is already there.
            if (auto s = v->btn_secours.lock(); s && !v->secours_montre) {
                s->pack({{"pady", List{0, 4}}});
                v->secours_montre = true;
            }
        } catch (...) {
        }
        if (!detail.empty()) log_error("Envoi support impossible : " + detail);
    }
    // The status text and the mail button can change the height of the bubble, so it is placed
    // again.
    _masc_placer_panneau();
}

// Reads the form at the time of the click, so changes made after a failed send are included. The
// text is not checked here, so an empty description also opens the mail program.
void Assistant::_messagerie(const std::shared_ptr<VueMessage>& v) {
    const SupportMessage m = _masc_message(_description(*v));
    try {
        host_.ouvrir_url(support_mailto(host_.support_email, m));
    } catch (...) {
    }
}

SupportMessage Assistant::_masc_message(const std::string& description) const {
    // Used both for the direct send and for the mail link, so the two carry the same content,
    // including the pending problem and a diagnostic taken at that moment.
    return support_message(_masc_textes(), _masc_probleme.has_value(), description, _masc_diagnostic());
}

std::string Assistant::_masc_diagnostic() const {
    DiagnosticInputs in;
    in.version = std::string(APP_VERSION);
    in.plateforme = plateforme_systeme();
    in.lang = langue().str();
    // Left empty when no page is known, unlike the tips, which then use "home".
    in.page = host_.current_page ? host_.current_page() : std::string();
    in.probleme = _masc_probleme;
    // Both sources share one try: if the first throws, the second is not asked, and the diagnostic
    // is built with what was gathered so far.
    try {
        if (host_.session_precedente) in.precedente = host_.session_precedente();
        if (host_.dernieres_erreurs) in.dernieres_erreurs = host_.dernieres_erreurs();
    } catch (...) {
    }
    return support_diagnostic(_masc_textes(), in);
}

// ------------------------------------------------------------ entries

void Assistant::_masc_fenetre_support() { _masc_ouvrir("message"); }

void Assistant::_ecrire_au_support() {
    try {
        // Opening the form fails when there is no main window; the catch then opens a bare mail
        // link, without the diagnostic.
        _masc_fenetre_support();
    } catch (...) {
        try {
            host_.ouvrir_url("mailto:" + host_.support_email);
        } catch (...) {
        }
    }
}

void Assistant::_ecrire_au_contact() {
    try {
        // Goes straight to the mail program with the contact address, without the bubble or a
        // diagnostic. An exception from the opener is dropped.
        host_.ouvrir_url(contact_mailto(host_.contact_email));
    } catch (...) {
    }
}

void Assistant::_ouvrir_page_contact_site() {
    try {
        // Uses the same replaceable opener as the mail links, so a host that supplies its own
        // receives this page address too.
        host_.ouvrir_url(host_.contact_page_url);
    } catch (...) {
    }
}

}  // namespace quenza::pages
