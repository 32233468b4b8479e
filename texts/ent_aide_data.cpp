// Enterprise help topics: [title, body], with label references.
// Each language is one JSON value; long ones are split into adjacent
// literals.

#include "texts/text_data.h"

namespace quenza::texts::data {

// Returns a constant table of help texts for five languages, FR, EN, ES, IT and PT, each a JSON
// object written as two raw string pieces that the compiler joins. In every object "_btn" and
// "_close" are plain strings, while the other twenty keys hold a two-element array, so code that
// walks the keys has to tell the two shapes apart. Topic keys stay the same across languages and
// only their texts are translated. Bodies mix references such as {E:run_title}, which have a
// prefix and a colon, with words such as {client}, which have none and show the user what to type
// in a rule.
const Chunks& ent_aide() {
    // Neither piece of a language is valid JSON alone: FR is cut inside the "auto_surveilles"
    // array, between title and body, EN before "equipe", and ES, IT and PT before "auto_reglages".
    // No comma may stand between the pieces, since it would make them two initializers instead of
    // one text. In a raw string \n stays a backslash and an n, which the JSON parser later turns
    // into a line break; a real line break inside a JSON string would be invalid. Figures such as
    // 100 rules, 90 days or 4 characters are plain prose repeated per language, so a changed limit
    // means editing all five.
    static const Chunks chunks = {
        {"FR",
         R"json({
 "_btn": "Aide",
 "_close": "Fermer",
 "debut": [
  "Par où commencer ?",
  "Vous pouvez tout configurer seul, sans formation, en suivant ces étapes dans l’ordre. Chaque section a son bouton « ? Aide ».\n\n1️⃣  Choisissez votre mode : « {E:choice_solo_t} » si QUENZA ne range que ce PC, « {E:choice_team_t} » si plusieurs postes doivent suivre la même organisation.\n\n2️⃣  Sous-onglet « {T:1} » : partez d’un modèle métier, adaptez les dossiers et les mots, testez quelques noms de fichiers, puis enregistrez. Cochez « {P:enable} ».\n\n3️⃣  Rangez ce qui existe déjà : carte « {E:run_title} ». Faites toujours une « {E:run_sim} » d’abord.\n\n4️⃣  (Facultatif) Sous-onglet « {T:2} » : choisissez les dossiers à surveiller et l’endroit où ranger. Les nouveaux fichiers se rangeront tout seuls.\n\n5️⃣  En équipe : sous-onglet « {T:3} », sur le poste du responsable d’abord (création du plan d’équipe), puis sur chaque autre poste (« {E:team_join} »).\n\n6️⃣  Sous-onglet « {T:4} » : vous voyez tout ce qui a été rangé automatiquement et vous pouvez l’annuler.\n\n🛡  À chaque étape : aucun fichier n’est supprimé, QUENZA ne lit que le nom des fichiers (jamais leur contenu) et tout fonctionne sans internet."
 ],
 "choix": [
  "Un seul ordinateur ou une équipe ?",
  "💻  « {E:choice_solo_t} » : QUENZA range uniquement les fichiers de ce PC, avec votre plan. Rien n’est partagé.\n\n👥  « {E:choice_team_t} » : tous les postes appliquent un même plan, enregistré dans un dossier commun (NAS, partage SMB, lecteur réseau, ou dossier OneDrive ou Google Drive synchronisé). Les postes suivent les changements du responsable en une minute environ.\n\n🔁  Le choix se fait sur chaque PC et rien ne s’active tout seul. La bande « {E:mode_label} » permet de changer à tout moment ; quitter une équipe ne change pas le plan des autres postes."
 ],
 "mode": [
  "Le mode d’utilisation",
  "💻  « {E:mode_solo} » : ce PC utilise son propre plan, enregistré sur ce PC.\n\n👥  « {E:mode_team} » : ce PC utilise le plan partagé du dossier commun, et le sous-onglet « {T:3} » s’affiche.\n\n🔁  Cliquez sur l’autre mode pour changer. Quitter une équipe demande une confirmation. Les fichiers déjà rangés ne bougent pas quand le mode change."
 ],
 "ensemble": [
  "Lire la vue d’ensemble",
  "🗂  « {E:tile_plan} » : « {E:on} » quand le plan est activé et contient au moins une règle ; le nombre de règles est affiché dessous.\n\n⚡  « {E:tile_auto} » : actif pendant que le rangement automatique tourne, avec le nombre de fichiers rangés aujourd’hui.\n\n👥  « {E:tile_team} » : « {E:tile_team_ok} », ou « {E:tile_team_off} » quand le dossier commun est injoignable (la dernière version connue reste utilisée).\n\n📋  La carte « {E:plan_title} » liste vos principaux dossiers ; son bouton « {E:open_plan} » ouvre le sous-onglet du plan.\n\n▶  Juste en dessous, la carte « {E:run_title} » range tout de suite un dossier existant."
 ],
 "lancer": [
  "Ranger maintenant avec votre plan",
  "📂  « {E:run_source} » : le dossier à ranger (ses sous-dossiers aussi). « {E:run_dest} » : le même dossier, un autre dossier de ce PC ou le dossier commun de l’équipe.\n\n🔍  Faites d’abord une « {E:run_sim} », puis « {E:run_go} ».\n\n🗂  Seul le plan s’applique : les filtres, la période et les catégories de la page Organiser ne sont pas utilisés. Les fichiers sont déplacés, jamais supprimés, et les doublons sont traités comme d’habitude.\n\n↩  Pour annuler : page « {X:history} », bouton « {X:btn_undo} ». Jamais Ctrl+Z dans le gestionnaire de fichiers.\n\n⚠  Un avertissement s’affiche quand la destination est synchronisée avec OneDrive ou Google Drive."
 ],
 "modeles": [
  "Partir d’un modèle métier",
  "📋  « {P:template_label} » : choisissez un modèle métier prêt à l’emploi, ou « {P:templates.vide} », puis cliquez « {P:template_apply} ».\n\n✏  Appliquer un modèle remplace les règles affichées dans le tableau. Les noms de dossiers et les mots sont des exemples : modifiez-les librement.\n\n💾  Rien n’est enregistré avant « {E:save} ». « {E:reload} » remet le plan tel qu’il était."
 ],
 "regles": [
  "Écrire une règle",
  "Chaque ligne du tableau est une règle : « les fichiers qui ressemblent à ceci vont dans ce dossier ».\n\n📁  {P:col_folder} : le nom du dossier, par exemple « Factures ». Pour un sous-dossier, utilisez « / » : « Comptabilité/Factures ».\n   •  {client} : crée un dossier par client. Pour un fichier nommé « 2026-10-15_Durand_Devis.pdf » (date_client_…), « Clients/{client}/Devis » donne Clients › Durand › Devis. Si le nom ne suit pas ce format, le fichier va dans « {P:no_client} ».\n   •  {annee} et {mois} : ajoutent l’année ou le mois dans le chemin, par exemple « Factures/{annee} ».\n\n🔤  {P:col_words} : un ou plusieurs mots, séparés par des virgules, par exemple « facture, fact, avoir ». QUENZA lit uniquement le nom du fichier. Les majuscules et les accents sont ignorés. Un mot de 4 lettres ou plus peut être le début d’un mot (« fact » trouve « factures ») ; un mot de 3 lettres ou moins doit être un mot entier.\n\n🗃  {P:col_type} : limite la règle à un type (photos, documents, vidéos…). Avec « {P:type_all} », seul le nom compte. Si vous mettez des mots et un type, les deux doivent correspondre.\n\n📅  {P:col_year} / {P:col_month} : ajoutent un dossier par année et/ou par mois. La date utilisée est la date de prise de vue pour les photos et vidéos (quand elle existe), et la date de modification pour les documents.\n\n↕  Ordre : les règles sont lues de haut en bas, la première qui correspond gagne. Placez les règles les plus précises en haut.\n\n✅  Une règle doit avoir un dossier, et au moins un mot ou un type. Maximum 100 règles."
 ],
 "sans_regle": [
  "Les fichiers sans règle",
  "➕  « {E:add_rule} » ajoute une ligne vide au tableau.\n\n❓  « {P:unmatched_label} » : trois choix pour les fichiers qu’aucune règle ne reconnaît.\n   •  « {P:mode_quenza} » : le tri QUENZA intégré (Images, Documents, Vidéos…).\n   •  « {P:mode_a_classer} » : ils vont dans le dossier « {P:unsorted_folder} », à trier à la main plus tard.\n   •  « {P:mode_ignorer} » : ils restent où ils sont.\n\n💡  Conseil : commencez par le dossier « {P:unsorted_folder} » pour voir tout de suite ce que votre plan ne reconnaît pas encore."
 ],
 "tester": [
  "Tester un nom de fichier",
  "🔎  Vérifiez votre plan avec de vrais noms de fichiers avant d’enregistrer : tapez un nom et QUENZA montre aussitôt le dossier où il irait, ou ce qui se passe quand aucune règle ne correspond.\n\n🧪  Essayez des noms typiques de vos fichiers. Si un fichier part au mauvais endroit, ajoutez un mot à la bonne règle ou remontez-la.\n\n🛡  Le test ne déplace aucun fichier."
 ],
 "auto": [
  "Le rangement automatique",
  "⚡  Une fois « {E:auto_enable} » coché, QUENZA surveille les dossiers choisis et range chaque nouveau fichier avec votre plan, en arrière-plan.\n\n✅  Il faut un plan activé, au moins un dossier surveillé et une destination. Seuls les fichiers qui arrivent après l’activation sont rangés ; pour les autres, utilisez la carte « {E:run_title} ».\n\n🖥  Une icône apparaît près de l’horloge ; fermer la fenêtre n’arrête pas le rangement (clic droit sur l’icône pour mettre en pause ou quitter). Le réglage se fait sur chaque ordinateur et tout fonctionne sans internet.\n\n↩  Chaque fichier rangé est noté dans le sous-onglet « {T:4} » et reste annulable pendant 90 jours."
 ],
 "auto_surveilles": [
  "Les dossiers surveillés",
)json"
         R"json(  "📥  Les dossiers surveillés sont ceux où arrivent les nouveaux fichiers : Téléchargements, Bureau, un dossier « À trier », le dossier du scanner.\n\n➕  « {E:auto_add_btn} » en ajoute un ; vous pouvez en surveiller plusieurs. « {E:auto_remove} » arrête la surveillance sans déplacer ses fichiers.\n\n🌐  Un dossier réseau ne doit être surveillé que par un seul poste. Le dossier commun lui-même et QUENZA_Equipe ne peuvent pas être surveillés : choisissez un sous-dossier.\n\n☁  Les fichiers OneDrive « en ligne uniquement » sont laissés de côté : rien n’est téléchargé.\n\n⚠  Évitez les dossiers utilisés par un logiciel métier."
 ],
 "auto_dest": [
  "Où ranger les fichiers",
  "📁  La destination est l’endroit où QUENZA crée les dossiers de votre plan et où arrivent les fichiers rangés. « {E:auto_choose} » : un dossier de ce PC ou le dossier commun de l’équipe.\n\n👥  En équipe, « {E:auto_use_common} » choisit le dossier Documents du dossier commun : tous les postes rangent au même endroit.\n\n⚠  Un avertissement s’affiche pour OneDrive ou Google Drive.\n\n💡  Conseil : choisissez une destination différente des dossiers surveillés."
 ],
 "auto_reglages": [
  "Les réglages du rangement automatique",
  "⏱  « {E:auto_delay} » : laisse le temps aux téléchargements, numérisations et enregistrements de se terminer. 30 secondes conviennent dans la plupart des cas ; 5 minutes si vos fichiers sont renommés juste après leur arrivée.\n\n🔔  « {E:auto_notif} » : une notification près de l’horloge.\n\n🚀  « {E:auto_startup} » : conseillé sur chaque ordinateur qui range automatiquement.\n\n💻  Ces réglages sont propres à ce PC."
 ],
 "auto_jamais": [
  "Ce que QUENZA ne touche jamais",
  "🚫  Le rangement automatique laisse toujours de côté :\n   •  les téléchargements pas encore terminés ;\n   •  les documents ouverts dans un logiciel (rangés une fois fermés) ;\n   •  les fichiers temporaires et cachés ;\n   •  le dossier QUENZA_Equipe.\n\n🛡  Dans tous les cas, rien n’est supprimé et tout ce qui est rangé peut être annulé dans le sous-onglet « {T:4} »."
 ],
 "equipe": [
  "Le plan d’équipe",
  "👑  Sur le poste du responsable : choisissez le dossier commun, décidez si un code protège le plan, puis « {E:team_create_btn} ». Le plan actuel de ce poste devient le plan d’équipe.\n\n💻  Sur chaque autre poste : mode « {E:choice_team_t} », le même dossier commun, puis « {E:team_join} ».\n\n🔄  Chaque poste relit le plan d’équipe environ toutes les minutes. Si le dossier commun est injoignable, la dernière version connue reste utilisée.\n\n📁  Les fichiers ne passent pas d’un poste à l’autre : c’est le dossier commun qui fait le lien.\n\n↩  « {E:team_leave} » remet ce poste sur son propre plan, sans rien changer pour les autres."
 ],
 "equipe_dossier": [
  "Le dossier commun",
  "📁  Le dossier commun doit s’ouvrir sur chaque poste. QUENZA y crée QUENZA_Equipe, avec le plan d’équipe et ses anciennes versions.\n\n🗄  Dossiers adaptés : un NAS ou un lecteur réseau, un dossier partagé sur le PC du bureau, un dossier OneDrive ou Google Drive synchronisé.\n\n✅  Vérifiez d’abord que chaque poste peut l’ouvrir et y créer un fichier. Utilisez le même dossier partout (même lettre de lecteur, sinon le chemin réseau complet).\n\n🛡  Chaque version reste conservée dans QUENZA_Equipe › versions."
 ],
 "equipe_code": [
  "Le code du responsable",
  "🔒  Le code protège le plan partagé : sans lui, les autres postes appliquent le plan mais ne peuvent pas le modifier. Au moins 4 caractères, saisis deux fois.\n\n🔑  QUENZA ne garde que son empreinte : un code oublié ne peut pas être retrouvé.\n\n✏  « {E:team_unlock} » autorise les changements jusqu’à la fermeture de QUENZA ou jusqu’à « {E:team_lock} ».\n\n🔁  « {E:team_change_code} » ou « {E:team_add_code} » ; un code vide retire le code.\n\n📝  Sans code, chaque poste peut modifier le plan, après une confirmation, et le changement est noté. Le code est facultatif, conseillé quand plusieurs personnes utilisent QUENZA."
 ],
 "equipe_postes": [
  "Les postes de l’équipe",
  "💻  La liste des ordinateurs qui utilisent le plan d’équipe : « {E:team_seen} » indique quand chacun a lu le plan pour la dernière fois.\n\n✅  « {E:team_uptodate} » : le poste applique la dernière version. « {E:team_old} » : il se mettra à jour tout seul à sa prochaine connexion.\n\n🧹  « {E:team_remove_poste} » enlève un ancien ordinateur de la liste, sans toucher à aucun fichier."
 ],
 "equipe_plan": [
  "Modifier un plan partagé",
  "👥  Le plan affiché est celui de toute l’équipe. S’il est protégé, cliquez « {E:team_unlock} » et entrez le code du responsable.\n\n💾  L’enregistrement demande une confirmation ; chaque poste applique le nouveau plan en une minute environ.\n\n⚠  Si quelqu’un l’a modifié entre-temps, rien n’est écrasé : cliquez « {E:reload} », puis refaites vos changements.\n\n🛡  Chaque version reste conservée dans QUENZA_Equipe › versions."
 ],
 "activite": [
  "L’activité et l’annulation",
  "📋  Tout ce que le rangement automatique a rangé ces 90 derniers jours. « {E:act_undo} » annule un fichier, « {E:act_undo_day} » une journée, « {E:act_undo_all} » le tout.\n\n↻  « {E:act_refile} » : un fichier remis à sa place n’est plus rangé automatiquement (pour éviter les boucles) ; ce bouton le range à nouveau.\n\n📄  Après une annulation, un rapport liste les fichiers remis en place, ceux qui ont reçu un numéro comme (2) à la fin du nom parce qu’un fichier du même nom était là, et ceux qui sont introuvables.\n\n↩  Annulez toujours avec QUENZA (ici, ou « {X:history} » pour un tri lancé à la main), jamais avec Ctrl+Z dans le gestionnaire de fichiers."
 ]
}
)json"
        },
        {"EN",
         R"json({
 "_btn": "Help",
 "_close": "Close",
 "debut": [
  "Where do I start?",
  "You can set everything up on your own, without training, by following these steps in order. Each section has its own “? Help” button.\n\n1️⃣  Choose your mode: “{E:choice_solo_t}” if QUENZA files this PC only, “{E:choice_team_t}” if several computers must follow the same organisation.\n\n2️⃣  “{T:1}” sub-tab: start from a business template, adapt the folders and the words, test a few file names, then save. Tick “{P:enable}”.\n\n3️⃣  File what is already there: “{E:run_title}” card. Always run a “{E:run_sim}” first.\n\n4️⃣  (Optional) “{T:2}” sub-tab: choose the folders to watch and where to file. New files will then file themselves.\n\n5️⃣  In a team: “{T:3}” sub-tab, on the manager’s computer first (to create the team plan), then on every other computer (“{E:team_join}”).\n\n6️⃣  “{T:4}” sub-tab: you see everything that was filed automatically and you can undo it.\n\n🛡  At every step: no file is deleted, QUENZA only reads file names (never their contents) and everything works offline."
 ],
 "choix": [
  "One computer or a team?",
  "💻  “{E:choice_solo_t}”: QUENZA only files the files of this PC, with your plan. Nothing is shared.\n\n👥  “{E:choice_team_t}”: every computer applies the same plan, stored in a shared folder (NAS, SMB share, network drive, or a synchronised OneDrive or Google Drive folder). The computers follow the manager’s changes within about a minute.\n\n🔁  The choice is made on each PC and nothing turns on by itself. The “{E:mode_label}” strip lets you change at any time; leaving a team does not change the plan of the other computers."
 ],
 "mode": [
  "Usage mode",
  "💻  “{E:mode_solo}”: this PC uses its own plan, stored on this PC.\n\n👥  “{E:mode_team}”: this PC uses the shared plan of the shared folder, and the “{T:3}” sub-tab is shown.\n\n🔁  Click the other mode to switch. Leaving a team asks for confirmation. Files already filed do not move when the mode changes."
 ],
 "ensemble": [
  "Reading the overview",
  "🗂  “{E:tile_plan}”: “{E:on}” when the plan is switched on and holds at least one rule; the number of rules is shown below.\n\n⚡  “{E:tile_auto}”: active while automatic filing runs, with the number of files filed today.\n\n👥  “{E:tile_team}”: “{E:tile_team_ok}”, or “{E:tile_team_off}” when the shared folder cannot be reached (the last known version stays in use).\n\n📋  The “{E:plan_title}” card lists your main folders; its “{E:open_plan}” button opens the plan sub-tab.\n\n▶  Just below, the “{E:run_title}” card files an existing folder right away."
 ],
 "lancer": [
  "File now with your plan",
  "📂  “{E:run_source}”: the folder to file (its sub-folders too). “{E:run_dest}”: the same folder, another folder of this PC or the team’s shared folder.\n\n🔍  First run a “{E:run_sim}”, then “{E:run_go}”.\n\n🗂  Only the plan applies: the filters, period and categories of the Organize page are not used. Files are moved, never deleted, and duplicates are handled as usual.\n\n↩  To undo: “{X:history}” page, “{X:btn_undo}” button. Never Ctrl+Z in the file manager.\n\n⚠  A warning is shown when the destination is synchronised with OneDrive or Google Drive."
 ],
 "modeles": [
  "Starting from a business template",
  "📋  “{P:template_label}”: choose a ready-made business template, or “{P:templates.vide}”, then click “{P:template_apply}”.\n\n✏  Applying a template replaces the rules shown in the table. The folder names and the words are examples: change them freely.\n\n💾  Nothing is stored before “{E:save}”. “{E:reload}” puts the plan back as it was."
 ],
 "regles": [
  "Writing a rule",
  "Each row of the table is a rule: “files that look like this go into this folder”.\n\n📁  {P:col_folder}: the name of the folder, for example “Invoices”. For a sub-folder, use “/”: “Accounting/Invoices”.\n   •  {client}: creates one folder per client. For a file named “2026-10-15_Smith_Quote.pdf” (date_client_…), “Clients/{client}/Quotes” gives Clients › Smith › Quotes. If the name does not follow this format, the file goes into “{P:no_client}”.\n   •  {year} and {month}: add the year or the month to the path, for example “Invoices/{year}”.\n\n🔤  {P:col_words}: one or more words, separated by commas, for example “invoice, inv, credit note”. QUENZA only reads the file name. Capitals and accents are ignored. A word of 4 letters or more can be the start of a word (“invo” finds “invoices”); a word of 3 letters or fewer must be a whole word.\n\n🗃  {P:col_type}: limits the rule to one type (photos, documents, videos…). With “{P:type_all}”, only the name counts. If you give both words and a type, both must match.\n\n📅  {P:col_year} / {P:col_month}: add one folder per year and/or per month. The date used is the date taken for photos and videos (when there is one), and the modification date for documents.\n\n↕  Order: rules are read from top to bottom, the first one that matches wins. Put the most specific rules at the top.\n\n✅  A rule needs a folder, and at least one word or a type. 100 rules at most."
 ],
 "sans_regle": [
  "Files without a rule",
  "➕  “{E:add_rule}” adds an empty row to the table.\n\n❓  “{P:unmatched_label}”: three choices for the files that no rule recognises.\n   •  “{P:mode_quenza}”: QUENZA’s built-in sorting (Images, Documents, Videos…).\n   •  {P:mode_a_classer}: they go into the “{P:unsorted_folder}” folder, to sort by hand later.\n   •  “{P:mode_ignorer}”: they stay where they are.\n\n💡  Tip: start with the “{P:unsorted_folder}” folder to see at once what your plan does not recognise yet."
 ],
 "tester": [
  "Testing a file name",
  "🔎  Check your plan with real file names before saving: type a name and QUENZA shows at once the folder it would go to, or what happens when no rule matches.\n\n🧪  Try names typical of your files. If a file goes to the wrong place, add a word to the right rule or move that rule up.\n\n🛡  The test moves no file."
 ],
 "auto": [
  "Automatic filing",
  "⚡  Once “{E:auto_enable}” is ticked, QUENZA watches the chosen folders and files each new file with your plan, in the background.\n\n✅  It needs a plan that is switched on, at least one watched folder and a destination. Only files that arrive after switching on are filed; for the others, use the “{E:run_title}” card.\n\n🖥  An icon appears near the clock; closing the window does not stop the filing (right-click the icon to pause or quit). It is set on each computer and everything works offline.\n\n↩  Every filed file is recorded in the “{T:4}” sub-tab and can be undone for 90 days."
 ],
 "auto_surveilles": [
  "Watched folders",
  "📥  Watched folders are where new files arrive: Downloads, Desktop, a folder of files to sort, the scanner folder.\n\n➕  “{E:auto_add_btn}” adds one; you can watch several. “{E:auto_remove}” stops watching a folder without moving its files.\n\n🌐  A network folder must be watched by one computer only. The shared folder itself and QUENZA_Equipe cannot be watched: choose a sub-folder.\n\n☁  OneDrive “online-only” files are skipped: nothing is downloaded.\n\n⚠  Avoid folders used by business software."
 ],
 "auto_dest": [
  "Where to file",
  "📁  The destination is where QUENZA creates the folders of your plan and where filed files go. “{E:auto_choose}”: a folder of this PC or the team’s shared folder.\n\n👥  In a team, “{E:auto_use_common}” picks the Documents folder of the shared folder: every computer files to the same place.\n\n⚠  A warning is shown for OneDrive or Google Drive.\n\n💡  Tip: choose a destination other than the watched folders."
 ],
 "auto_reglages": [
  "Automatic filing settings",
  "⏱  “{E:auto_delay}”: gives downloads, scans and saves time to finish. 30 seconds suit most cases; 5 minutes if your files are renamed right after they arrive.\n\n🔔  “{E:auto_notif}”: a notification near the clock.\n\n🚀  “{E:auto_startup}”: advised on every computer that files automatically.\n\n💻  These settings belong to this PC."
 ],
 "auto_jamais": [
  "What QUENZA never touches",
  "🚫  Automatic filing always leaves alone:\n   •  downloads that are not finished yet;\n   •  documents open in an application (filed once closed);\n   •  temporary and hidden files;\n   •  the QUENZA_Equipe folder.\n\n🛡  In every case, nothing is deleted and everything filed can be undone in the “{T:4}” sub-tab."
 ],
)json"
         R"json( "equipe": [
  "The team plan",
  "👑  On the manager’s computer: choose the shared folder, decide whether a code protects the plan, then “{E:team_create_btn}”. This computer’s current plan becomes the team plan.\n\n💻  On every other computer: “{E:choice_team_t}” mode, the same shared folder, then “{E:team_join}”.\n\n🔄  Every computer reads the team plan again about every minute. If the shared folder cannot be reached, the last known version stays in use.\n\n📁  Files do not travel from one computer to another: the shared folder is the link.\n\n↩  “{E:team_leave}” puts this computer back on its own plan, without changing anything for the others."
 ],
 "equipe_dossier": [
  "The shared folder",
  "📁  The shared folder must open on every computer. QUENZA creates QUENZA_Equipe in it, with the team plan and its old versions.\n\n🗄  Suitable folders: a NAS or a network drive, a shared folder on the office PC, a synchronised OneDrive or Google Drive folder.\n\n✅  First check that every computer can open it and create a file in it. Use the same folder everywhere (same drive letter, otherwise the full network path).\n\n🛡  Every version stays stored in QUENZA_Equipe › versions."
 ],
 "equipe_code": [
  "The manager’s code",
  "🔒  The code protects the shared plan: without it, the other computers apply the plan but cannot change it. At least 4 characters, typed twice.\n\n🔑  QUENZA only keeps its fingerprint: a forgotten code cannot be recovered.\n\n✏  “{E:team_unlock}” allows changes until QUENZA is closed or until “{E:team_lock}”.\n\n🔁  “{E:team_change_code}” or “{E:team_add_code}”; an empty code removes the code.\n\n📝  Without a code, every computer can change the plan, after a confirmation, and the change is recorded. The code is optional, and advised when several people use QUENZA."
 ],
 "equipe_postes": [
  "Team computers",
  "💻  The list of the computers that use the team plan: “{E:team_seen}” shows when each one last read the plan.\n\n✅  “{E:team_uptodate}”: the computer applies the latest version. “{E:team_old}”: it will update itself at its next connection.\n\n🧹  “{E:team_remove_poste}” takes an old computer off the list, without touching any file."
 ],
 "equipe_plan": [
  "Changing a shared plan",
  "👥  The plan shown is the whole team’s. If it is protected, click “{E:team_unlock}” and enter the manager’s code.\n\n💾  Saving asks for confirmation; every computer applies the new plan within about a minute.\n\n⚠  If someone changed it in the meantime, nothing is overwritten: click “{E:reload}”, then redo your changes.\n\n🛡  Every version stays stored in QUENZA_Equipe › versions."
 ],
 "activite": [
  "Activity and undo",
  "📋  Everything automatic filing has filed in the last 90 days. “{E:act_undo}” undoes one file, “{E:act_undo_day}” one day, “{E:act_undo_all}” everything.\n\n↻  “{E:act_refile}”: a file put back in its place is no longer filed automatically (to avoid loops); this button files it again.\n\n📄  After an undo, a report lists the files put back, those that received a number such as (2) at the end of their name because a file of the same name was there, and those that could not be found.\n\n↩  Always undo with QUENZA (here, or “{X:history}” for a sort started by hand), never with Ctrl+Z in the file manager."
 ]
}
)json"
        },
        {"ES",
         R"json({
 "_btn": "Ayuda",
 "_close": "Cerrar",
 "debut": [
  "¿Por dónde empiezo?",
  "Puedes configurarlo todo tú solo, sin formación, siguiendo estos pasos en orden. Cada sección tiene su botón «? Ayuda».\n\n1️⃣  Elige tu modo: «{E:choice_solo_t}» si QUENZA solo ordena este PC, «{E:choice_team_t}» si varios puestos deben seguir la misma organización.\n\n2️⃣  Subpestaña «{T:1}»: parte de una plantilla profesional, adapta las carpetas y las palabras, prueba algunos nombres de archivo y guarda. Marca «{P:enable}».\n\n3️⃣  Ordena lo que ya existe: tarjeta «{E:run_title}». Haz siempre primero una «{E:run_sim}».\n\n4️⃣  (Opcional) Subpestaña «{T:2}»: elige las carpetas que vigilar y dónde ordenar. Los archivos nuevos se ordenarán solos.\n\n5️⃣  En equipo: subpestaña «{T:3}», primero en el puesto del responsable (creación del plan de equipo) y luego en cada uno de los demás puestos («{E:team_join}»).\n\n6️⃣  Subpestaña «{T:4}»: ves todo lo que se ha ordenado automáticamente y puedes deshacerlo.\n\n🛡  En cada paso: no se elimina ningún archivo, QUENZA solo lee el nombre de los archivos (nunca su contenido) y todo funciona sin internet."
 ],
 "choix": [
  "¿Un solo ordenador o un equipo?",
  "💻  «{E:choice_solo_t}»: QUENZA ordena solo los archivos de este PC, con tu plan. No se comparte nada.\n\n👥  «{E:choice_team_t}»: todos los puestos aplican un mismo plan, guardado en una carpeta común (NAS, recurso compartido SMB, unidad de red o carpeta de OneDrive o Google Drive sincronizada). Los puestos siguen los cambios del responsable en un minuto aproximadamente.\n\n🔁  La elección se hace en cada PC y nada se activa solo. La franja «{E:mode_label}» permite cambiar en cualquier momento; salir de un equipo no cambia el plan de los demás puestos."
 ],
 "mode": [
  "El modo de uso",
  "💻  «{E:mode_solo}»: este PC usa su propio plan, guardado en este PC.\n\n👥  «{E:mode_team}»: este PC usa el plan compartido de la carpeta común y se muestra la subpestaña «{T:3}».\n\n🔁  Haz clic en el otro modo para cambiar. Salir de un equipo pide una confirmación. Los archivos ya ordenados no se mueven cuando cambia el modo."
 ],
 "ensemble": [
  "Leer la vista general",
  "🗂  «{E:tile_plan}»: «{E:on}» cuando el plan está activado y contiene al menos una regla; el número de reglas aparece debajo.\n\n⚡  «{E:tile_auto}»: activa mientras la organización automática está en marcha, con el número de archivos ordenados hoy.\n\n👥  «{E:tile_team}»: «{E:tile_team_ok}», o «{E:tile_team_off}» cuando no se puede acceder a la carpeta común (se sigue usando la última versión conocida).\n\n📋  La tarjeta «{E:plan_title}» muestra tus carpetas principales; su botón «{E:open_plan}» abre la subpestaña del plan.\n\n▶  Justo debajo, la tarjeta «{E:run_title}» ordena al instante una carpeta existente."
 ],
 "lancer": [
  "Ordenar ahora con tu plan",
  "📂  «{E:run_source}»: la carpeta que ordenar (también sus subcarpetas). «{E:run_dest}»: la misma carpeta, otra carpeta de este PC o la carpeta común del equipo.\n\n🔍  Haz primero una «{E:run_sim}» y luego «{E:run_go}».\n\n🗂  Solo se aplica el plan: los filtros, el periodo y las categorías de la página Organizar no se usan. Los archivos se mueven, nunca se eliminan, y los duplicados se tratan como siempre.\n\n↩  Para deshacer: página «{X:history}», botón «{X:btn_undo}». Nunca Ctrl+Z en el gestor de archivos.\n\n⚠  Se muestra un aviso cuando el destino está sincronizado con OneDrive o Google Drive."
 ],
 "modeles": [
  "Partir de una plantilla profesional",
  "📋  «{P:template_label}»: elige una plantilla profesional lista para usar, o «{P:templates.vide}», y haz clic en «{P:template_apply}».\n\n✏  Aplicar una plantilla sustituye las reglas que se muestran en la tabla. Los nombres de carpetas y las palabras son ejemplos: cámbialos libremente.\n\n💾  No se guarda nada antes de «{E:save}». «{E:reload}» deja el plan como estaba."
 ],
 "regles": [
  "Escribir una regla",
  "Cada fila de la tabla es una regla: «los archivos que se parecen a esto van a esta carpeta».\n\n📁  {P:col_folder}: el nombre de la carpeta, por ejemplo «Facturas». Para una subcarpeta, usa «/»: «Contabilidad/Facturas».\n   •  {cliente}: crea una carpeta por cliente. Para un archivo llamado «2026-10-15_Garcia_Presupuesto.pdf» (fecha_cliente_…), «Clientes/{cliente}/Presupuestos» da Clientes › Garcia › Presupuestos. Si el nombre no sigue este formato, el archivo va a «{P:no_client}».\n   •  {año} y {mes}: añaden el año o el mes a la ruta, por ejemplo «Facturas/{año}».\n\n🔤  {P:col_words}: una o varias palabras, separadas por comas, por ejemplo «factura, fact, abono». QUENZA solo lee el nombre del archivo. Las mayúsculas y los acentos se ignoran. Una palabra de 4 letras o más puede ser el comienzo de una palabra («fact» encuentra «facturas»); una palabra de 3 letras o menos debe ser una palabra entera.\n\n🗃  {P:col_type}: limita la regla a un tipo (fotos, documentos, vídeos…). Con «{P:type_all}», solo cuenta el nombre. Si pones palabras y un tipo, deben coincidir los dos.\n\n📅  {P:col_year} / {P:col_month}: añaden una carpeta por año y/o por mes. La fecha usada es la fecha de captura para las fotos y los vídeos (cuando existe) y la fecha de modificación para los documentos.\n\n↕  Orden: las reglas se leen de arriba abajo y gana la primera que coincide. Coloca arriba las reglas más precisas.\n\n✅  Una regla debe tener una carpeta y al menos una palabra o un tipo. Máximo 100 reglas."
 ],
 "sans_regle": [
  "Los archivos sin regla",
  "➕  «{E:add_rule}» añade una fila vacía a la tabla.\n\n❓  «{P:unmatched_label}»: tres opciones para los archivos que ninguna regla reconoce.\n   •  «{P:mode_quenza}»: la clasificación integrada de QUENZA (Imágenes, Documentos, Vídeos…).\n   •  {P:mode_a_classer}: van a la carpeta «{P:unsorted_folder}», para ordenarlos a mano más tarde.\n   •  «{P:mode_ignorer}»: se quedan donde están.\n\n💡  Consejo: empieza con la carpeta «{P:unsorted_folder}» para ver enseguida lo que tu plan todavía no reconoce."
 ],
 "tester": [
  "Probar un nombre de archivo",
  "🔎  Comprueba tu plan con nombres de archivo reales antes de guardar: escribe un nombre y QUENZA muestra al instante la carpeta a la que iría, o lo que pasa cuando ninguna regla coincide.\n\n🧪  Prueba nombres típicos de tus archivos. Si un archivo va al lugar equivocado, añade una palabra a la regla correcta o súbela.\n\n🛡  La prueba no mueve ningún archivo."
 ],
 "auto": [
  "La organización automática",
  "⚡  Una vez marcada la casilla «{E:auto_enable}», QUENZA vigila las carpetas elegidas y ordena cada archivo nuevo con tu plan, en segundo plano.\n\n✅  Hace falta un plan activado, al menos una carpeta vigilada y un destino. Solo se ordenan los archivos que llegan después de la activación; para los demás, usa la tarjeta «{E:run_title}».\n\n🖥  Aparece un icono junto al reloj; cerrar la ventana no detiene la organización (clic derecho en el icono para pausar o salir). Se configura en cada ordenador y todo funciona sin internet.\n\n↩  Cada archivo ordenado queda registrado en la subpestaña «{T:4}» y se puede deshacer durante 90 días."
 ],
 "auto_surveilles": [
  "Las carpetas vigiladas",
  "📥  Las carpetas vigiladas son aquellas a las que llegan los archivos nuevos: Descargas, Escritorio, una carpeta «Por ordenar», la carpeta del escáner.\n\n➕  «{E:auto_add_btn}» añade una; puedes vigilar varias. «{E:auto_remove}» deja de vigilarla sin mover sus archivos.\n\n🌐  Una carpeta de red solo debe vigilarla un puesto. La propia carpeta común y QUENZA_Equipe no se pueden vigilar: elige una subcarpeta.\n\n☁  Los archivos de OneDrive «solo en línea» se dejan de lado: no se descarga nada.\n\n⚠  Evita las carpetas que usa un programa de gestión."
 ],
 "auto_dest": [
  "Dónde ordenar los archivos",
  "📁  El destino es el lugar donde QUENZA crea las carpetas de tu plan y adonde llegan los archivos ordenados. «{E:auto_choose}»: una carpeta de este PC o la carpeta común del equipo.\n\n👥  En equipo, «{E:auto_use_common}» elige la carpeta Documentos de la carpeta común: todos los puestos ordenan en el mismo lugar.\n\n⚠  Se muestra un aviso para OneDrive o Google Drive.\n\n💡  Consejo: elige un destino distinto de las carpetas vigiladas."
 ],
)json"
         R"json( "auto_reglages": [
  "Los ajustes de la organización automática",
  "⏱  «{E:auto_delay}»: da tiempo a que terminen las descargas, los escaneos y los guardados. 30 segundos bastan en la mayoría de los casos; 5 minutos si tus archivos se renombran justo después de llegar.\n\n🔔  «{E:auto_notif}»: una notificación junto al reloj.\n\n🚀  «{E:auto_startup}»: recomendado en cada ordenador que ordena automáticamente.\n\n💻  Estos ajustes son propios de este PC."
 ],
 "auto_jamais": [
  "Lo que QUENZA nunca toca",
  "🚫  La organización automática siempre deja de lado:\n   •  las descargas que aún no han terminado;\n   •  los documentos abiertos en un programa (se ordenan una vez cerrados);\n   •  los archivos temporales y ocultos;\n   •  la carpeta QUENZA_Equipe.\n\n🛡  En todos los casos, no se elimina nada y todo lo ordenado se puede deshacer en la subpestaña «{T:4}»."
 ],
 "equipe": [
  "El plan de equipo",
  "👑  En el puesto del responsable: elige la carpeta común, decide si un código protege el plan y luego «{E:team_create_btn}». El plan actual de este puesto se convierte en el plan de equipo.\n\n💻  En cada uno de los demás puestos: modo «{E:choice_team_t}», la misma carpeta común y luego «{E:team_join}».\n\n🔄  Cada puesto vuelve a leer el plan de equipo más o menos cada minuto. Si no se puede acceder a la carpeta común, se sigue usando la última versión conocida.\n\n📁  Los archivos no pasan de un puesto a otro: la carpeta común es el vínculo.\n\n↩  «{E:team_leave}» devuelve este puesto a su propio plan, sin cambiar nada para los demás."
 ],
 "equipe_dossier": [
  "La carpeta común",
  "📁  La carpeta común debe abrirse en cada puesto. QUENZA crea en ella QUENZA_Equipe, con el plan de equipo y sus versiones anteriores.\n\n🗄  Carpetas adecuadas: un NAS o una unidad de red, una carpeta compartida en el PC de la oficina, una carpeta de OneDrive o Google Drive sincronizada.\n\n✅  Comprueba primero que cada puesto puede abrirla y crear un archivo en ella. Usa la misma carpeta en todas partes (la misma letra de unidad o, si no, la ruta de red completa).\n\n🛡  Cada versión queda guardada en QUENZA_Equipe › versions."
 ],
 "equipe_code": [
  "El código del responsable",
  "🔒  El código protege el plan compartido: sin él, los demás puestos aplican el plan pero no pueden modificarlo. Al menos 4 caracteres, escritos dos veces.\n\n🔑  QUENZA solo guarda su huella: un código olvidado no se puede recuperar.\n\n✏  «{E:team_unlock}» permite hacer cambios hasta que se cierra QUENZA o hasta «{E:team_lock}».\n\n🔁  «{E:team_change_code}» o «{E:team_add_code}»; un código vacío quita el código.\n\n📝  Sin código, cualquier puesto puede modificar el plan, tras una confirmación, y el cambio queda registrado. El código es opcional y se recomienda cuando varias personas usan QUENZA."
 ],
 "equipe_postes": [
  "Los puestos del equipo",
  "💻  La lista de los ordenadores que usan el plan de equipo: «{E:team_seen}» indica cuándo leyó cada uno el plan por última vez.\n\n✅  «{E:team_uptodate}»: el puesto aplica la última versión. «{E:team_old}»: se actualizará solo en su próxima conexión.\n\n🧹  «{E:team_remove_poste}» quita un ordenador antiguo de la lista, sin tocar ningún archivo."
 ],
 "equipe_plan": [
  "Modificar un plan compartido",
  "👥  El plan mostrado es el de todo el equipo. Si está protegido, haz clic en «{E:team_unlock}» e introduce el código del responsable.\n\n💾  Al guardar se pide una confirmación; cada puesto aplica el nuevo plan en un minuto aproximadamente.\n\n⚠  Si alguien lo ha modificado mientras tanto, no se sobrescribe nada: haz clic en «{E:reload}» y vuelve a hacer tus cambios.\n\n🛡  Cada versión queda guardada en QUENZA_Equipe › versions."
 ],
 "activite": [
  "La actividad y la anulación",
  "📋  Todo lo que la organización automática ha ordenado en los últimos 90 días. «{E:act_undo}» deshace un archivo, «{E:act_undo_day}» un día, «{E:act_undo_all}» todo.\n\n↻  «{E:act_refile}»: un archivo devuelto a su sitio ya no se ordena automáticamente (para evitar bucles); este botón lo vuelve a ordenar.\n\n📄  Después de deshacer, un informe enumera los archivos devueltos a su sitio, los que recibieron un número como (2) al final del nombre porque ya había allí un archivo con el mismo nombre, y los que no se encontraron.\n\n↩  Deshaz siempre con QUENZA (aquí, o «{X:history}» para una clasificación iniciada a mano), nunca con Ctrl+Z en el gestor de archivos."
 ]
}
)json"
        },
        {"IT",
         R"json({
 "_btn": "Aiuto",
 "_close": "Chiudi",
 "debut": [
  "Da dove comincio?",
  "Puoi configurare tutto da solo, senza formazione, seguendo questi passaggi nell’ordine. Ogni sezione ha il suo pulsante «? Aiuto».\n\n1️⃣  Scegli la modalità: «{E:choice_solo_t}» se QUENZA archivia solo questo PC, «{E:choice_team_t}» se più postazioni devono seguire la stessa organizzazione.\n\n2️⃣  Sottoscheda «{T:1}»: parti da un modello di settore, adatta le cartelle e le parole, prova alcuni nomi di file, poi salva. Spunta «{P:enable}».\n\n3️⃣  Archivia ciò che esiste già: riquadro «{E:run_title}». Fai sempre prima una «{E:run_sim}».\n\n4️⃣  (Facoltativo) Sottoscheda «{T:2}»: scegli le cartelle da monitorare e dove archiviare. I nuovi file si archivieranno da soli.\n\n5️⃣  In squadra: sottoscheda «{T:3}», prima sulla postazione del responsabile (creazione del piano di squadra), poi su ogni altra postazione («{E:team_join}»).\n\n6️⃣  Sottoscheda «{T:4}»: vedi tutto ciò che è stato archiviato automaticamente e puoi annullarlo.\n\n🛡  A ogni passaggio: nessun file viene eliminato, QUENZA legge solo il nome dei file (mai il loro contenuto) e tutto funziona senza internet."
 ],
 "choix": [
  "Un solo computer o una squadra?",
  "💻  «{E:choice_solo_t}»: QUENZA archivia solo i file di questo PC, con il tuo piano. Niente viene condiviso.\n\n👥  «{E:choice_team_t}»: tutte le postazioni applicano lo stesso piano, salvato in una cartella comune (NAS, condivisione SMB, unità di rete o cartella OneDrive o Google Drive sincronizzata). Le postazioni seguono le modifiche del responsabile in circa un minuto.\n\n🔁  La scelta si fa su ogni PC e niente si attiva da solo. La barra «{E:mode_label}» permette di cambiare in qualsiasi momento; lasciare una squadra non cambia il piano delle altre postazioni."
 ],
 "mode": [
  "La modalità di utilizzo",
  "💻  «{E:mode_solo}»: questo PC usa il proprio piano, salvato su questo PC.\n\n👥  «{E:mode_team}»: questo PC usa il piano condiviso della cartella comune e compare la sottoscheda «{T:3}».\n\n🔁  Fai clic sull’altra modalità per cambiare. Lasciare una squadra richiede una conferma. I file già archiviati non si spostano quando la modalità cambia."
 ],
 "ensemble": [
  "Leggere la panoramica",
  "🗂  «{E:tile_plan}»: «{E:on}» quando il piano è attivato e contiene almeno una regola; il numero di regole è indicato sotto.\n\n⚡  «{E:tile_auto}»: attivo mentre l’archiviazione automatica è in funzione, con il numero di file archiviati oggi.\n\n👥  «{E:tile_team}»: «{E:tile_team_ok}», oppure «{E:tile_team_off}» quando la cartella comune non è raggiungibile (resta in uso l’ultima versione nota).\n\n📋  Il riquadro «{E:plan_title}» elenca le tue cartelle principali; il suo pulsante «{E:open_plan}» apre la sottoscheda del piano.\n\n▶  Appena sotto, il riquadro «{E:run_title}» archivia subito una cartella esistente."
 ],
 "lancer": [
  "Archivia ora con il tuo piano",
  "📂  «{E:run_source}»: la cartella da archiviare (anche le sue sottocartelle). «{E:run_dest}»: la stessa cartella, un’altra cartella di questo PC o la cartella comune della squadra.\n\n🔍  Fai prima una «{E:run_sim}», poi «{E:run_go}».\n\n🗂  Si applica solo il piano: i filtri, il periodo e le categorie della pagina Organizza non vengono usati. I file vengono spostati, mai eliminati, e i duplicati sono gestiti come sempre.\n\n↩  Per annullare: pagina «{X:history}», pulsante «{X:btn_undo}». Mai Ctrl+Z nel gestore dei file.\n\n⚠  Compare un avviso quando la destinazione è sincronizzata con OneDrive o Google Drive."
 ],
 "modeles": [
  "Partire da un modello di settore",
  "📋  «{P:template_label}»: scegli un modello di settore pronto all’uso, oppure «{P:templates.vide}», poi fai clic su «{P:template_apply}».\n\n✏  Applicare un modello sostituisce le regole mostrate nella tabella. I nomi delle cartelle e le parole sono esempi: modificali liberamente.\n\n💾  Niente viene salvato prima di «{E:save}». «{E:reload}» riporta il piano com’era."
 ],
 "regles": [
  "Scrivere una regola",
  "Ogni riga della tabella è una regola: «i file che somigliano a questo vanno in questa cartella».\n\n📁  {P:col_folder}: il nome della cartella, ad esempio «Fatture». Per una sottocartella, usa «/»: «Contabilità/Fatture».\n   •  {cliente}: crea una cartella per ogni cliente. Per un file chiamato «2026-10-15_Rossi_Preventivo.pdf» (data_cliente_…), «Clienti/{cliente}/Preventivi» dà Clienti › Rossi › Preventivi. Se il nome non segue questo formato, il file va in «{P:no_client}».\n   •  {anno} e {mese}: aggiungono l’anno o il mese al percorso, ad esempio «Fatture/{anno}».\n\n🔤  {P:col_words}: una o più parole, separate da virgole, ad esempio «fattura, fatt, nota di credito». QUENZA legge solo il nome del file. Maiuscole e accenti vengono ignorati. Una parola di 4 lettere o più può essere l’inizio di una parola («fatt» trova «fatture»); una parola di 3 lettere o meno deve essere una parola intera.\n\n🗃  {P:col_type}: limita la regola a un tipo (foto, documenti, video…). Con «{P:type_all}» conta solo il nome. Se indichi parole e un tipo, devono corrispondere entrambi.\n\n📅  {P:col_year} / {P:col_month}: aggiungono una cartella per anno e/o per mese. La data usata è la data di scatto per foto e video (quando esiste) e la data di modifica per i documenti.\n\n↕  Ordine: le regole vengono lette dall’alto verso il basso, vince la prima che corrisponde. Metti in alto le regole più precise.\n\n✅  Una regola deve avere una cartella e almeno una parola o un tipo. Massimo 100 regole."
 ],
 "sans_regle": [
  "I file senza regola",
  "➕  «{E:add_rule}» aggiunge una riga vuota alla tabella.\n\n❓  «{P:unmatched_label}»: tre scelte per i file che nessuna regola riconosce.\n   •  «{P:mode_quenza}»: l’ordinamento integrato di QUENZA (Immagini, Documenti, Video…).\n   •  {P:mode_a_classer}: vanno nella cartella «{P:unsorted_folder}», da sistemare a mano più tardi.\n   •  «{P:mode_ignorer}»: restano dove sono.\n\n💡  Consiglio: inizia con la cartella «{P:unsorted_folder}» per vedere subito ciò che il tuo piano non riconosce ancora."
 ],
 "tester": [
  "Provare un nome di file",
  "🔎  Verifica il tuo piano con nomi di file veri prima di salvare: digita un nome e QUENZA mostra subito la cartella in cui andrebbe, o cosa succede quando nessuna regola corrisponde.\n\n🧪  Prova nomi tipici dei tuoi file. Se un file finisce nel posto sbagliato, aggiungi una parola alla regola giusta o spostala più in alto.\n\n🛡  La prova non sposta nessun file."
 ],
 "auto": [
  "L’archiviazione automatica",
  "⚡  Una volta spuntato «{E:auto_enable}», QUENZA monitora le cartelle scelte e archivia ogni nuovo file con il tuo piano, in background.\n\n✅  Servono un piano attivato, almeno una cartella monitorata e una destinazione. Vengono archiviati solo i file che arrivano dopo l’attivazione; per gli altri usa il riquadro «{E:run_title}».\n\n🖥  Compare un’icona vicino all’orologio; chiudere la finestra non ferma l’archiviazione (clic destro sull’icona per mettere in pausa o uscire). L’impostazione si fa su ogni computer e tutto funziona senza internet.\n\n↩  Ogni file archiviato viene registrato nella sottoscheda «{T:4}» e resta annullabile per 90 giorni."
 ],
 "auto_surveilles": [
  "Le cartelle monitorate",
  "📥  Le cartelle monitorate sono quelle in cui arrivano i nuovi file: Download, Desktop, una cartella «Da sistemare», la cartella dello scanner.\n\n➕  «{E:auto_add_btn}» ne aggiunge una; puoi monitorarne diverse. «{E:auto_remove}» interrompe il monitoraggio senza spostare i suoi file.\n\n🌐  Una cartella di rete deve essere monitorata da una sola postazione. La cartella comune stessa e QUENZA_Equipe non possono essere monitorate: scegli una sottocartella.\n\n☁  I file OneDrive «solo online» vengono tralasciati: non viene scaricato nulla.\n\n⚠  Evita le cartelle usate da un gestionale."
 ],
 "auto_dest": [
  "Dove archiviare i file",
  "📁  La destinazione è il luogo in cui QUENZA crea le cartelle del tuo piano e in cui arrivano i file archiviati. «{E:auto_choose}»: una cartella di questo PC o la cartella comune della squadra.\n\n👥  In squadra, «{E:auto_use_common}» sceglie la cartella Documenti della cartella comune: tutte le postazioni archiviano nello stesso posto.\n\n⚠  Compare un avviso per OneDrive o Google Drive.\n\n💡  Consiglio: scegli una destinazione diversa dalle cartelle monitorate."
 ],
)json"
         R"json( "auto_reglages": [
  "Le impostazioni dell’archiviazione automatica",
  "⏱  «{E:auto_delay}»: lascia a download, scansioni e salvataggi il tempo di terminare. 30 secondi vanno bene nella maggior parte dei casi; 5 minuti se i tuoi file vengono rinominati subito dopo l’arrivo.\n\n🔔  «{E:auto_notif}»: una notifica vicino all’orologio.\n\n🚀  «{E:auto_startup}»: consigliato su ogni computer che archivia automaticamente.\n\n💻  Queste impostazioni valgono solo per questo PC."
 ],
 "auto_jamais": [
  "Ciò che QUENZA non tocca mai",
  "🚫  L’archiviazione automatica lascia sempre da parte:\n   •  i download non ancora terminati;\n   •  i documenti aperti in un programma (archiviati una volta chiusi);\n   •  i file temporanei e nascosti;\n   •  la cartella QUENZA_Equipe.\n\n🛡  In ogni caso non viene eliminato nulla e tutto ciò che è archiviato può essere annullato nella sottoscheda «{T:4}»."
 ],
 "equipe": [
  "Il piano di squadra",
  "👑  Sulla postazione del responsabile: scegli la cartella comune, decidi se un codice protegge il piano, poi «{E:team_create_btn}». Il piano attuale di questa postazione diventa il piano di squadra.\n\n💻  Su ogni altra postazione: modalità «{E:choice_team_t}», la stessa cartella comune, poi «{E:team_join}».\n\n🔄  Ogni postazione rilegge il piano di squadra circa ogni minuto. Se la cartella comune non è raggiungibile, resta in uso l’ultima versione nota.\n\n📁  I file non passano da una postazione all’altra: è la cartella comune a fare da collegamento.\n\n↩  «{E:team_leave}» riporta questa postazione al proprio piano, senza cambiare nulla per le altre."
 ],
 "equipe_dossier": [
  "La cartella comune",
  "📁  La cartella comune deve aprirsi su ogni postazione. QUENZA vi crea QUENZA_Equipe, con il piano di squadra e le sue versioni precedenti.\n\n🗄  Cartelle adatte: un NAS o un’unità di rete, una cartella condivisa sul PC dell’ufficio, una cartella OneDrive o Google Drive sincronizzata.\n\n✅  Verifica prima che ogni postazione possa aprirla e crearvi un file. Usa la stessa cartella ovunque (stessa lettera di unità, altrimenti il percorso di rete completo).\n\n🛡  Ogni versione resta conservata in QUENZA_Equipe › versions."
 ],
 "equipe_code": [
  "Il codice del responsabile",
  "🔒  Il codice protegge il piano condiviso: senza di esso, le altre postazioni applicano il piano ma non possono modificarlo. Almeno 4 caratteri, digitati due volte.\n\n🔑  QUENZA conserva solo la sua impronta: un codice dimenticato non può essere recuperato.\n\n✏  «{E:team_unlock}» permette le modifiche fino alla chiusura di QUENZA o fino a «{E:team_lock}».\n\n🔁  «{E:team_change_code}» o «{E:team_add_code}»; un codice vuoto rimuove il codice.\n\n📝  Senza codice, ogni postazione può modificare il piano, dopo una conferma, e la modifica viene registrata. Il codice è facoltativo, consigliato quando più persone usano QUENZA."
 ],
 "equipe_postes": [
  "Le postazioni della squadra",
  "💻  L’elenco dei computer che usano il piano di squadra: «{E:team_seen}» indica quando ciascuno ha letto il piano l’ultima volta.\n\n✅  «{E:team_uptodate}»: la postazione applica l’ultima versione. «{E:team_old}»: si aggiornerà da sola alla prossima connessione.\n\n🧹  «{E:team_remove_poste}» toglie un vecchio computer dall’elenco, senza toccare alcun file."
 ],
 "equipe_plan": [
  "Modificare un piano condiviso",
  "👥  Il piano mostrato è quello di tutta la squadra. Se è protetto, fai clic su «{E:team_unlock}» e inserisci il codice del responsabile.\n\n💾  Il salvataggio chiede una conferma; ogni postazione applica il nuovo piano in circa un minuto.\n\n⚠  Se qualcuno l’ha modificato nel frattempo, non viene sovrascritto nulla: fai clic su «{E:reload}», poi rifai le tue modifiche.\n\n🛡  Ogni versione resta conservata in QUENZA_Equipe › versions."
 ],
 "activite": [
  "L’attività e l’annullamento",
  "📋  Tutto ciò che l’archiviazione automatica ha archiviato negli ultimi 90 giorni. «{E:act_undo}» annulla un file, «{E:act_undo_day}» una giornata, «{E:act_undo_all}» tutto.\n\n↻  «{E:act_refile}»: un file rimesso al suo posto non viene più archiviato automaticamente (per evitare cicli); questo pulsante lo archivia di nuovo.\n\n📄  Dopo un annullamento, un resoconto elenca i file rimessi al loro posto, quelli che hanno ricevuto un numero come (2) alla fine del nome perché lì c’era già un file con lo stesso nome, e quelli non trovati.\n\n↩  Annulla sempre con QUENZA (qui, oppure «{X:history}» per un ordinamento avviato a mano), mai con Ctrl+Z nel gestore dei file."
 ]
}
)json"
        },
        {"PT",
         R"json({
 "_btn": "Ajuda",
 "_close": "Fechar",
 "debut": [
  "Por onde começar?",
  "Pode configurar tudo sozinho, sem formação, seguindo estes passos pela ordem. Cada secção tem o seu botão «? Ajuda».\n\n1️⃣  Escolha o seu modo: «{E:choice_solo_t}» se o QUENZA só arruma este PC, «{E:choice_team_t}» se vários postos devem seguir a mesma organização.\n\n2️⃣  Separador «{T:1}»: parta de um modelo de atividade, adapte as pastas e as palavras, teste alguns nomes de ficheiros e guarde. Marque «{P:enable}».\n\n3️⃣  Arrume o que já existe: cartão «{E:run_title}». Faça sempre primeiro uma «{E:run_sim}».\n\n4️⃣  (Opcional) Separador «{T:2}»: escolha as pastas a vigiar e onde arrumar. Os novos ficheiros passam a arrumar-se sozinhos.\n\n5️⃣  Em equipa: separador «{T:3}», primeiro no posto do responsável (criação do plano de equipa) e depois em cada um dos outros postos («{E:team_join}»).\n\n6️⃣  Separador «{T:4}»: vê tudo o que foi arrumado automaticamente e pode anulá-lo.\n\n🛡  Em cada passo: nenhum ficheiro é eliminado, o QUENZA só lê o nome dos ficheiros (nunca o seu conteúdo) e tudo funciona sem internet."
 ],
 "choix": [
  "Um só computador ou uma equipa?",
  "💻  «{E:choice_solo_t}»: o QUENZA arruma apenas os ficheiros deste PC, com o seu plano. Nada é partilhado.\n\n👥  «{E:choice_team_t}»: todos os postos aplicam o mesmo plano, guardado numa pasta comum (NAS, partilha SMB, unidade de rede ou pasta do OneDrive ou do Google Drive sincronizada). Os postos seguem as alterações do responsável em cerca de um minuto.\n\n🔁  A escolha faz-se em cada PC e nada se ativa sozinho. A faixa «{E:mode_label}» permite mudar a qualquer momento; sair de uma equipa não muda o plano dos outros postos."
 ],
 "mode": [
  "O modo de utilização",
  "💻  «{E:mode_solo}»: este PC usa o seu próprio plano, guardado neste PC.\n\n👥  «{E:mode_team}»: este PC usa o plano partilhado da pasta comum e o separador «{T:3}» é apresentado.\n\n🔁  Clique no outro modo para mudar. Sair de uma equipa pede uma confirmação. Os ficheiros já arrumados não se movem quando o modo muda."
 ],
 "ensemble": [
  "Ler a visão geral",
  "🗂  «{E:tile_plan}»: «{E:on}» quando o plano está ativado e contém pelo menos uma regra; o número de regras aparece por baixo.\n\n⚡  «{E:tile_auto}»: ativo enquanto a arrumação automática está a funcionar, com o número de ficheiros arrumados hoje.\n\n👥  «{E:tile_team}»: «{E:tile_team_ok}», ou «{E:tile_team_off}» quando a pasta comum está inacessível (continua a ser usada a última versão conhecida).\n\n📋  O cartão «{E:plan_title}» lista as suas pastas principais; o botão «{E:open_plan}» abre o separador do plano.\n\n▶  Logo abaixo, o cartão «{E:run_title}» arruma de imediato uma pasta existente."
 ],
 "lancer": [
  "Arrumar agora com o seu plano",
  "📂  «{E:run_source}»: a pasta a arrumar (também as suas subpastas). «{E:run_dest}»: a mesma pasta, outra pasta deste PC ou a pasta comum da equipa.\n\n🔍  Faça primeiro uma «{E:run_sim}» e depois «{E:run_go}».\n\n🗂  Só o plano se aplica: os filtros, o período e as categorias da página Organizar não são usados. Os ficheiros são movidos, nunca eliminados, e os duplicados são tratados como habitualmente.\n\n↩  Para anular: página «{X:history}», botão «{X:btn_undo}». Nunca Ctrl+Z no gestor de ficheiros.\n\n⚠  É apresentado um aviso quando o destino está sincronizado com o OneDrive ou o Google Drive."
 ],
 "modeles": [
  "Partir de um modelo de atividade",
  "📋  «{P:template_label}»: escolha um modelo de atividade pronto a usar, ou «{P:templates.vide}», e clique em «{P:template_apply}».\n\n✏  Aplicar um modelo substitui as regras apresentadas na tabela. Os nomes das pastas e as palavras são exemplos: altere-os à vontade.\n\n💾  Nada é guardado antes de «{E:save}». «{E:reload}» repõe o plano tal como estava."
 ],
 "regles": [
  "Escrever uma regra",
  "Cada linha da tabela é uma regra: «os ficheiros que se parecem com isto vão para esta pasta».\n\n📁  {P:col_folder}: o nome da pasta, por exemplo «Faturas». Para uma subpasta, use «/»: «Contabilidade/Faturas».\n   •  {cliente}: cria uma pasta por cliente. Para um ficheiro chamado «2026-10-15_Silva_Orçamento.pdf» (data_cliente_…), «Clientes/{cliente}/Orçamentos» dá Clientes › Silva › Orçamentos. Se o nome não seguir este formato, o ficheiro vai para «{P:no_client}».\n   •  {ano} e {mês}: acrescentam o ano ou o mês ao caminho, por exemplo «Faturas/{ano}».\n\n🔤  {P:col_words}: uma ou mais palavras, separadas por vírgulas, por exemplo «fatura, ft, nota de crédito». O QUENZA lê apenas o nome do ficheiro. As maiúsculas e os acentos são ignorados. Uma palavra de 4 letras ou mais pode ser o início de uma palavra («fatu» encontra «faturas»); uma palavra de 3 letras ou menos tem de ser uma palavra inteira.\n\n🗃  {P:col_type}: limita a regra a um tipo (fotos, documentos, vídeos…). Com «{P:type_all}», só conta o nome. Se indicar palavras e um tipo, os dois têm de corresponder.\n\n📅  {P:col_year} / {P:col_month}: acrescentam uma pasta por ano e/ou por mês. A data usada é a data de captura para as fotos e os vídeos (quando existe) e a data de modificação para os documentos.\n\n↕  Ordem: as regras são lidas de cima para baixo e ganha a primeira que corresponde. Coloque no topo as regras mais precisas.\n\n✅  Uma regra tem de ter uma pasta e pelo menos uma palavra ou um tipo. Máximo de 100 regras."
 ],
 "sans_regle": [
  "Os ficheiros sem regra",
  "➕  «{E:add_rule}» acrescenta uma linha vazia à tabela.\n\n❓  «{P:unmatched_label}»: três opções para os ficheiros que nenhuma regra reconhece.\n   •  «{P:mode_quenza}»: a arrumação integrada do QUENZA (Imagens, Documentos, Vídeos…).\n   •  {P:mode_a_classer}: vão para a pasta «{P:unsorted_folder}», para arrumar à mão mais tarde.\n   •  «{P:mode_ignorer}»: ficam onde estão.\n\n💡  Conselho: comece pela pasta «{P:unsorted_folder}» para ver logo o que o seu plano ainda não reconhece."
 ],
 "tester": [
  "Testar um nome de ficheiro",
  "🔎  Verifique o seu plano com nomes de ficheiros reais antes de guardar: escreva um nome e o QUENZA mostra de imediato a pasta para onde iria, ou o que acontece quando nenhuma regra corresponde.\n\n🧪  Experimente nomes típicos dos seus ficheiros. Se um ficheiro for parar ao sítio errado, acrescente uma palavra à regra certa ou suba-a.\n\n🛡  O teste não move nenhum ficheiro."
 ],
 "auto": [
  "A arrumação automática",
  "⚡  Depois de marcar «{E:auto_enable}», o QUENZA vigia as pastas escolhidas e arruma cada novo ficheiro com o seu plano, em segundo plano.\n\n✅  É preciso um plano ativado, pelo menos uma pasta vigiada e um destino. Só são arrumados os ficheiros que chegam depois da ativação; para os outros, use o cartão «{E:run_title}».\n\n🖥  Aparece um ícone junto ao relógio; fechar a janela não para a arrumação (clique com o botão direito no ícone para pausar ou sair). A definição faz-se em cada computador e tudo funciona sem internet.\n\n↩  Cada ficheiro arrumado fica registado no separador «{T:4}» e pode ser anulado durante 90 dias."
 ],
 "auto_surveilles": [
  "As pastas vigiadas",
  "📥  As pastas vigiadas são aquelas onde chegam os novos ficheiros: Transferências, Ambiente de trabalho, uma pasta «A organizar», a pasta do digitalizador.\n\n➕  «{E:auto_add_btn}» acrescenta uma; pode vigiar várias. «{E:auto_remove}» deixa de vigiar a pasta sem mover os seus ficheiros.\n\n🌐  Uma pasta de rede só deve ser vigiada por um posto. A própria pasta comum e a QUENZA_Equipe não podem ser vigiadas: escolha uma subpasta.\n\n☁  Os ficheiros do OneDrive «só online» são deixados de parte: nada é transferido.\n\n⚠  Evite as pastas usadas por um programa de gestão."
 ],
 "auto_dest": [
  "Onde arrumar os ficheiros",
  "📁  O destino é o sítio onde o QUENZA cria as pastas do seu plano e para onde vão os ficheiros arrumados. «{E:auto_choose}»: uma pasta deste PC ou a pasta comum da equipa.\n\n👥  Em equipa, «{E:auto_use_common}» escolhe a pasta Documentos da pasta comum: todos os postos arrumam no mesmo sítio.\n\n⚠  É apresentado um aviso para o OneDrive ou o Google Drive.\n\n💡  Conselho: escolha um destino diferente das pastas vigiadas."
 ],
)json"
         R"json( "auto_reglages": [
  "As definições da arrumação automática",
  "⏱  «{E:auto_delay}»: dá tempo para que as transferências, digitalizações e gravações terminem. 30 segundos bastam na maioria dos casos; 5 minutos se os seus ficheiros forem renomeados logo depois de chegarem.\n\n🔔  «{E:auto_notif}»: uma notificação junto ao relógio.\n\n🚀  «{E:auto_startup}»: aconselhado em cada computador que arruma automaticamente.\n\n💻  Estas definições são próprias deste PC."
 ],
 "auto_jamais": [
  "O que o QUENZA nunca toca",
  "🚫  A arrumação automática deixa sempre de parte:\n   •  as transferências ainda não terminadas;\n   •  os documentos abertos num programa (arrumados depois de fechados);\n   •  os ficheiros temporários e ocultos;\n   •  a pasta QUENZA_Equipe.\n\n🛡  Em todos os casos, nada é eliminado e tudo o que é arrumado pode ser anulado no separador «{T:4}»."
 ],
 "equipe": [
  "O plano de equipa",
  "👑  No posto do responsável: escolha a pasta comum, decida se um código protege o plano e depois «{E:team_create_btn}». O plano atual deste posto passa a ser o plano de equipa.\n\n💻  Em cada um dos outros postos: modo «{E:choice_team_t}», a mesma pasta comum e depois «{E:team_join}».\n\n🔄  Cada posto volta a ler o plano de equipa cerca de uma vez por minuto. Se a pasta comum estiver inacessível, continua a ser usada a última versão conhecida.\n\n📁  Os ficheiros não passam de um posto para outro: é a pasta comum que faz a ligação.\n\n↩  «{E:team_leave}» devolve este posto ao seu próprio plano, sem mudar nada para os outros."
 ],
 "equipe_dossier": [
  "A pasta comum",
  "📁  A pasta comum tem de abrir em cada posto. O QUENZA cria nela a QUENZA_Equipe, com o plano de equipa e as suas versões anteriores.\n\n🗄  Pastas adequadas: um NAS ou uma unidade de rede, uma pasta partilhada no PC do escritório, uma pasta do OneDrive ou do Google Drive sincronizada.\n\n✅  Verifique primeiro que cada posto consegue abri-la e criar nela um ficheiro. Use a mesma pasta em todo o lado (a mesma letra de unidade ou, caso contrário, o caminho de rede completo).\n\n🛡  Cada versão fica guardada em QUENZA_Equipe › versions."
 ],
 "equipe_code": [
  "O código do responsável",
  "🔒  O código protege o plano partilhado: sem ele, os outros postos aplicam o plano mas não o podem alterar. Pelo menos 4 caracteres, escritos duas vezes.\n\n🔑  O QUENZA só guarda a sua impressão digital: um código esquecido não pode ser recuperado.\n\n✏  «{E:team_unlock}» permite alterações até o QUENZA ser fechado ou até «{E:team_lock}».\n\n🔁  «{E:team_change_code}» ou «{E:team_add_code}»; um código vazio retira o código.\n\n📝  Sem código, qualquer posto pode alterar o plano, depois de uma confirmação, e a alteração fica registada. O código é opcional e aconselhado quando várias pessoas usam o QUENZA."
 ],
 "equipe_postes": [
  "Os postos da equipa",
  "💻  A lista dos computadores que usam o plano de equipa: «{E:team_seen}» indica quando cada um leu o plano pela última vez.\n\n✅  «{E:team_uptodate}»: o posto aplica a última versão. «{E:team_old}»: atualiza-se sozinho na próxima ligação.\n\n🧹  «{E:team_remove_poste}» retira um computador antigo da lista, sem tocar em nenhum ficheiro."
 ],
 "equipe_plan": [
  "Alterar um plano partilhado",
  "👥  O plano apresentado é o de toda a equipa. Se estiver protegido, clique em «{E:team_unlock}» e introduza o código do responsável.\n\n💾  Guardar pede uma confirmação; cada posto aplica o novo plano em cerca de um minuto.\n\n⚠  Se alguém o alterou entretanto, nada é substituído: clique em «{E:reload}» e volte a fazer as suas alterações.\n\n🛡  Cada versão fica guardada em QUENZA_Equipe › versions."
 ],
 "activite": [
  "A atividade e a anulação",
  "📋  Tudo o que a arrumação automática arrumou nos últimos 90 dias. «{E:act_undo}» anula um ficheiro, «{E:act_undo_day}» um dia, «{E:act_undo_all}» tudo.\n\n↻  «{E:act_refile}»: um ficheiro reposto no seu lugar deixa de ser arrumado automaticamente (para evitar ciclos); este botão arruma-o novamente.\n\n📄  Depois de uma anulação, um relatório lista os ficheiros repostos, os que receberam um número como (2) no fim do nome porque já lá estava um ficheiro com o mesmo nome, e os que não foram encontrados.\n\n↩  Anule sempre com o QUENZA (aqui, ou «{X:history}» para uma organização iniciada à mão), nunca com Ctrl+Z no gestor de ficheiros."
 ]
}
)json"
        },
    };
    // Hands out the shared table itself, not a copy, so repeated calls do not rebuild these long
    // texts. The local static gives it a lifetime beyond the call, and const keeps callers from
    // altering what others read. The references in braces are still in the text at this point: a
    // body returned here contains "{E:run_sim}" literally, so it is not ready to display until
    // they have been replaced. A replacement step must leave prefix-free words such as {year} or
    // {cliente} as they are, because the reader is meant to see them, braces included.
    return chunks;
}

}  // namespace quenza::texts::data
