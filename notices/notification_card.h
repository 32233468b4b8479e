#pragma once

// The notification card: a small borderless window at the bottom right of
// the primary screen, with the mascot, a bold title and its text, wrapped
// on as many lines as it takes (the card grows upwards from 76 pixels,
// its bottom edge staying where it was).
// It fades in, stays five seconds, fades out and closes itself; a click
// runs its action and closes it at once. It never takes the focus, so the
// program the user works in keeps it. At most one card shown through
// montrer is on screen: a new one replaces the old one without a fade.
//
// Plain Qt, not the widget toolkit: sizes are Qt pixels, the interface
// factor plays no part, and the look is the same in both themes.

#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>

class QScreen;

namespace quenza::notices {

class QuenzaNotification : public QWidget {
public:
    static constexpr int LARGEUR = 320;
    // The height of a card whose text holds on one line.
    static constexpr int HAUTEUR = 76;
    static constexpr int MARGE = 16;
    static constexpr int DUREE_DEFAUT_MS = 5000;
    static constexpr int PAS_FONDU_MS = 16;
    static constexpr double PAS_OPACITE = 0.12;

    // Closes the card on screen (no fade), then shows a new one fading in.
    // The card owns itself: it is deleted once closed.
    static QuenzaNotification* montrer(const std::string& titre, const std::string& texte,
                                       std::function<void()> sur_clic = {});
    // The card last shown and not yet closed, or null.
    static QuenzaNotification* actuelle() { return _actuelle.data(); }

    // A hidden card at opacity 0; its hide timer starts now.
    QuenzaNotification(const std::string& titre, const std::string& texte, std::function<void()> sur_clic = {},
                       int duree_ms = DUREE_DEFAUT_MS);

    // One step of the fade timer.
    void _etape_fondu();
    // The hide timer's end: the fade-out starts from the opacity reached.
    void _disparaitre();

    double opacite() const { return _opacite; }
    int sens() const { return _sens; }
    bool fondu_en_cours() const { return _fondu->isActive(); }
    const QPixmap& mascotte() const { return _mascotte; }
    const QString& titre() const { return _titre; }
    const QString& texte() const { return _texte; }
    // Where the text is drawn, wrapped, and in which font.
    QRect zone_texte() const;
    QFont police_texte() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    static QPointer<QuenzaNotification> _actuelle;

    QString _titre;
    QString _texte;
    std::function<void()> _sur_clic;
    QPixmap _mascotte;
    double _opacite = 0.0;
    QTimer* _fondu = nullptr;
    int _sens = +1;
    bool _fermee = false;
};

// The area the card sits in: the screen's available geometry (without the
// task bar), or (0, 0, 1280, 800) when there is no screen.
QRect zone_notification(const QScreen* ecran);
// Top-left corner of a card of `hauteur` in `zone`: 16 pixels in from its
// last column and row.
QPoint position_notification(const QRect& zone, int hauteur = QuenzaNotification::HAUTEUR);

}  // namespace quenza::notices
