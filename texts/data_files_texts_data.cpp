// Addition to the main texts: what the program tells once of a data file of
// its own that it found damaged (the history of sorts, the profile, the
// mascot choice, the record of the last sort), whether it could move the
// file aside or had to leave it in place. Each language is one JSON value.

#include "texts/text_data.h"

namespace quenza::texts::data {

// Returns a constant table of damaged-file messages for five languages, FR, EN, ES, IT and PT,
// pairing each language code with one JSON object held as text. Nothing is parsed or checked here,
// so a misplaced comma or quote inside an object still compiles and shows up only when the text is
// read as JSON. The five objects carry the same twelve keys, and a key added to one has to be
// added to the others to keep them matched. The table is built on the first call, and later calls
// hand back the same object.
const Chunks& data_files_texts() {
    // A key ending in "_kept" is the case where the file stayed in place, and the same key without
    // it is the case where it was set aside or copied. The undo record has a third case,
    // "_unreadable", for a copy kept when nothing could be read from it.
    // "data_left_temporaries_kept" has no such partner, and its {fichier} stands for a folder. The
    // placeholder {fichier} is spelled the same in all five languages, so it must not be
    // translated with the sentence around it. Quotes inside a message are typographic, because a
    // plain double quote would end the JSON string early.
    static const Chunks chunks = {
        {"FR",
         R"json({
 "data_damaged_title": "Fichier de QUENZA illisible",
 "data_damaged_history": "Votre historique des tris était illisible. Il a été mis de côté tel quel sous le nom « {fichier} » et rien n’a été écrit par-dessus ; l’historique repart de zéro à partir de maintenant.",
 "data_damaged_history_kept": "Votre historique des tris est illisible et n’a pas pu être mis de côté. Il reste tel quel : « {fichier} ». QUENZA n’écrira rien par-dessus : les prochains tris ne pourront pas être ajoutés à l’historique tant que ce fichier est là.",
 "data_damaged_profile": "Votre profil (prénom, nom, e-mail) était illisible. Il a été mis de côté tel quel sous le nom « {fichier} » et rien n’a été écrit par-dessus ; vous pouvez le saisir à nouveau dans les Paramètres.",
 "data_damaged_profile_kept": "Votre profil est illisible et n’a pas pu être mis de côté. Il reste tel quel : « {fichier} ». QUENZA n’écrira rien par-dessus : le profil ne pourra pas être enregistré tant que ce fichier est là.",
 "data_damaged_mascot": "Le réglage d’affichage de la mascotte était illisible. Il a été mis de côté tel quel sous le nom « {fichier} » ; la mascotte est affichée en attendant.",
 "data_damaged_mascot_kept": "Le réglage d’affichage de la mascotte est illisible et n’a pas pu être mis de côté. Il reste tel quel : « {fichier} ». QUENZA n’écrira rien par-dessus : ce réglage ne pourra pas être enregistré tant que ce fichier est là.",
 "data_damaged_undo_record": "L’enregistrement du dernier tri est endommagé. Une copie a été conservée telle quelle sous le nom « {fichier} » ; les fichiers qu’il décrit encore peuvent être remis à leur place avec Annuler.",
 "data_damaged_undo_record_kept": "L’enregistrement du dernier tri est endommagé et n’a pas pu être copié de côté. Il reste tel quel : « {fichier} ». QUENZA ne le remplacera ni ne le supprimera tant qu’il n’aura pas pu en garder une copie.",
 "data_damaged_undo_record_unreadable": "L’enregistrement du dernier tri est endommagé et rien n’a pu en être lu : Annuler ne peut pas remettre à leur place les fichiers de ce tri. Ils sont restés où le tri les avait mis, dans son dossier de destination, et aucun fichier n’a été déplacé ni supprimé. Une copie de l’enregistrement a été conservée telle quelle sous le nom « {fichier} » : vous pouvez remettre vous-même les fichiers à leur place, ou les laisser rangés.",
 "data_left_temporaries_kept": "Une opération interrompue a laissé dans le dossier « {fichier} », ou là où ce dossier a été déplacé pendant l’opération, des fichiers de QUENZA que QUENZA n’a pas pu retirer sans risque : des fichiers temporaires cachés (nommés « .….QUENZA-copy-….tmp ») ou des copies de vos fichiers. Aucun de vos fichiers n’a été supprimé ; vérifiez ce dossier et supprimez ce qui ne vous sert pas.",
 "history_set_aside": "⚠️ L’historique précédent était illisible : il a été mis de côté tel quel sous le nom « {fichier} »."
}
)json"
        },
        {"EN",
         R"json({
 "data_damaged_title": "Unreadable QUENZA file",
 "data_damaged_history": "Your history of sorts could not be read. It was set aside as it was, under the name “{fichier}”, and nothing was written over it; the history starts again from now on.",
 "data_damaged_history_kept": "Your history of sorts cannot be read and could not be set aside. It stays as it is: “{fichier}”. QUENZA will not write over it: the next sorts cannot be added to the history while that file is there.",
 "data_damaged_profile": "Your profile (first name, last name, e-mail) could not be read. It was set aside as it was, under the name “{fichier}”, and nothing was written over it; you can enter it again in Settings.",
 "data_damaged_profile_kept": "Your profile cannot be read and could not be set aside. It stays as it is: “{fichier}”. QUENZA will not write over it: the profile cannot be saved while that file is there.",
 "data_damaged_mascot": "The setting that shows or hides the mascot could not be read. It was set aside as it was, under the name “{fichier}”; the mascot is shown in the meantime.",
 "data_damaged_mascot_kept": "The setting that shows or hides the mascot cannot be read and could not be set aside. It stays as it is: “{fichier}”. QUENZA will not write over it: this setting cannot be saved while that file is there.",
 "data_damaged_undo_record": "The record of the last sort is damaged. A copy was kept as it was, under the name “{fichier}”; the files it still describes can be put back with Undo.",
 "data_damaged_undo_record_kept": "The record of the last sort is damaged and could not be copied aside. It stays as it is: “{fichier}”. QUENZA will neither replace nor delete it until it has been able to keep a copy.",
 "data_damaged_undo_record_unreadable": "The record of the last sort is damaged and nothing in it could be read: Undo cannot put the files of that sort back. They stayed where the sort had put them, in its destination folder, and no file was moved or deleted. A copy of the record was kept as it was, under the name “{fichier}”: you can move the files back yourself, or leave them filed.",
 "data_left_temporaries_kept": "An interrupted operation left files of QUENZA that it could not remove safely in the folder “{fichier}”, or wherever that folder was moved during the operation: hidden temporary files (named “.….QUENZA-copy-….tmp”) or copies of your files. None of your files was deleted; check that folder and delete what you have no use for.",
 "history_set_aside": "⚠️ The earlier history could not be read: it was set aside as it was, under the name “{fichier}”."
}
)json"
        },
        {"ES",
         R"json({
 "data_damaged_title": "Archivo de QUENZA ilegible",
 "data_damaged_history": "No se pudo leer tu historial de clasificaciones. Se ha apartado tal cual con el nombre «{fichier}» y no se ha escrito nada encima; el historial vuelve a empezar desde ahora.",
 "data_damaged_history_kept": "No se puede leer tu historial de clasificaciones y no se pudo apartar. Se queda tal cual: «{fichier}». QUENZA no escribirá nada encima: las próximas clasificaciones no se podrán añadir al historial mientras ese archivo esté ahí.",
 "data_damaged_profile": "No se pudo leer tu perfil (nombre, apellido, correo electrónico). Se ha apartado tal cual con el nombre «{fichier}» y no se ha escrito nada encima; puedes volver a introducirlo en Ajustes.",
 "data_damaged_profile_kept": "No se puede leer tu perfil y no se pudo apartar. Se queda tal cual: «{fichier}». QUENZA no escribirá nada encima: el perfil no se podrá guardar mientras ese archivo esté ahí.",
 "data_damaged_mascot": "No se pudo leer el ajuste que muestra u oculta la mascota. Se ha apartado tal cual con el nombre «{fichier}»; mientras tanto la mascota se muestra.",
 "data_damaged_mascot_kept": "No se puede leer el ajuste que muestra u oculta la mascota y no se pudo apartar. Se queda tal cual: «{fichier}». QUENZA no escribirá nada encima: este ajuste no se podrá guardar mientras ese archivo esté ahí.",
 "data_damaged_undo_record": "El registro de la última clasificación está dañado. Se ha conservado una copia tal cual con el nombre «{fichier}»; los archivos que todavía describe se pueden devolver a su sitio con Deshacer.",
 "data_damaged_undo_record_kept": "El registro de la última clasificación está dañado y no se pudo copiar aparte. Se queda tal cual: «{fichier}». QUENZA no lo sustituirá ni lo borrará mientras no haya podido guardar una copia.",
 "data_damaged_undo_record_unreadable": "El registro de la última clasificación está dañado y no se pudo leer nada de él: Deshacer no puede devolver a su sitio los archivos de esa clasificación. Se quedaron donde la clasificación los había puesto, en su carpeta de destino, y no se ha movido ni borrado ningún archivo. Se ha conservado una copia del registro tal cual con el nombre «{fichier}»: puede devolver usted mismo los archivos a su sitio o dejarlos ordenados.",
 "data_left_temporaries_kept": "Una operación interrumpida dejó en la carpeta «{fichier}», o allí donde se movió esa carpeta durante la operación, archivos de QUENZA que QUENZA no pudo quitar sin riesgo: archivos temporales ocultos (llamados «.….QUENZA-copy-….tmp») o copias de tus archivos. No se ha borrado ninguno de tus archivos; revisa esa carpeta y borra lo que no te sirva.",
 "history_set_aside": "⚠️ No se pudo leer el historial anterior: se ha apartado tal cual con el nombre «{fichier}»."
}
)json"
        },
        {"IT",
         R"json({
 "data_damaged_title": "File di QUENZA illeggibile",
 "data_damaged_history": "Non è stato possibile leggere la cronologia dei riordini. È stata messa da parte così com’era con il nome «{fichier}» e non vi è stato scritto sopra nulla; la cronologia riparte da zero da adesso.",
 "data_damaged_history_kept": "Non è possibile leggere la cronologia dei riordini e non è stato possibile metterla da parte. Resta così com’è: «{fichier}». QUENZA non vi scriverà sopra nulla: i prossimi riordini non potranno essere aggiunti alla cronologia finché quel file è lì.",
 "data_damaged_profile": "Non è stato possibile leggere il tuo profilo (nome, cognome, e-mail). È stato messo da parte così com’era con il nome «{fichier}» e non vi è stato scritto sopra nulla; puoi inserirlo di nuovo nelle Impostazioni.",
 "data_damaged_profile_kept": "Non è possibile leggere il tuo profilo e non è stato possibile metterlo da parte. Resta così com’è: «{fichier}». QUENZA non vi scriverà sopra nulla: il profilo non potrà essere salvato finché quel file è lì.",
 "data_damaged_mascot": "Non è stato possibile leggere l’impostazione che mostra o nasconde la mascotte. È stata messa da parte così com’era con il nome «{fichier}»; nel frattempo la mascotte è mostrata.",
 "data_damaged_mascot_kept": "Non è possibile leggere l’impostazione che mostra o nasconde la mascotte e non è stato possibile metterla da parte. Resta così com’è: «{fichier}». QUENZA non vi scriverà sopra nulla: questa impostazione non potrà essere salvata finché quel file è lì.",
 "data_damaged_undo_record": "La registrazione dell’ultimo riordino è danneggiata. Ne è stata conservata una copia così com’era con il nome «{fichier}»; i file che descrive ancora possono essere rimessi al loro posto con Annulla.",
 "data_damaged_undo_record_kept": "La registrazione dell’ultimo riordino è danneggiata e non è stato possibile copiarla da parte. Resta così com’è: «{fichier}». QUENZA non la sostituirà né la cancellerà finché non avrà potuto conservarne una copia.",
 "data_damaged_undo_record_unreadable": "La registrazione dell’ultimo riordino è danneggiata e non è stato possibile leggerne nulla: Annulla non può rimettere al loro posto i file di quel riordino. Sono rimasti dove il riordino li aveva messi, nella sua cartella di destinazione, e nessun file è stato spostato né cancellato. Una copia della registrazione è stata conservata così com’era con il nome «{fichier}»: può rimettere lei stesso i file al loro posto oppure lasciarli sistemati.",
 "data_left_temporaries_kept": "Un’operazione interrotta ha lasciato nella cartella «{fichier}», o dove quella cartella è stata spostata durante l’operazione, file di QUENZA che QUENZA non ha potuto rimuovere senza rischi: file temporanei nascosti (chiamati «.….QUENZA-copy-….tmp») o copie dei tuoi file. Nessuno dei tuoi file è stato eliminato; controlla quella cartella ed elimina ciò che non ti serve.",
 "history_set_aside": "⚠️ Non è stato possibile leggere la cronologia precedente: è stata messa da parte così com’era con il nome «{fichier}»."
}
)json"
        },
        {"PT",
         R"json({
 "data_damaged_title": "Ficheiro do QUENZA ilegível",
 "data_damaged_history": "Não foi possível ler o seu histórico de organizações. Foi posto de parte tal como estava, com o nome «{fichier}», e nada foi escrito por cima; o histórico recomeça a partir de agora.",
 "data_damaged_history_kept": "Não é possível ler o seu histórico de organizações e não foi possível pô-lo de parte. Fica tal como está: «{fichier}». O QUENZA não escreverá nada por cima: as próximas organizações não poderão ser acrescentadas ao histórico enquanto esse ficheiro lá estiver.",
 "data_damaged_profile": "Não foi possível ler o seu perfil (nome próprio, apelido, e-mail). Foi posto de parte tal como estava, com o nome «{fichier}», e nada foi escrito por cima; pode introduzi-lo de novo nas Definições.",
 "data_damaged_profile_kept": "Não é possível ler o seu perfil e não foi possível pô-lo de parte. Fica tal como está: «{fichier}». O QUENZA não escreverá nada por cima: o perfil não poderá ser guardado enquanto esse ficheiro lá estiver.",
 "data_damaged_mascot": "Não foi possível ler a definição que mostra ou esconde a mascote. Foi posta de parte tal como estava, com o nome «{fichier}»; entretanto a mascote é mostrada.",
 "data_damaged_mascot_kept": "Não é possível ler a definição que mostra ou esconde a mascote e não foi possível pô-la de parte. Fica tal como está: «{fichier}». O QUENZA não escreverá nada por cima: esta definição não poderá ser guardada enquanto esse ficheiro lá estiver.",
 "data_damaged_undo_record": "O registo da última organização está danificado. Foi guardada uma cópia tal como estava, com o nome «{fichier}»; os ficheiros que ainda descreve podem ser repostos no seu lugar com Desfazer.",
 "data_damaged_undo_record_kept": "O registo da última organização está danificado e não foi possível copiá-lo à parte. Fica tal como está: «{fichier}». O QUENZA não o substituirá nem o apagará enquanto não tiver conseguido guardar uma cópia.",
 "data_damaged_undo_record_unreadable": "O registo da última organização está danificado e não foi possível ler nada dele: Desfazer não pode repor no seu lugar os ficheiros dessa organização. Ficaram onde a organização os tinha posto, na sua pasta de destino, e nenhum ficheiro foi movido nem apagado. Foi guardada uma cópia do registo tal como estava, com o nome «{fichier}»: pode repor os ficheiros no seu lugar por si próprio, ou deixá-los arrumados.",
 "data_left_temporaries_kept": "Uma operação interrompida deixou na pasta «{fichier}», ou onde essa pasta foi movida durante a operação, ficheiros do QUENZA que o QUENZA não conseguiu remover sem risco: ficheiros temporários ocultos (com nomes «.….QUENZA-copy-….tmp») ou cópias dos seus ficheiros. Nenhum dos seus ficheiros foi eliminado; verifique essa pasta e elimine o que não lhe servir.",
 "history_set_aside": "⚠️ Não foi possível ler o histórico anterior: foi posto de parte tal como estava, com o nome «{fichier}»."
}
)json"
        },
    };
    // The reference stays valid after the return because the table is a function-local static, not
    // a temporary. Since C++11 its first construction is thread-safe: if two threads make the
    // first call together, one builds the table and the other waits. If construction throws, for
    // instance when memory runs out, the table counts as not built and the next call tries again.
    // Callers get it as const and share the one instance, so they must not keep using the
    // reference once static objects are being destroyed at program exit.
    return chunks;
}

}  // namespace quenza::texts::data
