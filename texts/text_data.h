#pragma once

// The built-in text tables as JSON, one object per language, in
// LANGUES_DISPONIBLES order. Kept as data so that the five languages can be
// read and reviewed side by side; parsed once by the table accessors.

#include <string>
#include <string_view>
#include <vector>

namespace quenza::texts::data {

struct LangChunk {
    const char* lang;
    std::string json;
};
using Chunks = std::vector<LangChunk>;

const Chunks& ui_texts();
const Chunks& design_texts();
const Chunks& texts();
const Chunks& texts_v47();
const Chunks& texts_v31();
const Chunks& recovery_texts();
const Chunks& v42_texts();
const Chunks& ent_texts();
const Chunks& ent_aide();
const Chunks& textes_v32();
const Chunks& textes_v33();
const Chunks& faq_base();
const Chunks& faq_v47();
const Chunks& plan_faq();
const Chunks& ent_faq();
const Chunks& page_texts();
const Chunks& texts_engine();
const Chunks& data_files_texts();

}  // namespace quenza::texts::data
