#include "win32/PathPattern.h"

namespace win32 {

namespace {

char FoldAscii(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// Wildcard match with one backtracking point: linear for the patterns directory searches use.
bool MatchOne(std::string_view name, std::string_view pattern) noexcept {
    if (pattern == "*.*")
        return true;
    std::size_t n = 0, p = 0;
    std::size_t starPattern = std::string_view::npos, starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starPattern = p++;
            starName = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || FoldAscii(pattern[p]) == FoldAscii(name[n]))) {
            ++p;
            ++n;
        } else if (starPattern != std::string_view::npos) {
            p = starPattern + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

} // namespace

bool PathMatchSpecW(std::string_view name, std::string_view patterns) noexcept {
    while (!patterns.empty()) {
        std::size_t end = patterns.find(';');
        std::string_view pattern = patterns.substr(0, end);
        while (!pattern.empty() && pattern.front() == ' ')
            pattern.remove_prefix(1);
        if (!pattern.empty() && MatchOne(name, pattern))
            return true;
        if (end == std::string_view::npos)
            break;
        patterns.remove_prefix(end + 1);
    }
    return false;
}

} // namespace win32
