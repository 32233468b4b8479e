/*
 * Draws an animated picture over a host frame and turns left presses on it into a callback. A 40
 * ms timer advances a clock and asks for a repaint; painting passes the clock, the widget size and
 * the state flags to a pure function that returns the pose for that instant. The picture is
 * decoded from base64 PNG text and kept scaled until its key changes. An event filter on the host
 * keeps the widget covering it.
 */
#include "notices/mascot_button.h"

#include "platform/error_log.h"
#include "platform/numeric.h"
#include "toolkit/core.h"

#include <QBuffer>
#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quenza::notices {

// Depends on its arguments alone, so a frame can be checked without a widget. For 60 x 60, m is
// 46.8 and taille 46, the float swings 2.4 pixels either way, and the dot has radius 6.6 centred
// at (52.4, 7.6), one pixel inside the top right corner.
MascotteDessin mascotte_dessin(int w, int h, double t, bool survol, bool ouvert, bool alerte, double k) {
    MascotteDessin d;
    d.m = std::min(w, h) * 0.78;
    d.taille = static_cast<int>(d.m);
    d.flot = std::sin(2.1 * t) * std::max(1.0, 0.04 * h);
    d.angle = 3.0 * std::sin(1.3 * t);
    d.echelle = (survol || ouvert) ? 1.1 : 1.0;
    d.point = alerte;
    d.r = std::max(4.0, 0.11 * h);
    d.cx = w - d.r - 1;
    d.cy = d.r + 1;
    // The ring keeps at least one pixel: k = 0.2 gives 0.4, which rounds to 0 and is raised to 1.
    d.stylo = static_cast<int>(std::max<std::int64_t>(1, round_half_even_int(2 * k)));
    return d;
}

const std::string& mascotte_png_b64(const std::string&) {
    // Drawn once and kept as the PNG text the widget decodes, so the widget
    // reads its picture the same way whatever the artwork is.
    static const std::string b64 = [] {
        QImage img(128, 128, QImage::Format_ARGB32);
        // A new QImage holds uninitialised pixels, so it has to be cleared before shapes are drawn
        // on it.
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor("#A78BFA"));
        p.drawEllipse(QRectF(14, 18, 100, 96));
        p.setBrush(QColor("#7C5CE0"));
        p.drawEllipse(QRectF(30, 6, 22, 26));
        p.drawEllipse(QRectF(76, 6, 22, 26));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(38, 46, 20, 24));
        p.drawEllipse(QRectF(70, 46, 20, 24));
        p.setBrush(QColor("#172A46"));
        p.drawEllipse(QRectF(44, 54, 10, 12));
        p.drawEllipse(QRectF(76, 54, 10, 12));
        QPen smile(QColor("#172A46"), 4, Qt::SolidLine, Qt::RoundCap);
        p.setPen(smile);
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock: 200
        // to 340 degrees is the lower curve.
        p.drawArc(QRectF(48, 66, 32, 22), 200 * 16, 140 * 16);
        p.end();
        QByteArray png;
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "PNG");
        return png.toBase64().toStdString();
    }();
    return b64;
}

MascotteBouton::MascotteBouton(QWidget* cadre, std::function<void()> au_clic, Textes textes)
    : QWidget(cadre), _cadre(cadre), _au_clic(std::move(au_clic)), _textes(std::move(textes)) {
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_NoSystemBackground, true);
    // The host's own resize and show events reach eventFilter through this; a null host is
    // accepted and leaves the widget unplaced.
    if (cadre) cadre->installEventFilter(this);
    _minuterie = new QTimer(this);
    QObject::connect(_minuterie, &QTimer::timeout, this, [this] { _tic(); });
    _minuterie->start(40);
    _maj_info();
    _placer();
    show();
}

// The tooltip depends on this flag, so it is refreshed along with the picture; set_ouvert changes
// the scale alone and needs just a repaint.
void MascotteBouton::set_alerte(bool actif) {
    _alerte = actif;
    _maj_info();
    update();
}

void MascotteBouton::set_ouvert(bool ouvert) {
    _ouvert = ouvert;
    update();
}

void MascotteBouton::_placer() {
    try {
        if (_cadre) {
            setGeometry(0, 0, _cadre->width(), _cadre->height());
            raise();
        }
    } catch (...) {
    }
}

void MascotteBouton::_maj_info() {
    try {
        const Json t = _textes ? _textes() : Json::object();
        const char* cle = _alerte ? "tooltip_alerte" : "tooltip";
        std::string texte;
        // A missing key or a value that is not a string leaves the text empty, which clears the
        // tooltip.
        if (t.is_object()) {
            auto it = t.find(cle);
            if (it != t.end() && it->is_string()) texte = it->get<std::string>();
        }
        setToolTip(QString::fromStdString(texte));
    } catch (...) {
    }
}

bool MascotteBouton::eventFilter(QObject* obj, QEvent* ev) {
    try {
        if (obj == _cadre.data() && (ev->type() == QEvent::Resize || ev->type() == QEvent::Show)) _placer();
    } catch (...) {
    }
    // False lets the host go on to handle the event itself.
    return false;
}

void MascotteBouton::_tic() {
    // The clock stands still while hidden, so the motion resumes from the same pose.
    if (!isVisible()) return;
    _t += 0.04;
    update();
}

QPixmap MascotteBouton::_pixmap(int taille) {
    const std::string mode = toolkit::STATE().dark ? "dark" : "light";
    double dpr = 1.0;
    try {
        dpr = devicePixelRatioF();
    } catch (...) {
        dpr = 1.0;
    }
    const auto cle = std::make_tuple(mode, taille, std::round(dpr * 100.0) / 100.0);
    if (_pix_cle && *_pix_cle == cle) return _pix;
    QPixmap source;
    source.loadFromData(QByteArray::fromBase64(QByteArray::fromStdString(mascotte_png_b64(mode))), "PNG");
    // The side is in device pixels: 46 at a ratio of 1.5 gives 69, and the ratio set on the pixmap
    // brings it back to 46 logical pixels when drawn.
    const int cote = static_cast<int>(taille * dpr);
    QPixmap p;
    if (!source.isNull() && cote > 0) {
        p = source.scaled(cote, cote, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        p.setDevicePixelRatio(dpr);
    }
    // The key is stored even for a null result, so a failed decode is not repeated on each frame.
    _pix_cle = cle;
    _pix = p;
    return _pix;
}

void MascotteBouton::enterEvent(QEnterEvent*) {
    _survol = true;
    update();
}

void MascotteBouton::leaveEvent(QEvent*) {
    _survol = false;
    update();
}

void MascotteBouton::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    try {
        if (_au_clic) _au_clic();
    } catch (...) {
        log_exception("Mascotte");
    }
}

void MascotteBouton::paintEvent(QPaintEvent*) {
    try {
        const auto d = mascotte_dessin(width(), height(), _t, _survol, _ouvert, _alerte, toolkit::K);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.save();
        // With the origin at the centre, sway and growth turn around the middle of the picture. Y
        // grows downwards, so subtracting flot lifts it.
        p.translate(width() / 2.0, height() / 2.0 - d.flot);
        p.rotate(d.angle);
        p.scale(d.echelle, d.echelle);
        const QPixmap pix = _pixmap(d.taille);
        if (!pix.isNull()) p.drawPixmap(QPointF(-d.m / 2.0, -d.m / 2.0), pix);
        // Dropping the transform here keeps the alert dot fixed in its corner while the picture
        // moves.
        p.restore();
        if (d.point) {
            p.setBrush(QColor("#EF4444"));
            p.setPen(QPen(QColor("#FFFFFF"), d.stylo));
            p.drawEllipse(QPointF(d.cx, d.cy), d.r, d.r);
        }
    } catch (...) {
        log_exception("Mascotte");
    }
}

}  // namespace quenza::notices
