#include "pages/option_help.h"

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

TexteTable table(std::map<std::string, std::string> t) {
    return [t = std::move(t)](std::string_view cle) -> std::optional<std::string> {
        auto it = t.find(std::string(cle));
        if (it == t.end()) return std::nullopt;
        return it->second;
    };
}

const std::map<std::string, std::string> FR = {
    {"help_title", "Aide — {title}"},
    {"btn_close", "Fermer"},
    {"step1", "1. Choisissez le dossier à ranger"},
    {"step2", "Choisissez où créer le rangement"},
    {"step3", "3. Configuration avancée par catégorie"},
    {"help_step1", "Choisissez le dossier qui contient les fichiers."},
    {"help_step2", "Choisissez le dossier de destination."},
    {"help_step3", ""},
};

TEST(AideEtape, TitlesBodiesAndSizes) {
    struct Cas {
        int etape;
        std::optional<std::string> titre;
    };
    const std::vector<Cas> cas = {
        {1, "Choisissez le dossier à ranger"},
        {2, "Choisissez où créer le rangement"},  // no ". ": the whole title
        {3, std::nullopt},                         // empty help text
        {4, std::nullopt},                         // missing help text
    };
    for (const auto& c : cas) {
        const auto p = aide_etape(c.etape, table(FR));
        ASSERT_EQ(p.has_value(), c.titre.has_value()) << c.etape;
        if (!p) continue;
        EXPECT_EQ(p->titre, *c.titre);
        EXPECT_EQ(p->taille, "560x360");
        EXPECT_EQ(p->bouton, (std::pair<int, int>{130, 36}));
        EXPECT_FALSE(p->fermer.has_value());
    }
    EXPECT_EQ(titre_fenetre_aide("Choisissez le dossier à ranger", table(FR)), "Aide — Choisissez le dossier à ranger");
    EXPECT_EQ(titre_fenetre_aide("X", table({})), "Aide — X");
}

TEST(AideEtape, CloseCaption) {
    ParametresAide p;
    EXPECT_EQ(texte_fermer_aide(p, table(FR)), "Fermer");
    EXPECT_EQ(texte_fermer_aide(p, table({{"btn_close", "Close"}})), "Close");
    EXPECT_EQ(texte_fermer_aide(p, table({})), "Fermer");
    p.fermer = "Chiudi";
    EXPECT_EQ(texte_fermer_aide(p, table({{"btn_close", "Close"}})), "Chiudi");
}

TEST(AidesOptions, TablesOfTheFiveLanguagesAndTheirFallbacks) {
    for (const char* lang : {"FR", "EN", "ES", "IT", "PT"}) {
        for (const auto& p : {aide_nettoyage(lang), aide_filtre_nom(lang)}) {
            EXPECT_FALSE(p.titre.empty()) << lang;
            ASSERT_TRUE(p.fermer.has_value()) << lang;
            // Three paragraphs.
            EXPECT_EQ(p.corps.find("\n\n", p.corps.find("\n\n") + 2) != std::string::npos, true) << lang;
            EXPECT_EQ(p.taille, "620x460");
            EXPECT_EQ(p.bouton, (std::pair<int, int>{100, 32}));
        }
    }
    EXPECT_EQ(aide_nettoyage("EN").titre, "Cleaning empty subfolders");
    EXPECT_EQ(aide_filtre_nom("ES").titre, "Filtrar por nombre de archivo");
    const auto nettoyage = aide_nettoyage("DE");
    EXPECT_EQ(nettoyage.titre, "Nettoyage des sous-dossiers vides");
    EXPECT_EQ(nettoyage.corps, "");
    EXPECT_FALSE(nettoyage.fermer.has_value());
    const auto filtre = aide_filtre_nom("DE");
    EXPECT_EQ(filtre.titre, "Filtrer par nom de fichier");
    EXPECT_EQ(filtre.corps, "");
    EXPECT_FALSE(filtre.fermer.has_value());
}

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
    for (int i = 0; i < 12; ++i) long_texte += "Un paragraphe assez long pour occuper plusieurs lignes de la fenêtre. \n\n";
    ParametresAide p;
    p.titre = "Étape";
    p.corps = long_texte;
    p.taille = "560x360";
    p.bouton = {130, 36};
    int icones = 0;
    auto w = _fenetre_aide(main, services::palette_de_repli(), table(FR), p, [&](toolkit::W&) { ++icones; });
    EXPECT_EQ(w->title(), "Aide — Étape");
    EXPECT_TRUE(w->_modal);
    EXPECT_EQ(w->_resizable, (std::pair<bool, bool>{false, false}));
    EXPECT_EQ(icones, 1);
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        toolkit::_flush_layouts();
    }
    auto b = bouton_de(w);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->cget("text").to_text(), "Fermer");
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
