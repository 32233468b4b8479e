#pragma once

// Images for the light and dark appearance at a display size in design
// pixels, and the holder of a window icon. Images are decoded QImages held
// by reference.

#include "toolkit/value.h"

#include <QImage>
#include <QPixmap>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace quenza::toolkit {

using ImageRef = std::shared_ptr<const QImage>;

// A copy in 8-bit RGBA that owns its pixels.
QImage _pil_to_qimage(const QImage& img);

class PhotoImage {
public:
    explicit PhotoImage(ImageRef image = nullptr) : pil(std::move(image)) {}
    ImageRef pil;
};

class KitImage {
public:
    explicit KitImage(ImageRef light_image = nullptr, ImageRef dark_image = nullptr,
                      std::pair<double, double> size = {20, 20});

    // Only "size" (a sequence of two numbers) is honoured; it always empties
    // the cache. A size that is not such a sequence throws and changes nothing.
    void configure(const Options& options);
    // The pixmap for the current appearance at this device pixel ratio, or
    // nullptr without any image. The pointer stays valid until the next call.
    const QPixmap* pixmap(double dpr = 1.0);

    ImageRef _light;
    ImageRef _dark;
    std::pair<double, double> _size;

    struct CacheKey {
        const QImage* image = nullptr;
        std::int64_t dpr_centi = 0;
        std::int64_t k_milli = 0;
        bool operator==(const CacheKey&) const = default;
    };
    std::optional<std::pair<CacheKey, QPixmap>> _cache;
};

}  // namespace quenza::toolkit
