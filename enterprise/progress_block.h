#pragma once

// The progress block at the top of the Enterprise page: status, percentage,
// a bar, and Undo, Pause and Stop, so that a sort started from this page
// can be followed and controlled without leaving it. The engine drives the
// main window's action bar; a mirror copies the action bar into the block
// every 200 ms while an operation runs. UI thread.

#include "platform/json.h"
#include "notices/alert.h"
#include "texts/language.h"

#include <functional>
#include <memory>
#include <string>

namespace quenza::toolkit {
class KitButton;
class KitLabel;
class KitProgressBar;
class W;
}  // namespace quenza::toolkit

namespace quenza::enterprise {

inline constexpr int INTERVALLE_MIROIR_MS = 200;
// A chain started by a launch or an undo makes at least this many passes.
inline constexpr int PASSES_MINIMUM_MIROIR = 15;
inline constexpr int DELAI_MIROIR_ANNULATION_MS = 150;

// What the block reads and calls of the main window and the engine.
struct SourceProgression {
    std::function<bool()> operation_en_cours;
    // The action bar's widgets, as they are now (null when not built).
    std::function<std::shared_ptr<toolkit::KitProgressBar>()> progress;
    std::function<std::shared_ptr<toolkit::KitLabel>()> lbl_status;
    std::function<std::shared_ptr<toolkit::KitLabel>()> lbl_progress_percent;
    std::function<std::shared_ptr<toolkit::KitButton>()> btn_pause;
    std::function<std::shared_ptr<toolkit::KitButton>()> btn_undo;
    // The engine's own commands; each refuses by itself when it does not
    // apply.
    std::function<void()> _arreter_operation;
    std::function<void()> _basculer_pause_operation;
    std::function<void()> _annuler_dernier_tri;
    // `f` once, `ms` later, from the main window's event loop.
    std::function<void(int ms, std::function<void()> f)> after;
    std::function<texts::Language()> lang;
    std::function<look::Palette()> palette;
};

class BlocProgression {
public:
    explicit BlocProgression(SourceProgression s);
    ~BlocProgression();
    BlocProgression(const BlocProgression&) = delete;
    BlocProgression& operator=(const BlocProgression&) = delete;

    // Builds the block in the page and copies the action bar at once: a
    // repeating chain while an operation runs, else one refresh.
    void _ent_bloc_progression(const std::shared_ptr<toolkit::W>& parent, const look::Palette& c);
    // One pass; 0 refreshes once, 1 and more belong to a repeating chain.
    void _ent_sync_progression(int tours);
    // The block's Undo: the undo of the last sort, then a chain 150 ms later.
    void _ent_annuler_dernier();

    // The widgets of the last build.
    std::weak_ptr<toolkit::KitLabel> ent_lbl_status, ent_lbl_percent;
    std::weak_ptr<toolkit::KitProgressBar> ent_progress;
    std::weak_ptr<toolkit::KitButton> ent_btn_stop, ent_btn_pause, ent_btn_undo;

private:
    void plus_tard(int ms, std::function<void()> f);
    std::function<void()> garde(std::function<void()> f) const;

    SourceProgression s_;
    std::shared_ptr<bool> vivant_ = std::make_shared<bool>(true);
};

}  // namespace quenza::enterprise
