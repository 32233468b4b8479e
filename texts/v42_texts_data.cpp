// Small text table: online-only files left aside and the legal links.
// Each language is one JSON value; long ones are split into adjacent
// literals.

#include "texts/text_data.h"

namespace quenza::texts::data {

// Supplies a table of its own rather than an addition to the main texts: its keys are read through
// V42_TEXTS() and _t42(), not through texte(). The three keys exist in each of the five languages.
// In cloud_ignored, {n} is the number of online-only files skipped, and the sentence assures the
// user that nothing was downloaded, which holds only as long as such files are skipped without
// opening their content.
const Chunks& v42_texts() {
    // Quotation marks inside the texts are typographic ones, such as « » and “ ”, which JSON takes
    // as ordinary characters. A straight double quote in the same place would end the JSON string
    // unless written with a backslash.
    static const Chunks chunks = {
        {"FR",
         R"json({
 "cloud_ignored": "☁ {n} fichier(s) OneDrive « en ligne uniquement » laissé(s) de côté : rien n’a été téléchargé.",
 "legal_cgv": "Conditions générales de vente",
 "legal_licence": "Licence d’utilisation"
}
)json"
        },
        {"EN",
         R"json({
 "cloud_ignored": "☁ {n} OneDrive “online-only” file(s) skipped: nothing was downloaded.",
 "legal_cgv": "Terms of sale",
 "legal_licence": "End-user licence"
}
)json"
        },
        {"ES",
         R"json({
 "cloud_ignored": "☁ {n} archivo(s) de OneDrive «solo en línea» omitido(s): no se ha descargado nada.",
 "legal_cgv": "Condiciones generales de venta",
 "legal_licence": "Licencia de uso"
}
)json"
        },
        {"IT",
         R"json({
 "cloud_ignored": "☁ {n} file OneDrive «solo online» lasciato/i da parte: non è stato scaricato nulla.",
 "legal_cgv": "Condizioni generali di vendita",
 "legal_licence": "Licenza d’uso"
}
)json"
        },
        {"PT",
         R"json({
 "cloud_ignored": "☁ {n} ficheiro(s) do OneDrive «apenas online» ignorado(s): nada foi transferido.",
 "legal_cgv": "Condições gerais de venda",
 "legal_licence": "Licença de utilização"
}
)json"
        },
    };
    // Built once under the language's own guard for local statics, then shared read-only; the
    // reference outlives the call because the table is static.
    return chunks;
}

}  // namespace quenza::texts::data
