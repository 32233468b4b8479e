// The small modal question window of the Enterprise workspace.

#include "enterprise/enterprise_workspace.h"
#include "enterprise/ui_helpers.h"
#include "toolkit/button.h"
#include "toolkit/entry.h"
#include "toolkit/fonts.h"
#include "toolkit/frame.h"
#include "toolkit/label.h"
#include "toolkit/toplevel.h"

#include <QString>

namespace quenza::enterprise {

using toolkit::KitButton;
using toolkit::KitEntry;
using toolkit::KitFrame;
using toolkit::KitLabel;
using toolkit::List;
using toolkit::Value;
using toolkit::W;

// Builds the window, connects its buttons and returns it still open; the answer arrives later
// through sur_valider. That function receives the trimmed code, or an empty string when no field
// is shown. A non-empty message from it is a refusal, displayed in the window, which stays open
// for another try; no message or an empty one closes it. Cancelling closes without calling it.
std::shared_ptr<toolkit::KitToplevel> EnterpriseWorkspace::_ent_dialogue(const std::string& titre,
                                                                         const std::string& texte_question,
                                                                         bool avec_code, SurValider sur_valider,
                                                                         bool code_vide_ok) {
    const Json& txt = _ent_textes();
    const look::Palette c = hote_->_palette();
    const std::shared_ptr<W> principale = hote_->fenetre_principale();

    auto win = W::make<toolkit::KitToplevel>(principale);
    win->title(Value(titre));
    // The extra 40 pixels of height make room for the code field.
    win->geometry(Value(avec_code ? "460x260" : "460x220"));
    win->resizable(false, false);
    win->transient(Value(principale));
    win->grab_set();
    // The icon is only decoration: a toolkit error while setting it must not prevent the question
    // from being asked.
    try {
        hote_->_appliquer_icone_fenetre(*win);
    } catch (const toolkit::KitError&) {
    }

    auto cadre = creer<KitFrame>(win, {{"fg_color", couleur(c, "surface")}, {"corner_radius", 0}});
    cadre->pack({{"fill", "both"}, {"expand", true}});
    creer<KitLabel>(cadre, {{"text", titre},
                            {"font", police(17, "bold")},
                            {"text_color", couleur(c, "text")},
                            {"anchor", "w"}})
        ->pack({{"fill", "x"}, {"padx", 22}, {"pady", List{20, 4}}});
    // The window is 460 wide with 22 of padding on each side, which leaves 416: wrapping at 410
    // keeps the lines inside.
    creer<KitLabel>(cadre, {{"text", texte_question},
                            {"font", police(13)},
                            {"text_color", couleur(c, "muted")},
                            {"anchor", "w"},
                            {"justify", "left"},
                            {"wraplength", 410}})
        ->pack({{"fill", "x"}, {"padx", 22}});
    // Stays null when no code is asked for, so later uses test it first.
    std::shared_ptr<KitEntry> champ;
    if (avec_code) {
        champ = W::make<KitEntry>(cadre, Value(), 34,
                                  toolkit::Options{{"font", police(14)},
                                                   {"fg_color", couleur(c, "input")},
                                                   {"border_color", couleur(c, "border")},
                                                   {"text_color", couleur(c, "text")}});
        champ->pack({{"fill", "x"}, {"padx", 22}, {"pady", List{12, 0}}});
        if (champ->_le) {
            // The typed code is masked on screen.
            champ->_le->setEchoMode(QLineEdit::Password);
        }
    }
    // Wrapped like the text above it: a refusal can be a sentence long and
    // the window cannot be widened.
    auto erreur = creer<KitLabel>(cadre, {{"text", ""},
                                          {"font", police(12, "bold")},
                                          {"text_color", couleur(c, "danger")},
                                          {"anchor", "w"},
                                          {"justify", "left"},
                                          {"wraplength", 410}});
    erreur->pack({{"fill", "x"}, {"padx", 22}, {"pady", List{6, 0}}});
    auto bas = creer<KitFrame>(cadre, {{"fg_color", "transparent"}});
    bas->pack({{"fill", "x"}, {"padx", 22}, {"pady", List{8, 18}}});

    // The callbacks below are held by the window's own widgets. Strong pointers in them would form
    // a cycle that could keep the window alive after closing.
    std::weak_ptr<toolkit::KitToplevel> fenetre = win;
    std::weak_ptr<KitEntry> champ_faible = champ;
    std::weak_ptr<KitLabel> erreur_faible = erreur;
    // One closing routine shared by OK, Cancel and the title bar, so the grab is released on each
    // of these paths.
    auto fermer = std::make_shared<toolkit::Callback>([fenetre] {
        auto w = fenetre.lock();
        if (!w) {
            return;
        }
        // A failed release must not stop the destruction that follows.
        try {
            w->grab_release();
        } catch (...) {
        }
        w->destroy();
    });
    // Looked up now as a plain string, so the callback copies this one text rather than the whole
    // table.
    const std::string code_faux = texte(txt, "code_wrong");
    // Captures by copy, since it runs after this function has returned and its locals are gone.
    auto valider = toolkit::Callback([=] {
        std::string valeur;
        if (auto ch = champ_faible.lock()) {
            // Spaces around the code do not count: " 1234 " becomes "1234", and a field of spaces
            // is treated as empty.
            valeur = QString::fromStdString(ch->get()).trimmed().toStdString();
        }
        auto montrer = [&](const std::string& message) {
            if (auto e = erreur_faible.lock()) e->configure({{"text", message}});
        };
        // An empty code is refused here with the wrong-code text, before sur_valider is called,
        // unless the caller set code_vide_ok.
        if (avec_code && valeur.empty() && !code_vide_ok) {
            montrer(code_faux);
            return;
        }
        std::optional<std::string> message;
        // Without a sur_valider, OK simply closes the window.
        if (sur_valider) {
            message = sur_valider(valeur);
        }
        if (message && !message->empty()) {
            montrer(*message);
            return;
        }
        (*fermer)();
    });

    // Packed first against the right edge, so OK sits at the far right and Cancel lands to its
    // left, 8 pixels away.
    W::make<KitButton>(bas, 120, 34,
                       toolkit::Options{{"text", texte(txt, "ok")},
                                        {"corner_radius", 9},
                                        {"fg_color", couleur(c, "business")},
                                        {"hover_color", couleur(c, "business")},
                                        {"text_color", couleur(c, "white")},
                                        {"font", police(13, "bold")},
                                        {"command", valider}})
        ->pack({{"side", "right"}});
    W::make<KitButton>(bas, 100, 34,
                       toolkit::Options{{"text", texte(txt, "cancel")},
                                        {"corner_radius", 9},
                                        {"fg_color", "transparent"},
                                        {"hover_color", couleur(c, "surface2")},
                                        {"border_width", 1},
                                        {"border_color", couleur(c, "border")},
                                        {"text_color", couleur(c, "text")},
                                        {"command", toolkit::Callback([fermer] { (*fermer)(); })}})
        ->pack({{"side", "right"}, {"padx", List{0, 8}}});

    if (champ) {
        // Return does the same as OK, with the same refusals. It is bound on the field, so a
        // question without a code gets no such shortcut here.
        champ->bind("<Return>", [valider](const toolkit::Event&) { valider(); });
        champ->focus_set();
    }
    // Closing from the title bar counts as Cancel and goes through the same routine, which
    // releases the grab before destroying the window.
    win->protocol("WM_DELETE_WINDOW", [fermer] { (*fermer)(); });
    return win;
}

}  // namespace quenza::enterprise
