/*
 * Checks the help texts of the four steps and of two options in the supported languages, then
 * opens one real help window. The first three tests compare plain parameter values; the last
 * builds widgets and measures them, so it has to let the layout settle first. The same parameter
 * structure links both halves: what the table tests read is what the window is built from.
 */
#include "pages/option_help.h"

#include "platform/text_format.h"
#include "texts/texts.h"
#include "toolkit/button.h"
#include "toolkit/label.h"
#include "toolkit/toplevel.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace quenza::pages {
namespace {

TEST(AideEtape, TitlesBodiesAndSizes) {
    for (const texts::Language lang : texts::Language::all()) {
        for (int etape = 1; etape <= 4; ++etape) {
            const auto p = aide_etape(etape, lang);
            // The optional is dereferenced below, so a step without help has to end the test here.
            ASSERT_TRUE(p.has_value()) << lang.code() << etape;
            // The window's title is the step's title without its number.
            EXPECT_EQ(std::to_string(etape) + ". " + p->titre, texts::titre_etape(lang, etape));
            EXPECT_EQ(p->corps, texts::texte(lang, "help_step" + std::to_string(etape)));
            EXPECT_EQ(p->taille, "560x360");
            EXPECT_EQ(p->bouton, (std::pair<int, int>{130, 36}));
            // Step helps bring no caption of their own, which leaves the choice to
            // texte_fermer_aide.
            EXPECT_FALSE(p->fermer.has_value());
        }
    }
    EXPECT_EQ(aide_etape(1, texts::FR)->titre, "Choisissez le dossier à ranger");
    // Steps run from 1 to 4; the numbers just outside give an empty optional.
    EXPECT_FALSE(aide_etape(0, texts::FR).has_value());
    EXPECT_FALSE(aide_etape(5, texts::FR).has_value());
    EXPECT_EQ(titre_fenetre_aide("Choisissez le dossier à ranger", texts::FR), "Aide — Choisissez le dossier à ranger");
    EXPECT_EQ(titre_fenetre_aide("X", texts::EN), format_text(texts::texte(texts::EN, "help_title"), {{"title", "X"}}));
}

TEST(AideEtape, CloseCaption) {
    ParametresAide p;
    EXPECT_EQ(texte_fermer_aide(p, texts::FR), "Fermer");
    EXPECT_EQ(texte_fermer_aide(p, texts::EN), "Close");
    // A caption set in the parameters wins over the language's own word, here even in English.
    p.fermer = "Chiudi";
    EXPECT_EQ(texte_fermer_aide(p, texts::EN), "Chiudi");
}

TEST(AidesOptions, TablesOfTheFiveLanguages) {
    for (const texts::Language lang : texts::Language::all()) {
        for (const auto& p : {aide_nettoyage(lang), aide_filtre_nom(lang)}) {
            EXPECT_FALSE(p.titre.empty()) << lang.code();
            ASSERT_TRUE(p.fermer.has_value()) << lang.code();
            // Three paragraphs.
            EXPECT_EQ(p.corps.find("\n\n", p.corps.find("\n\n") + 2) != std::string::npos, true) << lang.code();
            EXPECT_EQ(p.taille, "620x460");
            EXPECT_EQ(p.bouton, (std::pair<int, int>{100, 32}));
        }
    }
    EXPECT_EQ(aide_nettoyage(texts::EN).titre, "Cleaning empty subfolders");
    EXPECT_EQ(aide_filtre_nom(texts::ES).titre, "Filtrar por nombre de archivo");
    // DE shows the fallback: it gets the French texts.
    EXPECT_EQ(aide_nettoyage(texts::Language("DE")).titre, "Nettoyage des sous-dossiers vides");
    EXPECT_EQ(aide_filtre_nom(texts::Language("DE")).fermer, std::optional<std::string>("Fermer"));
}

// Depth-first search that returns the first button met below w, or null when the subtree has none.
std::shared_ptr<toolkit::KitButton> bouton_de(const std::shared_ptr<toolkit::W>& w) {
    for (const auto& c : w->winfo_children()) {
        if (auto b = std::dynamic_pointer_cast<toolkit::KitButton>(c)) return b;
        if (auto b = bouton_de(c)) return b;
    }
    return nullptr;
}

TEST(FenetreAide, ModalWindowWhoseCloseButtonStaysInViewAndCloses) {
    auto main = toolkit::W::make<toolkit::KitToplevel>();
    std::string long_texte;
    // The body is made long so that the position checks below would fail if the text pushed the
    // button past the window's bottom edge.
    for (int i = 0; i < 12; ++i) long_texte += "Un paragraphe assez long pour occuper plusieurs lignes de la fenêtre. \n\n";
    ParametresAide p;
    p.titre = "Étape";
    p.corps = long_texte;
    p.taille = "560x360";
    p.bouton = {130, 36};
    int icones = 0;
    auto w = _fenetre_aide(main, look::palette(), texts::FR, p, [&](toolkit::W&) { ++icones; });
    EXPECT_EQ(w->title(), "Aide — Étape");
    EXPECT_TRUE(w->_modal);
    EXPECT_EQ(w->_resizable, (std::pair<bool, bool>{false, false}));
    EXPECT_EQ(icones, 1);
    // Sizes and positions mean nothing until layout has run; several rounds let one pass react to
    // the previous one.
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        toolkit::_flush_layouts();
    }
    auto b = bouton_de(w);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->cget("text").to_text(), "Fermer");
    // Bottom edge in root coordinates, the same system as the window's own edges.
    const auto bas = b->winfo_rooty() + b->winfo_height();
    EXPECT_GT(b->winfo_height(), 0);
    EXPECT_LE(bas, w->winfo_rooty() + w->winfo_height());
    EXPECT_GE(b->winfo_rooty(), w->winfo_rooty());

    b->invoke();
    EXPECT_FALSE(w->winfo_exists());
    main->destroy();
}

}  // namespace
}  // namespace quenza::pages
