#pragma once

// What the enterprise workspace calls of an automatic-sorting engine, so
// that it runs honestly with none plugged in.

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
