#pragma once

// The organise page's command table belongs to the page; the main window's
// wiring fills it under its own namespace.

#include "pages/control_commands.h"

namespace quenza::app {

using pages::AppelCommande;
using pages::commandes_enregistrees;
using pages::ControlCommands;
using pages::identite_widget;
using pages::JournalCommandes;
using pages::periodes_traduites;

}  // namespace quenza::app
