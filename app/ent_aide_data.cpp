// Enterprise help topics: [title, body], with label references.
// Each language is one JSON value; long ones are split into adjacent
// literals.

#include "app/text_data.h"

namespace quenza::app::data {

// Builds the help table on the first call and hands back that same table on later ones, pairing a
// language code with raw JSON text that nothing here parses or checks. The two French literals
// join into one string with no comma between them; the cut falls inside the "auto_surveilles"
// array, after its title, so neither half is valid JSON alone. In raw literals, \n stays a
// backslash and an n until a JSON parser turns it into a line break. Prefixed braces such as
// {E:run_sim} or {T:4} are label references, while {client}, {annee} and {mois} are words the
// reader types in a rule.
const Chunks& ent_aide() {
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
  "💻  « {E:choice_solo_t} » : QUENZA range uniquement les fichiers de ce PC, avec votre plan. Rien n’est partagé.\n\n👥  « {E:choice_team_t} » : tous les postes appliquent un même plan, enregistré dans un dossier commun (NAS, partage Windows, lecteur réseau, ou dossier OneDrive ou Google Drive synchronisé). Les postes suivent les changements du responsable en une minute environ.\n\n🔁  Le choix se fait sur chaque PC et rien ne s’active tout seul. La bande « {E:mode_label} » permet de changer à tout moment ; quitter une équipe ne change pas le plan des autres postes."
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
  "📂  « {E:run_source} » : le dossier à ranger (ses sous-dossiers aussi). « {E:run_dest} » : le même dossier, un autre dossier de ce PC ou le dossier commun de l’équipe.\n\n🔍  Faites d’abord une « {E:run_sim} », puis « {E:run_go} ».\n\n🗂  Seul le plan s’applique : les filtres, la période et les catégories de la page Organiser ne sont pas utilisés. Les fichiers sont déplacés, jamais supprimés, et les doublons sont traités comme d’habitude.\n\n↩  Pour annuler : page « {X:history} », bouton « {X:btn_undo} ». Jamais Ctrl+Z dans l’Explorateur Windows.\n\n⚠  Un avertissement s’affiche quand la destination est synchronisée avec OneDrive ou Google Drive."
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
  "📋  Tout ce que le rangement automatique a rangé ces 90 derniers jours. « {E:act_undo} » annule un fichier, « {E:act_undo_day} » une journée, « {E:act_undo_all} » le tout.\n\n↻  « {E:act_refile} » : un fichier remis à sa place n’est plus rangé automatiquement (pour éviter les boucles) ; ce bouton le range à nouveau.\n\n📄  Après une annulation, un rapport liste les fichiers remis en place, ceux qui ont reçu un numéro comme (2) à la fin du nom parce qu’un fichier du même nom était là, et ceux qui sont introuvables.\n\n↩  Annulez toujours avec QUENZA (ici, ou « {X:history} » pour un tri lancé à la main), jamais avec Ctrl+Z dans l’Explorateur Windows."
 ]
}
)json"
        },
        {"EN",
         R"json({
 "_btn": "Help",
 "_close": "Close"
}
)json"
        },
        {"ES",
         R"json({
 "_btn": "Ayuda",
 "_close": "Cerrar"
}
)json"
        },
        {"IT",
         R"json({
 "_btn": "Aiuto",
 "_close": "Chiudi"
}
)json"
        },
        {"PT",
         R"json({
 "_btn": "Ajuda",
 "_close": "Fechar"
}
)json"
        },
    };
    // The reference points to a function-local static, so it stays valid after the call returns
    // and no text is copied on the way out. C++ runs the initialisation once, even when several
    // threads make the first call together, and the table is const, so later calls only read it.
    // Keep it static: a plain local would leave the caller with a dangling reference.
    return chunks;
}

}  // namespace quenza::app::data
