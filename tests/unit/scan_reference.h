// What the search's tests compare with: plain searches that are plainly
// right, and random data and patterns to feed both.
#ifndef KOB_UNIT_SCAN_REFERENCE_H
#define KOB_UNIT_SCAN_REFERENCE_H

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "scan.h"

typedef std::vector<unsigned char> Bytes;

const size_t NONE = SCAN_NOT_FOUND;

inline bool MatchesAt(const Bytes& data, const Bytes& pattern, size_t at) {
    if (at + pattern.size() > data.size()) return false;
    for (size_t k = 0; k < pattern.size(); k++)
        if (data[at + k] != pattern[k]) return false;
    return true;
}

// The lowest match at or after from, and the highest at or before from,
// position by position.
inline size_t ReferenceForward(const Bytes& data, const Bytes& pattern, size_t from) {
    for (size_t at = from; at + pattern.size() <= data.size(); at++)
        if (MatchesAt(data, pattern, at)) return at;
    return NONE;
}

inline size_t ReferenceBackward(const Bytes& data, const Bytes& pattern, size_t from) {
    for (size_t at = from + 1; at-- > 0;)
        if (MatchesAt(data, pattern, at)) return at;
    return NONE;
}

// Every match, in linear time whatever the data (Knuth, Morris and Pratt):
// the answers for data on which a plain search would compare the whole
// pattern at every position.
inline std::vector<size_t> EveryMatch(const Bytes& data, const Bytes& pattern) {
    std::vector<size_t> matches;
    const size_t n = pattern.size();
    if (n == 0 || n > data.size()) return matches;
    std::vector<size_t> border(n, 0);  // of each prefix of the pattern
    for (size_t i = 1, k = 0; i < n; i++) {
        while (k > 0 && pattern[i] != pattern[k]) k = border[k - 1];
        if (pattern[i] == pattern[k]) k++;
        border[i] = k;
    }
    for (size_t t = 0, k = 0; t < data.size(); t++) {
        while (k > 0 && data[t] != pattern[k]) k = border[k - 1];
        if (data[t] == pattern[k]) k++;
        if (k == n) {
            matches.push_back(t + 1 - n);
            k = border[k - 1];
        }
    }
    return matches;
}

inline size_t FirstMatch(const Bytes& data, const Bytes& pattern) {
    const std::vector<size_t> matches = EveryMatch(data, pattern);
    return matches.empty() ? NONE : matches.front();
}

inline size_t LastMatch(const Bytes& data, const Bytes& pattern) {
    const std::vector<size_t> matches = EveryMatch(data, pattern);
    return matches.empty() ? NONE : matches.back();
}

inline Bytes RandomBytes(std::mt19937& rng, size_t size, int alphabet) {
    std::uniform_int_distribution<int> pick(0, alphabet - 1);
    Bytes bytes(size);
    for (unsigned char& b : bytes) b = static_cast<unsigned char>('a' + pick(rng));
    return bytes;
}

// A pattern that often occurs: a piece of the data, now and then with one
// byte changed, or a random one.
inline Bytes RandomPattern(std::mt19937& rng, const Bytes& data, size_t size, int alphabet) {
    std::uniform_int_distribution<int> kind(0, 3);
    if (data.size() < size || kind(rng) == 0) return RandomBytes(rng, size, alphabet);
    const size_t at = std::uniform_int_distribution<size_t>(0, data.size() - size)(rng);
    Bytes pattern(data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + size));
    if (kind(rng) == 1 && size > 0) pattern[std::uniform_int_distribution<size_t>(0, size - 1)(rng)] = 'a';
    return pattern;
}

inline Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

inline const char* Chars(const Bytes& bytes) {
    return reinterpret_cast<const char*>(bytes.data());
}

#endif
