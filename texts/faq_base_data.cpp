// Built-in FAQ content per language.
// Each language is one JSON value; long ones are split into adjacent
// literals.

#include "texts/text_data.h"

namespace quenza::texts::data {

// Supplies the starting FAQ wording in French, English, Spanish, Italian and Portuguese, held as
// JSON source text rather than parsed values. _faq_data_base hands it to build_table once and
// copies the resulting table for each assembly. Every language has the same layout: a search
// prompt, a no-match message and eight categories in the same order, with four questions each
// except for three under duplicates. That parallel layout carries meaning, because later patches
// find their target by position and English patches serve languages that have none.
const Chunks& faq_base() {
    // Positions count from zero: [3, 2] is the last duplicates question, about getting a file
    // back. A category inserted at the front would move it to [4, 2], and existing patches would
    // then change the wrong text, so insertions and reordering must go together with the patch
    // table, in all languages. Inside the raw literals C++ processes no escapes, so a straight
    // double quote within a text needs a JSON backslash; the texts use typographic quotes instead.
    // The accented letters must reach the parser as UTF-8.
    static const Chunks chunks = {
        {"FR",
         R"json({
 "search": "Rechercher dans les questions…",
 "no_result": "Aucune question ne correspond à votre recherche.",
 "categories": [
  [
   "Fonctionnement général",
   [
    [
     "Qu’est-ce que QUENZA ?",
     "QUENZA est un logiciel qui range vos fichiers par catégorie et par date."
    ],
    [
     "Quels types de fichiers QUENZA peut-il organiser ?",
     "QUENZA reconnaît neuf catégories : photos, documents, vidéos, musique, graphisme, archives, programmes, projets et code, et autres fichiers."
    ],
    [
     "Est-ce que QUENZA modifie mes fichiers ?",
     "Cela dépend de l’action choisie : « Déplacer » place les fichiers dans leur dossier de destination, « Copier » crée des copies et laisse les fichiers d’origine à leur place."
    ],
    [
     "Puis-je voir ce qui va se passer avant de modifier mes fichiers ?",
     "Oui, avec la Simulation."
    ]
   ]
  ],
  [
   "Configuration du tri",
   [
    [
     "Quelle est la différence entre « Déplacer » et « Copier » ?",
     "« Déplacer » transfère les fichiers vers la destination. « Copier » y place une copie et laisse chaque fichier là où il était."
    ],
    [
     "À quoi sert « Isoler à la racine » ?",
     "La catégorie est placée directement à la racine de la destination, au lieu de créer une arborescence supplémentaire sous elle."
    ],
    [
     "À quoi sert « Classer par année/mois » ?",
     "Quand l’option est activée pour une catégorie, ses fichiers sont rangés par année, puis par mois."
    ],
    [
     "Puis-je choisir les catégories à traiter ?",
     "Oui. Si aucune catégorie n’est cochée, aucun fichier n’est traité ; si une seule est cochée, les autres fichiers restent en dehors de l’opération."
    ]
   ]
  ],
  [
   "Dates et classement chronologique",
   [
    [
     "Quelle date QUENZA utilise-t-il pour classer les fichiers ?",
     "QUENZA utilise la date disponible selon la catégorie et le mode choisi : la date EXIF pour les photos, les métadonnées internes pour les vidéos et les documents."
    ],
    [
     "Pourquoi la date d’une photo peut-elle être différente de celle affichée par le gestionnaire de fichiers ?",
     "Le gestionnaire de fichiers peut afficher une date du système de fichiers, alors que la photo garde sa date de prise de vue dans ses métadonnées. QUENZA utilise cette date quand elle existe et que le mode correspondant est choisi."
    ],
    [
     "Quelles métadonnées peuvent être utilisées ?",
     "La date EXIF des images, la date interne des vidéos et les métadonnées des documents, en plus des dates de modification et de création."
    ],
    [
     "Qu’est-ce que le tri par date personnalisé ?",
     "Il permet de choisir la date utilisée pour le tri."
    ]
   ]
  ],
  [
   "Doublons",
   [
    [
     "Comment QUENZA détecte-t-il les doublons ?",
     "QUENZA compare le contenu des fichiers grâce à une empreinte SHA-256. Un cache des empreintes évite de les recalculer."
    ],
    [
     "Que devient un fichier identifié comme doublon ?",
     "Il est placé dans un dossier de doublons. Un fichier existant n’est jamais écrasé en silence."
    ],
    [
     "Puis-je récupérer un fichier traité comme doublon ?",
     "Oui, à tout moment, dans le dossier des doublons."
    ]
   ]
  ],
  [
   "Pause, Stop et Annuler",
   [
    [
     "Quelle est la différence entre Pause et Stop ?",
     "Pause suspend l’opération ; Stop l’arrête."
    ],
    [
     "Que se passe-t-il si j’arrête un tri ?",
     "Le traitement s’arrête sans revenir sur les fichiers déjà traités. L’opération est enregistrée comme arrêtée et le dernier tri reste disponible pour Annuler."
    ],
    [
     "Puis-je annuler un tri ?",
     "Oui, avec le bouton Annuler."
    ],
    [
     "Que se passe-t-il si QUENZA est interrompu ou se ferme brutalement ?",
     "Un journal de l’opération en cours permet de détecter l’interruption au démarrage suivant et de proposer de remettre en place les fichiers déjà déplacés, lorsque c’est possible."
    ]
   ]
  ],
  [
   "Historique",
   [
    [
     "Combien d’opérations sont conservées dans l’historique ?",
     "Les 30 dernières opérations."
    ],
    [
     "Pourquoi les anciennes opérations n’ont-elles pas la liste détaillée de tous les fichiers ?",
     "Les anciennes opérations sont gardées sous forme de résumé pour que l’historique reste rapide et léger. La liste détaillée nécessaire à l’annulation est conservée pour le dernier tri."
    ],
    [
     "Puis-je encore voir les fichiers du dernier tri après avoir utilisé Annuler ?",
     "Oui, jusqu’à ce qu’un nouveau tri remplace cette opération détaillée."
    ],
    [
     "Que signifient les différents statuts de l’historique ?",
     "Ils distinguent, tels qu’ils ont été enregistrés, les opérations terminées, partiellement terminées, arrêtées et interrompues."
    ]
   ]
  ],
  [
   "Sécurité et fichiers",
   [
    [
     "Mes fichiers sont-ils envoyés sur Internet ?",
     "Non, vos fichiers restent sur votre ordinateur."
    ],
    [
     "QUENZA peut-il écraser un fichier existant ?",
     "La gestion des noms évite tout écrasement silencieux : en cas de conflit, QUENZA cherche un nom unique."
    ],
    [
     "Que se passe-t-il si deux fichiers ont le même nom mais un contenu différent ?",
     "Ce sont deux fichiers différents. La gestion des conflits à la destination évite que l’un écrase l’autre."
    ],
    [
     "Que se passe-t-il si un fichier ne peut pas être traité ?",
     "L’erreur est signalée, le fichier n’est pas compté comme classé et il n’est pas supprimé."
    ]
   ]
  ],
  [
   "Conseils pratiques",
   [
    [
     "Dois-je faire une sauvegarde avant un premier tri ?",
     "Oui, garder une sauvegarde de vos données importantes reste une bonne pratique."
    ],
    [
     "Puis-je commencer avec un petit dossier de test ?",
     "Oui, c’est une bonne façon de vérifier la configuration, les catégories et la destination."
    ],
    [
     "QUENZA peut-il gérer plusieurs milliers de fichiers ?",
     "Oui."
    ],
    [
     "Puis-je arrêter un tri important s’il dure trop longtemps ?",
     "Oui, avec Stop."
    ]
   ]
  ]
 ]
}
)json"
        },
        {"EN",
         R"json({
 "search": "Search the FAQ…",
 "no_result": "No question matches your search.",
 "categories": [
  [
   "General information",
   [
    [
     "What is QUENZA?",
     "QUENZA is software that sorts your files by category and by date."
    ],
    [
     "What types of files can QUENZA organize?",
     "QUENZA recognizes nine categories: photos, documents, videos, music, graphics, archives, programs, projects and code, and other files."
    ],
    [
     "Does QUENZA change my files?",
     "It depends on the chosen action: “Move” puts files into their destination folder, “Copy” creates copies and leaves the original files where they are."
    ],
    [
     "Can I see what will happen before changing my files?",
     "Yes, with Simulation."
    ]
   ]
  ],
  [
   "Sort configuration",
   [
    [
     "What is the difference between “Move” and “Copy”?",
     "“Move” transfers files to the destination. “Copy” puts a copy there and leaves every file where it was."
    ],
    [
     "What does “Isolate at root” do?",
     "The category is placed directly at the root of the destination instead of building a further tree under it."
    ],
    [
     "What does “Sort by year/month” do?",
     "When the option is on for a category, its files are arranged by year, then by month."
    ],
    [
     "Can I choose which categories to process?",
     "Yes. With no category selected no file is processed; with only one selected, the other files stay out of the operation."
    ]
   ]
  ],
  [
   "Dates and chronological sorting",
   [
    [
     "Which date does QUENZA use to sort files?",
     "QUENZA uses the date available for the category and the chosen mode: the EXIF date for photos, internal metadata for videos and documents."
    ],
    [
     "Why can a photo’s date differ from the one the file manager shows?",
     "The file manager may show a file-system date, while the photo keeps its capture date in its metadata. QUENZA uses that date when it exists and the matching mode is chosen."
    ],
    [
     "Which metadata can be used?",
     "The EXIF date of images, the internal date of videos and document metadata, besides the modification and creation dates."
    ],
    [
     "What is custom date sorting?",
     "It lets you choose the date used for sorting."
    ]
   ]
  ],
  [
   "Duplicates",
   [
    [
     "How does QUENZA detect duplicates?",
     "QUENZA compares file contents through a SHA-256 fingerprint. A fingerprint cache avoids computing them again."
    ],
    [
     "What happens to a file identified as a duplicate?",
     "It is placed in a duplicates folder. An existing file is never silently overwritten."
    ],
    [
     "Can I get back a file handled as a duplicate?",
     "Yes, at any time, from the duplicates folder."
    ]
   ]
  ],
  [
   "Pause, Stop and Undo",
   [
    [
     "What is the difference between Pause and Stop?",
     "Pause suspends the operation; Stop ends it."
    ],
    [
     "What happens if I stop a sort?",
     "Processing stops without reverting files already processed. The operation is recorded as stopped and the last sort stays available to Undo."
    ],
    [
     "Can I undo a sort?",
     "Yes, with the Undo button."
    ],
    [
     "What happens if QUENZA is interrupted or closes abruptly?",
     "A journal of the running operation lets QUENZA detect the interruption at the next start and offer to put back the files already moved, where possible."
    ]
   ]
  ],
  [
   "History",
   [
    [
     "How many operations are kept in the history?",
     "The last 30 operations."
    ],
    [
     "Why don’t older operations have the detailed list of all files?",
     "Older operations are kept as summaries so that the history stays fast and light. The detailed list that Undo needs is kept for the last sort."
    ],
    [
     "Can I still see the files of the last sort after using Undo?",
     "Yes, until a new sort replaces that detailed operation."
    ],
    [
     "What do the different history statuses mean?",
     "They tell apart, as recorded, completed, partially completed, stopped and interrupted operations."
    ]
   ]
  ],
  [
   "Security and files",
   [
    [
     "Are my files sent over the Internet?",
     "No, your files stay on your computer."
    ],
    [
     "Can QUENZA overwrite an existing file?",
     "Name handling prevents any silent overwrite: on a conflict, QUENZA looks for a unique name."
    ],
    [
     "What happens if two files have the same name but different contents?",
     "They are two different files. Conflict handling at the destination prevents one from overwriting the other."
    ],
    [
     "What happens if a file cannot be processed?",
     "The error is reported, the file is not counted as sorted and it is not deleted."
    ]
   ]
  ],
  [
   "Practical tips",
   [
    [
     "Should I make a backup before a first sort?",
     "Yes, keeping a backup of your important data is always good practice."
    ],
    [
     "Can I start with a small test folder?",
     "Yes, it is a good way to check the configuration, the categories and the destination."
    ],
    [
     "Can QUENZA handle thousands of files?",
     "Yes."
    ],
    [
     "Can I stop a large sort if it takes too long?",
     "Yes, with Stop."
    ]
   ]
  ]
 ]
}
)json"
        },
        {"ES",
         R"json({
 "search": "Buscar en las preguntas frecuentes…",
 "no_result": "Ninguna pregunta coincide con tu búsqueda.",
 "categories": [
  [
   "Funcionamiento general",
   [
    [
     "¿Qué es QUENZA?",
     "QUENZA es un programa que ordena tus archivos por categoría y por fecha."
    ],
    [
     "¿Qué tipos de archivos puede organizar QUENZA?",
     "QUENZA reconoce nueve categorías: fotos, documentos, vídeos, música, diseño gráfico, archivos comprimidos, programas, proyectos y código, y otros archivos."
    ],
    [
     "¿QUENZA modifica mis archivos?",
     "Depende de la acción elegida: «Mover» coloca los archivos en su carpeta de destino, «Copiar» crea copias y deja los originales donde están."
    ],
    [
     "¿Puedo ver lo que va a pasar antes de modificar mis archivos?",
     "Sí, con la Simulación."
    ]
   ]
  ],
  [
   "Configuración de la clasificación",
   [
    [
     "¿Cuál es la diferencia entre «Mover» y «Copiar»?",
     "«Mover» traslada los archivos al destino. «Copiar» deja allí una copia y mantiene cada archivo donde estaba."
    ],
    [
     "¿Para qué sirve «Aislar en la raíz»?",
     "La categoría se coloca directamente en la raíz del destino, en lugar de crear más niveles de carpetas debajo."
    ],
    [
     "¿Para qué sirve «Ordenar por año/mes»?",
     "Cuando la opción está activada para una categoría, sus archivos se ordenan por año y luego por mes."
    ],
    [
     "¿Puedo elegir las categorías que se tratan?",
     "Sí. Si no se marca ninguna categoría no se trata ningún archivo; si solo se marca una, los demás archivos quedan fuera de la operación."
    ]
   ]
  ],
  [
   "Fechas y clasificación cronológica",
   [
    [
     "¿Qué fecha usa QUENZA para clasificar los archivos?",
     "QUENZA usa la fecha disponible según la categoría y el modo elegido: la fecha EXIF de las fotos y los metadatos internos de los vídeos y documentos."
    ],
    [
     "¿Por qué la fecha de una foto puede ser distinta de la que muestra el gestor de archivos?",
     "El gestor de archivos puede mostrar una fecha del sistema de archivos, mientras que la foto guarda su fecha de captura en sus metadatos. QUENZA usa esa fecha cuando existe y se elige el modo correspondiente."
    ],
    [
     "¿Qué metadatos se pueden usar?",
     "La fecha EXIF de las imágenes, la fecha interna de los vídeos y los metadatos de los documentos, además de las fechas de modificación y de creación."
    ],
    [
     "¿Qué es la clasificación por fecha personalizada?",
     "Permite elegir la fecha que se usa para clasificar."
    ]
   ]
  ],
  [
   "Duplicados",
   [
    [
     "¿Cómo detecta QUENZA los duplicados?",
     "QUENZA compara el contenido de los archivos mediante una huella SHA-256. Una caché de huellas evita volver a calcularlas."
    ],
    [
     "¿Qué pasa con un archivo identificado como duplicado?",
     "Se coloca en una carpeta de duplicados. Nunca se sobrescribe en silencio un archivo existente."
    ],
    [
     "¿Puedo recuperar un archivo tratado como duplicado?",
     "Sí, en cualquier momento, desde la carpeta de duplicados."
    ]
   ]
  ],
  [
   "Pausa, Stop y Deshacer",
   [
    [
     "¿Cuál es la diferencia entre Pausa y Stop?",
     "Pausa suspende la operación; Stop la detiene."
    ],
    [
     "¿Qué pasa si detengo una clasificación?",
     "El proceso se detiene sin revertir los archivos ya tratados. La operación queda registrada como detenida y la última clasificación sigue disponible para Deshacer."
    ],
    [
     "¿Puedo deshacer una clasificación?",
     "Sí, con el botón Deshacer."
    ],
    [
     "¿Qué pasa si QUENZA se interrumpe o se cierra de golpe?",
     "Un registro de la operación en curso permite detectar la interrupción en el siguiente inicio y proponer devolver a su sitio los archivos ya movidos, cuando es posible."
    ]
   ]
  ],
  [
   "Historial",
   [
    [
     "¿Cuántas operaciones se guardan en el historial?",
     "Las 30 últimas operaciones."
    ],
    [
     "¿Por qué las operaciones antiguas no tienen la lista detallada de todos los archivos?",
     "Las operaciones antiguas se guardan como resumen para que el historial siga siendo rápido y ligero. La lista detallada que necesita Deshacer se guarda para la última clasificación."
    ],
    [
     "¿Puedo seguir viendo los archivos de la última clasificación después de usar Deshacer?",
     "Sí, hasta que una nueva clasificación sustituya esa operación detallada."
    ],
    [
     "¿Qué significan los distintos estados del historial?",
     "Distinguen, tal como se registraron, las operaciones terminadas, terminadas en parte, detenidas e interrumpidas."
    ]
   ]
  ],
  [
   "Seguridad y archivos",
   [
    [
     "¿Se envían mis archivos por Internet?",
     "No, tus archivos se quedan en tu ordenador."
    ],
    [
     "¿Puede QUENZA sobrescribir un archivo existente?",
     "La gestión de nombres evita cualquier sobrescritura silenciosa: en caso de conflicto, QUENZA busca un nombre único."
    ],
    [
     "¿Qué pasa si dos archivos tienen el mismo nombre pero un contenido distinto?",
     "Son dos archivos diferentes. La gestión de conflictos en el destino evita que uno sobrescriba al otro."
    ],
    [
     "¿Qué pasa si un archivo no se puede procesar?",
     "Se informa del error, el archivo no se cuenta como clasificado y no se elimina."
    ]
   ]
  ],
  [
   "Consejos prácticos",
   [
    [
     "¿Debo hacer una copia de seguridad antes de la primera clasificación?",
     "Sí, guardar una copia de seguridad de tus datos importantes siempre es una buena práctica."
    ],
    [
     "¿Puedo empezar con una pequeña carpeta de prueba?",
     "Sí, es una buena forma de comprobar la configuración, las categorías y el destino."
    ],
    [
     "¿Puede QUENZA gestionar varios miles de archivos?",
     "Sí."
    ],
    [
     "¿Puedo detener una clasificación grande si dura demasiado?",
     "Sí, con Stop."
    ]
   ]
  ]
 ]
}
)json"
        },
        {"IT",
         R"json({
 "search": "Cerca nelle domande frequenti…",
 "no_result": "Nessuna domanda corrisponde alla ricerca.",
 "categories": [
  [
   "Informazioni generali",
   [
    [
     "Che cos’è QUENZA?",
     "QUENZA è un programma che ordina i tuoi file per categoria e per data."
    ],
    [
     "Quali tipi di file può organizzare QUENZA?",
     "QUENZA riconosce nove categorie: foto, documenti, video, musica, grafica, archivi, programmi, progetti e codice, e altri file."
    ],
    [
     "QUENZA modifica i miei file?",
     "Dipende dall’azione scelta: «Sposta» mette i file nella cartella di destinazione, «Copia» crea delle copie e lascia gli originali dove sono."
    ],
    [
     "Posso vedere prima cosa succederà ai miei file?",
     "Sì, con la Simulazione."
    ]
   ]
  ],
  [
   "Configurazione dell’ordinamento",
   [
    [
     "Qual è la differenza tra «Sposta» e «Copia»?",
     "«Sposta» trasferisce i file nella destinazione. «Copia» vi mette una copia e lascia ogni file dov’era."
    ],
    [
     "A cosa serve «Isola nella radice»?",
     "La categoria viene messa direttamente nella radice della destinazione, invece di creare altri livelli di cartelle sotto di essa."
    ],
    [
     "A cosa serve «Ordina per anno/mese»?",
     "Quando l’opzione è attiva per una categoria, i suoi file vengono ordinati per anno e poi per mese."
    ],
    [
     "Posso scegliere le categorie da elaborare?",
     "Sì. Se non è selezionata alcuna categoria nessun file viene elaborato; se ne è selezionata una sola, gli altri file restano fuori dall’operazione."
    ]
   ]
  ],
  [
   "Date e ordinamento cronologico",
   [
    [
     "Quale data usa QUENZA per ordinare i file?",
     "QUENZA usa la data disponibile secondo la categoria e la modalità scelta: la data EXIF per le foto, i metadati interni per video e documenti."
    ],
    [
     "Perché la data di una foto può essere diversa da quella mostrata dal gestore dei file?",
     "Il gestore dei file può mostrare una data del file system, mentre la foto conserva la data di scatto nei suoi metadati. QUENZA usa quella data quando esiste e la modalità corrispondente è scelta."
    ],
    [
     "Quali metadati possono essere usati?",
     "La data EXIF delle immagini, la data interna dei video e i metadati dei documenti, oltre alle date di modifica e di creazione."
    ],
    [
     "Che cos’è l’ordinamento per data personalizzato?",
     "Permette di scegliere la data usata per l’ordinamento."
    ]
   ]
  ],
  [
   "Duplicati",
   [
    [
     "Come rileva QUENZA i duplicati?",
     "QUENZA confronta il contenuto dei file tramite un’impronta SHA-256. Una cache delle impronte evita di ricalcolarle."
    ],
    [
     "Cosa succede a un file riconosciuto come duplicato?",
     "Viene messo in una cartella dei duplicati. Un file esistente non viene mai sovrascritto in silenzio."
    ],
    [
     "Posso recuperare un file trattato come duplicato?",
     "Sì, in qualsiasi momento, dalla cartella dei duplicati."
    ]
   ]
  ],
  [
   "Pausa, Stop e Annulla",
   [
    [
     "Qual è la differenza tra Pausa e Stop?",
     "Pausa sospende l’operazione; Stop la interrompe."
    ],
    [
     "Cosa succede se interrompo un ordinamento?",
     "L’elaborazione si ferma senza ripristinare i file già elaborati. L’operazione viene registrata come interrotta e l’ultimo ordinamento resta disponibile per Annulla."
    ],
    [
     "Posso annullare un ordinamento?",
     "Sì, con il pulsante Annulla."
    ],
    [
     "Cosa succede se QUENZA viene interrotto o si chiude all’improvviso?",
     "Un registro dell’operazione in corso permette di rilevare l’interruzione all’avvio successivo e di proporre di rimettere a posto i file già spostati, quando è possibile."
    ]
   ]
  ],
  [
   "Cronologia",
   [
    [
     "Quante operazioni vengono conservate nella cronologia?",
     "Le ultime 30 operazioni."
    ],
    [
     "Perché le operazioni più vecchie non hanno l’elenco dettagliato di tutti i file?",
     "Le operazioni più vecchie sono conservate come riepilogo, così la cronologia resta veloce e leggera. L’elenco dettagliato che serve ad Annulla è conservato per l’ultimo ordinamento."
    ],
    [
     "Posso ancora vedere i file dell’ultimo ordinamento dopo aver usato Annulla?",
     "Sì, finché un nuovo ordinamento non sostituisce quell’operazione dettagliata."
    ],
    [
     "Cosa significano i diversi stati della cronologia?",
     "Distinguono, così come sono state registrate, le operazioni completate, completate in parte, interrotte e sospese a metà."
    ]
   ]
  ],
  [
   "Sicurezza e file",
   [
    [
     "I miei file vengono inviati su Internet?",
     "No, i tuoi file restano sul tuo computer."
    ],
    [
     "QUENZA può sovrascrivere un file esistente?",
     "La gestione dei nomi evita qualsiasi sovrascrittura silenziosa: in caso di conflitto, QUENZA cerca un nome univoco."
    ],
    [
     "Cosa succede se due file hanno lo stesso nome ma un contenuto diverso?",
     "Sono due file diversi. La gestione dei conflitti nella destinazione evita che uno sovrascriva l’altro."
    ],
    [
     "Cosa succede se un file non può essere elaborato?",
     "L’errore viene segnalato, il file non viene contato come ordinato e non viene eliminato."
    ]
   ]
  ],
  [
   "Consigli pratici",
   [
    [
     "Devo fare un backup prima del primo ordinamento?",
     "Sì, conservare un backup dei dati importanti resta una buona abitudine."
    ],
    [
     "Posso iniziare con una piccola cartella di prova?",
     "Sì, è un buon modo per verificare la configurazione, le categorie e la destinazione."
    ],
    [
     "QUENZA può gestire diverse migliaia di file?",
     "Sì."
    ],
    [
     "Posso fermare un ordinamento lungo se dura troppo?",
     "Sì, con Stop."
    ]
   ]
  ]
 ]
}
)json"
        },
        {"PT",
         R"json({
 "search": "Pesquisar nas perguntas frequentes…",
 "no_result": "Nenhuma pergunta corresponde à sua pesquisa.",
 "categories": [
  [
   "Informações gerais",
   [
    [
     "O que é o QUENZA?",
     "O QUENZA é um programa que arruma os seus ficheiros por categoria e por data."
    ],
    [
     "Que tipos de ficheiros o QUENZA pode organizar?",
     "O QUENZA reconhece nove categorias: fotos, documentos, vídeos, música, design gráfico, arquivos, programas, projetos e código, e outros ficheiros."
    ],
    [
     "O QUENZA altera os meus ficheiros?",
     "Depende da ação escolhida: «Mover» coloca os ficheiros na pasta de destino, «Copiar» cria cópias e deixa os originais onde estão."
    ],
    [
     "Posso ver o que vai acontecer antes de alterar os meus ficheiros?",
     "Sim, com a Simulação."
    ]
   ]
  ],
  [
   "Configuração da organização",
   [
    [
     "Qual é a diferença entre «Mover» e «Copiar»?",
     "«Mover» transfere os ficheiros para o destino. «Copiar» coloca lá uma cópia e deixa cada ficheiro onde estava."
    ],
    [
     "Para que serve «Isolar na raiz»?",
     "A categoria fica diretamente na raiz do destino, em vez de se criarem mais níveis de pastas por baixo dela."
    ],
    [
     "Para que serve «Organizar por ano/mês»?",
     "Quando a opção está ativa para uma categoria, os seus ficheiros são arrumados por ano e depois por mês."
    ],
    [
     "Posso escolher as categorias a tratar?",
     "Sim. Sem nenhuma categoria marcada, nenhum ficheiro é tratado; com uma só marcada, os outros ficheiros ficam fora da operação."
    ]
   ]
  ],
  [
   "Datas e organização cronológica",
   [
    [
     "Que data usa o QUENZA para organizar os ficheiros?",
     "O QUENZA usa a data disponível conforme a categoria e o modo escolhido: a data EXIF das fotos e os metadados internos dos vídeos e documentos."
    ],
    [
     "Porque pode a data de uma foto ser diferente da que o gestor de ficheiros mostra?",
     "O gestor de ficheiros pode mostrar uma data do sistema de ficheiros, enquanto a foto guarda a data em que foi tirada nos seus metadados. O QUENZA usa essa data quando existe e o modo correspondente está escolhido."
    ],
    [
     "Que metadados podem ser usados?",
     "A data EXIF das imagens, a data interna dos vídeos e os metadados dos documentos, além das datas de modificação e de criação."
    ],
    [
     "O que é a organização por data personalizada?",
     "Permite escolher a data usada para organizar."
    ]
   ]
  ],
  [
   "Duplicados",
   [
    [
     "Como deteta o QUENZA os duplicados?",
     "O QUENZA compara o conteúdo dos ficheiros através de uma impressão digital SHA-256. Uma cache das impressões evita voltar a calculá-las."
    ],
    [
     "O que acontece a um ficheiro identificado como duplicado?",
     "É colocado numa pasta de duplicados. Um ficheiro existente nunca é substituído em silêncio."
    ],
    [
     "Posso recuperar um ficheiro tratado como duplicado?",
     "Sim, a qualquer momento, na pasta de duplicados."
    ]
   ]
  ],
  [
   "Pausa, Stop e Anular",
   [
    [
     "Qual é a diferença entre Pausa e Stop?",
     "Pausa suspende a operação; Stop para-a."
    ],
    [
     "O que acontece se eu parar uma organização?",
     "O processamento para sem reverter os ficheiros já tratados. A operação fica registada como parada e a última organização continua disponível para Desfazer."
    ],
    [
     "Posso desfazer uma organização?",
     "Sim, com o botão Desfazer."
    ],
    [
     "O que acontece se o QUENZA for interrompido ou fechar de repente?",
     "Um registo da operação em curso permite detetar a interrupção no arranque seguinte e propor devolver ao lugar os ficheiros já movidos, quando possível."
    ]
   ]
  ],
  [
   "Histórico",
   [
    [
     "Quantas operações são guardadas no histórico?",
     "As 30 últimas operações."
    ],
    [
     "Porque é que as operações antigas não têm a lista detalhada de todos os ficheiros?",
     "As operações antigas são guardadas como resumo para que o histórico continue rápido e leve. A lista detalhada de que Desfazer precisa é guardada para a última organização."
    ],
    [
     "Ainda posso ver os ficheiros da última organização depois de usar Desfazer?",
     "Sim, até uma nova organização substituir essa operação detalhada."
    ],
    [
     "O que significam os diferentes estados do histórico?",
     "Distinguem, tal como foram registadas, as operações concluídas, concluídas em parte, paradas e interrompidas."
    ]
   ]
  ],
  [
   "Segurança e ficheiros",
   [
    [
     "Os meus ficheiros são enviados pela Internet?",
     "Não, os seus ficheiros ficam no seu computador."
    ],
    [
     "O QUENZA pode substituir um ficheiro existente?",
     "A gestão de nomes evita qualquer substituição silenciosa: em caso de conflito, o QUENZA procura um nome único."
    ],
    [
     "O que acontece se dois ficheiros tiverem o mesmo nome mas conteúdos diferentes?",
     "São dois ficheiros diferentes. A gestão de conflitos no destino evita que um substitua o outro."
    ],
    [
     "O que acontece se um ficheiro não puder ser processado?",
     "O erro é comunicado, o ficheiro não é contado como organizado e não é eliminado."
    ]
   ]
  ],
  [
   "Dicas práticas",
   [
    [
     "Devo fazer uma cópia de segurança antes da primeira organização?",
     "Sim, manter uma cópia de segurança dos dados importantes continua a ser uma boa prática."
    ],
    [
     "Posso começar com uma pequena pasta de teste?",
     "Sim, é uma boa forma de verificar a configuração, as categorias e o destino."
    ],
    [
     "O QUENZA consegue tratar milhares de ficheiros?",
     "Sim."
    ],
    [
     "Posso parar uma organização grande se demorar demasiado?",
     "Sim, com Stop."
    ]
   ]
  ]
 ]
}
)json"
        },
    };
    // The same object is returned on each call. It is built on the first one, with initialization
    // that the language makes thread-safe, and lives until the program ends, so the reference may
    // be kept. Nothing is parsed here: a missing comma or bracket in a text still compiles and
    // shows up only when the table is built. A text that has to be split can be cut at any point,
    // even within a sentence, since adjacent literals join with nothing between them.
    return chunks;
}

}  // namespace quenza::texts::data
