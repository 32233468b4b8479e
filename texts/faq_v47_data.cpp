// Corrections of the built-in FAQ, as ordered [key, value] patches.
// Each language is one JSON value; long ones are split into adjacent
// literals.

#include "texts/text_data.h"

namespace quenza::texts::data {

// Pairs each language code with a JSON array whose entries have the form [[a, b], [question,
// answer]]. The key is a pair of integers, which a JSON object could not take as a key because its
// keys must be strings; an array also keeps the entries in written order. For example, [0, 0]
// carries "What is QUENZA?" in EN and "¿Qué es QUENZA?" in ES. The five languages hold the same
// eight keys in the same order, from [0, 0] to [7, 3], so an entry added or removed in one has to
// be added or removed in the others to keep them aligned.
const Chunks& faq_v47() {
    // Filled on the first call and reused afterwards; C++ runs this initialisation once even if
    // threads race. The json delimiter lets quotes, parentheses and line breaks stand unescaped
    // for the compiler, but the content must still be strict JSON: no comma after the last entry,
    // and a straight quote inside a text needs a backslash, which the curly and angle quotes
    // avoid. Button names recur across answers: [4, 0] and [7, 3] both name Pause, Resume, Stop
    // and Undo, and [4, 2] names Undo again, so a renamed button has to change in all three, in
    // each language.
    static const Chunks chunks = {
        {"FR",
         R"json([
 [
  [
   0,
   0
  ],
  [
   "Qu’est-ce que QUENZA ?",
   "QUENZA est un logiciel qui range vos fichiers par catégorie, puis par année et par mois. Il propose la Simulation, la détection et le traitement des doublons, l’annulation, le filtre par nom, le tri par date personnalisé et le rangement automatique en arrière-plan. Aucun fichier n’est supprimé et le tri fonctionne sans internet."
  ]
 ],
 [
  [
   0,
   3
  ],
  [
   "Puis-je voir ce qui va se passer avant de modifier mes fichiers ?",
   "Oui. La Simulation montre le résultat du tri, doublons compris, sans déplacer ni copier aucun fichier."
  ]
 ],
 [
  [
   2,
   3
  ],
  [
   "Qu’est-ce que le tri par date personnalisé ?",
   "Il vous permet de choisir, catégorie par catégorie, la date utilisée pour le tri : la date de modification, la date de création, ou la date des métadonnées quand elle existe."
  ]
 ],
 [
  [
   4,
   0
  ],
  [
   "Quelle est la différence entre Pause et Stop ?",
   "Pause suspend l’opération, que vous reprenez avec « Reprendre ». Stop arrête l’opération : les fichiers déjà traités restent où ils sont, et vous pouvez ensuite tout remettre en place avec Annuler."
  ]
 ],
 [
  [
   4,
   2
  ],
  [
   "Puis-je annuler un tri ?",
   "Oui, toujours. Annuler remet en place les fichiers du dernier tri."
  ]
 ],
 [
  [
   6,
   0
  ],
  [
   "Mes fichiers sont-ils envoyés sur Internet ?",
   "Non. Vos fichiers sont traités uniquement sur votre ordinateur. Si vous l’acceptez, QUENZA envoie aussi des statistiques anonymes (aucun nom de fichier, aucun contenu)."
  ]
 ],
 [
  [
   7,
   2
  ],
  [
   "QUENZA peut-il gérer plusieurs milliers de fichiers ?",
   "Oui, sans limite de nombre de fichiers. Pour un très grand dossier, faites d’abord une Simulation."
  ]
 ],
 [
  [
   7,
   3
  ],
  [
   "Puis-je arrêter un tri important s’il dure trop longtemps ?",
   "Oui. Pause suspend le tri et Reprendre le relance ; Stop l’arrête, et Annuler remet tout en place."
  ]
 ]
]
)json"
        },
        {"EN",
         R"json([
 [
  [
   0,
   0
  ],
  [
   "What is QUENZA?",
   "QUENZA is software that sorts your files by category, then by year and month. It offers Simulation, duplicate detection and handling, undo, name filtering, custom date sorting and automatic sorting in the background. No file is ever deleted and sorting works offline."
  ]
 ],
 [
  [
   0,
   3
  ],
  [
   "Can I see what will happen before changing my files?",
   "Yes. Simulation shows the result of the sort, duplicates included, without moving or copying any file."
  ]
 ],
 [
  [
   2,
   3
  ],
  [
   "What is custom date sorting?",
   "It lets you choose, category by category, which date the sort uses: the modification date, the creation date, or the metadata date when there is one."
  ]
 ],
 [
  [
   4,
   0
  ],
  [
   "What is the difference between Pause and Stop?",
   "Pause suspends the operation, which you continue with “Resume”. Stop ends the operation: files already processed stay where they are, and you can then put everything back with Undo."
  ]
 ],
 [
  [
   4,
   2
  ],
  [
   "Can I undo a sort?",
   "Yes, always. Undo puts the files of the last sort back."
  ]
 ],
 [
  [
   6,
   0
  ],
  [
   "Are my files sent over the Internet?",
   "No. Your files are processed only on your computer. If you agree, QUENZA also sends anonymous statistics (no file names, no content)."
  ]
 ],
 [
  [
   7,
   2
  ],
  [
   "Can QUENZA handle thousands of files?",
   "Yes, with no limit on the number of files. For a very large folder, run a Simulation first."
  ]
 ],
 [
  [
   7,
   3
  ],
  [
   "Can I stop a large sort if it takes too long?",
   "Yes. Pause suspends the sort and Resume continues it; Stop ends it, and Undo puts everything back."
  ]
 ]
]
)json"
        },
        {"ES",
         R"json([
 [
  [
   0,
   0
  ],
  [
   "¿Qué es QUENZA?",
   "QUENZA es un programa que ordena tus archivos por categoría, luego por año y por mes. Ofrece la Simulación, la detección y el tratamiento de duplicados, deshacer, el filtro por nombre, la clasificación por fecha personalizada y la organización automática en segundo plano. No se elimina ningún archivo y la clasificación funciona sin internet."
  ]
 ],
 [
  [
   0,
   3
  ],
  [
   "¿Puedo ver lo que va a pasar antes de modificar mis archivos?",
   "Sí. La Simulación muestra el resultado de la clasificación, duplicados incluidos, sin mover ni copiar ningún archivo."
  ]
 ],
 [
  [
   2,
   3
  ],
  [
   "¿Qué es la clasificación por fecha personalizada?",
   "Te permite elegir, categoría por categoría, la fecha que se usa para clasificar: la de modificación, la de creación o la de los metadatos cuando existe."
  ]
 ],
 [
  [
   4,
   0
  ],
  [
   "¿Cuál es la diferencia entre Pausa y Stop?",
   "Pausa suspende la operación, que reanudas con «Reanudar». Stop detiene la operación: los archivos ya tratados se quedan donde están y después puedes devolverlo todo a su sitio con Deshacer."
  ]
 ],
 [
  [
   4,
   2
  ],
  [
   "¿Puedo deshacer una clasificación?",
   "Sí, siempre. Deshacer devuelve a su sitio los archivos de la última clasificación."
  ]
 ],
 [
  [
   6,
   0
  ],
  [
   "¿Se envían mis archivos por Internet?",
   "No. Tus archivos se procesan únicamente en tu ordenador. Si lo aceptas, QUENZA también envía estadísticas anónimas (ningún nombre de archivo, ningún contenido)."
  ]
 ],
 [
  [
   7,
   2
  ],
  [
   "¿Puede QUENZA gestionar varios miles de archivos?",
   "Sí, sin límite de número de archivos. Para una carpeta muy grande, haz primero una Simulación."
  ]
 ],
 [
  [
   7,
   3
  ],
  [
   "¿Puedo detener una clasificación grande si dura demasiado?",
   "Sí. Pausa suspende la clasificación y Reanudar la continúa; Stop la detiene, y Deshacer lo devuelve todo a su sitio."
  ]
 ]
]
)json"
        },
        {"IT",
         R"json([
 [
  [
   0,
   0
  ],
  [
   "Che cos’è QUENZA?",
   "QUENZA è un programma che ordina i tuoi file per categoria, poi per anno e per mese. Offre la Simulazione, il rilevamento e la gestione dei duplicati, l’annullamento, il filtro per nome, l’ordinamento per data personalizzato e l’archiviazione automatica in background. Nessun file viene eliminato e l’ordinamento funziona senza internet."
  ]
 ],
 [
  [
   0,
   3
  ],
  [
   "Posso vedere cosa succederà prima di modificare i miei file?",
   "Sì. La Simulazione mostra il risultato dell’ordinamento, duplicati compresi, senza spostare né copiare alcun file."
  ]
 ],
 [
  [
   2,
   3
  ],
  [
   "Che cos’è l’ordinamento per data personalizzato?",
   "Ti permette di scegliere, categoria per categoria, la data usata per l’ordinamento: la data di modifica, la data di creazione o la data dei metadati quando esiste."
  ]
 ],
 [
  [
   4,
   0
  ],
  [
   "Qual è la differenza tra Pausa e Stop?",
   "Pausa sospende l’operazione, che riprendi con «Riprendi». Stop interrompe l’operazione: i file già elaborati restano dove sono e poi puoi rimettere tutto a posto con Annulla."
  ]
 ],
 [
  [
   4,
   2
  ],
  [
   "Posso annullare un ordinamento?",
   "Sì, sempre. Annulla rimette a posto i file dell’ultimo ordinamento."
  ]
 ],
 [
  [
   6,
   0
  ],
  [
   "I miei file vengono inviati su Internet?",
   "No. I tuoi file vengono elaborati solo sul tuo computer. Se lo accetti, QUENZA invia anche statistiche anonime (nessun nome di file, nessun contenuto)."
  ]
 ],
 [
  [
   7,
   2
  ],
  [
   "QUENZA può gestire diverse migliaia di file?",
   "Sì, senza limiti sul numero di file. Per una cartella molto grande, fai prima una Simulazione."
  ]
 ],
 [
  [
   7,
   3
  ],
  [
   "Posso interrompere un ordinamento importante se dura troppo?",
   "Sì. Pausa sospende l’ordinamento e Riprendi lo fa ripartire; Stop lo interrompe, e Annulla rimette tutto a posto."
  ]
 ]
]
)json"
        },
        {"PT",
         R"json([
 [
  [
   0,
   0
  ],
  [
   "O que é o QUENZA?",
   "O QUENZA é um programa que arruma os seus ficheiros por categoria, depois por ano e por mês. Oferece a Simulação, a deteção e o tratamento de duplicados, desfazer, o filtro por nome, a organização por data personalizada e a arrumação automática em segundo plano. Nenhum ficheiro é eliminado e a organização funciona sem internet."
  ]
 ],
 [
  [
   0,
   3
  ],
  [
   "Posso ver o que vai acontecer antes de alterar os meus ficheiros?",
   "Sim. A Simulação mostra o resultado da organização, duplicados incluídos, sem mover nem copiar nenhum ficheiro."
  ]
 ],
 [
  [
   2,
   3
  ],
  [
   "O que é a organização por data personalizada?",
   "Permite-lhe escolher, categoria a categoria, a data usada para organizar: a data de modificação, a data de criação ou a data dos metadados quando existe."
  ]
 ],
 [
  [
   4,
   0
  ],
  [
   "Qual é a diferença entre Pausa e Stop?",
   "Pausa suspende a operação, que retoma com «Retomar». Stop para a operação: os ficheiros já tratados ficam onde estão e depois pode devolver tudo ao lugar com Desfazer."
  ]
 ],
 [
  [
   4,
   2
  ],
  [
   "Posso desfazer uma organização?",
   "Sim, sempre. Desfazer devolve ao lugar os ficheiros da última organização."
  ]
 ],
 [
  [
   6,
   0
  ],
  [
   "Os meus ficheiros são enviados pela Internet?",
   "Não. Os seus ficheiros são tratados apenas no seu computador. Se aceitar, o QUENZA também envia estatísticas anónimas (nenhum nome de ficheiro, nenhum conteúdo)."
  ]
 ],
 [
  [
   7,
   2
  ],
  [
   "O QUENZA consegue tratar milhares de ficheiros?",
   "Sim, sem limite de número de ficheiros. Para uma pasta muito grande, faça primeiro uma Simulação."
  ]
 ],
 [
  [
   7,
   3
  ],
  [
   "Posso interromper uma organização importante se demorar demasiado?",
   "Sim. Pausa suspende a organização e Retomar continua-a; Stop para-a, e Desfazer devolve tudo ao lugar."
  ]
 ]
]
)json"
        },
    };
    // The reference points at the static, so it stays valid after the call and no text is copied.
    // The texts leave here as unparsed JSON: a misplaced comma or bracket still compiles and shows
    // only once the text is read as JSON.
    return chunks;
}

}  // namespace quenza::texts::data
