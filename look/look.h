#pragma once

// The program's look in one place: the palette every window draws with,
// the one way to read a colour of it, the one font maker, and the named
// card and button styles several windows share.

#include "look/palette.h"
#include "toolkit/value.h"

#include <memory>
#include <string>

namespace quenza::look {

// `c` with every colour of `repli` it lacks.
Palette completee(Palette c, const Palette& repli);

// The colour `nom` of `c`, else of the program's palette, else `dernier`.
toolkit::Value couleur(const Palette& c, const std::string& nom,
                       const toolkit::Value& dernier = toolkit::Value("#FFFFFF"));

// The colour `nom` of `c` alone, else `litteral`.
toolkit::Value couleur_ou(const Palette& c, const std::string& nom, const toolkit::Value& litteral);

// A font of the toolkit's family at `taille` points and weight `poids`.
std::shared_ptr<toolkit::KitFont> police(int taille, const char* poids = "normal");

// `base` followed by `suite`: the options of one widget, its look first.
toolkit::Options avec(toolkit::Options base, const toolkit::Options& suite);

// ---- named card and button styles

// A card: the surface colour, corners of `rayon`, a thin border in the
// border colour.
toolkit::Options carte(const Palette& c, int rayon);


// A transparent button outlined and written in the business colour (add a
// watched folder, use the common destination, edit the plan, lock the team).
toolkit::Options bouton_contour_metier(const Palette& c, int taille_police = 13);

// The colours of a mode button of the Organise page: filled with the accent
// when it is the chosen mode, pale with accent text when it is not.
toolkit::Options couleurs_bouton_mode(const Palette& c, bool choisi);

// A mode button of the Organise page as built: its corners, font and the
// colours of couleurs_bouton_mode but the disabled text colour, which the
// page sets when it styles the buttons for the mode.
toolkit::Options bouton_mode(const Palette& c, bool choisi);

}  // namespace quenza::look
