/*
 * Draws plan rules as rows of controls, reads them back, and draws the controls around them for an
 * edit. LignesRegles holds the rows and headers: it builds them, turns their contents back into
 * PlanRule values and shares the available width between the two text entries. EditeurRegles ties
 * these to edition_, which receives the editor itself and so can call back to draw, read or ask. A
 * drawing starts with debut_dessin, which sets the texts, colours and variables the later steps
 * use. The editor's callbacks hold it weakly, so one that fires after its end does nothing.
 */
#include "plan/plan_row_list.h"

#include "plan/plan_look.h"
#include "sorting/plan_texts.h"
#include "toolkit/button.h"
#include "toolkit/core.h"
#include "toolkit/drawing.h"
#include "toolkit/fonts.h"
#include "toolkit/entry.h"
#include "toolkit/frame.h"
#include "toolkit/label.h"
#include "toolkit/optionmenu.h"
#include "toolkit/toggle.h"
#include "toolkit/variables.h"

#include <QFontMetricsF>
#include <QLineEdit>

#include <cmath>
#include <utility>

namespace quenza::plan {

using sorting::PlanRule;
using toolkit::Callback;
using toolkit::KitButton;
using toolkit::KitCheckBox;
using toolkit::KitEntry;
using toolkit::KitFrame;
using toolkit::KitLabel;
using toolkit::KitOptionMenu;
using toolkit::List;
using toolkit::Options;
using toolkit::Value;
using toolkit::W;

// Same order as the header keys in entetes: folder, words, type, year, month. The headers are
// matched to these widths by index, so a new column must be added in both places.
std::vector<int> LignesRegles::largeurs_colonnes() const {
    return {largeur_dossier(), largeur_mots(), forme_.largeur_type, forme_.largeur_case, forme_.largeur_case};
}

// Reads the texts already in entetes_, so these must be filled before the call; with none, the
// height is that of one line.
int LignesRegles::hauteur_entetes() const {
    // Each header stands in a cell exactly as wide as its column, so a long
    // header wraps inside it instead of pushing the next ones off their
    // controls; the cells are as high as the header needing most lines.
    const QFont qfont = toolkit::_qfont(police(12, "bold"));
    const QFontMetricsF fm(qfont);
    // Text is measured in scaled pixels, as is the S() width below; dividing by K brings the line
    // height back to the unit widget sizes are set in.
    const double ligne = fm.lineSpacing() / toolkit::K;
    const std::vector<int> largeurs = largeurs_colonnes();
    int lignes = 1;
    for (std::size_t i = 0; i < entetes_.size() && i < largeurs.size(); ++i) {
        const QString t = QString::fromStdString(entetes_[i].libelle);
        const double room = static_cast<double>(toolkit::S(largeurs[i]));
        if (toolkit::_line_fits(qfont, t, room)) continue;
        const double haut = fm.boundingRect(QRectF(0, 0, room, 100000.0), Qt::TextWordWrap, t).height();
        // A header that failed the one-line check counts for at least two lines, even if word
        // wrapping finds no place to break it. The 0.01 absorbs rounding: a height of 2.001 lines
        // stays 2 instead of becoming 3.
        lignes = std::max(lignes, std::max(2, static_cast<int>(std::ceil(haut / fm.lineSpacing() - 0.01))));
    }
    // With a line height of 15 and two lines, the cells are 34 high.
    return static_cast<int>(std::ceil(lignes * ligne)) + 4;
}

void LignesRegles::entetes(const std::shared_ptr<W>& entetes, const Json& textes, const look::Palette& c,
                           const Value& padx_premier) {
    const char* cles[] = {"col_folder", "col_words", "col_type", "col_year", "col_month"};
    const Value font = police(12, "bold");
    entetes_.clear();
    // All the texts go in before any cell is made, because the common height depends on the
    // longest header. The empty widget references are filled in by the loop below.
    for (const char* cle : cles) entetes_.push_back({{}, {}, texte(textes, cle)});
    const int hauteur = hauteur_entetes();
    const std::vector<int> largeurs = largeurs_colonnes();
    for (std::size_t i = 0; i < entetes_.size(); ++i) {
        auto cellule = W::make<KitFrame>(entetes, largeurs[i], hauteur,
                                         Options{{"fg_color", "transparent"}, {"corner_radius", 0}});
        // Keeps the cell at its set width and height; otherwise it would take the size of its
        // label and the columns would no longer line up with the rows.
        cellule->pack_propagate(false);
        cellule->pack({{"side", "left"}, {"padx", i == 0 ? padx_premier : Value(List{0, 6})}});
        auto label = W::make<KitLabel>(cellule, Options{{"text", entetes_[i].libelle},
                                                        {"anchor", "w"},
                                                        {"justify", "left"},
                                                        {"padx", 0},
                                                        {"wraplength", largeurs[i]},
                                                        {"font", font},
                                                        {"text_color", couleur(c, "muted")}});
        label->pack({{"fill", "both"}, {"expand", true}});
        entetes_[i].cellule = cellule;
        entetes_[i].texte = label;
    }
}

// Fits the two entries into `largeur`, the width a row has. The other controls keep their size,
// and the entries share the rest in proportion to their set widths. Nothing is rebuilt, so text
// being typed stays in place.
void LignesRegles::ajuster(std::int64_t largeur) {
    if (largeur <= 1) return;
    // What a row holds beside the two entries: the gaps after each control,
    // the type menu, the two boxes and the three buttons.
    // The controls' own widths once a row shows them, which may exceed the
    // set ones for a wide type name or box.
    const auto large = [](const auto& w, int repli) -> std::int64_t {
        if (!w || !w->_alive) return repli;
        return std::max<std::int64_t>(repli, toolkit::D(static_cast<double>(w->_req().w)));
    };
    // The first row stands for all of them. Without rows, or once its widgets are destroyed, the
    // set widths are used.
    const PlanRuleRow* r = lignes_.empty() ? nullptr : &lignes_.front();
    std::int64_t fixe = 5 * 6 + large(r ? r->menu_type : nullptr, forme_.largeur_type) +
                        large(r ? r->chk_annee : nullptr, forme_.largeur_case) +
                        large(r ? r->chk_mois : nullptr, forme_.largeur_case);
    // These figures mirror the buttons made in ajouter: three of 30 with a gap of 4 after the
    // first two. A change there must be repeated here, or the last button gets pushed out of the
    // row.
    if (!forme_.sans_boutons) {
        fixe += 2 * 4 + large(r ? r->haut : nullptr, 30) + large(r ? r->bas : nullptr, 30) +
                large(r ? r->supprimer : nullptr, 30);
    }
    const std::int64_t voulu = forme_.largeur_dossier + forme_.largeur_mots;
    // With set widths of 220, 280, 160 and 66 and with buttons, the fixed part is 30 + 160 + 132 +
    // 98 = 420. A row of 800 leaves 378 of the 500 wanted: the folder gets 378 * 220 / 500 = 166
    // and the words 212, unless the minimum is larger. From 922 up everything fits and both values
    // stay 0.
    const std::int64_t place = largeur - fixe - 2;
    int dossier = 0;
    int mots = 0;
    if (place < voulu) {
        dossier = static_cast<int>(std::max<std::int64_t>(LARGEUR_MIN_ENTREE, place * forme_.largeur_dossier / voulu));
        // Taken as what the folder leaves rather than as a second proportion, so no pixel is lost
        // to rounding. In a very narrow row the minimum wins, and the two entries may then need
        // more than `place`.
        mots = static_cast<int>(std::max<std::int64_t>(LARGEUR_MIN_ENTREE, place - dossier));
    }
    // Resizing the entries can itself cause another layout event. Stopping when the result is
    // unchanged ends that chain and spares a pass over every row.
    if (dossier == dossier_ && mots == mots_) return;
    dossier_ = dossier;
    mots_ = mots;
    for (const PlanRuleRow& row : lignes_) {
        if (row.dossier && row.dossier->_alive) row.dossier->configure({{"width", largeur_dossier()}});
        if (row.mots && row.mots->_alive) row.mots->configure({{"width", largeur_mots()}});
    }
    // Narrower columns may wrap a header onto more lines, so the common height is worked out again
    // with the new widths.
    const int hauteur = hauteur_entetes();
    const std::vector<int> largeurs = largeurs_colonnes();
    for (std::size_t i = 0; i < entetes_.size(); ++i) {
        auto cellule = entetes_[i].cellule.lock();
        auto label = entetes_[i].texte.lock();
        // The headers are held weakly and belong to the page, which may have destroyed them since
        // they were drawn.
        if (!cellule || !cellule->_alive || !label || !label->_alive) continue;
        cellule->configure({{"width", largeurs[i]}, {"height", hauteur}});
        label->configure({{"wraplength", largeurs[i]}});
    }
}

// Appends one row at the end whatever `index` says; the index only goes to the move and delete
// callbacks. It must therefore equal the number of rows already present. When the zone is gone, no
// row is added.
void LignesRegles::ajouter(const std::shared_ptr<W>& zone, std::size_t index, const PlanRule& regle,
                           const DessinLignes& dessin) {
    if (!zone || !zone->_alive) {
        return;
    }
    const look::Palette& c = dessin.couleurs;
    // Copied, because the event handlers run long after `dessin`, often a temporary, has ended. It
    // is called without a check, so it must be set.
    const std::function<void()> test = dessin.rappels.test;

    PlanRuleRow row;
    row.cadre = W::make<KitFrame>(zone, Options{{"fg_color", "transparent"}});
    row.cadre->pack({{"fill", "x"}, {"padx", 6}, {"pady", 3}});

    auto entree = [&](int largeur, const std::string& contenu, const char* indication) {
        auto e = W::make<KitEntry>(row.cadre, largeur, 30, champ(c, texte(dessin.textes, indication)));
        // Inserted into the empty entry, so the placeholder shows only for an
        // empty text, and before the state, so a read-only row still shows it.
        if (!contenu.empty()) e->insert(0, contenu);
        if (!forme_.etat.empty()) e->configure({{"state", forme_.etat}});
        e->pack({{"side", "left"}, {"padx", List{0, 6}}});
        e->bind("<KeyRelease>", [test](const toolkit::Event&) { test(); });
        // A box not being typed in shows the start of its text, which says
        // what the rule is, whatever its width: a folder's first folders, the
        // first keywords.
        e->icursor(0);
        // A strong reference here would make the entry own itself through its own handler, and it
        // would never be freed.
        std::weak_ptr<KitEntry> faible = e;
        e->bind("<FocusOut>", [faible](const toolkit::Event&) {
            auto x = faible.lock();
            if (!x || !x->_alive || !x->_le) return;
            // Still its window's focus: its edit menu or another window took
            // the keys for a while, and the typing goes on where it was.
            if (x->_le->window() && x->_le->window()->focusWidget() == x->_le) return;
            x->icursor(0);
        });
        return e;
    };
    row.dossier = entree(largeur_dossier(), regle.dossier, "ph_folder");
    row.mots = entree(largeur_mots(), regle.mots, "ph_words");

    // The variable holds the name shown in the menu, not the stored type. lire translates it back,
    // so it needs the display tables of the same language.
    row.type = std::make_shared<toolkit::StringVar>(dessin.affichages.type_affiche(regle.type));
    Options options_type = menu(c, dessin.affichages.types_affiches, row.type);
    if (!forme_.etat.empty()) options_type.emplace_back("state", forme_.etat);
    options_type.emplace_back("command", Callback(test));
    row.menu_type = W::make<KitOptionMenu>(row.cadre, forme_.largeur_type, 30, options_type);
    row.menu_type->pack({{"side", "left"}, {"padx", List{0, 6}}});

    // Makes one tick box and hands its variable back through `var`, which the row keeps so that
    // lire can read the state without asking the widget.
    auto case_a_cocher = [&](bool valeur, std::shared_ptr<toolkit::BooleanVar>& var) {
        var = std::make_shared<toolkit::BooleanVar>(valeur);
        Options options{{"text", ""},
                        {"variable", var},
                        {"checkbox_width", 18},
                        {"checkbox_height", 18},
                        {"fg_color", couleur(c, "business")},
                        {"hover_color", couleur(c, "business")}};
        if (!forme_.etat.empty()) options.emplace_back("state", forme_.etat);
        options.emplace_back("command", Callback(test));
        auto chk = W::make<KitCheckBox>(row.cadre, forme_.largeur_case, Value(), options);
        chk->pack({{"side", "left"}, {"padx", List{0, 6}}});
        return chk;
    };
    row.chk_annee = case_a_cocher(regle.annee, row.annee);
    row.chk_mois = case_a_cocher(regle.mois, row.mois);

    if (!forme_.sans_boutons) {
        auto bouton = [&](const char* signe, const char* survol, const char* encre, std::function<void()> commande) {
            return W::make<KitButton>(row.cadre, 30, 30,
                                      Options{{"text", signe},
                                              {"corner_radius", 8},
                                              {"fg_color", couleur(c, "surface")},
                                              {"hover_color", couleur(c, survol)},
                                              {"text_color", couleur(c, encre)},
                                              {"font", police(13, "bold")},
                                              {"command", Callback(std::move(commande))}});
        };
        // Each button keeps the index its row had when built: every change of
        // order or length rebuilds all rows, and so renews them.
        const auto deplacer = dessin.rappels.deplacer;
        // Copied for the same reason as `test`: the buttons outlive `dessin`.
        const auto supprimer = dessin.rappels.supprimer;
        row.haut = bouton("\u2191", "border", "text", [deplacer, index] { deplacer(index, -1); });
        row.haut->pack({{"side", "left"}, {"padx", List{0, 4}}});
        row.bas = bouton("\u2193", "border", "text", [deplacer, index] { deplacer(index, 1); });
        row.bas->pack({{"side", "left"}, {"padx", List{0, 4}}});
        row.supprimer = bouton("\u2715", "danger_bg", "danger", [supprimer, index] { supprimer(index); });
        row.supprimer->pack({{"side", "left"}});
    }
    // Stored only once complete, so lire and ajuster never meet a half-built row.
    lignes_.push_back(std::move(row));
}

// Destroys the rows' widgets, then forgets the rows. A standard exception from one row does not
// stop the others from being destroyed. Anything else is swallowed only when ignorer_toute_erreur
// is set; otherwise it leaves the function before the list is cleared.
void LignesRegles::vider() {
    for (PlanRuleRow& row : lignes_) {
        try {
            // The toolkit only hides and detaches here; the Qt objects go
            // on a later turn, so a row button may be the caller.
            if (row.cadre) row.cadre->destroy();
        } catch (const std::exception&) {
        } catch (...) {
            if (!forme_.ignorer_toute_erreur) throw;
        }
    }
    lignes_.clear();
}

// Replaces all rows. Starting from an empty list makes each index equal to the row's position,
// which the buttons rely on. The rules are taken by value, so the loop works on its own copy.
void LignesRegles::construire(const std::shared_ptr<W>& zone, std::vector<PlanRule> regles,
                              const DessinLignes& dessin) {
    vider();
    for (std::size_t i = 0; i < regles.size(); ++i) {
        ajouter(zone, i, regles[i], dessin);
    }
}

// Gives one rule per row, in screen order. Blank rows are kept, so positions in the result match
// the row indexes. A control that was never made reads as an empty text, the type "all" or an
// unticked box.
std::vector<PlanRule> LignesRegles::lire(const AffichagesPlan& affichages) const {
    std::vector<PlanRule> out;
    out.reserve(lignes_.size());
    for (const PlanRuleRow& row : lignes_) {
        PlanRule r;
        r.dossier = row.dossier ? rogner(row.dossier->get()) : std::string();
        r.mots = row.mots ? rogner(row.mots->get()) : std::string();
        r.type = row.type ? affichages.type_de(row.type->get()) : std::string("all");
        r.annee = row.annee && row.annee->get();
        r.mois = row.mois && row.mois->get();
        out.push_back(std::move(r));
    }
    return out;
}

// The selected name lives in `choix`, which the caller keeps and reads when `appliquer` runs. The
// frame is returned so that the caller can add to the line, such as a help button.
std::shared_ptr<KitFrame> ligne_modele(const std::shared_ptr<W>& parent, const Options& place, const Json& textes,
                                       const look::Palette& c, int largeur, const std::vector<std::string>& noms,
                                       const std::shared_ptr<toolkit::StringVar>& choix,
                                       std::function<void()> appliquer) {
    auto ligne = W::make<KitFrame>(parent, Options{{"fg_color", "transparent"}});
    ligne->pack(place);
    W::make<KitLabel>(ligne, Options{{"text", texte(textes, "template_label")},
                                     {"font", police(13, "bold")},
                                     {"text_color", couleur(c, "text")}})
        ->pack({{"side", "left"}, {"padx", List{0, 8}}});
    // Choosing a template changes nothing until it is applied.
    W::make<KitOptionMenu>(ligne, largeur, 30, menu(c, noms, choix))->pack({{"side", "left"}, {"padx", List{0, 8}}});
    W::make<KitButton>(ligne, Value(), 30,
                       bouton_plein(c, texte(textes, "template_apply"), police(12, "bold"), std::move(appliquer)))
        ->pack({{"side", "left"}});
    return ligne;
}

// Only builds the widgets; the caller connects the typing. The result starts with the hint text
// and takes the width the label and the entry leave.
LigneTest ligne_test(const std::shared_ptr<W>& parent, const Options& place, const Json& textes,
                     const look::Palette& c, int largeur, int retour, const std::string& nom) {
    LigneTest t;
    t.cadre = W::make<KitFrame>(parent, Options{{"fg_color", couleur(c, "surface2")}, {"corner_radius", 9}});
    t.cadre->pack(place);
    W::make<KitLabel>(t.cadre, Options{{"text", texte(textes, "test_label")},
                                       {"font", police(12, "bold")},
                                       {"text_color", couleur(c, "text")}})
        ->pack({{"side", "left"}, {"padx", List{10, 6}}, {"pady", 8}});
    t.entree = W::make<KitEntry>(t.cadre, largeur, 28, champ(c, texte(textes, "test_placeholder")));
    // Skipped for an empty name, so that the placeholder shows.
    if (!nom.empty()) t.entree->insert(0, nom);
    t.entree->pack({{"side", "left"}, {"padx", List{0, 10}}, {"pady", 8}});
    t.resultat = W::make<KitLabel>(t.cadre, Options{{"text", texte(textes, "test_hint")},
                                                    {"font", police(12, "bold")},
                                                    {"text_color", couleur(c, "business")},
                                                    {"anchor", "w"},
                                                    {"justify", "left"},
                                                    {"wraplength", retour}});
    t.resultat->pack({{"side", "left"}, {"fill", "x"}, {"expand", true}, {"padx", List{0, 10}}});
    return t;
}

// ------------------------------------------------------------------ the drawing of the edit

EditeurRegles::EditeurRegles(StockagePlan& stockage, ReglesEdition regles, const ServicesEditeur& services,
                             FormeLignes forme)
    : stockage_(stockage),
      lignes_(std::move(forme)),
      edition_(stockage, std::move(regles), services, *this),
      confirmer_(services.confirmer) {}

// Must run after the zone is made and zone_lignes() returns it, and again for each new zone, since
// the binding belongs to that widget. Without a zone it does nothing.
void EditeurRegles::suivre_largeur_zone() {
    auto zone = zone_lignes();
    W* contenu = zone ? zone->_content() : nullptr;
    if (!contenu) return;
    // The rows stand in the zone 6 px in from either side.
    std::weak_ptr<EditeurRegles> moi = weak_from_this();
    contenu->bind("<Configure>", [moi, contenu](const toolkit::Event&) {
        // A zone 812 wide gives rows of 800.
        if (auto e = moi.lock(); e && contenu->_alive) e->lignes_.ajuster(contenu->winfo_width() - 12);
    });
}

// Wraps a callback so that it does nothing once the editor is gone. While `f` runs, the locked
// pointer keeps the editor alive, which is what lets the callers capture a plain `this`. The
// editor must already be owned by a shared_ptr: in a constructor the weak reference would be empty
// and the callback would never run. `f` must not be empty.
std::function<void()> EditeurRegles::garde(std::function<void()> f) {
    std::weak_ptr<EditeurRegles> faible = weak_from_this();
    return [faible, f = std::move(f)] {
        if (auto e = faible.lock()) f();
    };
}

// Uses what debut_dessin set, so it is only meaningful after that call.
DessinLignes EditeurRegles::dessin_lignes() { return {aff_, ptxt_, c_, rappels_lignes(weak_from_this())}; }

// Must come before the other drawing steps. `mode` is the stored mode, not its label, so the same
// edit can be drawn again in another language.
void EditeurRegles::debut_dessin(texts::Language lang, const look::Palette& c, const std::string& mode) {
    ptxt_ = sorting::_plan_textes(lang.str());
    c_ = c;
    aff_ = affichages_plan(lang);
    lignes_.oublier();
    var_mode_ = std::make_shared<toolkit::StringVar>(aff_.mode_affiche(mode));
    // A drawing may leave out the template line, as the read-only page does; the reset keeps it
    // from holding on to the choice of an earlier drawing.
    var_modele_.reset();
    edition_.nouveau_dessin();
}

std::shared_ptr<KitFrame> EditeurRegles::dessiner_modele(const std::shared_ptr<W>& parent, const Options& place,
                                                         int largeur) {
    // The first template is preselected; without templates the choice is empty.
    var_modele_ =
        std::make_shared<toolkit::StringVar>(aff_.noms_modeles.empty() ? std::string() : aff_.noms_modeles[0]);
    return ligne_modele(parent, place, ptxt_, c_, largeur, aff_.noms_modeles, var_modele_,
                        garde([this] { appliquer_modele(); }));
}

// An empty `texte_ajout` leaves out the add button, as for a read-only plan. `ecart` is the gap
// before the label. Widgets the caller adds to the returned line later are counted too, since the
// wrap width is computed from the children present at each event.
std::shared_ptr<KitFrame> EditeurRegles::dessiner_ajout(const std::shared_ptr<W>& parent, const Options& place,
                                                        const std::string& texte_ajout, int ecart,
                                                        const std::string& etat) {
    auto ligne = W::make<KitFrame>(parent, Options{{"fg_color", "transparent"}});
    ligne->pack(place);
    if (!texte_ajout.empty()) {
        W::make<KitButton>(ligne, Value(), 30,
                           bouton_contour(c_, texte_ajout, police(12, "bold"), garde([this] { ajouter(); })))
            ->pack({{"side", "left"}});
    }
    auto libelle = W::make<KitLabel>(ligne, Options{{"text", texte(ptxt_, "unmatched_label")},
                                                    {"font", police(12)},
                                                    {"text_color", couleur(c_, "muted")},
                                                    {"anchor", "w"},
                                                    {"justify", "left"}});
    libelle->pack({{"side", "left"}, {"padx", List{ecart, 6}}});
    Options options_mode = menu(c_, aff_.modes_affiches, var_mode_);
    if (!etat.empty()) options_mode.emplace_back("state", etat);
    options_mode.emplace_back("command", Callback(garde([this] { maj_test(); })));
    auto mode = W::make<KitOptionMenu>(ligne, 210, 30, options_mode);
    mode->pack({{"side", "left"}});
    // In a narrow window the label wraps to what the line leaves it, so that
    // the menu and whatever follows it stay whole.
    std::weak_ptr<KitFrame> faible_ligne = ligne;
    // The handler is stored in the line and in the menu, so strong references would keep these
    // widgets alive through themselves.
    std::weak_ptr<KitLabel> faible_libelle = libelle;
    auto ajuster = [faible_ligne, faible_libelle](const toolkit::Event&) {
        auto l = faible_ligne.lock();
        auto lib = faible_libelle.lock();
        if (!l || !lib || !l->_alive || !lib->_alive || l->winfo_width() <= 1) return;
        // Adds up what the label cannot use: the side gaps of every packed child, its own
        // included, and the widths of the others. In a line of 700 with a button of 120, gaps of
        // 16 and 6 and a menu of 210, that is 352, so the label wraps at 346. It never goes below
        // 80.
        std::int64_t autres = 0;
        for (const auto& ch : l->winfo_children()) {
            if (!ch->_alive || ch->_gm != "pack") continue;
            if (const auto* pad = ch->_gopt["padx"].get_if<List>(); pad && pad->size() == 2) {
                autres += (*pad)[0].to_int() + (*pad)[1].to_int();
            }
            if (ch != lib) autres += toolkit::D(static_cast<double>(ch->_req().w));
        }
        const Value retour(static_cast<long long>(std::max<std::int64_t>(80, l->winfo_width() - autres - 2)));
        // Setting the wrap width can trigger another layout event; comparing first keeps the two
        // from calling each other endlessly.
        if (lib->cget("wraplength") != retour) lib->configure({{"wraplength", retour}});
    };
    ligne->bind("<Configure>", ajuster);
    // The menu can change width while the line does not, for instance with a longer choice.
    mode->bind("<Configure>", ajuster);
    return ligne;
}

void EditeurRegles::dessiner_astuces(const std::shared_ptr<W>& parent, const Options& place, int retour) {
    W::make<KitLabel>(parent, Options{{"text", texte(ptxt_, "tips")},
                                      {"font", police(12)},
                                      {"text_color", couleur(c_, "muted")},
                                      {"anchor", "w"},
                                      {"justify", "left"},
                                      {"wraplength", retour}})
        ->pack(place);
}

// Keeps the entry and the result label for nom_a_tester and montrer_test. The test is not run
// here: a caller that wants an answer for `nom` at once must start it.
LigneTest EditeurRegles::dessiner_test(const std::shared_ptr<W>& parent, const Options& place, int largeur,
                                       int retour, const std::string& nom) {
    LigneTest essai = ligne_test(parent, place, ptxt_, c_, largeur, retour, nom);
    e_test_ = essai.entree;
    lbl_test_ = essai.resultat;
    auto test = garde([this] { maj_test(); });
    essai.entree->bind("<KeyRelease>", [test](const toolkit::Event&) { test(); });
    return essai;
}

void EditeurRegles::dessiner_boutons(const std::shared_ptr<W>& parent, const Options& place,
                                     const std::string& texte_enregistrer, int largeur, int hauteur,
                                     const std::string& texte_retour, const Value& largeur_retour,
                                     std::function<void()> retour) {
    auto boutons = W::make<KitFrame>(parent, Options{{"fg_color", "transparent"}});
    boutons->pack(place);
    // Packed from the right, so the button made first ends up outermost: save at the edge, the
    // other to its left.
    W::make<KitButton>(boutons, largeur, hauteur,
                       bouton_plein(c_, texte_enregistrer, police(13, "bold"), garde([this] { enregistrer(); })))
        ->pack({{"side", "right"}});
    W::make<KitButton>(boutons, largeur_retour, hauteur,
                       bouton_contour(c_, texte_retour, police(13), garde(std::move(retour))))
        ->pack({{"side", "right"}, {"padx", List{0, 8}}});
}

void EditeurRegles::ajouter_widgets(std::size_t index, const PlanRule& regle) {
    lignes_.ajouter(zone_lignes(), index, regle, dessin_lignes());
}

void EditeurRegles::appliquer_modele() {
    // The variable holds the displayed name, which is translated to the template's key before the
    // edit gets it.
    edition_.appliquer_modele(aff_.modele_de(var_modele_ ? var_modele_->get() : std::string()));
}

bool EditeurRegles::dessinee() const {
    auto z = zone_lignes();
    return z && z->_alive;
}

std::string EditeurRegles::mode_affiche() const { return aff_.mode_de(var_mode_ ? var_mode_->get() : std::string()); }

// No value means there is nothing on screen to test, which differs from an empty string: the entry
// is there but holds no text.
std::optional<std::string> EditeurRegles::nom_a_tester() const {
    auto entree = e_test();
    auto lbl = lbl_test();
    if (!entree || !lbl || !entree->_alive || !lbl->_alive) {
        return std::nullopt;
    }
    return entree->get();
}

// Every row is made anew, so the rules passed in must already hold what was typed; anything only
// on screen is lost.
void EditeurRegles::dessiner_lignes(const std::vector<PlanRule>& regles) {
    lignes_.construire(zone_lignes(), regles, dessin_lignes());
}

void EditeurRegles::montrer_test(const std::string& texte_test) {
    if (auto lbl = lbl_test(); lbl && lbl->_alive) lbl->configure({{"text", texte_test}});
}

// `suite` is handed to the question dialog and not run here. Without a dialog service nothing is
// asked and `suite` never runs, so an action that needs an answer does not go ahead without one.
void EditeurRegles::demander(const std::string& titre, const std::string& texte_question,
                             std::function<void()> suite) {
    if (confirmer_) confirmer_(titre, texte_question, garde(std::move(suite)));
}

}  // namespace quenza::plan
