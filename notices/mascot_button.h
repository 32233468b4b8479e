#pragma once

// The assistant's mascot: a small animated picture laid over its host frame
// at the foot of the sidebar. It floats and sways, grows while pointed at or
// while the assistant's bubble is open, wears a red dot while a problem
// waits, and hands every left press to the assistant.

#include "platform/json.h"

#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <tuple>

namespace quenza::notices {

// What one frame of the mascot looks like, in logical pixels.
struct MascotteDessin {
    double m = 0;          // drawn size
    int taille = 0;        // pixmap size asked for (m truncated)
    double flot = 0;       // lift of the float
    double angle = 0;      // sway, degrees
    double echelle = 1.0;  // 1.1 while hovered or open
    bool point = false;    // the alert dot
    double r = 0;          // its radius
    double cx = 0, cy = 0; // its centre
    int stylo = 1;         // width of its white ring
};
// `k`: the interface factor, for the ring's 2 design pixels.
MascotteDessin mascotte_dessin(int w, int h, double t, bool survol, bool ouvert, bool alerte, double k);

// The artwork: a 128 x 128 RGBA PNG on a transparent background, base64
// text, the same for "light" and "dark".
const std::string& mascotte_png_b64(const std::string& mode);

class MascotteBouton : public QWidget {
public:
    using Textes = std::function<Json()>;

    // A Qt child of `cadre`, covering it and following its size.
    MascotteBouton(QWidget* cadre, std::function<void()> au_clic, Textes textes);

    void set_alerte(bool actif);
    void set_ouvert(bool ouvert);
    void _placer();

    bool alerte() const { return _alerte; }
    bool ouvert() const { return _ouvert; }
    bool survol() const { return _survol; }
    double horloge() const { return _t; }
    // One animation step, as the 40 ms timer runs it.
    void _tic();
    QPixmap _pixmap(int taille);

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void _maj_info();

    QPointer<QWidget> _cadre;
    std::function<void()> _au_clic;
    Textes _textes;
    double _t = 0.0;
    bool _survol = false;
    bool _alerte = false;
    bool _ouvert = false;
    std::optional<std::tuple<std::string, int, double>> _pix_cle;
    QPixmap _pix;
    QTimer* _minuterie = nullptr;
};

}  // namespace quenza::notices
