#pragma once

// The pack and grid geometry managers as pure functions over per-child
// records: the container builds fresh records for every request and layout
// pass, the functions return rectangles and natural sizes and touch nothing
// else. All sizes are whole real pixels.

#include "toolkit/value.h"

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace quenza::toolkit {

struct Rect {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t w = 0;
    std::int64_t h = 0;
    bool operator==(const Rect&) const = default;
};

struct Size {
    std::int64_t w = 0;
    std::int64_t h = 0;
    bool operator==(const Size&) const = default;
};

// Readable values in test failures.
std::ostream& operator<<(std::ostream& os, const Rect& r);
std::ostream& operator<<(std::ostream& os, const Size& s);

// One packed child, in packing order.
struct PackRecord {
    std::int64_t rw = 0;  // requested width, twice the internal pad included
    std::int64_t rh = 0;
    std::string side = "top";
    bool fillx = false;
    bool filly = false;
    bool expand = false;
    std::int64_t px1 = 0;
    std::int64_t px2 = 0;
    std::int64_t py1 = 0;
    std::int64_t py2 = 0;
    std::string anchor = "center";
};

// One gridded child, in gridding order.
struct GridCellRecord {
    std::int64_t r = 0;
    std::int64_t c = 0;
    std::int64_t rs = 1;
    std::int64_t cs = 1;
    std::int64_t rw = 0;
    std::int64_t rh = 0;
    std::string sticky;  // lower case
    std::int64_t px1 = 0;
    std::int64_t px2 = 0;
    std::int64_t py1 = 0;
    std::int64_t py2 = 0;
};

// Configuration of one grid column or row: only the keys given so far.
struct TrackConfig {
    std::optional<Value> weight;
    std::optional<Value> uniform;
    std::optional<Value> minsize;

    // Weight as the sizing reads it: 0 when absent.
    double weight_or_zero() const;
};
using TrackMap = std::map<std::int64_t, TrackConfig>;

// Fractions of the free space left of and above an item.
struct AnchorFractions {
    double fx;
    double fy;
};
const std::map<std::string, AnchorFractions>& ANCHORS();
std::optional<AnchorFractions> anchor_fractions(const std::string& name);

// A padx/pady option to (before, after): n or (n,) gives (n, n), a longer
// list its first two values, none/0/"" gives (0, 0). Throws
// std::invalid_argument for an empty list or a value that is not a number.
std::pair<std::int64_t, std::int64_t> _pad2(const Value& v);

enum class PackAxis { X, Y };
// Extra space an expanding child at position i may take along one axis.
std::int64_t _expansion(const std::vector<PackRecord>& slaves, std::size_t i, std::int64_t cavity, PackAxis axis);
std::int64_t _x_expansion(const std::vector<PackRecord>& slaves, std::size_t i, std::int64_t cavity_w);
std::int64_t _y_expansion(const std::vector<PackRecord>& slaves, std::size_t i, std::int64_t cavity_h);

std::vector<Rect> _pack_layout(std::int64_t W, std::int64_t H, const std::vector<PackRecord>& slaves);
Size _pack_natural(const std::vector<PackRecord>& slaves);

// Uniform groups of tracks 0..n-1, in order of first member.
std::vector<std::pair<Value, std::vector<std::int64_t>>> _groupes_uniform(std::int64_t n, const TrackMap& cfg);
// Highest index whose weight is above 0; nullopt when none is.
std::optional<std::size_t> _last_weighted(const std::vector<double>& weights);

std::pair<std::vector<std::int64_t>, std::vector<std::int64_t>> _grid_sizes(const std::vector<GridCellRecord>& cells,
                                                                            const TrackMap& cols,
                                                                            const TrackMap& rows);
void _apply_uniform(std::vector<std::int64_t>& sizes, const TrackMap& cfg);
std::vector<std::int64_t> _distribute(const std::vector<std::int64_t>& sizes, const TrackMap& cfg, double total);
Size _grid_natural(const std::vector<GridCellRecord>& cells, const TrackMap& cols, const TrackMap& rows);
std::vector<Rect> _grid_layout(std::int64_t W, std::int64_t H, const std::vector<GridCellRecord>& cells,
                               const TrackMap& cols, const TrackMap& rows);

// Largest track index or span the grid accepts; beyond it a grid of that
// many tracks would be a mistake, not a layout.
constexpr std::int64_t MAX_GRID_INDEX = 10000;

}  // namespace quenza::toolkit
