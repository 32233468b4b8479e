// Assistant mascot texts and tips per page.
// Each language is one JSON value; long ones are split into adjacent
// literals.

#include "texts/text_data.h"

namespace quenza::texts::data {

// The five objects carry the same 24 keys, and a key added to one belongs in all. All values are
// plain strings except `conseils`, which maps a page name to a list of tips; the text lookups
// treat it as absent, so it has to be read through the language map. `{quand}` in `probleme` is a
// mark to be filled in and must keep its exact spelling in each translation. `diag_deux_points` is
// a separator, not a label: French puts a space before the colon, the other languages do not, so
// its spaces matter.
const Chunks& textes_v32() {
    // Built once, on the first call; the language guarantees that concurrent first calls wait for
    // it. Each raw literal ends only at its `)json"` mark, so quotes and parentheses inside need
    // no C++ escaping, but JSON rules still hold: a straight double quote within a text must be
    // written with a backslash, and a trailing comma makes the chunk unparsable, on which
    // `build_table` aborts. The texts quote with « » or curly marks, which need no escape.
    // Accented letters stand as they are, so the source has to be compiled as UTF-8.
    static const Chunks chunks = {
        {"FR",
         R"json({
 "switch": "Afficher la mascotte QUENZA (conseils et aide)",
 "tooltip_alerte": "Un problème est survenu : cliquez pour l’envoyer à Solvane.",
 "conseil_titre": "Mon conseil",
 "autre_conseil": "Un autre conseil ›",
 "probleme_titre": "J’ai vu qu’il y a eu un souci",
 "probleme": "Un problème est survenu le {quand}. Vous pouvez l’envoyer à Solvane en un clic : les informations utiles sont déjà prêtes.",
 "pastille_ok": "C’est réglé, merci",
 "question": "Une question, un souci ?",
 "question_sous": "C’est Solvane, la créatrice de QUENZA, qui vous répond. Pas un robot.",
 "ecrire": "Écrire à Solvane",
 "masquer": "Masquer la mascotte",
 "support_titre": "Écrire à Solvane",
 "mail_bonjour": "Bonjour Solvane,",
 "mail_a_completer": "(Décrivez ici votre question ou votre problème.)",
 "mail_infos": "Informations techniques ajoutées par QUENZA",
 "mail_sujet": "Question",
 "mail_sujet_probleme": "Problème rencontré",
 "diag_systeme": "Système",
 "diag_deux_points": " : ",
 "diag_langue": "Langue",
 "diag_ecran": "Écran",
 "diag_probleme": "Dernier problème",
 "diag_fichier": "Fichier concerné",
 "conseils": {
  "home": [
   "Lancez toujours une simulation d’abord : vous voyez le résultat, et rien ne bouge tant que vous n’avez pas dit oui.",
   "Commencez par votre dossier Téléchargements : c’est souvent là que tout s’entasse.",
   "QUENZA ne supprime jamais aucun fichier : les doublons sont mis de côté dans un dossier à part."
  ],
  "organize": [
   "Après une simulation, cliquez sur « Voir la liste des fichiers » pour savoir exactement où ira chaque fichier.",
   "Rangez plutôt dans un dossier de votre PC que dans OneDrive, si vous voulez garder vos fichiers uniquement chez vous.",
   "Vous préférez garder vos originaux ? Choisissez « Copier » au lieu de « Déplacer »."
  ],
  "history": [
   "Un tri ne vous plaît pas ? Vous pouvez l’annuler ici : chaque fichier retrouve sa place d’origine.",
   "L’historique garde la trace de vos tris : pratique pour retrouver quand un dossier a été rangé."
  ],
  "faq": [
   "Vous ne trouvez pas votre réponse ? Écrivez à Solvane, elle répond elle-même."
  ],
  "reviews": [
   "Votre avis aide d’autres personnes à découvrir QUENZA. Merci !"
  ],
  "entreprise": [
   "Le plan de rangement décide de l’endroit où va chaque fichier. Les réglages de la page Organiser ne s’y mélangent pas.",
   "En équipe, le plan est partagé : tous les postes rangent de la même façon.",
   "Tout ce qui est rangé automatiquement reste annulable pendant 90 jours, depuis l’onglet Activité."
  ]
 }
}
)json"
        },
        {"EN",
         R"json({
 "switch": "Show the QUENZA mascot (tips and help)",
 "tooltip_alerte": "Something went wrong: click to send it to Solvane.",
 "conseil_titre": "My tip",
 "autre_conseil": "Another tip ›",
 "probleme_titre": "I noticed there was a problem",
 "probleme": "A problem occurred on {quand}. You can send it to Solvane in one click: the useful information is already prepared.",
 "pastille_ok": "It’s solved, thanks",
 "question": "A question, a problem?",
 "question_sous": "Solvane, QUENZA’s creator, answers you herself. Not a bot.",
 "ecrire": "Write to Solvane",
 "masquer": "Hide the mascot",
 "support_titre": "Write to Solvane",
 "mail_bonjour": "Hello Solvane,",
 "mail_a_completer": "(Describe your question or problem here.)",
 "mail_infos": "Technical information added by QUENZA",
 "mail_sujet": "Question",
 "mail_sujet_probleme": "Problem encountered",
 "diag_systeme": "System",
 "diag_deux_points": ": ",
 "diag_langue": "Language",
 "diag_ecran": "Screen",
 "diag_probleme": "Last problem",
 "diag_fichier": "File concerned",
 "conseils": {
  "home": [
   "Always run a simulation first: you see the result, and nothing moves until you say yes.",
   "Start with your Downloads folder: that’s usually where everything piles up.",
   "QUENZA never deletes a single file: duplicates are set aside in a separate folder."
  ],
  "organize": [
   "After a simulation, click “See the list of files” to know exactly where each file will go.",
   "Sort into a folder on your PC rather than OneDrive if you want your files to stay only on your computer.",
   "Want to keep your originals? Choose “Copy” instead of “Move”."
  ],
  "history": [
   "Don’t like a sort? You can undo it here: every file goes back to where it was.",
   "The history keeps track of your sorts: handy to know when a folder was organized."
  ],
  "faq": [
   "Can’t find your answer? Write to Solvane, she answers herself."
  ],
  "reviews": [
   "Your review helps other people discover QUENZA. Thank you!"
  ],
  "entreprise": [
   "The filing plan decides where each file goes. The Organize page settings are not mixed in.",
   "In a team, the plan is shared: every computer files the same way.",
   "Everything filed automatically can be undone for 90 days, from the Activity tab."
  ]
 }
}
)json"
        },
        {"ES",
         R"json({
 "switch": "Mostrar la mascota de QUENZA (consejos y ayuda)",
 "tooltip_alerte": "Se ha producido un problema: haz clic para enviárselo a Solvane.",
 "conseil_titre": "Mi consejo",
 "autre_conseil": "Otro consejo ›",
 "probleme_titre": "He visto que ha habido un problema",
 "probleme": "Se produjo un problema el {quand}. Puedes enviárselo a Solvane con un clic: la información útil ya está preparada.",
 "pastille_ok": "Ya está resuelto, gracias",
 "question": "¿Una pregunta, un problema?",
 "question_sous": "Te responde Solvane, la creadora de QUENZA. No un robot.",
 "ecrire": "Escribir a Solvane",
 "masquer": "Ocultar la mascota",
 "support_titre": "Escribir a Solvane",
 "mail_bonjour": "Hola, Solvane:",
 "mail_a_completer": "(Describe aquí tu pregunta o tu problema.)",
 "mail_infos": "Información técnica añadida por QUENZA",
 "mail_sujet": "Pregunta",
 "mail_sujet_probleme": "Problema encontrado",
 "diag_systeme": "Sistema",
 "diag_deux_points": ": ",
 "diag_langue": "Idioma",
 "diag_ecran": "Pantalla",
 "diag_probleme": "Último problema",
 "diag_fichier": "Archivo afectado",
 "conseils": {
  "home": [
   "Haz siempre una simulación primero: ves el resultado y nada se mueve hasta que digas que sí.",
   "Empieza por tu carpeta Descargas: suele ser ahí donde todo se amontona.",
   "QUENZA nunca elimina ningún archivo: los duplicados se apartan en una carpeta propia."
  ],
  "organize": [
   "Después de una simulación, haz clic en «Ver la lista de archivos» para saber exactamente adónde irá cada archivo.",
   "Ordena en una carpeta de tu PC mejor que en OneDrive si quieres guardar tus archivos solo en tu equipo.",
   "¿Prefieres conservar los originales? Elige «Copiar» en lugar de «Mover»."
  ],
  "history": [
   "¿No te gusta una clasificación? Puedes deshacerla aquí: cada archivo vuelve a su sitio original.",
   "El historial guarda el rastro de tus clasificaciones: práctico para saber cuándo se ordenó una carpeta."
  ],
  "faq": [
   "¿No encuentras tu respuesta? Escribe a Solvane, ella misma te responde."
  ],
  "reviews": [
   "Tu opinión ayuda a otras personas a descubrir QUENZA. ¡Gracias!"
  ],
  "entreprise": [
   "El plan de organización decide adónde va cada archivo. Los ajustes de la página Organizar no se mezclan con él.",
   "En equipo, el plan se comparte: todos los equipos ordenan de la misma manera.",
   "Todo lo que se ordena automáticamente se puede deshacer durante 90 días, desde la pestaña Actividad."
  ]
 }
}
)json"
        },
        {"IT",
         R"json({
 "switch": "Mostra la mascotte di QUENZA (consigli e aiuto)",
 "tooltip_alerte": "Si è verificato un problema: fai clic per inviarlo a Solvane.",
 "conseil_titre": "Il mio consiglio",
 "autre_conseil": "Un altro consiglio ›",
 "probleme_titre": "Ho visto che c’è stato un problema",
 "probleme": "Si è verificato un problema il {quand}. Puoi inviarlo a Solvane con un clic: le informazioni utili sono già pronte.",
 "pastille_ok": "È risolto, grazie",
 "question": "Una domanda, un problema?",
 "question_sous": "Ti risponde Solvane, la creatrice di QUENZA. Non un robot.",
 "ecrire": "Scrivi a Solvane",
 "masquer": "Nascondi la mascotte",
 "support_titre": "Scrivi a Solvane",
 "mail_bonjour": "Ciao Solvane,",
 "mail_a_completer": "(Descrivi qui la tua domanda o il tuo problema.)",
 "mail_infos": "Informazioni tecniche aggiunte da QUENZA",
 "mail_sujet": "Domanda",
 "mail_sujet_probleme": "Problema riscontrato",
 "diag_systeme": "Sistema",
 "diag_deux_points": ": ",
 "diag_langue": "Lingua",
 "diag_ecran": "Schermo",
 "diag_probleme": "Ultimo problema",
 "diag_fichier": "File interessato",
 "conseils": {
  "home": [
   "Avvia sempre prima una simulazione: vedi il risultato e nulla si sposta finché non dici di sì.",
   "Inizia dalla cartella Download: spesso è lì che si accumula tutto.",
   "QUENZA non elimina mai nessun file: i duplicati vengono messi da parte in una cartella a sé."
  ],
  "organize": [
   "Dopo una simulazione, fai clic su «Vedi l’elenco dei file» per sapere esattamente dove andrà ogni file.",
   "Riordina in una cartella del tuo PC piuttosto che in OneDrive, se vuoi tenere i file solo sul tuo computer.",
   "Preferisci conservare gli originali? Scegli «Copia» invece di «Sposta»."
  ],
  "history": [
   "Un ordinamento non ti piace? Puoi annullarlo qui: ogni file torna al suo posto originale.",
   "La cronologia tiene traccia dei tuoi ordinamenti: comoda per sapere quando una cartella è stata riordinata."
  ],
  "faq": [
   "Non trovi la risposta? Scrivi a Solvane, risponde lei stessa."
  ],
  "reviews": [
   "La tua recensione aiuta altre persone a scoprire QUENZA. Grazie!"
  ],
  "entreprise": [
   "Il piano di archiviazione decide dove va ogni file. Le impostazioni della pagina Organizza non vi si mescolano.",
   "In squadra il piano è condiviso: tutte le postazioni archiviano allo stesso modo.",
   "Tutto ciò che viene archiviato automaticamente resta annullabile per 90 giorni, dalla scheda Attività."
  ]
 }
}
)json"
        },
        {"PT",
         R"json({
 "switch": "Mostrar a mascote do QUENZA (dicas e ajuda)",
 "tooltip_alerte": "Ocorreu um problema: clique para o enviar à Solvane.",
 "conseil_titre": "A minha dica",
 "autre_conseil": "Outra dica ›",
 "probleme_titre": "Vi que houve um problema",
 "probleme": "Ocorreu um problema em {quand}. Pode enviá-lo à Solvane com um clique: as informações úteis já estão prontas.",
 "pastille_ok": "Já está resolvido, obrigado",
 "question": "Uma pergunta, um problema?",
 "question_sous": "É a Solvane, a criadora do QUENZA, que lhe responde. Não um robô.",
 "ecrire": "Escrever à Solvane",
 "masquer": "Ocultar a mascote",
 "support_titre": "Escrever à Solvane",
 "mail_bonjour": "Olá Solvane,",
 "mail_a_completer": "(Descreva aqui a sua pergunta ou o seu problema.)",
 "mail_infos": "Informações técnicas adicionadas pelo QUENZA",
 "mail_sujet": "Pergunta",
 "mail_sujet_probleme": "Problema encontrado",
 "diag_systeme": "Sistema",
 "diag_deux_points": ": ",
 "diag_langue": "Idioma",
 "diag_ecran": "Ecrã",
 "diag_probleme": "Último problema",
 "diag_fichier": "Ficheiro em causa",
 "conseils": {
  "home": [
   "Faça sempre primeiro uma simulação: vê o resultado e nada se mexe enquanto não disser que sim.",
   "Comece pela pasta Transferências: é muitas vezes aí que tudo se acumula.",
   "O QUENZA nunca elimina nenhum ficheiro: os duplicados são postos de lado numa pasta própria."
  ],
  "organize": [
   "Depois de uma simulação, clique em «Ver a lista de ficheiros» para saber exatamente para onde irá cada ficheiro.",
   "Arrume de preferência numa pasta do seu PC em vez do OneDrive, se quiser manter os ficheiros só no seu computador.",
   "Prefere manter os originais? Escolha «Copiar» em vez de «Mover»."
  ],
  "history": [
   "Não gosta de uma organização? Pode desfazê-la aqui: cada ficheiro volta ao seu lugar de origem.",
   "O histórico guarda o registo das suas organizações: prático para saber quando uma pasta foi arrumada."
  ],
  "faq": [
   "Não encontra a resposta? Escreva à Solvane, é ela própria que responde."
  ],
  "reviews": [
   "A sua opinião ajuda outras pessoas a descobrir o QUENZA. Obrigado!"
  ],
  "entreprise": [
   "O plano de arrumação decide para onde vai cada ficheiro. As definições da página Organizar não se misturam com ele.",
   "Em equipa, o plano é partilhado: todos os postos arrumam da mesma forma.",
   "Tudo o que é arrumado automaticamente pode ser desfeito durante 90 dias, no separador Atividade."
  ]
 }
}
)json"
        },
    };
    // The same vector is returned on each call, so the reference stays valid for the rest of the
    // run and needs no copy. Some tips state facts that live elsewhere: the 90 days for undoing
    // automatic filing, the labels of the file list button and of the copy and move choices. A
    // change to one of those has to be carried into this table by hand, in all five languages,
    // since nothing here links the wording to the behaviour.
    return chunks;
}

}  // namespace quenza::texts::data
