#pragma once

// Controls laid out in lines across a frame: side by side while they fit,
// the next group on a new line when not, so that a narrow window never
// squeezes a control away or cuts its text.

#include "toolkit/widget.h"

#include <memory>
#include <vector>

namespace quenza::toolkit {

struct MargesLignes {
    int gauche = 0;
    int haut = 0;
    int bas = 0;
    // Between two controls of one group, and between two groups.
    int dans_groupe = 4;
    int entre_groupes = 8;
    // Between two lines.
    int entre_lignes = 4;
};

// Places the controls of `cadre`, by groups kept together (a label and its
// box), in lines: each control at its own requested size, centred on the
// height of its line. Laid out again whenever the frame changes width or a
// control its size; the frame asks for the height of its lines.
void en_lignes(const std::shared_ptr<W>& cadre, std::vector<std::vector<std::weak_ptr<W>>> groupes,
               MargesLignes marges = {});

}  // namespace quenza::toolkit
