// FAQ section on automatic sorting, team work and undo.
// Each language is one JSON value; long ones are split into adjacent
// literals.

#include "texts/text_data.h"

namespace quenza::texts::data {

// Supplies the FAQ text as pairs of a language code and one JSON document, for FR, EN, ES, IT and
// PT. Each document is an array of two elements: the section title, then a list of [question,
// answer] pairs. All five hold the same nine questions in the same order, so a question added,
// removed or moved in one language has to be changed in the other four to keep them parallel.
// Facts such as the 90-day undo window and the plan being read again every minute are written out
// in each translation, so changing one means five edits.
const Chunks& ent_faq() {
    // Raw literals leave backslashes untouched, so the text must be escaped for JSON only, not for
    // C++: C:\\QUENZA_Rangement reaches the JSON parser with two backslashes and decodes to one. A
    // straight double quote inside an answer would end its JSON string, which is why quoted button
    // names use « » or “ ”. Parentheses are harmless, since a literal ends only at the full )json"
    // sequence. Button and tab names are typed in as plain words, not as references, so a renamed
    // label must also be changed here. A comma after the last question or pair would make the JSON
    // invalid.
    static const Chunks chunks = {
        {"FR",
         R"json([
 "Entreprise : automatique, équipe et annulation",
 [
  [
   "Le rangement automatique range-t-il les fichiers déjà présents ?",
   "Non. Seuls les fichiers qui arrivent après l’activation sont rangés. Ceux qui étaient déjà là ne bougent pas : pour les ranger, utilisez « Lancer le tri » dans l’onglet Entreprise, avec une Simulation d’abord. Si vous mettez en pause puis reprenez, les fichiers arrivés pendant la pause sont eux aussi laissés en place."
  ],
  [
   "Comment annuler un rangement ?",
   "Toujours depuis QUENZA : sous-onglet Activité pour le rangement automatique (un fichier, la journée, ou tout), Historique pour un tri lancé à la main. N’utilisez jamais Ctrl+Z dans le gestionnaire de fichiers. Il n’y a pas de limite : tous les fichiers rangés ces 90 derniers jours peuvent être annulés, et QUENZA vous donne la liste de ceux qu’il n’a pas pu remettre, avec l’endroit où ils se trouvent."
  ],
  [
   "Pourquoi un fichier annulé n’est-il pas rangé à nouveau ?",
   "Pour ne pas le déplacer en boucle, un fichier que vous avez remis à sa place n’est plus rangé automatiquement. Dans Activité, cliquez « Ranger à nouveau » (pour un fichier ou pour tous), ou renommez le fichier."
  ],
  [
   "Mes fichiers partent-ils sur internet ?",
   "QUENZA ne les envoie jamais en ligne : tout se passe sur votre PC. En revanche, si vous choisissez de ranger dans un dossier synchronisé (OneDrive, Google Drive, Dropbox), c’est ce service qui les envoie en ligne. QUENZA vous prévient quand c’est le cas. Pour garder vos fichiers uniquement sur le PC, choisissez un dossier comme C:\\QUENZA_Rangement."
  ],
  [
   "Comment fonctionne le plan d’équipe ?",
   "Le responsable enregistre le plan dans un dossier commun (dossier partagé du réseau, NAS, ou dossier synchronisé de l’entreprise). Chaque poste qui l’a rejoint le relit toutes les minutes et l’applique tout seul. Si le dossier commun est inaccessible, le poste continue avec la dernière version connue."
  ],
  [
   "Et si deux personnes modifient le plan en même temps ?",
   "Rien n’est écrasé. Le premier enregistrement passe ; le second est refusé avec un message qui indique quel poste a modifié le plan, et quand. Il suffit de recharger puis de refaire ses changements. Chaque version est en plus conservée dans QUENZA_Equipe › versions."
  ],
  [
   "Le code du plan d’équipe est-il obligatoire ?",
   "Non, c’est un choix. Avec un code, seuls ceux qui le connaissent peuvent modifier le plan ; les autres postes l’appliquent sans pouvoir le changer. Sans code, chaque modification est confirmée et le nom du poste est noté. QUENZA ne garde jamais le code, seulement son empreinte : notez-le en lieu sûr."
  ],
  [
   "Quelque chose s’active-t-il tout seul ?",
   "Non. Sur un nouveau poste, rien ne s’active sans vous : ni le rangement automatique, ni le plan d’équipe. Rejoindre un plan d’équipe n’active pas le rangement automatique."
  ],
  [
   "QUENZA fonctionne-t-il sur Mac ?",
   "Non. Cette version de QUENZA fonctionne sous Linux."
  ]
 ]
]
)json"
        },
        {"EN",
         R"json([
 "Business: automatic, team and undo",
 [
  [
   "Does automatic filing file the files already there?",
   "No. Only files that arrive after it is turned on are filed. Those already there do not move: to file them, use “Start sorting” in the Business tab, with a Simulation first. If you pause and then resume, files that arrived during the pause are left in place too."
  ],
  [
   "How do I undo a filing?",
   "Always from QUENZA: the Activity sub-tab for automatic filing (one file, the day, or everything), History for a sort started by hand. Never use Ctrl+Z in the file manager. There is no limit: every file filed in the last 90 days can be undone, and QUENZA gives you the list of those it could not put back, with where they are."
  ],
  [
   "Why isn’t an undone file filed again?",
   "So that it is not moved in a loop, a file you put back is no longer filed automatically. In Activity, click “File again” (for one file or for all), or rename the file."
  ],
  [
   "Do my files go online?",
   "QUENZA never sends them online: everything happens on your PC. However, if you choose to file into a synchronized folder (OneDrive, Google Drive, Dropbox), that service sends them online. QUENZA warns you when this is the case. To keep your files only on the PC, choose a folder such as C:\\QUENZA_Rangement."
  ],
  [
   "How does the team plan work?",
   "The manager saves the plan in a shared folder (network share, NAS, or the company’s synchronized folder). Every computer that joined it reads it again every minute and applies it on its own. If the shared folder cannot be reached, the computer carries on with the last known version."
  ],
  [
   "What if two people edit the plan at the same time?",
   "Nothing is overwritten. The first save goes through; the second is refused with a message saying which computer changed the plan, and when. Just reload and make your changes again. Every version is also kept in QUENZA_Equipe › versions."
  ],
  [
   "Is the team plan code required?",
   "No, it is your choice. With a code, only those who know it can change the plan; the other computers apply it without being able to change it. Without a code, every change is confirmed and the computer’s name is recorded. QUENZA never keeps the code, only its fingerprint: write it down somewhere safe."
  ],
  [
   "Does anything turn on by itself?",
   "No. On a new computer nothing turns on without you: neither automatic filing nor the team plan. Joining a team plan does not turn on automatic filing."
  ],
  [
   "Does QUENZA work on Mac?",
   "No. This version of QUENZA works on Linux."
  ]
 ]
]
)json"
        },
        {"ES",
         R"json([
 "Empresa: automático, equipo y anulación",
 [
  [
   "¿La organización automática ordena los archivos que ya estaban?",
   "No. Solo se ordenan los archivos que llegan después de activarla. Los que ya estaban no se mueven: para ordenarlos, usa «Iniciar la clasificación» en la pestaña Empresa, con una Simulación antes. Si pausas y luego reanudas, los archivos que llegaron durante la pausa también se dejan donde están."
  ],
  [
   "¿Cómo deshago una ordenación?",
   "Siempre desde QUENZA: subpestaña Actividad para la organización automática (un archivo, el día o todo), Historial para una clasificación iniciada a mano. No uses nunca Ctrl+Z en el gestor de archivos. No hay límite: todos los archivos ordenados en los últimos 90 días se pueden deshacer, y QUENZA te da la lista de los que no ha podido devolver, con el lugar donde se encuentran."
  ],
  [
   "¿Por qué no se vuelve a ordenar un archivo deshecho?",
   "Para no moverlo en bucle, un archivo que has devuelto a su sitio ya no se ordena automáticamente. En Actividad, haz clic en «Volver a ordenar» (para un archivo o para todos), o cambia el nombre del archivo."
  ],
  [
   "¿Mis archivos se van a internet?",
   "QUENZA nunca los envía a internet: todo ocurre en tu PC. En cambio, si eliges ordenar en una carpeta sincronizada (OneDrive, Google Drive, Dropbox), es ese servicio el que los envía a internet. QUENZA te avisa cuando es así. Para guardar tus archivos solo en el PC, elige una carpeta como C:\\QUENZA_Rangement."
  ],
  [
   "¿Cómo funciona el plan de equipo?",
   "El responsable guarda el plan en una carpeta común (carpeta compartida de la red, NAS o carpeta sincronizada de la empresa). Cada puesto que se ha unido lo vuelve a leer cada minuto y lo aplica solo. Si la carpeta común no es accesible, el puesto sigue con la última versión conocida."
  ],
  [
   "¿Y si dos personas modifican el plan a la vez?",
   "No se sobrescribe nada. El primer guardado se acepta; el segundo se rechaza con un mensaje que indica qué puesto modificó el plan y cuándo. Basta con recargar y volver a hacer los cambios. Además, cada versión se guarda en QUENZA_Equipe › versions."
  ],
  [
   "¿Es obligatorio el código del plan de equipo?",
   "No, es una elección. Con un código, solo quienes lo conocen pueden modificar el plan; los demás puestos lo aplican sin poder cambiarlo. Sin código, cada cambio se confirma y queda registrado el nombre del puesto. QUENZA nunca guarda el código, solo su huella: anótalo en un lugar seguro."
  ],
  [
   "¿Se activa algo solo?",
   "No. En un puesto nuevo no se activa nada sin ti: ni la organización automática ni el plan de equipo. Unirse a un plan de equipo no activa la organización automática."
  ],
  [
   "¿QUENZA funciona en Mac?",
   "No. Esta versión de QUENZA funciona en Linux."
  ]
 ]
]
)json"
        },
        {"IT",
         R"json([
 "Azienda: automatico, squadra e annullamento",
 [
  [
   "L’archiviazione automatica archivia i file già presenti?",
   "No. Vengono archiviati solo i file che arrivano dopo l’attivazione. Quelli già presenti non si spostano: per archiviarli, usa «Avvia l'ordinamento» nella scheda Azienda, prima con una Simulazione. Se metti in pausa e poi riprendi, anche i file arrivati durante la pausa restano dove sono."
  ],
  [
   "Come annullo un’archiviazione?",
   "Sempre da QUENZA: sottoscheda Attività per l’archiviazione automatica (un file, la giornata o tutto), Cronologia per un ordinamento avviato a mano. Non usare mai Ctrl+Z nel gestore dei file. Non c’è limite: tutti i file archiviati negli ultimi 90 giorni possono essere annullati, e QUENZA ti dà l’elenco di quelli che non è riuscito a rimettere a posto, con il punto in cui si trovano."
  ],
  [
   "Perché un file annullato non viene archiviato di nuovo?",
   "Per non spostarlo all’infinito, un file che hai rimesso al suo posto non viene più archiviato automaticamente. In Attività, fai clic su «Archivia di nuovo» (per un file o per tutti), oppure rinomina il file."
  ],
  [
   "I miei file finiscono su internet?",
   "QUENZA non li invia mai online: tutto avviene sul tuo PC. Se però scegli di archiviare in una cartella sincronizzata (OneDrive, Google Drive, Dropbox), è quel servizio a inviarli online. QUENZA ti avvisa quando è così. Per tenere i file solo sul PC, scegli una cartella come C:\\QUENZA_Rangement."
  ],
  [
   "Come funziona il piano di squadra?",
   "Il responsabile salva il piano in una cartella comune (cartella condivisa di rete, NAS o cartella sincronizzata dell’azienda). Ogni postazione che vi si è unita lo rilegge ogni minuto e lo applica da sola. Se la cartella comune non è accessibile, la postazione continua con l’ultima versione nota."
  ],
  [
   "E se due persone modificano il piano nello stesso momento?",
   "Nulla viene sovrascritto. Il primo salvataggio passa; il secondo viene rifiutato con un messaggio che indica quale postazione ha modificato il piano e quando. Basta ricaricare e rifare le modifiche. Ogni versione è inoltre conservata in QUENZA_Equipe › versions."
  ],
  [
   "Il codice del piano di squadra è obbligatorio?",
   "No, è una scelta. Con un codice, solo chi lo conosce può modificare il piano; le altre postazioni lo applicano senza poterlo cambiare. Senza codice, ogni modifica viene confermata e il nome della postazione viene registrato. QUENZA non conserva mai il codice, solo la sua impronta: annotalo in un posto sicuro."
  ],
  [
   "Qualcosa si attiva da solo?",
   "No. Su una nuova postazione nulla si attiva senza di te: né l’archiviazione automatica né il piano di squadra. Unirsi a un piano di squadra non attiva l’archiviazione automatica."
  ],
  [
   "QUENZA funziona su Mac?",
   "No. Questa versione di QUENZA funziona su Linux."
  ]
 ]
]
)json"
        },
        {"PT",
         R"json([
 "Empresa: automático, equipa e anulação",
 [
  [
   "A arrumação automática arruma os ficheiros que já lá estavam?",
   "Não. Só são arrumados os ficheiros que chegam depois da ativação. Os que já lá estavam não se mexem: para os arrumar, use «Iniciar a organização» no separador Empresa, primeiro com uma Simulação. Se pausar e depois retomar, os ficheiros que chegaram durante a pausa também ficam onde estão."
  ],
  [
   "Como desfaço uma arrumação?",
   "Sempre a partir do QUENZA: subseparador Atividade para a arrumação automática (um ficheiro, o dia ou tudo), Histórico para uma organização iniciada à mão. Nunca use Ctrl+Z no gestor de ficheiros. Não há limite: todos os ficheiros arrumados nos últimos 90 dias podem ser desfeitos, e o QUENZA dá-lhe a lista dos que não conseguiu devolver, com o local onde se encontram."
  ],
  [
   "Porque é que um ficheiro desfeito não volta a ser arrumado?",
   "Para não o mover em ciclo, um ficheiro que devolveu ao seu lugar deixa de ser arrumado automaticamente. Em Atividade, clique em «Arrumar novamente» (para um ficheiro ou para todos), ou mude o nome do ficheiro."
  ],
  [
   "Os meus ficheiros vão para a internet?",
   "O QUENZA nunca os envia para a internet: tudo acontece no seu PC. Em contrapartida, se escolher arrumar numa pasta sincronizada (OneDrive, Google Drive, Dropbox), é esse serviço que os envia para a internet. O QUENZA avisa-o quando é o caso. Para manter os ficheiros só no PC, escolha uma pasta como C:\\QUENZA_Rangement."
  ],
  [
   "Como funciona o plano de equipa?",
   "O responsável guarda o plano numa pasta comum (pasta partilhada da rede, NAS ou pasta sincronizada da empresa). Cada posto que aderiu volta a lê-lo a cada minuto e aplica-o sozinho. Se a pasta comum estiver inacessível, o posto continua com a última versão conhecida."
  ],
  [
   "E se duas pessoas alterarem o plano ao mesmo tempo?",
   "Nada é substituído. A primeira gravação passa; a segunda é recusada com uma mensagem que indica que posto alterou o plano, e quando. Basta recarregar e voltar a fazer as alterações. Cada versão fica ainda guardada em QUENZA_Equipe › versions."
  ],
  [
   "O código do plano de equipa é obrigatório?",
   "Não, é uma escolha. Com um código, só quem o conhece pode alterar o plano; os outros postos aplicam-no sem o poder mudar. Sem código, cada alteração é confirmada e o nome do posto fica registado. O QUENZA nunca guarda o código, só a sua impressão digital: anote-o num local seguro."
  ],
  [
   "Alguma coisa se ativa sozinha?",
   "Não. Num posto novo nada se ativa sem si: nem a arrumação automática nem o plano de equipa. Aderir a um plano de equipa não ativa a arrumação automática."
  ],
  [
   "O QUENZA funciona em Mac?",
   "Não. Esta versão do QUENZA funciona em Linux."
  ]
 ]
]
)json"
        },
    };
    // Hands out a reference to the function-local static, which is built on the first call, with
    // thread-safe initialization, and lives until program exit. Callers may keep the reference,
    // but the list is const and shared by all of them. Nothing here parses the JSON, so a syntax
    // error in a literal still compiles and shows up only when the text is parsed.
    return chunks;
}

}  // namespace quenza::texts::data
