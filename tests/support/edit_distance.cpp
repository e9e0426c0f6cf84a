#include "edit_distance.h"

#include <algorithm>
#include <vector>

namespace cartulo::testing {

std::size_t edit_distance(std::string_view a, std::string_view b, bool anywhere) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = anywhere ? 0 : j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diag = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diag = up;
        }
    }
    return anywhere ? *std::min_element(row.begin(), row.end()) : row[b.size()];
}

}  // namespace cartulo::testing
