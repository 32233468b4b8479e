/*
 * Shows a borderless card that fades in, waits, fades out and deletes itself. The constructor
 * measures the wrapped text, fixes the size and position from it and starts the hide countdown;
 * montrer then registers the card and starts the fade timer. One step function serves both fades,
 * with the sign of _sens giving the direction, and the end of the fade-out closes the card.
 * Clicks, replacement and the fade-out all go through closeEvent, which stops the timer and clears
 * the shared pointer to the current card.
 */
#include "notices/notification_card.h"

#include "notices/mascot_button.h"
#include "toolkit/callbacks.h"
#include "toolkit/qapp.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>

namespace quenza::notices {

// A QPointer turns null by itself when its widget is destroyed, so actuelle() does not hand out a
// dangling card.
QPointer<QuenzaNotification> QuenzaNotification::_actuelle;

QRect zone_notification(const QScreen* ecran) {
    return ecran ? ecran->availableGeometry() : QRect(0, 0, 1280, 800);
}

// QRect's right() and bottom() are the last column and row inside it: in (0, 0, 1280, 800) they
// are 1279 and 799, so a 76 pixel card goes to (943, 707). A taller card gets a smaller y and the
// same bottom edge.
QPoint position_notification(const QRect& zone, int hauteur) {
    return {zone.right() - QuenzaNotification::LARGEUR - QuenzaNotification::MARGE,
            zone.bottom() - hauteur - QuenzaNotification::MARGE};
}

namespace {

// The text column: right of the mascot, below the title.
constexpr int TEXTE_X = 72;
constexpr int TEXTE_Y = 38;
constexpr int TEXTE_LARGEUR = QuenzaNotification::LARGEUR - TEXTE_X - 14;
// The one-line card's room below its line.
constexpr int TEXTE_HAUTEUR_MIN = 22;
// 76 - 38 - 22 leaves 16 pixels below the text, whatever its height.
constexpr int MARGE_BAS = QuenzaNotification::HAUTEUR - TEXTE_Y - TEXTE_HAUTEUR_MIN;

// Measuring and painting both take their font from here; if they differed, the wrapped lines would
// no longer fit the height computed for them.
QFont police_du_texte(const QFont& base) {
    QFont f = base;
    f.setBold(false);
    f.setPixelSize(12);
    return f;
}

// The wrapped text's height, at least the one-line card's.
int hauteur_du_texte(const QFont& f, const QString& texte) {
    // The 10000 is just ample room for wrapping at 234 pixels wide. A measured height of 15 is
    // raised to 22 and gives a 76 pixel card; 30 gives 38 + 30 + 16 = 84.
    const QRect r = QFontMetrics(f).boundingRect(QRect(0, 0, TEXTE_LARGEUR, 10000),
                                                 Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, texte);
    return std::max(TEXTE_HAUTEUR_MIN, r.height());
}

}  // namespace

QFont QuenzaNotification::police_texte() const { return police_du_texte(font()); }

QRect QuenzaNotification::zone_texte() const {
    return {TEXTE_X, TEXTE_Y, TEXTE_LARGEUR, hauteur_du_texte(police_texte(), _texte)};
}

// The returned pointer is valid until the card is deleted after closing, so a caller that keeps it
// needs a QPointer.
QuenzaNotification* QuenzaNotification::montrer(const std::string& titre, const std::string& texte,
                                                std::function<void()> sur_clic) {
    if (QuenzaNotification* ancienne = _actuelle.data()) {
        // Its close handling clears _actuelle.
        ancienne->close();
    }
    auto* carte = new QuenzaNotification(titre, texte, std::move(sur_clic), DUREE_DEFAUT_MS);
    _actuelle = carte;
    carte->show();
    carte->_sens = +1;
    carte->_fondu->start(PAS_FONDU_MS);
    return carte;
}

QuenzaNotification::QuenzaNotification(const std::string& titre, const std::string& texte,
                                       std::function<void()> sur_clic, int duree_ms)
    : QWidget(nullptr) {
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    // Closing deletes the card, so it must be created with new, not on the stack.
    setAttribute(Qt::WA_DeleteOnClose);
    _titre = QString::fromStdString(titre);
    _texte = QString::fromStdString(texte);
    _sur_clic = std::move(sur_clic);
    // A picture that does not decode leaves a null pixmap: the card is then
    // painted without it.
    _mascotte.loadFromData(QByteArray::fromBase64(QByteArray::fromStdString(mascotte_png_b64("dark"))), "PNG");
    const int hauteur = TEXTE_Y + hauteur_du_texte(police_texte(), _texte) + MARGE_BAS;
    setFixedSize(LARGEUR, hauteur);
    setCursor(Qt::PointingHandCursor);
    move(position_notification(zone_notification(QGuiApplication::primaryScreen()), hauteur));
    setWindowOpacity(0.0);
    _opacite = 0.0;
    _fondu = new QTimer(this);
    connect(_fondu, &QTimer::timeout, this, [this] { toolkit::call_logged([this] { _etape_fondu(); }); });
    _sens = +1;
    // Runs from construction: the fade-in counts inside the display time.
    QTimer::singleShot(duree_ms, this, [this] { toolkit::call_logged([this] { _disparaitre(); }); });
}

void QuenzaNotification::_etape_fondu() {
    // Clamping makes the ends exact for the tests below. From 0, eight steps reach 0.96 and the
    // ninth, 1.08, is cut to 1.0: about 144 ms at 16 ms a step.
    _opacite = std::max(0.0, std::min(1.0, _opacite + PAS_OPACITE * _sens));
    setWindowOpacity(_opacite);
    if (_sens > 0 && _opacite >= 1.0) {
        _fondu->stop();
    } else if (_sens < 0 && _opacite <= 0.0) {
        _fondu->stop();
        close();
    }
}

void QuenzaNotification::_disparaitre() {
    // Deletion after close is deferred, so the hide timer can still fire on a closed card;
    // restarting the fade then would be pointless.
    if (_fermee) {
        return;
    }
    _sens = -1;
    _fondu->start(PAS_FONDU_MS);
}

// The action runs before the close, while the card is still open, and through call_logged. Any
// mouse button counts.
void QuenzaNotification::mousePressEvent(QMouseEvent*) {
    if (_sur_clic) {
        toolkit::call_logged(_sur_clic);
    }
    close();
}

void QuenzaNotification::closeEvent(QCloseEvent* event) {
    // A card built without montrer is not registered, and a replaced one may close late; the check
    // keeps either from clearing another card's entry.
    if (_actuelle.data() == this) {
        _actuelle = nullptr;
    }
    _fermee = true;
    _fondu->stop();
    QWidget::closeEvent(event);
}

void QuenzaNotification::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);

    QPainterPath fond;
    if (toolkit::translucidite_affichable()) {
        fond.addRoundedRect(QRectF(1, 1, LARGEUR - 2, height() - 2), 16, 16);
    } else {
        // Nothing left see-through: without it those pixels show black.
        p.fillRect(rect(), QColor("#16233A"));
        // The inset is half the 1.5 pixel pen, so the whole border falls inside the window.
        fond.addRect(QRectF(0.75, 0.75, LARGEUR - 1.5, height() - 1.5));
    }
    p.fillPath(fond, QColor("#16233A"));
    p.setPen(QPen(QColor("#A78BFA"), 1.5));
    p.drawPath(fond);

    // The mascot stays beside the title when the text takes more lines.
    if (!_mascotte.isNull()) {
        // Centred on the constant 76 rather than height(), which puts its top at 15 on taller
        // cards too.
        p.drawPixmap(QRect(14, (HAUTEUR - 46) / 2, 46, 46), _mascotte, _mascotte.rect());
    }

    const int largeur_texte = TEXTE_LARGEUR;
    QFont f = font();
    f.setPixelSize(13);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor("#A78BFA"));
    p.drawText(QRect(72, 14, largeur_texte, 20), Qt::AlignLeft | Qt::AlignVCenter, _titre);

    // The same font as in zone_texte, set after the bold title so that the lines break where they
    // were measured.
    p.setFont(police_texte());
    p.setPen(QColor("#E6EAF5"));
    // Wrapped, never cut; the zone is as tall as the lines (a single line
    // sits in the middle of the one-line card's room).
    p.drawText(zone_texte(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, _texte);
    p.end();
}

}  // namespace quenza::notices
