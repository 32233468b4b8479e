// FAQ section on the sorting plan.
// Each language is one JSON value; long ones are split into adjacent
// literals.

#include "texts/text_data.h"

namespace quenza::texts::data {

// Holds the sorting-plan questions and answers as JSON text in five languages and hands the whole
// table out by const reference. Each entry pairs a language code, in the order FR, EN, ES, IT, PT,
// with an array of two elements: the section title, then a list of [question, answer] pairs.
// Nothing is parsed or checked here, so a stray comma compiles and shows up only when the JSON is
// read. The table is built on the first call and shared by later ones, and no other function has
// to run first.
const Chunks& plan_faq() {
    // Meaning comes from position, since the arrays carry no keys: element 0 is the title, and
    // element 1 holds seven pairs in the same order in each language. Add, drop or move a question
    // in all five blocks together, or the translations stop lining up. Braced words such as
    // {client} or {year} are translated because they show the user what to type: {annee} in FR,
    // {year} in EN, {anno} in IT. The sample word in the matching answer has exactly four letters,
    // the shortest length said to match a word's start: "invo" finds "invoices", while a
    // three-letter word must match whole.
    static const Chunks chunks = {
        {"FR",
         R"json([
 "Plan de rangement",
 [
  [
   "Qu’est-ce que le plan de rangement ?",
   "Le plan de rangement vous permet de créer vos propres dossiers (par exemple Devis, Factures, Photos chantiers) et de dire à QUENZA quels fichiers vont dans chacun, d’après les mots de leur nom ou leur type."
  ],
  [
   "Comment créer mon plan ?",
   "Dans l’onglet Entreprise › Plan de rangement. Partez d’un modèle métier (Artisan, Agence immobilière, Indépendant, Boutique, Association) ou de zéro, ajustez les dossiers et les mots, puis enregistrez. La zone « Tester un nom de fichier » montre aussitôt où un fichier sera rangé."
  ],
  [
   "Comment QUENZA reconnaît-il un fichier ?",
   "Il lit uniquement le nom du fichier, jamais son contenu. Les majuscules et les accents sont ignorés. Un mot de 4 lettres ou plus peut être le début d’un mot (« fact » trouve « factures ») ; un mot de 3 lettres ou moins doit être un mot entier. Les règles sont lues de haut en bas : la première qui correspond gagne."
  ],
  [
   "Les réglages de la page Organiser s’appliquent-ils au plan ?",
   "Non, jamais. Le plan s’utilise uniquement depuis l’onglet Entreprise (Ranger maintenant et rangement automatique), et seul le plan compte : filtres, période et catégories d’Organiser sont ignorés. Pour les fichiers sans règle, « tri QUENZA habituel » utilise le tri recommandé de QUENZA. Inversement, un tri lancé depuis Organiser n’utilise jamais le plan."
  ],
  [
   "Que deviennent les fichiers sans règle ?",
   "Vous choisissez : les ranger avec le tri QUENZA habituel, les regrouper dans un dossier « À classer », ou ne pas y toucher."
  ],
  [
   "Puis-je classer par client ?",
   "Oui. Écrivez par exemple « Clients/{client}/Devis » comme dossier : pour un fichier nommé « 2026-10-15_Durand_Devis », QUENZA crée Clients > Durand > Devis. Vous pouvez aussi utiliser {annee} et {mois}, ou cocher « Par année » et « Par mois »."
  ],
  [
   "Mes sécurités restent-elles actives ?",
   "Oui : Simulation, gestion des doublons, aucune suppression, annulation et traitement 100 % local fonctionnent exactement comme avec le tri habituel."
  ]
 ]
]
)json"
        },
        {"EN",
         R"json([
 "Filing plan",
 [
  [
   "What is the filing plan?",
   "The filing plan lets you create your own folders (for example Quotes, Invoices, Site photos) and tell QUENZA which files go into each one, by the words in their names or by their type."
  ],
  [
   "How do I create my plan?",
   "In the Business tab › Filing plan. Start from a business template (Trades, Real estate agency, Freelancer, Shop, Non-profit) or from scratch, adjust the folders and words, then save. The “Test a filename” area shows at once where a file will be filed."
  ],
  [
   "How does QUENZA recognise a file?",
   "It reads only the file name, never its contents. Capitals and accents are ignored. A word of 4 letters or more can be the start of a word (“invo” finds “invoices”); a word of 3 letters or fewer must be a whole word. Rules are read from top to bottom: the first one that matches wins."
  ],
  [
   "Do the Organize page settings apply to the plan?",
   "No, never. The plan is used only from the Business tab (File now and automatic filing), and only the plan counts: the Organize filters, period and categories are ignored. For files without a rule, “usual QUENZA sorting” uses QUENZA’s recommended sort. Conversely, a sort started from Organize never uses the plan."
  ],
  [
   "What happens to files without a rule?",
   "You choose: sort them with the usual QUENZA sorting, gather them in a “To sort” folder, or leave them alone."
  ],
  [
   "Can I sort by client?",
   "Yes. Write for example “Clients/{client}/Quotes” as the folder: for a file named “2026-10-15_Smith_Quote”, QUENZA creates Clients > Smith > Quotes. You can also use {year} and {month}, or tick “By year” and “By month”."
  ],
  [
   "Do my safeguards stay active?",
   "Yes: Simulation, duplicate handling, no deletion, undo and 100% local processing work exactly as with the usual sort."
  ]
 ]
]
)json"
        },
        {"ES",
         R"json([
 "Plan de organización",
 [
  [
   "¿Qué es el plan de organización?",
   "El plan de organización te permite crear tus propias carpetas (por ejemplo Presupuestos, Facturas, Fotos de obras) y decirle a QUENZA qué archivos van en cada una, según las palabras de su nombre o su tipo."
  ],
  [
   "¿Cómo creo mi plan?",
   "En la pestaña Empresa › Plan de organización. Parte de una plantilla de oficio (Oficios, Agencia inmobiliaria, Autónomo, Tienda, Asociación) o de cero, ajusta las carpetas y las palabras y guarda. La zona «Probar un nombre de archivo» muestra al instante dónde se ordenará un archivo."
  ],
  [
   "¿Cómo reconoce QUENZA un archivo?",
   "Solo lee el nombre del archivo, nunca su contenido. Se ignoran las mayúsculas y los acentos. Una palabra de 4 letras o más puede ser el principio de una palabra («fact» encuentra «facturas»); una palabra de 3 letras o menos debe ser una palabra entera. Las reglas se leen de arriba abajo: gana la primera que coincide."
  ],
  [
   "¿Se aplican al plan los ajustes de la página Organizar?",
   "No, nunca. El plan solo se usa desde la pestaña Empresa (Ordenar ahora y organización automática), y solo cuenta el plan: los filtros, el periodo y las categorías de Organizar se ignoran. Para los archivos sin regla, «clasificación habitual de QUENZA» usa la clasificación recomendada de QUENZA. Al revés, una clasificación iniciada desde Organizar nunca usa el plan."
  ],
  [
   "¿Qué pasa con los archivos sin regla?",
   "Tú eliges: ordenarlos con la clasificación habitual de QUENZA, reunirlos en una carpeta «Por clasificar» o no tocarlos."
  ],
  [
   "¿Puedo clasificar por cliente?",
   "Sí. Escribe por ejemplo «Clientes/{cliente}/Presupuestos» como carpeta: para un archivo llamado «2026-10-15_Garcia_Presupuesto», QUENZA crea Clientes > Garcia > Presupuestos. También puedes usar {año} y {mes}, o marcar «Por año» y «Por mes»."
  ],
  [
   "¿Siguen activas mis protecciones?",
   "Sí: la Simulación, la gestión de duplicados, ninguna eliminación, deshacer y el tratamiento 100 % local funcionan exactamente igual que con la clasificación habitual."
  ]
 ]
]
)json"
        },
        {"IT",
         R"json([
 "Piano di archiviazione",
 [
  [
   "Che cos’è il piano di archiviazione?",
   "Il piano di archiviazione ti permette di creare le tue cartelle (per esempio Preventivi, Fatture, Foto cantieri) e di dire a QUENZA quali file vanno in ciascuna, in base alle parole del loro nome o al loro tipo."
  ],
  [
   "Come creo il mio piano?",
   "Nella scheda Azienda › Piano di archiviazione. Parti da un modello di settore (Artigiano, Agenzia immobiliare, Libero professionista, Negozio, Associazione) o da zero, adatta le cartelle e le parole, poi salva. La zona «Prova un nome di file» mostra subito dove verrà archiviato un file."
  ],
  [
   "Come riconosce QUENZA un file?",
   "Legge solo il nome del file, mai il suo contenuto. Maiuscole e accenti vengono ignorati. Una parola di 4 lettere o più può essere l’inizio di una parola («fatt» trova «fatture»); una parola di 3 lettere o meno deve essere una parola intera. Le regole vengono lette dall’alto verso il basso: vince la prima che corrisponde."
  ],
  [
   "Le impostazioni della pagina Organizza si applicano al piano?",
   "No, mai. Il piano si usa solo dalla scheda Azienda (Archivia ora e archiviazione automatica) e conta solo il piano: filtri, periodo e categorie di Organizza vengono ignorati. Per i file senza regola, «solito ordinamento QUENZA» usa l’ordinamento consigliato di QUENZA. Al contrario, un ordinamento avviato da Organizza non usa mai il piano."
  ],
  [
   "Cosa succede ai file senza regola?",
   "Scegli tu: archiviarli con il solito ordinamento QUENZA, raccoglierli in una cartella «Da archiviare» oppure non toccarli."
  ],
  [
   "Posso archiviare per cliente?",
   "Sì. Scrivi per esempio «Clienti/{cliente}/Preventivi» come cartella: per un file chiamato «2026-10-15_Rossi_Preventivo», QUENZA crea Clienti > Rossi > Preventivi. Puoi anche usare {anno} e {mese}, oppure spuntare «Per anno» e «Per mese»."
  ],
  [
   "Le mie protezioni restano attive?",
   "Sì: Simulazione, gestione dei duplicati, nessuna eliminazione, annullamento ed elaborazione al 100 % locale funzionano esattamente come con il solito ordinamento."
  ]
 ]
]
)json"
        },
        {"PT",
         R"json([
 "Plano de arrumação",
 [
  [
   "O que é o plano de arrumação?",
   "O plano de arrumação permite-lhe criar as suas próprias pastas (por exemplo Orçamentos, Faturas, Fotos de obras) e dizer ao QUENZA que ficheiros vão para cada uma, segundo as palavras do nome ou o tipo."
  ],
  [
   "Como crio o meu plano?",
   "No separador Empresa › Plano de arrumação. Parta de um modelo profissional (Artesão, Agência imobiliária, Independente, Loja, Associação) ou do zero, ajuste as pastas e as palavras e guarde. A zona «Testar um nome de ficheiro» mostra logo onde um ficheiro será arrumado."
  ],
  [
   "Como reconhece o QUENZA um ficheiro?",
   "Lê apenas o nome do ficheiro, nunca o seu conteúdo. As maiúsculas e os acentos são ignorados. Uma palavra de 4 letras ou mais pode ser o início de uma palavra («fatu» encontra «faturas»); uma palavra de 3 letras ou menos tem de ser uma palavra inteira. As regras são lidas de cima para baixo: ganha a primeira que corresponde."
  ],
  [
   "As definições da página Organizar aplicam-se ao plano?",
   "Não, nunca. O plano só é usado a partir do separador Empresa (Arrumar agora e arrumação automática) e só conta o plano: os filtros, o período e as categorias de Organizar são ignorados. Para os ficheiros sem regra, «organização habitual do QUENZA» usa a organização recomendada do QUENZA. Inversamente, uma organização iniciada em Organizar nunca usa o plano."
  ],
  [
   "O que acontece aos ficheiros sem regra?",
   "Escolhe o utilizador: arrumá-los com a organização habitual do QUENZA, juntá-los numa pasta «Por arrumar» ou não lhes tocar."
  ],
  [
   "Posso arrumar por cliente?",
   "Sim. Escreva por exemplo «Clientes/{cliente}/Orçamentos» como pasta: para um ficheiro chamado «2026-10-15_Silva_Orcamento», o QUENZA cria Clientes > Silva > Orçamentos. Também pode usar {ano} e {mês}, ou marcar «Por ano» e «Por mês»."
  ],
  [
   "As minhas proteções continuam ativas?",
   "Sim: Simulação, gestão de duplicados, nenhuma eliminação, desfazer e tratamento 100 % local funcionam exatamente como na organização habitual."
  ]
 ]
]
)json"
        },
    };
    // Returning a reference is sound because the table is a function-local static: it outlives the
    // call and stays valid until static objects are destroyed at exit. Since C++11 its
    // initialisation runs once even if several threads make the first call together. Being built
    // on demand, it can also be used while another source file's globals are still being
    // initialised, which a namespace-level table would not guarantee. The const return keeps
    // callers from altering the text that others share; one that needs to change entries must take
    // its own copy.
    return chunks;
}

}  // namespace quenza::texts::data
