#pragma once

// What the enterprise workspace calls of an automatic-sorting engine, so
// that it runs honestly with none plugged in.

#include "autosort/auto_team_settings.h"
#include "sorting/plan_model.h"
#include "texts/language.h"

#include <memory>

namespace quenza::autosort {

// One automatic-sorting engine (the enterprise one, or the personal one
// over the block "auto_perso").
class MoteurAuto {
public:
    virtual ~MoteurAuto() = default;
    // Journal, stores and flags of the engine, first pass due 3 s later.
    virtual void _auto_initialiser_etat() = 0;
    // Makes the folder watcher follow the engine's settings.
    virtual void _auto_maj_surveillance() = 0;
    // One tick; a real engine re-arms itself every 1000 ms.
    virtual void _auto_tick() = 0;
    // Switched on, with folders, a destination and a plan to sort with.
    virtual bool _auto_doit_tourner() const = 0;
    // Entries of today's activity that were not undone.
    virtual int _auto_compte_aujourdhui() const = 0;
    // The engine's settings block, given at load; the one it holds, for the
    // save (null: it holds none).
    virtual void prendre_reglages(const AutoSortSettings&) {}
    virtual const AutoSortSettings* reglages_moteur() const { return nullptr; }
    // The other engine, told by the workspace; and the one session start
    // entry both engines share, told by the other engine when it changes.
    virtual void set_autre_moteur(MoteurAuto*) {}
    virtual void prendre_demarrage(bool) {}
    // The interface language, told at the start and at each switch.
    virtual void prendre_langue(texts::Language) {}
    // The plan in use, told at the start and whenever it is replaced.
    virtual void prendre_plan(const sorting::SortingPlan&) {}
    // Where the engine keeps its block of the settings file, and which
    // block it is; none (expired) keeps changes in memory only.
    virtual void prendre_ecriture(std::weak_ptr<EcritureReglages>, BlocMoteur) {}
};

// No engine: nothing is watched or filed, so nothing runs and nothing was
// filed today, whatever the settings say.
class MoteurAutoAbsent final : public MoteurAuto {
public:
    void _auto_initialiser_etat() override {}
    void _auto_maj_surveillance() override {}
    void _auto_tick() override {}
    bool _auto_doit_tourner() const override { return false; }
    int _auto_compte_aujourdhui() const override { return 0; }
};

}  // namespace quenza::autosort
