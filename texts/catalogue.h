#pragma once

// Every text table of the library by name, each as language -> value, for
// the translator who works through them and for the table tests, which
// check that every language holds every key with the same placeholders.

#include "platform/json.h"

#include <string>
#include <vector>

namespace quenza::texts {

struct TableNommee {
    std::string nom;
    Json table;
};

// The tables in a fixed order; the FAQ is the assembled one (patches
// applied, plan and Enterprise sections appended).
const std::vector<TableNommee>& catalogue_textes();

}  // namespace quenza::texts
