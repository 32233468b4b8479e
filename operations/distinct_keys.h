#pragma once

// Keys counted by their hash and the record that gave them, not held as
// texts: a run may have many files. Equal hashes are told apart by the keys
// themselves, made again from their records.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quenza::operations {

class ClesDistinctes {
public:
    void ajouter(const std::string& cle, std::size_t position) {
        cles_.emplace_back(std::hash<std::string>{}(cle), position);
    }
    bool empty() const { return cles_.empty(); }
    // The number of distinct keys; `cle_de` makes a record's key again. The
    // keys are forgotten once counted.
    std::size_t compter(const std::function<std::string(std::size_t)>& cle_de) {
        std::sort(cles_.begin(), cles_.end());
        std::size_t n = 0;
        for (std::size_t a = 0; a < cles_.size();) {
            std::size_t b = a + 1;
            while (b < cles_.size() && cles_[b].first == cles_[a].first) {
                ++b;
            }
            if (b - a == 1) {
                ++n;
            } else {
                std::set<std::string> groupe;
                for (std::size_t k = a; k < b; ++k) {
                    groupe.insert(cle_de(cles_[k].second));
                }
                n += groupe.size();
            }
            a = b;
        }
        std::vector<std::pair<std::size_t, std::size_t>>().swap(cles_);
        return n;
    }

private:
    std::vector<std::pair<std::size_t, std::size_t>> cles_;
};

}  // namespace quenza::operations
