// Addition to the assistant texts: support form, tooltip and caption.
// Each language is one JSON value; long ones are split into adjacent
// literals.

#include "texts/text_data.h"

namespace quenza::texts::data {

// None of these 12 keys exists in `textes_v32()`, so merging this table over that one with
// `merge_addition` only appends: 24 keys become 36 per language and no earlier text is replaced.
// Watch the near twins when adding a key, such as `tooltip` here and `tooltip_alerte` there,
// because a reused name would silently override the earlier text. All values are plain strings, so
// `table_text` can read each of them.
const Chunks& textes_v33() {
    // `{email}` appears only in `support_echec` and must survive translation unchanged, or there
    // is nothing to replace with the address. `support_envoye` is the full sentence and
    // `support_envoye_court` the one-word form, so keep the second short. `support_joint` tells
    // the user what goes along with a message: version, system, last problem and no file. It has
    // to change together with whatever is really attached.
    static const Chunks chunks = {
        {"FR",
         R"json({
 "tooltip": "Un conseil ? Une question ? Cliquez-moi !",
 "support_email_label": "Votre e-mail (pour la réponse de Solvane)",
 "support_envoyer": "Envoyer à Solvane",
 "support_envoi": "Envoi en cours…",
 "support_envoye": "Message envoyé ! Solvane vous répond par e-mail dès que possible.",
 "support_envoye_court": "Envoyé",
 "support_echec": "L’envoi n’a pas fonctionné (pas de connexion Internet ?). Réessayez, ou écrivez à {email}.",
 "support_email_invalide": "Indiquez votre adresse e-mail, pour que Solvane puisse vous répondre.",
 "support_message_vide": "Écrivez votre question ou votre souci avant d’envoyer.",
 "support_mail_secours": "Utiliser ma messagerie",
 "support_joint": "Version, système et dernier problème sont joints automatiquement. Aucun fichier.",
 "legende": "Un conseil ? Cliquez-moi"
}
)json"
        },
        {"EN",
         R"json({
 "tooltip": "A tip? A question? Click me!",
 "support_email_label": "Your email (so Solvane can reply)",
 "support_envoyer": "Send to Solvane",
 "support_envoi": "Sending…",
 "support_envoye": "Message sent! Solvane will reply by email as soon as possible.",
 "support_envoye_court": "Sent",
 "support_echec": "Sending failed (no Internet connection?). Try again, or write to {email}.",
 "support_email_invalide": "Enter your email address so Solvane can reply.",
 "support_message_vide": "Write your question or problem before sending.",
 "support_mail_secours": "Use my email app",
 "support_joint": "Version, system and last problem are attached automatically. No files.",
 "legende": "A tip? Click me"
}
)json"
        },
        {"ES",
         R"json({
 "tooltip": "¿Un consejo? ¿Una pregunta? ¡Haz clic en mí!",
 "support_email_label": "Tu correo (para que Solvane te responda)",
 "support_envoyer": "Enviar a Solvane",
 "support_envoi": "Enviando…",
 "support_envoye": "¡Mensaje enviado! Solvane te responderá por correo electrónico lo antes posible.",
 "support_envoye_court": "Enviado",
 "support_echec": "El envío no ha funcionado (¿sin conexión a Internet?). Vuelve a intentarlo o escribe a {email}.",
 "support_email_invalide": "Indica tu dirección de correo electrónico para que Solvane pueda responderte.",
 "support_message_vide": "Escribe tu pregunta o tu problema antes de enviar.",
 "support_mail_secours": "Usar mi correo",
 "support_joint": "La versión, el sistema y el último problema se adjuntan automáticamente. Ningún archivo.",
 "legende": "¿Un consejo? Haz clic en mí"
}
)json"
        },
        {"IT",
         R"json({
 "tooltip": "Un consiglio? Una domanda? Cliccami!",
 "support_email_label": "La tua e-mail (così Solvane può risponderti)",
 "support_envoyer": "Invia a Solvane",
 "support_envoi": "Invio in corso…",
 "support_envoye": "Messaggio inviato! Solvane ti risponderà via e-mail il prima possibile.",
 "support_envoye_court": "Inviato",
 "support_echec": "L’invio non è riuscito (nessuna connessione a Internet?). Riprova oppure scrivi a {email}.",
 "support_email_invalide": "Inserisci il tuo indirizzo e-mail, così Solvane può risponderti.",
 "support_message_vide": "Scrivi la tua domanda o il tuo problema prima di inviare.",
 "support_mail_secours": "Usa il mio programma di posta",
 "support_joint": "Versione, sistema e ultimo problema vengono allegati automaticamente. Nessun file.",
 "legende": "Un consiglio? Cliccami"
}
)json"
        },
        {"PT",
         R"json({
 "tooltip": "Uma dica? Uma pergunta? Clique em mim!",
 "support_email_label": "O seu e-mail (para a Solvane responder)",
 "support_envoyer": "Enviar à Solvane",
 "support_envoi": "A enviar…",
 "support_envoye": "Mensagem enviada! A Solvane responde-lhe por e-mail o mais depressa possível.",
 "support_envoye_court": "Enviado",
 "support_echec": "O envio não funcionou (sem ligação à Internet?). Tente novamente ou escreva para {email}.",
 "support_email_invalide": "Indique o seu endereço de e-mail para que a Solvane lhe possa responder.",
 "support_message_vide": "Escreva a sua pergunta ou o seu problema antes de enviar.",
 "support_mail_secours": "Usar o meu e-mail",
 "support_joint": "A versão, o sistema e o último problema são anexados automaticamente. Nenhum ficheiro.",
 "legende": "Uma dica? Clique em mim"
}
)json"
        },
    };
    // The chunks stay in memory as raw text next to any table parsed from them. `build_table`
    // makes its own values, so a table does not depend on this vector afterwards.
    return chunks;
}

}  // namespace quenza::texts::data
