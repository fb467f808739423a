#pragma once
// Shared parts of the fuzz targets: the entry point every target defines, a
// check that stops the run with the input shown, and the text-to-integer rule
// written out independently of the program's own (digit strings are compared
// with the limits as texts, no arithmetic that could overflow).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
// Optional: targets that need set-up define it.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

namespace fuzz {

[[noreturn]] inline void fail(const char *what, const char *file, int line, std::string_view input)
{
    std::fprintf(stderr, "%s:%d: check failed: %s\ninput (%zu bytes):", file, line, what, input.size());
    for (unsigned char c : input)
        std::fprintf(stderr, " %02x", c);
    std::fprintf(stderr, "\n");
    std::abort();
}

// Optional leading blanks (space, tab) and sign, then decimal digits up to the
// first other character; no digits give 0; beyond 64 bits the nearest limit.
inline int64_t reference_integer(std::string_view s)
{
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    std::string digits;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        if (!digits.empty() || s[i] != '0')
            digits += s[i];
    const std::string limit = negative ? "9223372036854775808" : "9223372036854775807";
    if (digits.size() > limit.size() || (digits.size() == limit.size() && digits >= limit))
        return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    int64_t magnitude = 0;
    for (char c : digits)
        magnitude = magnitude * 10 + (c - '0');
    return negative ? -magnitude : magnitude;
}

// The text split at every separator (n separators give n + 1 fields).
inline std::vector<std::string_view> split(std::string_view s, char separator)
{
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (;;) {
        const size_t next = s.find(separator, start);
        if (next == std::string_view::npos) {
            fields.push_back(s.substr(start));
            return fields;
        }
        fields.push_back(s.substr(start, next - start));
        start = next + 1;
    }
}

// Exactly three ':' fields, each by the integer rule; hours * 3600 + minutes *
// 60 + seconds, each product held within a quarter of the 64-bit range.
inline std::optional<int64_t> reference_duration(std::string_view s)
{
    // Exactly three ':' fields; each: blanks or tabs, an optional '+', then
    // digits only (at least one); no field and no total above 100,000 hours.
    const std::vector<std::string_view> f = split(s, ':');
    if (f.size() != 3)
        return std::nullopt;
    constexpr __int128 limit = __int128(100000) * 3600;
    __int128 value[3];
    for (int i = 0; i < 3; ++i) {
        std::string_view field = f[size_t(i)];
        size_t at = 0;
        while (at < field.size() && (field[at] == ' ' || field[at] == '\t'))
            ++at;
        if (at < field.size() && field[at] == '+')
            ++at;
        if (at == field.size())
            return std::nullopt;
        __int128 v = 0;
        for (; at < field.size(); ++at) {
            if (field[at] < '0' || field[at] > '9')
                return std::nullopt;
            if (v <= limit)
                v = v * 10 + (field[at] - '0');
        }
        if (v > limit)
            return std::nullopt;
        value[i] = v;
    }
    const __int128 total = value[0] * 3600 + value[1] * 60 + value[2];
    if (total > limit)
        return std::nullopt;
    return int64_t(total);
}

// The input split in two at the first byte equal to `separator` (the second
// part empty when there is none).
inline std::pair<std::string_view, std::string_view> two_parts(std::string_view s, char separator)
{
    const size_t at = s.find(separator);
    if (at == std::string_view::npos)
        return {s, std::string_view()};
    return {s.substr(0, at), s.substr(at + 1)};
}

} // namespace fuzz

#define FUZZ_CHECK(condition, input)                                                              \
    do {                                                                                           \
        if (!(condition))                                                                          \
            ::fuzz::fail(#condition, __FILE__, __LINE__, (input));                                 \
    } while (0)
