/*
 * Builds the window that closes a sort or a simulation, and on demand a second window with the
 * complete list of files. The caller's arguments are turned into a ResumeModele once, during
 * creation; the widget code then mostly lays out texts and choices that the model has already
 * made. Whatever touches the outside world, meaning opening a file, showing it in its folder,
 * finding the reports folder or reading the clock, goes through replaceable actions. The list
 * window is built from the same stored groups and language, so creation must have run before it is
 * opened or exported.
 */
#include "pages/summary_window.h"

#include "platform/text_format.h"
#include "sorting/settings.h"
#include "texts/texts.h"
#include "toolkit/core.h"
#include "toolkit/fonts.h"
#include "toolkit/frame.h"
#include "toolkit/scrollable.h"

#include <QDesktopServices>
#include <QDir>
#include <QProcess>
#include <QStringList>
#include <QUrl>

namespace quenza::pages {

using toolkit::KitButton;
using toolkit::KitFont;
using toolkit::KitFrame;
using toolkit::KitLabel;
using toolkit::KitToplevel;
using toolkit::List;
using toolkit::Options;
using toolkit::Value;
using toolkit::W;

namespace {

// Passes through the UTF-8 form given by texte_chemin, then swaps separators for the platform's:
// on Windows "D:/tri/a.txt" becomes "D:\tri\a.txt", elsewhere the text is unchanged. Explorer's
// /select needs the backslash form.
QString natif(const fs::path& p) { return QDir::toNativeSeparators(QString::fromStdString(texte_chemin(p))); }

}  // namespace

// Best effort: neither branch looks at whether the launch worked, and exceptions stop here, so a
// caller learns nothing of a failure.
void ouvrir_dossier_fichier(const fs::path& chemin) {
    try {
#ifdef _WIN32
        // The switch and the path are separate arguments so that a path with spaces is quoted on
        // its own; quoting the whole of "/select,path" would keep Explorer from reading the
        // switch.
        QProcess::startDetached("explorer", QStringList{"/select,", natif(chemin)});
#else
        // No portable "select this file" on Linux without the file manager's
        // bus interface: its folder is opened instead.
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(texte_chemin(chemin.parent_path()))));
#endif
    } catch (...) {
    }
}

// The real actions, used for each one the caller leaves empty. Building them has no effect: the
// folder and the clock are read only when the matching action is called.
ActionsResultats ActionsResultats::systeme() {
    ActionsResultats a;
    a.ouvrir_fichier = [](const fs::path& p) {
        // A true result means the desktop accepted the request, not that the file is already on
        // screen.
        if (QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(texte_chemin(p))))) {
            return Status::success();
        }
        // The empty message tells _enregistrer_liste that there is no detail to add under its own
        // error text.
        return Status::failure("");
    };
    a.montrer_fichier = [](const fs::path& p) { ouvrir_dossier_fichier(p); };
    // Looked up at each call rather than captured, so an export uses the folder as it stands at
    // that moment.
    a.dossier_rapports = [] { return ENT_RAPPORTS_DIR(); };
    a.maintenant = [] { return SortDate::now(); };
    return a;
}

// Creation goes through W::make because _after_create calls shared_from_this, which works only
// once a shared pointer owns the window.
std::shared_ptr<SummaryWindow> SummaryWindow::ouvrir(const std::shared_ptr<W>& parent, Arguments args,
                                                     ActionsResultats actions) {
    return W::make<SummaryWindow>(parent, std::move(args), std::move(actions));
}

// Stores the inputs and completes the actions; no widget is made here, since shared_from_this
// cannot be used in a constructor.
SummaryWindow::SummaryWindow(const std::shared_ptr<W>& parent, Arguments args, ActionsResultats actions)
    : KitToplevel(parent), parent_(parent), args_(std::move(args)), actions_(std::move(actions)) {
    const auto systeme = ActionsResultats::systeme();
    // Each action is tested separately, so a caller may replace one and keep the rest: given only
    // a fixed `maintenant`, the window still opens files, shows them and finds the reports folder
    // through the system.
    if (!actions_.ouvrir_fichier) actions_.ouvrir_fichier = systeme.ouvrir_fichier;
    if (!actions_.montrer_fichier) actions_.montrer_fichier = systeme.montrer_fichier;
    if (!actions_.dossier_rapports) actions_.dossier_rapports = systeme.dossier_rapports;
    if (!actions_.maintenant) actions_.maintenant = systeme.maintenant;
}

// Depends on `lang`, which _after_create copies from the arguments; called before that copy, it
// would not see the caller's language.
std::string SummaryWindow::t(std::string_view cle) const { return texts::texte(lang, cle); }

// Order matters here: the palette must be in `_c` before the first colour lookup, and the model
// must be computed before the first text is placed.
void SummaryWindow::_after_create() {
    KitToplevel::_after_create();
    auto self = std::static_pointer_cast<SummaryWindow>(shared_from_this());
    const auto parent = parent_.lock();
    _groupes = args_.groupes;
    _non_traites = args_.non_traites;
    auto [app, palette] = notices::_app_et_palette(parent);
    _app = app;
    if (_app) {
        // The icon is decoration, so a toolkit error while setting it must not prevent the summary
        // from appearing.
        try {
            _app->_appliquer_icone_fenetre(*this);
        } catch (const toolkit::KitError&) {
        }
    }
    lang = args_.lang;
    is_simulation = args_.is_simulation;
    _c = std::move(palette);

    // The model receives the stored copies of the groups and unprocessed files, the same ones the
    // list window and the export read later, so the views agree.
    ResumeEntree e;
    e.fichiers_valides = args_.fichiers_valides;
    e.doublons = args_.doublons;
    e.repartition = args_.repartition;
    e.lang = lang;
    e.is_simulation = is_simulation;
    e.erreurs = args_.erreurs;
    e.groupes = _groupes;
    e.non_traites = _non_traites;
    // Kept as a member; `m` below is only a reference to it, so modele_ must not be reassigned
    // while the widgets are being built.
    modele_ = modele_resume(e);
    const ResumeModele& m = modele_;

    title(m.titre_fenetre);
    // Computed first without a screen limit, so a usable height remains if the screen query
    // throws. With unprocessed files on a screen 700 high, the second call brings 640 down to 580
    // (700 - 120); without any, 560 already fits.
    int hauteur = hauteur_resume(!_non_traites.empty(), std::nullopt);
    try {
        hauteur = hauteur_resume(!_non_traites.empty(), winfo_screenheight());
    } catch (...) {
    }
    geometry("640x" + std::to_string(hauteur));
    attributes({"-topmost", true});
    resizable(true, true);
    configure({{"fg_color", look::couleur(_c, "bg")}});

    W::make<KitLabel>(self, Options{{"text", m.titre}, {"font", look::police(20, "bold")}, {"text_color", look::couleur(_c, "cyan")}})
        ->pack({{"pady", List{17, 2}}});
    W::make<KitLabel>(self, Options{{"text", m.sous_titre}, {"font", look::police(12)}, {"text_color", look::couleur(_c, "muted")}})
        ->pack({{"pady", List{0, 10}}});
    auto stats = W::make<KitFrame>(self, Options{{"fg_color", "transparent"}});
    stats->pack({{"fill", "x"}, {"padx", 20}, {"pady", 5}});
    const Options carte = look::carte(_c, 12);
    auto card_files = W::make<KitFrame>(stats, carte);
    // Both cards expand, one on each side, and each has 5 of padding on its inner edge, which
    // leaves a gap of 10 between them.
    card_files->pack({{"side", "left"}, {"expand", true}, {"fill", "both"}, {"padx", List{0, 5}}});
    W::make<KitLabel>(card_files, Options{{"text", m.texte_fichiers}, {"font", look::police(22, "bold")},
                                          {"text_color", look::couleur(_c, "cyan")}})
        ->pack({{"pady", List{8, 0}}});
    W::make<KitLabel>(card_files, Options{{"text", m.legende_fichiers}, {"font", look::police(12)},
                                          {"text_color", look::couleur(_c, "muted")}})
        ->pack({{"pady", List{0, 8}}});
    auto card_doubles = W::make<KitFrame>(stats, carte);
    card_doubles->pack({{"side", "right"}, {"expand", true}, {"fill", "both"}, {"padx", List{5, 0}}});
    // The colour comes from the model and not from the palette, because it depends on whether
    // there are duplicates.
    label_doublons_ = W::make<KitLabel>(card_doubles, Options{{"text", m.texte_doublons}, {"font", look::police(22, "bold")},
                                                               {"text_color", m.couleur_doublons}});
    label_doublons_->pack({{"pady", List{8, 0}}});
    W::make<KitLabel>(card_doubles, Options{{"text", m.legende_doublons}, {"font", look::police(12)},
                                            {"text_color", look::couleur(_c, "muted")}})
        ->pack({{"pady", List{0, 8}}});

    // The block can appear while _non_traites is empty: the count also takes in the worker's
    // failures, so 2 errors with every starting file recorded still give a warning, but no file
    // names to preview.
    if (m.avertissement) {
        auto bloc = W::make<KitFrame>(self, Options{{"fg_color", look::couleur(_c, "surface2")},
                                                     {"corner_radius", 10},
                                                     {"border_width", 1},
                                                     {"border_color", "#F4B183"}});
        bloc->pack({{"fill", "x"}, {"padx", 20}, {"pady", List{4, 6}}});
        avertissement_ = bloc;
        W::make<KitLabel>(bloc, Options{{"text", m.titre_avertissement}, {"font", look::police(14, "bold")},
                                        {"text_color", "#F4B183"}, {"anchor", "w"}})
            ->pack({{"fill", "x"}, {"padx", 12}, {"pady", List{9, 2}}});
        // When no preview follows, this label is the last of the block and takes the bottom margin
        // of 9; otherwise the margin goes to the hint label.
        W::make<KitLabel>(bloc, Options{{"text", m.corps_avertissement},
                                        {"font", look::police(12)},
                                        {"text_color", look::couleur(_c, "text")},
                                        {"justify", "left"},
                                        {"wraplength", 550},
                                        {"anchor", "w"}})
            ->pack({{"fill", "x"}, {"padx", 12}, {"pady", _non_traites.empty() ? List{0, 9} : List{0, 4}}});
        if (!_non_traites.empty()) {
            W::make<KitLabel>(bloc, Options{{"text", m.apercu},
                                            {"font", look::police(12)},
                                            {"text_color", look::couleur(_c, "text")},
                                            {"justify", "left"},
                                            {"wraplength", 560},
                                            {"anchor", "w"}})
                ->pack({{"fill", "x"}, {"padx", 12}, {"pady", List{0, 4}}});
            W::make<KitLabel>(bloc, Options{{"text", m.indice},
                                            {"font", look::police(11)},
                                            {"text_color", look::couleur(_c, "muted")},
                                            {"justify", "left"},
                                            {"wraplength", 560},
                                            {"anchor", "w"}})
                ->pack({{"fill", "x"}, {"padx", 12}, {"pady", List{0, 9}}});
        }
    }

    // Packed before the list so the buttons keep the bottom edge.
    auto bas = W::make<KitFrame>(self, Options{{"fg_color", "transparent"}});
    bas->pack({{"side", "bottom"}, {"pady", List{0, 15}}});
    // Takes the space left by the blocks packed before it, and scrolls when there are more folders
    // than fit.
    auto arbre = W::make<toolkit::KitScrollableFrame>(self, Options{{"fg_color", look::couleur(_c, "surface")},
                                                                    {"corner_radius", 12}});
    arbre->pack({{"fill", "both"}, {"expand", true}, {"padx", 20}, {"pady", 10}});
    if (m.lignes.empty()) {
        W::make<KitLabel>(arbre, Options{{"text", m.texte_vide}, {"text_color", look::couleur(_c, "muted")}})
            ->pack({{"pady", 20}});
    }
    for (const auto& [label, n] : m.lignes) {
        auto item = W::make<KitFrame>(arbre, Options{{"fg_color", look::couleur(_c, "surface2")}, {"corner_radius", 8}});
        item->pack({{"fill", "x"}, {"pady", 3}, {"padx", 5}});
        W::make<KitLabel>(item, Options{{"text", "📂  " + label}, {"font", look::police(14, "bold")},
                                        {"text_color", look::couleur(_c, "text")}, {"anchor", "w"}})
            ->pack({{"side", "left"}, {"padx", 10}, {"pady", 8}, {"expand", true}, {"fill", "x"}});
        W::make<KitLabel>(item, Options{{"text", std::to_string(n) + " " + m.unite},
                                        {"font", look::police(14, "bold")},
                                        {"fg_color", look::couleur(_c, "accent")},
                                        {"text_color", "#FFFFFF"},
                                        {"corner_radius", 6},
                                        {"padx", 8},
                                        {"pady", 2}})
            ->pack({{"side", "right"}, {"padx", 10}, {"pady", 8}});
        // Counts the rows really built; the placeholder text for an empty breakdown is not
        // counted.
        ++lignes_;
    }
    // The buttons capture a weak pointer because the window holds them: a strong one would form a
    // cycle and the window would never be freed.
    std::weak_ptr<SummaryWindow> faible = self;
    if (m.bouton_liste) {
        bouton_liste_ = W::make<KitButton>(bas, Value(), 34,
                                           Options{{"text", m.texte_bouton_liste},
                                                   {"command", toolkit::Callback([faible] {
                                                        if (auto s = faible.lock()) s->_voir_fichiers();
                                                    })},
                                                   {"fg_color", look::couleur(_c, "accent")},
                                                   {"hover_color", look::couleur(_c, "accent_hover")},
                                                   {"text_color", "#FFFFFF"},
                                                   {"corner_radius", 8}});
        bouton_liste_->pack({{"side", "left"}, {"padx", 6}});
    }
    bouton_fermer_ = W::make<KitButton>(bas, Value(), 34,
                                        Options{{"text", m.texte_fermer},
                                                {"command", toolkit::Callback([faible] {
                                                     // The locked pointer keeps the window object alive
                                                     // until destroy() returns, even though the button
                                                     // running this command belongs to it.
                                                     if (auto s = faible.lock()) s->destroy();
                                                 })},
                                                {"fg_color", look::couleur(_c, "surface2")},
                                                {"hover_color", look::couleur(_c, "border")},
                                                {"text_color", look::couleur(_c, "text")},
                                                {"corner_radius", 8}});
    bouton_fermer_->pack({{"side", "left"}, {"padx", 6}});
}

// The `pages::` prefix is required, since the member of the same name hides the free function.
// Each call reads the clock, so the title line bears the time of that call.
std::string SummaryWindow::_texte_liste() const {
    return pages::_texte_liste(lang, is_simulation, _groupes, _non_traites, actions_.maintenant());
}

// Writes the list, then opens the written file; a failure at either step ends in an alert. The
// alert is attached to `fen`, or to the summary when `fen` is null.
void SummaryWindow::_enregistrer_liste(const std::shared_ptr<W>& fen) {
    const std::shared_ptr<W> parent = fen ? fen : shared_from_this();
    auto echec = [&](const std::string& message) {
        notices::QUENZAAlert::ouvrir(parent, t("msg_error_title"), message, "error");
    };
    Result<fs::path> r = Result<fs::path>::failure("");
    // The folder lookup and the text building can throw as well as the export; catching here turns
    // such an exception into the same failed result that exporter_liste returns.
    try {
        // The text is built anew rather than taken from the text box, so its title line shows when
        // it was saved, not when the list was opened.
        r = exporter_liste(actions_.dossier_rapports(), is_simulation, _texte_liste(), actions_.maintenant());
    } catch (const std::exception& e) {
        r = Result<fs::path>::failure(e.what());
    }
    if (!r.ok) {
        echec(r.message);
        return;
    }
    // From here the file exists. Failing to open it does not undo the export, which is why the
    // message gives the path for the user to find it.
    const Status ouvert = actions_.ouvrir_fichier(r.payload);
    if (!ouvert.ok) {
        std::string message = format_text(t("export_open_failed"), {{"p", natif(r.payload).toStdString()}});
        // Adds the cause on a second line only when there is one; the system action returns an
        // empty message, so its failures show a single line.
        if (!ouvert.message.empty()) message += "\n" + ouvert.message;
        echec(message);
    }
}

// Each call makes a new window, and titre_liste_, boite_, bouton_texte_ and bouton_premier_ then
// refer to the newest. The buttons of an earlier window still act on their own, having captured it
// and not those members.
std::shared_ptr<KitToplevel> SummaryWindow::_voir_fichiers() {
    auto self = std::static_pointer_cast<SummaryWindow>(shared_from_this());
    auto fen = W::make<KitToplevel>(self);
    if (_app) {
        try {
            _app->_appliquer_icone_fenetre(*fen);
        } catch (...) {
        }
    }
    fen->title(t("v31_files_title"));
    fen->geometry("900x620");
    fen->minsize(700, 450);
    fen->transient(Value(std::static_pointer_cast<W>(self)));
    // The summary is itself topmost, so a list window without this attribute could open behind it.
    fen->attributes({"-topmost", true});
    fen->configure({{"fg_color", look::couleur(_c, "bg")}});

    auto tete = W::make<KitFrame>(fen, look::carte(_c, 14));
    tete->pack({{"fill", "x"}, {"padx", 18}, {"pady", List{18, 10}}});
    titre_liste_ = W::make<KitLabel>(tete, Options{{"text", titre_liste_fichiers(lang, _groupes)},
                                                    {"font", look::police(16, "bold")},
                                                    {"text_color", look::couleur(_c, "text")},
                                                    {"anchor", "w"}});
    titre_liste_->pack({{"fill", "x"}, {"padx", 18}, {"pady", List{14, 2}}});
    W::make<KitLabel>(tete, Options{{"text", t("v31_files_hint")},
                                    {"font", look::police(12)},
                                    {"text_color", look::couleur(_c, "muted")},
                                    {"anchor", "w"},
                                    {"justify", "left"},
                                    {"wraplength", 820}})
        ->pack({{"fill", "x"}, {"padx", 18}, {"pady", List{0, 14}}});
    // Wrapping is off so that a long path stays on one line.
    boite_ = W::make<toolkit::KitTextbox>(fen, Options{{"fg_color", look::couleur(_c, "surface")},
                                                       {"text_color", look::couleur(_c, "text")},
                                                       {"border_width", 1},
                                                       {"border_color", look::couleur(_c, "border")},
                                                       {"font", look::police(12)},
                                                       {"wrap", "none"}});
    boite_->pack({{"fill", "both"}, {"expand", true}, {"padx", 18}, {"pady", 10}});
    auto bas = W::make<KitFrame>(fen, Options{{"fg_color", "transparent"}});
    bas->pack({{"fill", "x"}, {"padx", 18}, {"pady", List{4, 18}}});
    std::weak_ptr<KitToplevel> faible_fen = fen;
    // Packed to the right before the save button, so it takes the outer edge and the save button
    // sits to its left.
    W::make<KitButton>(bas, 130, 36,
                       Options{{"text", t("btn_close")},
                               {"command", toolkit::Callback([faible_fen] {
                                    if (auto f = faible_fen.lock()) f->destroy();
                                })},
                               {"fg_color", look::couleur(_c, "surface2")},
                               {"hover_color", look::couleur(_c, "border")},
                               {"text_color", look::couleur(_c, "text")}})
        ->pack({{"side", "right"}});
    std::weak_ptr<SummaryWindow> faible = self;
    bouton_texte_ = W::make<KitButton>(bas, Value(), 36,
                                       Options{{"text", t("v31_save_txt")},
                                               {"command", toolkit::Callback([faible, faible_fen] {
                                                    auto s = faible.lock();
                                                    auto f = faible_fen.lock();
                                                    // If the list window is gone, `f` is null and the
                                                    // alerts fall back to the summary; if the summary is
                                                    // gone, nothing is written.
                                                    if (s) s->_enregistrer_liste(f);
                                                })},
                                               {"fg_color", look::couleur(_c, "accent")},
                                               {"hover_color", look::couleur(_c, "accent_hover")},
                                               {"text_color", "#FFFFFF"}});
    bouton_texte_->pack({{"side", "right"}, {"padx", 8}});
    // Drops the button of a previous list window, so the member is empty whenever this window has
    // none.
    bouton_premier_.reset();
    if (!_non_traites.empty()) {
        const fs::path premier = chemin_texte(_non_traites.front().path);
        // The action and the path are copied into the command, which therefore needs neither
        // window to be alive and no weak pointer.
        auto montrer = actions_.montrer_fichier;
        bouton_premier_ = W::make<KitButton>(bas, Value(), 36,
                                             Options{{"text", t("v31_open_first")},
                                                     {"command", toolkit::Callback([montrer, premier] {
                                                          // The action may be one supplied by the caller, so
                                                          // whatever it throws is stopped before it reaches
                                                          // the toolkit's event handling.
                                                          try {
                                                              montrer(premier);
                                                          } catch (...) {
                                                          }
                                                      })},
                                                     {"fg_color", look::couleur(_c, "surface2")},
                                                     {"hover_color", look::couleur(_c, "border")},
                                                     {"text_color", look::couleur(_c, "text")}});
        bouton_premier_->pack({{"side", "left"}});
    }
    // Filled while the box is still editable; disabling comes afterwards so that the displayed
    // list cannot be altered by typing.
    boite_->insert("end", _texte_liste());
    boite_->configure({{"state", "disabled"}});
    return fen;
}

}  // namespace quenza::pages
