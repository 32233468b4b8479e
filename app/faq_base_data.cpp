// Built-in FAQ content per language.
// Each language is one JSON value; long ones are split into adjacent
// literals.

#include "app/text_data.h"

namespace quenza::app::data {

const Chunks& faq_base() {
    static const Chunks chunks = {
        {"FR",
         R"json({}
)json"
        },
        {"EN",
         R"json({}
)json"
        },
        {"ES",
         R"json({}
)json"
        },
        {"IT",
         R"json({}
)json"
        },
        {"PT",
         R"json({}
)json"
        },
    };
    return chunks;
}

}  // namespace quenza::app::data
