// Addition to the main texts: automatic sorting page, usage statistics and
// the incident alert of start-up.
// Each language is one JSON value; long ones are split into adjacent
// literals.

#include "texts/text_data.h"

namespace quenza::texts::data {

// Groups three sets of texts that make statements about the program's behaviour, so the code they
// describe and the wording have to change together, in five languages. The auto_ texts promise
// folders by category, then year, then month, and that nothing is deleted. The tel_ texts are the
// question on which the user's consent rests: they list what is sent (installation, usage, number
// of files sorted) and what is not, so sending anything more would require new wording. They also
// tell the user that the choice can be changed in Settings, which settings_tel labels.
const Chunks& texts_v47() {
    // In tel_body the \n\n stays as backslash and n, because a raw literal does not process
    // escapes; the JSON parser turns it into the blank line between the question and the
    // assurances. A real line break typed inside the quotes would be invalid JSON. The
    // settings_tel texts end in a closing bracket followed by a double quote, which the json
    // delimiter allows without ending the literal. None of these texts holds a placeholder, so
    // they can be shown as read.
    static const Chunks chunks = {
        {"FR",
         R"json({
 "auto_dest_help_perso": "Les fichiers rangés arrivent ici, dans des dossiers par catégorie et par date.",
 "auto_desc_perso": "Les nouveaux fichiers des dossiers surveillés sont rangés tout seuls, comme avec le tri recommandé de QUENZA (par catégorie, puis par année et par mois).",
 "nav_auto": "Automatique",
 "auto_page_title": "Rangement automatique",
 "auto_page_sub": "QUENZA surveille vos dossiers et range chaque nouveau fichier tout seul, en arrière-plan, sans jamais rien supprimer.",
 "tel_title": "Aider à améliorer QUENZA",
 "tel_body": "Acceptez-vous que QUENZA envoie des statistiques anonymes (installation, utilisation, nombre de fichiers rangés) ?\n\nAucun nom de fichier, aucun contenu, aucune donnée personnelle. Le tri continue de fonctionner sans internet. Vous pouvez changer d'avis à tout moment dans Paramètres.",
 "tel_yes": "Oui, j'accepte",
 "tel_no": "Non merci",
 "settings_tel": "Statistiques anonymes (aide à améliorer QUENZA)",
 "incident_title": "QUENZA s'est fermé de façon inattendue",
 "incident_body": "La dernière fois, QUENZA s'est fermé de façon inattendue. Pour aider Solvane à corriger le problème, vous pouvez envoyer un rapport anonyme : il ne contient aucun nom de fichier, aucun dossier et aucun contenu.",
 "incident_send": "Envoyer le rapport",
 "incident_sent": "Le rapport a été envoyé. Merci de votre aide !",
 "incident_not_sent": "Le rapport n'a pas pu être envoyé. Vérifiez votre connexion à Internet ; rien n'a été transmis."
}
)json"
        },
        {"EN",
         R"json({
 "auto_dest_help_perso": "Sorted files arrive here, in folders by category and date.",
 "auto_desc_perso": "New files in watched folders are sorted automatically, just like QUENZA's recommended sort (by category, then by year and month).",
 "nav_auto": "Automatic",
 "auto_page_title": "Automatic sorting",
 "auto_page_sub": "QUENZA watches your folders and sorts every new file on its own, in the background, without ever deleting anything.",
 "tel_title": "Help improve QUENZA",
 "tel_body": "Do you agree that QUENZA sends anonymous statistics (installation, usage, number of files sorted)?\n\nNo file names, no content, no personal data. Sorting keeps working offline. You can change your mind at any time in Settings.",
 "tel_yes": "Yes, I agree",
 "tel_no": "No thanks",
 "settings_tel": "Anonymous statistics (helps improve QUENZA)",
 "incident_title": "QUENZA closed unexpectedly",
 "incident_body": "Last time, QUENZA closed unexpectedly. To help fix the problem, you can send an anonymous report: it contains no file name, no folder and no content.",
 "incident_send": "Send the report",
 "incident_sent": "The report has been sent. Thank you for your help!",
 "incident_not_sent": "The report could not be sent. Please check your Internet connection; nothing was transmitted."
}
)json"
        },
        {"ES",
         R"json({
 "auto_dest_help_perso": "Los archivos ordenados llegan aquí, en carpetas por categoría y por fecha.",
 "auto_desc_perso": "Los archivos nuevos de las carpetas vigiladas se ordenan solos, como con la clasificación recomendada de QUENZA (por categoría, luego por año y por mes).",
 "nav_auto": "Automático",
 "auto_page_title": "Organización automática",
 "auto_page_sub": "QUENZA vigila tus carpetas y ordena cada archivo nuevo por sí solo, en segundo plano, sin eliminar nunca nada.",
 "tel_title": "Ayudar a mejorar QUENZA",
 "tel_body": "¿Aceptas que QUENZA envíe estadísticas anónimas (instalación, uso, número de archivos clasificados)?\n\nNingún nombre de archivo, ningún contenido, ningún dato personal. La clasificación sigue funcionando sin internet. Puedes cambiar de opinión en cualquier momento en Ajustes.",
 "tel_yes": "Sí, acepto",
 "tel_no": "No, gracias",
 "settings_tel": "Estadísticas anónimas (ayuda a mejorar QUENZA)",
 "incident_title": "QUENZA se cerró de forma inesperada",
 "incident_body": "La última vez, QUENZA se cerró de forma inesperada. Para ayudar a corregirlo, puedes enviar un informe anónimo: no contiene ningún nombre de archivo, carpeta ni contenido.",
 "incident_send": "Enviar el informe",
 "incident_sent": "El informe se ha enviado. ¡Gracias por tu ayuda!",
 "incident_not_sent": "No se ha podido enviar el informe. Comprueba tu conexión a Internet; no se ha transmitido nada."
}
)json"
        },
        {"IT",
         R"json({
 "auto_dest_help_perso": "I file riordinati arrivano qui, in cartelle per categoria e per data.",
 "auto_desc_perso": "I nuovi file delle cartelle monitorate vengono riordinati da soli, come con l'ordinamento consigliato di QUENZA (per categoria, poi per anno e per mese).",
 "nav_auto": "Automatico",
 "auto_page_title": "Archiviazione automatica",
 "auto_page_sub": "QUENZA monitora le tue cartelle e riordina da solo ogni nuovo file, in background, senza mai eliminare nulla.",
 "tel_title": "Aiutare a migliorare QUENZA",
 "tel_body": "Accetti che QUENZA invii statistiche anonime (installazione, utilizzo, numero di file riordinati)?\n\nNessun nome di file, nessun contenuto, nessun dato personale. Il riordino continua a funzionare senza internet. Puoi cambiare idea in qualsiasi momento in Impostazioni.",
 "tel_yes": "Sì, accetto",
 "tel_no": "No grazie",
 "settings_tel": "Statistiche anonime (aiuta a migliorare QUENZA)",
 "incident_title": "QUENZA si è chiuso in modo imprevisto",
 "incident_body": "L'ultima volta QUENZA si è chiuso in modo imprevisto. Per aiutare a correggere il problema puoi inviare un rapporto anonimo: non contiene nomi di file, cartelle né contenuti.",
 "incident_send": "Invia il rapporto",
 "incident_sent": "Il rapporto è stato inviato. Grazie per l'aiuto!",
 "incident_not_sent": "Non è stato possibile inviare il rapporto. Controlla la connessione a Internet; non è stato trasmesso nulla."
}
)json"
        },
        {"PT",
         R"json({
 "auto_dest_help_perso": "Os ficheiros arrumados chegam aqui, em pastas por categoria e por data.",
 "auto_desc_perso": "Os novos ficheiros das pastas vigiadas são arrumados sozinhos, como na organização recomendada do QUENZA (por categoria, depois por ano e por mês).",
 "nav_auto": "Automático",
 "auto_page_title": "Arrumação automática",
 "auto_page_sub": "O QUENZA vigia as suas pastas e arruma sozinho cada ficheiro novo, em segundo plano, sem nunca eliminar nada.",
 "tel_title": "Ajudar a melhorar o QUENZA",
 "tel_body": "Aceita que o QUENZA envie estatísticas anónimas (instalação, utilização, número de ficheiros organizados)?\n\nNenhum nome de ficheiro, nenhum conteúdo, nenhum dado pessoal. A organização continua a funcionar sem internet. Pode mudar de ideias a qualquer momento nas Definições.",
 "tel_yes": "Sim, aceito",
 "tel_no": "Não, obrigado",
 "settings_tel": "Estatísticas anónimas (ajuda a melhorar o QUENZA)",
 "incident_title": "O QUENZA fechou inesperadamente",
 "incident_body": "Da última vez, o QUENZA fechou inesperadamente. Para ajudar a corrigir o problema, pode enviar um relatório anónimo: não contém nomes de ficheiros, pastas nem conteúdo.",
 "incident_send": "Enviar o relatório",
 "incident_sent": "O relatório foi enviado. Obrigado pela sua ajuda!",
 "incident_not_sent": "Não foi possível enviar o relatório. Verifique a sua ligação à Internet; nada foi transmitido."
}
)json"
        },
    };
    // The same object is returned on each call, so a pointer or reference into it remains usable
    // until program exit. Of the incident texts, incident_sent and incident_not_sent are the two
    // answers to one action: the second says that nothing was transmitted, so whoever changes when
    // it is shown has to keep that statement true.
    return chunks;
}

}  // namespace quenza::texts::data
