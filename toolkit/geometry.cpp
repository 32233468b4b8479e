/*
 * Works out where packed and gridded children go, as integer arithmetic on plain records. Each
 * manager has two questions to answer: the natural functions give the size a container needs for
 * its children, and the layout functions give one Rect per record, in input order, for the size it
 * really has. Pack cuts parcels one after another from a shrinking cavity, so the order of records
 * decides the result. Grid first finds track sizes, then distributes the spare space, then places
 * each cell. Padding belongs to the parcel or cell, and the returned Rect lies inside it.
 */
#include "toolkit/geometry.h"

#include "platform/numeric.h"

#include <algorithm>
#include <cmath>

namespace quenza::toolkit {

namespace {

std::int64_t trunc_int(double v) { return static_cast<std::int64_t>(std::trunc(v)); }

// Track indices and spans are kept inside the grid's range so that a stray
// value can neither index outside the track lists nor allocate a huge grid.
std::int64_t clamp_index(std::int64_t i) { return std::clamp<std::int64_t>(i, 0, MAX_GRID_INDEX); }
std::int64_t clamp_span(std::int64_t s) { return std::clamp<std::int64_t>(s, 1, MAX_GRID_INDEX); }

// A track without configuration weighs 0 and so takes no part in sharing spare space.
double weight_of(const TrackMap& cfg, std::int64_t i) {
    auto it = cfg.find(i);
    return it == cfg.end() ? 0.0 : it->second.weight_or_zero();
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const Rect& r) {
    return os << "(" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << ")";
}

std::ostream& operator<<(std::ostream& os, const Size& s) { return os << "(" << s.w << ", " << s.h << ")"; }

double TrackConfig::weight_or_zero() const {
    if (!weight || weight->is_none()) {
        return 0.0;
    }
    return weight->to_double();
}

// Each pair is the share of the leftover space put before the child, across and down: "e" is {1.0,
// 0.5}, all of it on the left and half of it above.
const std::map<std::string, AnchorFractions>& ANCHORS() {
    static const std::map<std::string, AnchorFractions> table = {
        {"n", {0.5, 0.0}},  {"ne", {1.0, 0.0}}, {"e", {1.0, 0.5}},      {"se", {1.0, 1.0}}, {"s", {0.5, 1.0}},
        {"sw", {0.0, 1.0}}, {"w", {0.0, 0.5}},  {"nw", {0.0, 0.0}}, {"center", {0.5, 0.5}}, {"c", {0.5, 0.5}},
    };
    return table;
}

std::optional<AnchorFractions> anchor_fractions(const std::string& name) {
    auto it = ANCHORS().find(name);
    if (it == ANCHORS().end()) {
        return std::nullopt;
    }
    return it->second;
}

// Reads padding as (before, after). One number, or a list of one, serves both sides; {4, 10} gives
// 4 and 10, and elements past the second are ignored. An empty or zero value that is not a list
// means no padding, whereas an empty list throws.
std::pair<std::int64_t, std::int64_t> _pad2(const Value& v) {
    if (const List* l = v.get_if<List>()) {
        if (l->empty()) {
            throw std::invalid_argument("empty pad value");
        }
        if (l->size() == 1) {
            std::int64_t n = (*l)[0].to_int();
            return {n, n};
        }
        return {(*l)[0].to_int(), (*l)[1].to_int()};
    }
    if (!v.truthy()) {
        return {0, 0};
    }
    std::int64_t n = v.to_int();
    return {n, n};
}

// Gives the extra length slave i may take along the axis, looking ahead at the slaves still to
// come. With a cavity of 300 and two expanding left slaves of 50 and 70, 180 remains for two, so
// the first gets 90 and a parcel of 140; called again for the second with 160, it gives 90 once
// more.
std::int64_t _expansion(const std::vector<PackRecord>& slaves, std::size_t i, std::int64_t cavity, PackAxis axis) {
    std::int64_t min_expand = cavity;
    std::int64_t num = 0;
    for (std::size_t k = i; k < slaves.size(); ++k) {
        const PackRecord& s = slaves[k];
        std::int64_t child = axis == PackAxis::X ? s.rw + s.px1 + s.px2 : s.rh + s.py1 + s.py2;
        bool crosses = axis == PackAxis::X ? (s.side == "top" || s.side == "bottom")
                                           : (s.side == "left" || s.side == "right");
        if (crosses) {
            // A later slave lying across the axis needs its full length from what is left, so it
            // caps the expansion of those before it. In the example above, a following top slave
            // 200 wide leaves 180 - 200 = -20, and the result ends at 0.
            std::int64_t cur = num > 0 ? floor_div(cavity - child, num) : cavity;
            min_expand = std::min(min_expand, cur);
        } else {
            cavity -= child;
            if (s.expand) {
                ++num;
            }
        }
    }
    std::int64_t cur = num > 0 ? floor_div(cavity, num) : 0;
    min_expand = std::min(min_expand, cur);
    return std::max<std::int64_t>(min_expand, 0);
}

std::int64_t _x_expansion(const std::vector<PackRecord>& slaves, std::size_t i, std::int64_t cavity_w) {
    return _expansion(slaves, i, cavity_w, PackAxis::X);
}

std::int64_t _y_expansion(const std::vector<PackRecord>& slaves, std::size_t i, std::int64_t cavity_h) {
    return _expansion(slaves, i, cavity_h, PackAxis::Y);
}

// Each slave takes a parcel spanning the full width or height of the remaining cavity, then is
// sized and anchored inside that parcel. Expansion widens the parcel only; the child itself grows
// only with fillx or filly.
std::vector<Rect> _pack_layout(std::int64_t W, std::int64_t H, const std::vector<PackRecord>& slaves) {
    std::vector<Rect> out;
    out.reserve(slaves.size());
    std::int64_t cx = 0, cy = 0, cw = W, ch = H;
    for (std::size_t i = 0; i < slaves.size(); ++i) {
        const PackRecord& s = slaves[i];
        std::int64_t fx = s.px1 + s.px2;
        std::int64_t fy = s.py1 + s.py2;
        std::int64_t bx = 0, by = 0, fw = 0, fh = 0;
        if (s.side == "top" || s.side == "bottom") {
            fw = cw;
            fh = s.rh + fy;
            if (s.expand) {
                fh += _y_expansion(slaves, i, ch);
            }
            ch -= fh;
            // When the cavity runs out, the parcel gets just what was left: with 30 remaining and
            // 50 wanted, ch becomes -20, fh drops to 30 and ch returns to 0. Later slaves then get
            // an empty parcel on this axis.
            if (ch < 0) {
                fh += ch;
                ch = 0;
            }
            bx = cx;
            if (s.side == "top") {
                by = cy;
                // Only a top parcel moves the cavity's origin. A bottom one is placed at cy + ch,
                // which relies on ch having been reduced already.
                cy += fh;
            } else {
                by = cy + ch;
            }
        } else {
            fh = ch;
            fw = s.rw + fx;
            if (s.expand) {
                fw += _x_expansion(slaves, i, cw);
            }
            cw -= fw;
            if (cw < 0) {
                fw += cw;
                cw = 0;
            }
            by = cy;
            if (s.side == "left") {
                bx = cx;
                cx += fw;
            } else {
                bx = cx + cw;
            }
        }
        std::int64_t w = s.rw;
        // A child larger than its parcel is cut down to it, even without fill.
        if (s.fillx || w > fw - fx) {
            w = fw - fx;
        }
        std::int64_t h = s.rh;
        if (s.filly || h > fh - fy) {
            h = fh - fy;
        }
        // Padding can exceed the parcel, which would make the size negative.
        w = std::max<std::int64_t>(w, 0);
        h = std::max<std::int64_t>(h, 0);
        // An unknown anchor name centres the child. For a parcel of 200 and a child of 50 without
        // padding, that puts it at 75.
        AnchorFractions a = anchor_fractions(s.anchor).value_or(AnchorFractions{0.5, 0.5});
        std::int64_t x = bx + s.px1 + trunc_int(static_cast<double>(fw - fx - w) * a.fx);
        std::int64_t y = by + s.py1 + trunc_int(static_cast<double>(fh - fy - h) * a.fy);
        out.push_back({x, y, w, h});
    }
    return out;
}

// A slave needs its own size plus what earlier ones took on the other axis. A left slave of 50 x
// 20 followed by a top one of 100 x 30 gives a width of 50 + 100 = 150 and a height of max(30, 20)
// = 30.
Size _pack_natural(const std::vector<PackRecord>& slaves) {
    std::int64_t width = 0, height = 0, max_w = 0, max_h = 0;
    for (const PackRecord& s : slaves) {
        std::int64_t rw = s.rw + s.px1 + s.px2;
        std::int64_t rh = s.rh + s.py1 + s.py2;
        if (s.side == "top" || s.side == "bottom") {
            max_w = std::max(max_w, rw + width);
            height += rh;
        } else {
            max_h = std::max(max_h, rh + height);
            width += rw;
        }
    }
    return {std::max(width, max_w), std::max(height, max_h)};
}

// Collects the tracks sharing a uniform key; an unset or empty key joins no group. Members come
// out in ascending order, and _distribute relies on the final one to absorb its rounding
// remainder.
std::vector<std::pair<Value, std::vector<std::int64_t>>> _groupes_uniform(std::int64_t n, const TrackMap& cfg) {
    std::vector<std::pair<Value, std::vector<std::int64_t>>> groups;
    for (std::int64_t i = 0; i < n; ++i) {
        auto it = cfg.find(i);
        if (it == cfg.end() || !it->second.uniform || !it->second.uniform->truthy()) {
            continue;
        }
        const Value& key = *it->second.uniform;
        auto g = std::find_if(groups.begin(), groups.end(), [&](const auto& p) { return p.first == key; });
        if (g == groups.end()) {
            groups.push_back({key, {i}});
        } else {
            g->second.push_back(i);
        }
    }
    return groups;
}

std::optional<std::size_t> _last_weighted(const std::vector<double>& weights) {
    std::optional<std::size_t> last;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        if (weights[i] > 0) {
            last = i;
        }
    }
    return last;
}

namespace {

// Counts far enough to hold the highest configured track, even one without cells, and the end of
// each cell. It clamps exactly as the sizing and layout code does, which keeps their indices
// inside the size lists.
std::int64_t track_count(const TrackMap& cfg, const std::vector<GridCellRecord>& cells, bool columns) {
    std::int64_t n = 0;
    if (!cfg.empty()) {
        // The map is sorted by index, so its last key is the highest.
        n = std::max(n, clamp_index(cfg.rbegin()->first) + 1);
    }
    for (const auto& c : cells) {
        std::int64_t end = columns ? clamp_index(c.c) + clamp_span(c.cs) : clamp_index(c.r) + clamp_span(c.rs);
        n = std::max(n, end);
    }
    return n;
}

// Widens the spanned tracks evenly, regardless of weight, until they hold the cell. For tracks of
// 40 and 30 and a need of 101, the missing 31 is split into 16 and 15, the odd pixel going to the
// first. The span must be at least 1, as it is the divisor.
void spread_deficit(std::vector<std::int64_t>& sizes, std::int64_t first, std::int64_t span, std::int64_t need) {
    std::int64_t have = 0;
    for (std::int64_t k = first; k < first + span; ++k) {
        have += sizes[k];
    }
    std::int64_t deficit = need - have;
    if (deficit <= 0) {
        return;
    }
    std::int64_t each = deficit / span;
    std::int64_t rest = deficit % span;
    for (std::int64_t k = 0; k < span; ++k) {
        sizes[first + k] += each + (k < rest ? 1 : 0);
    }
}

}  // namespace

// Sizes tracks before any spare space is shared. The order counts: minimum sizes, then cells of
// one track, then spanning cells, which must see the finished single sizes to know what is
// missing, and last the uniform groups, which need the final needs of their members.
std::pair<std::vector<std::int64_t>, std::vector<std::int64_t>> _grid_sizes(const std::vector<GridCellRecord>& cells,
                                                                            const TrackMap& cols,
                                                                            const TrackMap& rows) {
    std::int64_t ncol = track_count(cols, cells, true);
    std::int64_t nrow = track_count(rows, cells, false);
    auto start = [](const TrackMap& cfg, std::int64_t n) {
        std::vector<std::int64_t> sizes(static_cast<std::size_t>(n), 0);
        for (const auto& [i, tc] : cfg) {
            if (i >= 0 && i < n && tc.minsize && !tc.minsize->is_none()) {
                sizes[static_cast<std::size_t>(i)] = trunc_int(tc.minsize->to_double());
            }
        }
        return sizes;
    };
    std::vector<std::int64_t> colw = start(cols, ncol);
    std::vector<std::int64_t> rowh = start(rows, nrow);
    for (const auto& cell : cells) {
        std::int64_t c = clamp_index(cell.c), r = clamp_index(cell.r);
        if (cell.cs == 1) {
            colw[c] = std::max(colw[c], cell.rw + cell.px1 + cell.px2);
        }
        if (cell.rs == 1) {
            rowh[r] = std::max(rowh[r], cell.rh + cell.py1 + cell.py2);
        }
    }
    for (const auto& cell : cells) {
        if (cell.cs > 1) {
            spread_deficit(colw, clamp_index(cell.c), clamp_span(cell.cs), cell.rw + cell.px1 + cell.px2);
        }
        if (cell.rs > 1) {
            spread_deficit(rowh, clamp_index(cell.r), clamp_span(cell.rs), cell.rh + cell.py1 + cell.py2);
        }
    }
    _apply_uniform(colw, cols);
    _apply_uniform(rowh, rows);
    return {colw, rowh};
}

// Makes sizes in a group proportional to weight, led by the most demanding member; weights below 1
// count as 1. Sizes 30 and 80 with weights 1 and 2 need units of 30 and 40, so they become 40 and
// 80.
void _apply_uniform(std::vector<std::int64_t>& sizes, const TrackMap& cfg) {
    for (const auto& [key, members] : _groupes_uniform(static_cast<std::int64_t>(sizes.size()), cfg)) {
        (void)key;
        double unit = 0.0;
        for (std::int64_t m : members) {
            double w = std::max(weight_of(cfg, m), 1.0);
            unit = std::max(unit, static_cast<double>(sizes[m]) / w);
        }
        for (std::int64_t m : members) {
            double w = std::max(weight_of(cfg, m), 1.0);
            sizes[m] = round_half_even_int(unit * w);
        }
    }
}

// Shares the difference between total and the current sum by weight; a negative difference shrinks
// the tracks. Sizes 50 and 50 with weights 1 and 2 and a total of 200 have 100 to share: floor
// gives the first 33, the last weighted track takes the remaining 67, and the result is 83 and
// 117.
std::vector<std::int64_t> _distribute(const std::vector<std::int64_t>& sizes, const TrackMap& cfg, double total) {
    std::int64_t sum = 0;
    for (std::int64_t s : sizes) {
        sum += s;
    }
    std::int64_t extra = trunc_int(total) - sum;
    std::vector<double> weights(sizes.size());
    double sw = 0.0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        weights[i] = weight_of(cfg, static_cast<std::int64_t>(i));
        sw += weights[i];
    }
    // With nothing to share, or no weight to share by, the sizes stay as they are, also beyond or
    // short of total.
    if (extra == 0 || sw <= 0) {
        return sizes;
    }
    std::vector<std::int64_t> out = sizes;
    // A sum above 0 implies a positive weight, so the optional holds a value.
    std::size_t last = *_last_weighted(weights);
    std::int64_t given = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (weights[i] <= 0) {
            continue;
        }
        std::int64_t add = i == last ? extra - given
                                     : static_cast<std::int64_t>(std::floor(static_cast<double>(extra) * weights[i] / sw));
        given += add;
        // A shrinking track stops at 0.
        out[i] = std::max<std::int64_t>(out[i] + add, 0);
    }
    // Sharing by weight can upset a uniform group, so its joint size is divided again in
    // proportion. If the 83 and 117 above form a group, 200 splits into 66 and 134; the last
    // member takes the rest, which keeps the group's sum unchanged.
    for (const auto& [key, members] : _groupes_uniform(static_cast<std::int64_t>(out.size()), cfg)) {
        (void)key;
        std::int64_t tot = 0;
        double sws = 0.0;
        for (std::int64_t m : members) {
            tot += out[m];
            sws += std::max(weight_of(cfg, m), 1.0);
        }
        std::int64_t acc = 0;
        for (std::size_t k = 0; k < members.size(); ++k) {
            std::int64_t m = members[k];
            if (k + 1 == members.size()) {
                out[m] = tot - acc;
            } else {
                std::int64_t v = static_cast<std::int64_t>(
                    std::floor(static_cast<double>(tot) * std::max(weight_of(cfg, m), 1.0) / sws));
                out[m] = v;
                acc += v;
            }
        }
    }
    return out;
}

Size _grid_natural(const std::vector<GridCellRecord>& cells, const TrackMap& cols, const TrackMap& rows) {
    auto [colw, rowh] = _grid_sizes(cells, cols, rows);
    std::int64_t w = 0, h = 0;
    for (auto v : colw) {
        w += v;
    }
    for (auto v : rowh) {
        h += v;
    }
    return {w, h};
}

// Track edges are running sums starting at 0, so a grid smaller than its container stays at the
// top left. Each edge list has one entry more than there are tracks, which lets a cell ending at
// the last track read its far edge.
std::vector<Rect> _grid_layout(std::int64_t W, std::int64_t H, const std::vector<GridCellRecord>& cells,
                               const TrackMap& cols, const TrackMap& rows) {
    auto [colw, rowh] = _grid_sizes(cells, cols, rows);
    colw = _distribute(colw, cols, static_cast<double>(W));
    rowh = _distribute(rowh, rows, static_cast<double>(H));
    std::vector<std::int64_t> colx{0}, rowy{0};
    for (auto v : colw) {
        colx.push_back(colx.back() + v);
    }
    for (auto v : rowh) {
        rowy.push_back(rowy.back() + v);
    }
    const auto ncol = static_cast<std::int64_t>(colw.size());
    const auto nrow = static_cast<std::int64_t>(rowh.size());
    std::vector<Rect> out;
    out.reserve(cells.size());
    for (const auto& cell : cells) {
        std::int64_t c0 = clamp_index(cell.c), r0 = clamp_index(cell.r);
        std::int64_t c1 = std::min(c0 + clamp_span(cell.cs), ncol);
        std::int64_t r1 = std::min(r0 + clamp_span(cell.rs), nrow);
        std::int64_t cx0 = colx[c0], cx1 = colx[c1], ry0 = rowy[r0], ry1 = rowy[r1];
        std::int64_t aw = cx1 - cx0 - cell.px1 - cell.px2;
        std::int64_t ah = ry1 - ry0 - cell.py1 - cell.py2;
        const std::string& st = cell.sticky;
        bool n = st.find('n') != std::string::npos, s = st.find('s') != std::string::npos;
        bool e = st.find('e') != std::string::npos, w_ = st.find('w') != std::string::npos;
        // Opposite sides together stretch the child over the cell's inner width; otherwise it
        // keeps its requested width, cut to the cell if larger.
        std::int64_t w = (e && w_) ? aw : std::min(cell.rw, aw);
        std::int64_t h = (n && s) ? ah : std::min(cell.rh, ah);
        w = std::max<std::int64_t>(w, 0);
        h = std::max<std::int64_t>(h, 0);
        std::int64_t x = 0, y = 0;
        if (w_ && !e) {
            x = cx0 + cell.px1;
        } else if (e && !w_) {
            x = cx1 - cell.px2 - w;
        } else {
            // Reached with neither side or with both. A child of 31 in 100 starts 34 in, as the
            // odd pixel falls after it; a stretched child leaves 0 to halve.
            x = cx0 + cell.px1 + floor_div(aw - w, 2);
        }
        if (n && !s) {
            y = ry0 + cell.py1;
        } else if (s && !n) {
            y = ry1 - cell.py2 - h;
        } else {
            y = ry0 + cell.py1 + floor_div(ah - h, 2);
        }
        out.push_back({x, y, w, h});
    }
    return out;
}

}  // namespace quenza::toolkit
