#include "toolkit/en_lignes.h"

#include "toolkit/core.h"

#include <algorithm>

namespace quenza::toolkit {

namespace {

std::int64_t design(std::int64_t reel) { return D(static_cast<double>(reel)); }

void disposer(const std::weak_ptr<W>& faible, const std::vector<std::vector<std::weak_ptr<W>>>& groupes,
              const MargesLignes& m) {
    auto cadre = faible.lock();
    if (!cadre || !cadre->_alive) return;
    const std::int64_t largeur = cadre->winfo_width();
    struct Pose {
        std::shared_ptr<W> w;
        std::int64_t x, ligne, large, haut;
    };
    std::vector<Pose> poses;
    std::vector<std::int64_t> hauteurs{0};
    std::int64_t x = m.gauche;
    bool premier = true;
    for (const auto& groupe : groupes) {
        std::vector<std::shared_ptr<W>> vivants;
        for (const auto& g : groupe) {
            if (auto w = g.lock(); w && w->_alive) vivants.push_back(w);
        }
        if (vivants.empty()) continue;
        std::int64_t large_groupe = 0;
        for (std::size_t i = 0; i < vivants.size(); ++i) {
            large_groupe += design(vivants[i]->_req().w) + (i ? m.dans_groupe : 0);
        }
        const std::int64_t debut = premier ? m.gauche : x + m.entre_groupes;
        // Before the frame has a width of its own, all on one line.
        if (!premier && largeur > 1 && debut + large_groupe > largeur) {
            hauteurs.push_back(0);
            x = m.gauche;
        } else {
            x = debut;
        }
        premier = false;
        for (std::size_t i = 0; i < vivants.size(); ++i) {
            if (i) x += m.dans_groupe;
            const Size r = vivants[i]->_req();
            const Pose p{vivants[i], x, static_cast<std::int64_t>(hauteurs.size() - 1), design(r.w), design(r.h)};
            hauteurs.back() = std::max(hauteurs.back(), p.haut);
            x += p.large;
            poses.push_back(p);
        }
    }
    std::vector<std::int64_t> hauts(hauteurs.size(), m.haut);
    for (std::size_t i = 1; i < hauteurs.size(); ++i) hauts[i] = hauts[i - 1] + hauteurs[i - 1] + m.entre_lignes;
    for (const Pose& p : poses) {
        const auto l = static_cast<std::size_t>(p.ligne);
        const Value vx(static_cast<long long>(p.x));
        const Value vy(static_cast<long long>(hauts[l] + (hauteurs[l] - p.haut) / 2));
        if (p.w->_gm != "place" || p.w->_gopt["x"] != vx || p.w->_gopt["y"] != vy) {
            p.w->place({{"x", vx}, {"y", vy}});
        }
    }
    const Value hauteur(static_cast<long long>(hauts.back() + hauteurs.back() + m.bas));
    if (cadre->cget("height") != hauteur) cadre->configure({{"height", hauteur}});
}

}  // namespace

void en_lignes(const std::shared_ptr<W>& cadre, std::vector<std::vector<std::weak_ptr<W>>> groupes,
               MargesLignes marges) {
    if (!cadre) return;
    cadre->pack_propagate(false);
    std::weak_ptr<W> faible = cadre;
    disposer(faible, groupes, marges);
    cadre->bind("<Configure>",
                [faible, groupes, marges](const Event&) { disposer(faible, groupes, marges); }, true);
    for (const auto& groupe : groupes) {
        for (const auto& g : groupe) {
            if (auto w = g.lock()) {
                w->bind("<Configure>", [faible, groupes, marges](const Event&) { disposer(faible, groupes, marges); },
                        true);
            }
        }
    }
}

}  // namespace quenza::toolkit
