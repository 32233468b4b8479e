#include "operations/transfer_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quenza::operations {
namespace {

// The keys come in a run's order, each folder's folding kept for the next:
// every key must still be the whole path folded at once, whatever came
// before, or two names a file system takes as one could both be given.
TEST(ClesReservees, EachKeyIsTheWholePathFoldedWhateverCameBefore) {
    const std::vector<std::string> chemins = {
        "/dest/Photos/2019/Été/IMG_1.JPG",
        "/dest/Photos/2019/Été/IMG_2.jpg",
        "/dest/Photos/2019/ÉTÉ/img_2.JPG",
        "/dest/Photos/2019/Été/Straße.png",
        "/dest/Photos/2019/Été/ΟΔΟΣ.png",
        "/dest/Doublons/Photos/IMG_1.JPG",
        "/dest/Photos/2019/Été/İstanbul.jpg",
        "/dest/Photos/2019/Été/Été.jpg",
        "/dest/Documents/Rapport.PDF",
        "/dest/Documents/rapport.pdf",
        "/Été",
        "/",
        "Nom.TXT",
        "dossier/Éa",
        "/dest/Photos/2019/Été/",
        "/dest/Photos/2019/Été/IMG_1.JPG",
    };
    ClesReservees cles;
    for (const std::string& chemin : chemins) {
        SCOPED_TRACE(chemin);
        EXPECT_EQ(cles.cle(chemin), ClesReservees::plier(chemin));
    }
    // More folders than it keeps: the keys stay right once it starts over.
    for (int i = 0; i < 5000; ++i) {
        const std::string chemin = "/dest/Été " + std::to_string(i % 4500) + "/Ève.JPG";
        ASSERT_EQ(cles.cle(chemin), ClesReservees::plier(chemin)) << chemin;
    }
}

TEST(ClesReservees, NamesThatDifferOnlyByLetterCaseShareTheirKey) {
    struct Cas {
        std::string a;
        std::string b;
        bool meme;
    };
    const std::vector<Cas> cas = {
        {"/d/Été/IMG_1.JPG", "/d/ÉTÉ/img_1.jpg", true},
        {"/d/Été/Ève.jpg", "/d/été/ÈVE.JPG", true},
        {"/d/Photos/ΟΔΟΣ.png", "/d/photos/οδοσ.png", true},
        {"/d/Été/IMG_1.JPG", "/d/Été/IMG_2.JPG", false},
        {"/d/Été/a.jpg", "/d/Ete/a.jpg", false},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.a + " / " + c.b);
        ClesReservees cles;
        const std::string ka = cles.cle(c.a);
        const std::string kb = cles.cle(c.b);
        EXPECT_EQ(ka == kb, c.meme);
    }
}

}  // namespace
}  // namespace quenza::operations
