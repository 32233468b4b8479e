#include "app/plan_texts_source.h"

namespace quenza::app {

// Filled from the plan's own text table once it is available.
const Json& plan_texts_table() {
    static const Json table = Json::object();
    return table;
}

}  // namespace quenza::app
