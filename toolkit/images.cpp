/*
 * Turns the light or dark source image into a pixmap scaled for the display, and keeps only the
 * latest result. configure changes the size and drops that result; pixmap picks the image for the
 * current appearance, falls back on the other one, and rescales when the cache key differs.
 */
#include "toolkit/images.h"

#include "platform/numeric.h"
#include "toolkit/core.h"

#include <cmath>
#include <stdexcept>

namespace quenza::toolkit {

QImage _pil_to_qimage(const QImage& img) { return img.convertToFormat(QImage::Format_RGBA8888).copy(); }

namespace {

std::pair<double, double> size_pair(const Value& v) {
    const List* l = v.get_if<List>();
    if (!l || l->size() < 2) {
        throw std::invalid_argument("image size must be a pair of numbers");
    }
    return {(*l)[0].to_double(), (*l)[1].to_double()};
}

}  // namespace

KitImage::KitImage(ImageRef light_image, ImageRef dark_image, std::pair<double, double> size)
    : _light(std::move(light_image)), _dark(std::move(dark_image)), _size(size) {}

void KitImage::configure(const Options& options) {
    const Value* s = find_option(options, "size");
    if (!s) {
        return;
    }
    _size = size_pair(*s);
    // The size is not part of the cache key, so without this reset pixmap would go on returning
    // the old size.
    _cache.reset();
}

const QPixmap* KitImage::pixmap(double dpr) {
    const QImage* chosen = STATE().dark ? _dark.get() : _light.get();
    if (!chosen) {
        chosen = _light.get();
    }
    if (!chosen) {
        chosen = _dark.get();
    }
    if (!chosen) {
        return nullptr;
    }
    CacheKey key{chosen, round_half_even_int(dpr * 100.0), round_half_even_int(K * 1000.0)};
    if (_cache && _cache->first == key) {
        return &_cache->second;
    }
    std::int64_t w = S(_size.first);
    std::int64_t h = S(_size.second);
    QPixmap pm = QPixmap::fromImage(_pil_to_qimage(*chosen));
    // The target is a bounding box in device pixels. With S leaving 20 unchanged, a 400x200 image
    // in a 20x20 box at ratio 2 becomes 40x20, which the ratio set below makes 20x10 when drawn.
    pm = pm.scaled(static_cast<int>(std::trunc(static_cast<double>(w) * dpr)),
                   static_cast<int>(std::trunc(static_cast<double>(h) * dpr)), Qt::KeepAspectRatio,
                   Qt::SmoothTransformation);
    pm.setDevicePixelRatio(dpr);
    _cache.emplace(key, std::move(pm));
    return &_cache->second;
}

}  // namespace quenza::toolkit
