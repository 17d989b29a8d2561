#include "engine/lookup/MatchScorer.h"

#include <algorithm>
#include <vector>

#include "platform/system/AsciiText.h"

namespace sonvale::engine::lookup {

// ASCII letters lowered, runs of punctuation and space made one space; other bytes (the letters
// of other scripts, in UTF-8) kept as they are.
std::string MatchScorer::normalized(const std::string& name)
{
    std::string out;
    bool gap = false;
    for (unsigned char c : name) {
        const bool word = c >= 0x80 || ascii::isAlnum(char(c));
        if (!word) {
            gap = !out.empty();
            continue;
        }
        if (gap)
            out += ' ';
        gap = false;
        out += ascii::toLower(char(c));
    }
    return out;
}

double MatchScorer::similarity(const std::string& a, const std::string& b)
{
    const std::string x = normalized(a), y = normalized(b);
    if (x == y)
        return 1;
    if (x.empty() || y.empty())
        return 0;
    // No real name is this long; a hostile answer's megabyte-long one must not cost a quadratic table.
    if (std::max(x.size(), y.size()) > kLongestCompared)
        return 0;
    // Edit distance over one row.
    std::vector<size_t> row(y.size() + 1);
    for (size_t j = 0; j <= y.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= x.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= y.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return 1.0 - double(row[y.size()]) / double(std::max(x.size(), y.size()));
}

} // namespace sonvale::engine::lookup
