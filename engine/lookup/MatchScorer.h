#pragma once

#include <cstddef>
#include <string>

namespace sonvale::engine::lookup {

// How alike two names are for a match: 1 when they are the same but for letter case, punctuation
// and spacing, falling with the share of characters that must change. A wrong album is worse than
// none, so a candidate is taken only when every name the source gives is at least kThreshold alike
// and the database itself is sure enough of it (kServiceThreshold of its 0..100 score).
class MatchScorer final {
public:
    static constexpr double kThreshold = 0.9;
    static constexpr int kServiceThreshold = 80;
    // Names longer than this (after normalizing) match only themselves.
    static constexpr size_t kLongestCompared = 4096;

    static double similarity(const std::string& a, const std::string& b);
    static std::string normalized(const std::string& name);
};

} // namespace sonvale::engine::lookup
