// The help button and its window, the question dialog and the folder field.

#include "workspace_fixture.h"

#include "texts/enterprise_texts.h"
#include "toolkit/entry.h"

#include <QLineEdit>

namespace quenza::enterprise {
namespace {

using namespace test_support;
using toolkit::KitButton;
using toolkit::KitFrame;
using toolkit::KitLabel;

// Lists the windows still open. The toolkit's registry holds weak pointers, and a destroyed window
// can outlive its destruction while a test holds it, so both the pointer and _alive are checked.
std::vector<std::shared_ptr<toolkit::KitToplevel>> fenetres() {
    std::vector<std::shared_ptr<toolkit::KitToplevel>> out;
    for (auto& w : toolkit::TOPLEVELS()) {
        if (auto t = std::dynamic_pointer_cast<toolkit::KitToplevel>(w.lock()); t && t->_alive) out.push_back(t);
    }
    return out;
}

// Gives the children in packing order, which decides who sits outermost on a side.
// winfo_children() follows creation order and also lists placed widgets, so it cannot answer that.
// A widget that is no container gives an empty list.
std::vector<std::shared_ptr<toolkit::W>> ordre_pack(const std::shared_ptr<toolkit::W>& w) {
    std::vector<std::shared_ptr<toolkit::W>> out;
    if (auto* c = dynamic_cast<toolkit::Container*>(w.get())) {
        for (auto& p : c->_pk) {
            if (auto s = p.lock()) out.push_back(s);
        }
    }
    return out;
}

// Covers both forms of the help button, the placed one made on the next event turn and the "row"
// one made at once, then the window that a click opens.
class HelpButton : public WorkspaceTest {
protected:
    std::shared_ptr<KitFrame> carte() {
        espace();
        auto f = toolkit::W::make<KitFrame>(hote_->root, toolkit::Options{});
        f->pack();
        return f;
    }
    // Looks at direct children only and matches the start of the text, because the word after "?
    // " changes with the language. A null result means that there is no button yet, which some
    // tests expect.
    std::shared_ptr<KitButton> bouton_aide(const std::shared_ptr<toolkit::W>& w) {
        for (const auto& d : w->winfo_children()) {
            if (auto b = std::dynamic_pointer_cast<KitButton>(d); b && texte_de(b).rfind("?  ", 0) == 0) return b;
        }
        return nullptr;
    }
};

TEST_F(HelpButton, ThePlaceFormIsBuiltOnTheNextTurnInTheTopRightCorner) {
    auto c = carte();
    toolkit::W::make<KitLabel>(c, toolkit::Options{{"text", "contenu"}})->pack();
    espace()._ent_aide(c, "ensemble", hote_->_palette());
    // The place form waits for the next event turn, so that children added after this call still
    // come before the button.
    EXPECT_FALSE(bouton_aide(c)) << "made once the card is complete";
    tour();
    auto b = bouton_aide(c);
    ASSERT_TRUE(b);
    EXPECT_EQ(texte_de(b), "?  Help");
    EXPECT_EQ(*b->_gm, "place");
    // With relx 1.0, x -16 and anchor "ne", the button's top right corner lies 16 left of the
    // card's right edge and 12 below its top. Both offsets are the defaults of the call.
    EXPECT_EQ(b->_gopt["relx"].to_double(), 1.0);
    EXPECT_EQ(b->_gopt["x"].to_int(), -16);
    EXPECT_EQ(b->_gopt["y"].to_int(), 12);
    EXPECT_EQ(b->_gopt["anchor"].to_text(), "ne");
    EXPECT_EQ(b->cget("width").to_int(), 86);
    EXPECT_EQ(b->cget("height").to_int(), 28);
    EXPECT_EQ(c->winfo_children().back(), b) << "created last, in front";

    // Any mode other than "row" is the place form.
    auto c2 = carte();
    // The last argument replaces the default distance of 12 from the top.
    espace()._ent_aide(c2, "choix", hote_->_palette(), "autre", 8);
    tour();
    ASSERT_TRUE(bouton_aide(c2));
    EXPECT_EQ(bouton_aide(c2)->_gopt["y"].to_int(), 8);
}

TEST_F(HelpButton, TheRowFormGoesRightmostAtOnceBeforeEveryPackedChild) {
    auto row = carte();
    auto msg = toolkit::W::make<KitLabel>(row, toolkit::Options{{"text", "message"}});
    msg->pack({{"side", "left"}});
    // A placed child is not in the packing order, so the button must be packed before msg, the
    // first packed child, and not before this one.
    auto placed = toolkit::W::make<KitLabel>(row, toolkit::Options{{"text", "placé"}});
    placed->place({{"x", 0}, {"y", 0}});
    auto action = toolkit::W::make<KitButton>(row, toolkit::Options{{"text", "Action"}});
    action->pack({{"side", "right"}});
    // The final 16 is the space on the button's right, seen below as the second number of padx,
    // (8, 16). The two before it belong to the place form and have no effect on the padding.
    espace()._ent_aide(row, "equipe_plan", hote_->_palette(), "row", 12, -16, 16);
    auto b = bouton_aide(row);
    ASSERT_TRUE(b) << "made at once";
    const auto ordre = ordre_pack(row);
    ASSERT_EQ(ordre.size(), 3u);
    // First in packing order matters because action is also packed on the right: whichever of the
    // two is packed first ends the row.
    EXPECT_EQ(ordre[0], b);
    EXPECT_EQ(ordre[1], msg);
    EXPECT_EQ(ordre[2], action);
    EXPECT_EQ(b->_gopt["side"].to_text(), "right");
    EXPECT_EQ(b->_gopt["padx"].to_text(), "(8, 16)");

    // An empty row has no child to be packed before, and the button must still be made. Left out,
    // the space on its right is 0.
    auto empty = carte();
    espace()._ent_aide(empty, "mode", hote_->_palette(), "row");
    ASSERT_TRUE(bouton_aide(empty));
    EXPECT_EQ(bouton_aide(empty)->_gopt["padx"].to_text(), "(8, 0)");
}

TEST_F(HelpButton, ACardGoneBeforeTheTurnGetsNoButtonAndNoLogLine) {
    auto c = carte();
    espace()._ent_aide(c, "debut", hote_->_palette());
    // The card goes while the button's creation is still waiting for the next turn. That late call
    // must notice it and return quietly, as an error there would leave a log line.
    c->destroy();
    tour();
    EXPECT_EQ(lignes_log(), 0);
}

TEST_F(HelpButton, ALanguageWithoutAHelpTableReadsFrenchAndAnUnknownKeyStillGetsAButton) {
    lang_ = texts::Language("DE");
    auto c = carte();
    // The row form is used so that the button can be checked without running a turn.
    espace()._ent_aide(c, "n_existe_pas", hote_->_palette(), "row");
    ASSERT_TRUE(bouton_aide(c));
    EXPECT_EQ(texte_de(bouton_aide(c)), "?  Aide");
}

TEST_F(HelpButton, TheHelpWindowShowsTheTopicInTheCurrentLanguage) {
    espace();
    auto w = espace()._ent_aide_ouvrir("debut");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->title(), "Help \u2014 Where do I start?");
    EXPECT_EQ(w->_size, (std::pair<std::int64_t, std::int64_t>{700, 620}));
    EXPECT_TRUE(w->_modal);
    EXPECT_EQ(w->_resizable, std::make_pair(true, true));
    EXPECT_EQ(hote_->icones, 1);
    const auto v = textes(w);
    const auto [titre, corps] = texts::ent_aide_texte(texts::EN, "debut");
    // The complete list is compared, so an extra or missing text in the window fails as well as a
    // wrong one.
    EXPECT_EQ(v, (std::vector<std::string>{"?", titre, corps, "Close"}));
    trouver<KitButton>(w, "Close")->invoke();
    EXPECT_FALSE(w->_alive);

    lang_ = texts::FR;
    auto fr = espace()._ent_aide_ouvrir("mode");
    EXPECT_EQ(fr->title(), "Aide \u2014 Le mode d’utilisation");
    EXPECT_TRUE(contient(textes(fr), "Fermer"));
    // Calls the handler registered for the title bar's close button; at() throws if none was
    // registered.
    fr->_protocols.at("WM_DELETE_WINDOW")();
    EXPECT_FALSE(fr->_alive);

    lang_ = texts::EN;
    // An unknown topic still opens a window, with empty title and body, instead of failing.
    auto inconnu = espace()._ent_aide_ouvrir("pas_de_sujet");
    EXPECT_EQ(inconnu->title(), "Help \u2014 ");
    EXPECT_EQ(textes(inconnu), (std::vector<std::string>{"?", "", "", "Close"}));
}

TEST_F(HelpButton, ClickingTheButtonOpensItsTopic) {
    auto c = carte();
    espace()._ent_aide(c, "ensemble", hote_->_palette(), "row");
    bouton_aide(c)->invoke();
    const auto w = fenetres();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0]->title(), "Help \u2014 " + texts::ent_aide_texte(texts::EN, "ensemble").first);
}

// Drives the question dialog through its buttons and keys. The callback decides the outcome: an
// empty optional accepts and closes, while a text refuses, stays open and becomes the error line.
class Dialog : public WorkspaceTest {
protected:
    // Returns the first entry found at any depth, or null, which is how a dialog without a code
    // field is recognised.
    std::shared_ptr<toolkit::KitEntry> champ(const std::shared_ptr<toolkit::W>& w) {
        for (const auto& d : descendants(w)) {
            if (auto e = std::dynamic_pointer_cast<toolkit::KitEntry>(d)) return e;
        }
        return nullptr;
    }
    std::string erreur(const std::shared_ptr<toolkit::W>& w) {
        // The error line comes right before the button row.
        const auto enfants = w->winfo_children().at(0)->winfo_children();
        // With fewer than two children the subtraction would wrap round to a huge index, and at()
        // would throw instead of reading out of range.
        return texte_de(enfants.at(enfants.size() - 2));
    }
};

TEST_F(Dialog, WithoutACodeFieldConfirmClosesAndCallsTheCallbackWithNothing) {
    std::vector<std::string> recus;
    auto d = espace()._ent_dialogue("Shared plan", "Continue?", false, [&](const std::string& v) {
        recus.push_back(v);
        return std::optional<std::string>{};
    });
    EXPECT_EQ(d->_size, (std::pair<std::int64_t, std::int64_t>{460, 220}));
    EXPECT_EQ(d->_resizable, std::make_pair(false, false));
    EXPECT_TRUE(d->_modal);
    EXPECT_FALSE(champ(d));
    // The empty third text is the error line: it exists from the start, blank, so a refusal fills
    // it in without adding a widget.
    EXPECT_EQ(textes(d), (std::vector<std::string>{"Shared plan", "Continue?", "", "Confirm", "Cancel"}));
    trouver<KitButton>(d, "Confirm")->invoke();
    EXPECT_EQ(recus, (std::vector<std::string>{""}));
    EXPECT_FALSE(d->_alive);

    // Without a callback there is nobody to refuse, so Confirm simply closes.
    auto sans = espace()._ent_dialogue("Titre", "Texte");
    trouver<KitButton>(sans, "Confirm")->invoke();
    EXPECT_FALSE(sans->_alive);
}

TEST_F(Dialog, TheCodeIsMaskedTrimmedAndAnEmptyOneRefusedUnlessAllowed) {
    std::vector<std::string> recus;
    auto d = espace()._ent_dialogue("Team plan code", "Enter the code.", true, [&](const std::string& v) {
        recus.push_back(v);
        return v == "ab cd" ? std::optional<std::string>{} : std::optional<std::string>("Wrong code.");
    });
    EXPECT_EQ(d->_size, (std::pair<std::int64_t, std::int64_t>{460, 260}));
    auto e = champ(d);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->_le->echoMode(), QLineEdit::Password);

    // Three spaces trim to nothing, so the dialog refuses by itself. The callback is never
    // reached, and the "Wrong code." shown here is the dialog's own text, not the callback's.
    e->insert(0, "   ");
    trouver<KitButton>(d, "Confirm")->invoke();
    EXPECT_TRUE(recus.empty()) << "blank counts as empty";
    EXPECT_EQ(erreur(d), "Wrong code.");

    e->delete_(0, "end");
    e->insert(0, "zz");
    trouver<KitButton>(d, "Confirm")->invoke();
    EXPECT_EQ(recus, (std::vector<std::string>{"zz"}));
    EXPECT_TRUE(d->_alive);
    EXPECT_EQ(erreur(d), "Wrong code.");
    EXPECT_EQ(e->get(), "zz") << "what was typed stays";

    // Return in the field is Confirm; the value reaches the callback trimmed.
    e->delete_(0, "end");
    // Only the ends are trimmed: "  ab cd \t" becomes "ab cd", with its inner space kept.
    e->insert(0, "  ab cd \t");
    e->_fire("<Return>");
    EXPECT_EQ(recus.back(), "ab cd");
    EXPECT_FALSE(d->_alive);

    std::vector<std::string> vides;
    // The last argument, true, lets an empty code through. Two spaces are still trimmed first, so
    // the callback receives "" and not the blanks.
    auto ok_vide = espace()._ent_dialogue("Team plan code", "New code.", true, [&](const std::string& v) {
        vides.push_back(v);
        return std::optional<std::string>{};
    }, true);
    champ(ok_vide)->insert(0, "  ");
    trouver<KitButton>(ok_vide, "Confirm")->invoke();
    EXPECT_EQ(vides, (std::vector<std::string>{""}));
    EXPECT_FALSE(ok_vide->_alive);
}

TEST_F(Dialog, ASecondRefusalReplacesTheFirstAndALongOneWraps) {
    int n = 0;
    // One unbroken run of 300 characters, far wider than the dialog, so the label has to have a
    // wrap width.
    const std::string longue(300, 'x');
    auto d = espace()._ent_dialogue("T", "X", false, [&](const std::string&) -> std::optional<std::string> {
        return ++n == 1 ? std::string("first") : longue;
    });
    trouver<KitButton>(d, "Confirm")->invoke();
    EXPECT_EQ(erreur(d), "first");
    trouver<KitButton>(d, "Confirm")->invoke();
    // Equality with the second message alone shows that it replaced the first. The line is still
    // second from the end, so no other line was added after it.
    EXPECT_EQ(erreur(d), longue);
    const auto enfants = d->winfo_children().at(0)->winfo_children();
    EXPECT_EQ(enfants.at(enfants.size() - 2)->cget("wraplength").to_int(), 410);
    EXPECT_TRUE(d->_alive);
}

TEST_F(Dialog, CancelAndTheTitleBarCloseNeverCallTheCallbackAndEscapeDoesNothing) {
    int appels = 0;
    // The dialogs may copy this lambda, but it holds a reference to appels, so a call through any
    // copy would still be counted.
    auto compte = [&](const std::string&) {
        ++appels;
        return std::optional<std::string>{};
    };
    auto d = espace()._ent_dialogue("T", "X", true, compte);
    EXPECT_FALSE(d->_binds.count("<Escape>"));
    EXPECT_FALSE(champ(d)->_binds.count("<Escape>"));
    trouver<KitButton>(d, "Cancel")->invoke();
    EXPECT_FALSE(d->_alive);
    auto d2 = espace()._ent_dialogue("T", "X", false, compte);
    d2->_protocols.at("WM_DELETE_WINDOW")();
    EXPECT_FALSE(d2->_alive);
    EXPECT_EQ(appels, 0);
    EXPECT_FALSE(d2->_binds.count("<Return>")) << "without a field no key is bound";
}

TEST_F(Dialog, ButtonsReadTheTableOfTheLanguage) {
    for (const char* lang : {"FR", "EN", "ES", "IT", "PT"}) {
        // The dialog takes its language from lang_, while the expected labels are read straight
        // from the table of that language.
        lang_ = texts::Language(lang);
        auto d = espace()._ent_dialogue("T", "X");
        const Json& t = texts::_ent_textes(texts::Language(lang));
        EXPECT_TRUE(trouver<KitButton>(d, texte(t, "ok"))) << lang;
        EXPECT_TRUE(trouver<KitButton>(d, texte(t, "cancel"))) << lang;
        // Closed before the next language, so two modal dialogs are never open together in this
        // test.
        d->destroy();
    }
}

class FolderField : public WorkspaceTest {
protected:
    std::shared_ptr<KitFrame> parent() {
        espace();
        // The frame is never packed: these tests read the widget tree and its options, not what is
        // drawn.
        return toolkit::W::make<KitFrame>(hote_->root, toolkit::Options{});
    }
};

TEST_F(FolderField, NoFolderChosenLooksMutedWithAPlainBorder) {
    auto p = parent();
    const look::Palette c = hote_->_palette();
    // The empty strings are the title and the chosen path, and nullptr stands for the choose
    // command. Without a command no button is made.
    auto f = espace()._ent_champ_dossier(p, "", "", nullptr, c, texts::_ent_textes(texts::EN));
    EXPECT_EQ(texte_de(f.etiquette), "\U0001F4C1  No folder chosen");
    EXPECT_EQ(f.etiquette->cget("text_color").to_text(), c.at("muted").to_text());
    EXPECT_EQ(f.cadre->cget("border_color").to_text(), c.at("border").to_text());
    EXPECT_EQ(f.cadre->winfo_children().size(), 1u) << "only the label";
    // The block holds just the framed field, since title, explanation and help are each added only
    // when given.
    EXPECT_EQ(p->winfo_children().at(0)->winfo_children().size(), 1u) << "no title, text or help";
}

TEST_F(FolderField, AChosenFolderIsShortenedBoldWithTheAccentBorder) {
    auto p = parent();
    const look::Palette c = hote_->_palette();
    // The path grows from 11 characters by 8 at a time: after 11 rounds it has 99, still under
    // 100, so a twelfth takes it to 107.
    std::string chemin = "/home/anne/";
    while (chemin.size() < 100) chemin += "dossier/";
    auto f = espace()._ent_champ_dossier(p, "Ranger dans", chemin, [] {}, c, texts::_ent_textes(texts::EN));
    // The first 28 and the last 47 characters stay and the 32 between them give way to an
    // ellipsis. The path is plain ASCII, so cutting by bytes cuts between characters.
    EXPECT_EQ(texte_de(f.etiquette), "\U0001F4C1  " + chemin.substr(0, 28) + " \u2026 " + chemin.substr(chemin.size() - 47));
    EXPECT_EQ(f.etiquette->cget("text_color").to_text(), c.at("text").to_text());
    EXPECT_EQ(f.cadre->cget("border_color").to_text(), c.at("accent").to_text());
}

TEST_F(FolderField, ChooseSitsLeftOfRemoveAndBothRunTheirCommands) {
    auto p = parent();
    int choisir = 0, retirer = 0;
    OptionsChampDossier o;
    o.retirer = [&] { ++retirer; };
    o.aide = "Le dossier à surveiller.";
    o.aide_cle = "auto_dossiers";
    auto f = espace()._ent_champ_dossier(p, "Watched folder", "/x", [&] { ++choisir; }, hote_->_palette(),
                                         texts::_ent_textes(texts::EN), o);
    auto choose = trouver<KitButton>(f.cadre, "Choose…");
    auto remove = trouver<KitButton>(f.cadre, "Remove");
    ASSERT_TRUE(choose);
    ASSERT_TRUE(remove);
    // Both packed on the right, Remove first: it is the right-most.
    const auto ordre = ordre_pack(f.cadre);
    // The label is packed before both buttons, and Remove before Choose although Choose is read
    // first.
    EXPECT_EQ(ordre, (std::vector<std::shared_ptr<toolkit::W>>{f.etiquette, remove, choose}));
    choose->invoke();
    remove->invoke();
    EXPECT_EQ(choisir, 1);
    EXPECT_EQ(retirer, 1);
    const auto bloc = p->winfo_children().at(0);
    EXPECT_TRUE(contient(textes(bloc), "Watched folder"));
    EXPECT_TRUE(contient(textes(bloc), "Le dossier à surveiller."));
    // The field's help button is of the place form, so it appears only after a turn.
    tour();
    std::shared_ptr<KitButton> aide;
    // Choose and Remove sit one level deeper, inside the frame, so the help button is the one to
    // be found among the block's direct children.
    for (const auto& d : bloc->winfo_children()) {
        if (auto b = std::dynamic_pointer_cast<KitButton>(d)) aide = b;
    }
    ASSERT_TRUE(aide);
    EXPECT_EQ(texte_de(aide), "?  Help");
    // Flush in the corner, unlike the -16 and 12 used on a card: the field passes its own offsets.
    EXPECT_EQ(aide->_gopt["x"].to_int(), 0);
    EXPECT_EQ(aide->_gopt["y"].to_int(), 0);

    OptionsChampDossier propre;
    // A label of its own wins over the language's text, which the next field, given no options,
    // falls back to.
    propre.bouton = "Parcourir";
    auto g = espace()._ent_champ_dossier(p, "", "", [] {}, hote_->_palette(), texts::_ent_textes(texts::FR), propre);
    EXPECT_TRUE(trouver<KitButton>(g.cadre, "Parcourir"));
    auto h = espace()._ent_champ_dossier(p, "", "", [] {}, hote_->_palette(), texts::_ent_textes(texts::FR));
    EXPECT_TRUE(trouver<KitButton>(h.cadre, "Choisir…"));
}

}  // namespace
}  // namespace quenza::enterprise
