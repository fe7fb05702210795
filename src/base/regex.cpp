/*
 * Implements Perl-style matching, substitution, translation and split over Shift_JIS text by
 * handing PCRE2 a UTF-8 copy and mapping every reported offset back. parseExpression splits an
 * expression into operator, pattern, replacement and flags. Compiled turns the pattern into a
 * PCRE2 program with match limits. buildSubject converts the text and records, for each UTF-8
 * byte, the Shift_JIS offset of its character, so any span converts back through sjisAt.
 * forEachMatch drives repeated matching for substitution and split, while tr works on Shift_JIS
 * character codes without PCRE2. Each public function builds its own Expression, Compiled and
 * Subject, so nothing outlives a call.
 */
#include "base/regex.h"

#include "base/codepage.h"

// PCRE2 needs the code unit width defined before its header is included; 8 selects the UTF-8 API
// used throughout.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cctype>
#include <cstring>

namespace {

// Limits that keep a pathological pattern from hanging the game: a few hundred milliseconds
// at most before the match reports failure.
constexpr uint32_t kMatchLimit = 2000000;
// Both limits are set on the match context in Compiled::compile. Exceeding either makes
// pcre2_match return a negative code, which callers report as a failure with an error text.
constexpr uint32_t kDepthLimit = 10000;

// prepare rejects an expression whose operator differs from the one the caller needs.
enum class Op { Match, Substitute, Translate };

struct Expression {
    Op op = Op::Match;
    std::string pattern;     // Shift_JIS, delimiters removed, escapes kept
    std::string replacement; // Shift_JIS (s and tr only)
    // These are the raw flag letters after the last delimiter, already checked against the
    // operator's allowed set; hasFlag searches this string.
    std::string flags;
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void skipBlanks(std::string_view s, size_t &i)
{
    while (i < s.size() && isBlank(s[i]))
        ++i;
}

char closerOf(char open)
{
    switch (open) {
    case '(':
        return ')';
    case '[':
        return ']';
    case '{':
        return '}';
    case '<':
        return '>';
    default:
        return open;
    }
}

// Only ASCII punctuation other than backslash counts, so a Shift_JIS lead byte (0x80 and above) is
// never taken as a delimiter.
bool isDelimiter(char c)
{
    auto u = static_cast<unsigned char>(c);
    return u < 0x80 && std::ispunct(u) && c != '\\';
}

// Reads the text up to the closing delimiter; i starts just after the opening one and ends
// just after the closing one. Escapes are kept as written; bracketing delimiters nest.
bool readPart(std::string_view s, size_t &i, char open, std::string &part)
{
    // For a non-bracketing delimiter, close equals open and depth stays 0. For a bracket, depth
    // counts unbalanced inner openers, so "s{a{1}}{b}" ends the pattern at the outer brace.
    char close = closerOf(open);
    int depth = 0;
    while (i < s.size()) {
        size_t length = sjisCharLength(s, i);
        char c = s[i];
        // A backslash keeps the whole next character, including a double-byte one, so an escaped
        // delimiter never ends the part.
        if (length == 1 && c == '\\' && i + 1 < s.size()) {
            size_t escaped = sjisCharLength(s, i + 1);
            part.append(s.substr(i, 1 + escaped));
            i += 1 + escaped;
            continue;
        }
        // Only single-byte characters are compared with the delimiters, so a trail byte equal to a
        // delimiter is copied as part of its character.
        if (length == 1) {
            if (c == close && depth == 0) {
                ++i;
                return true;
            }
            if (open != close && c == open)
                ++depth;
            else if (open != close && c == close)
                --depth;
        }
        part.append(s.substr(i, length));
        i += length;
    }
    // Reaching the end without the closer is a failure, and part holds whatever was read.
    return false;
}

bool readDelimiter(std::string_view s, size_t &i, char &delimiter, std::string &error)
{
    skipBlanks(s, i);
    if (i >= s.size() || !isDelimiter(s[i])) {
        error = "expected a delimiter in the regular expression";
        return false;
    }
    delimiter = s[i++];
    return true;
}

bool parseExpression(std::string_view s, Expression &e, std::string &error)
{
    size_t i = 0;
    skipBlanks(s, i);
    std::string_view rest = s.substr(i);
    // The operator name must be followed by a delimiter or a blank, so "sx/a/" is rejected rather
    // than read as s with x as delimiter.
    if (rest.starts_with("tr") && rest.size() > 2 && (isDelimiter(rest[2]) || isBlank(rest[2]))) {
        e.op = Op::Translate;
        i += 2;
    } else if (!rest.empty() && (rest[0] == 'y' || rest[0] == 's' || rest[0] == 'm') &&
               rest.size() > 1 && (isDelimiter(rest[1]) || isBlank(rest[1]))) {
        e.op = rest[0] == 'y' ? Op::Translate : rest[0] == 's' ? Op::Substitute : Op::Match;
        i += 1;
    } else if (!rest.empty() && rest[0] == '/') {
        e.op = Op::Match;
    } else {
        error = "a regular expression begins with m/, s/, tr/ or /";
        return false;
    }
    char open;
    if (!readDelimiter(s, i, open, error))
        return false;
    if (!readPart(s, i, open, e.pattern)) {
        error = "the regular expression is not terminated";
        return false;
    }
    // For s and tr with a self-closing delimiter, the pattern's closer also opens the replacement,
    // as in s/a/b/. A bracketing pair instead needs a fresh delimiter after optional blanks, so
    // "s{a} [b]" reads b up to ']'.
    if (e.op != Op::Match) {
        char second = open;
        if (closerOf(open) != open && !readDelimiter(s, i, second, error))
            return false;
        if (!readPart(s, i, second, e.replacement)) {
            error = "the replacement part is not terminated";
            return false;
        }
    }
    // The letter s means squeeze for tr but dot-all for m and s.
    const char *allowed = e.op == Op::Translate ? "cdsrk" : "gimsxko";
    for (; i < s.size() && !isBlank(s[i]); ++i) {
        // strchr also finds the terminating NUL of allowed, so the explicit check is what rejects
        // a NUL byte among the flags.
        if (!std::strchr(allowed, s[i]) || s[i] == 0) {
            error = "unknown regular-expression flag '";
            error += s[i];
            error += "'";
            return false;
        }
        e.flags += s[i];
    }
    skipBlanks(s, i);
    // Only blanks may follow the flags.
    if (i < s.size()) {
        error = "unexpected text after the regular expression";
        return false;
    }
    return true;
}

bool hasFlag(const Expression &e, char flag) { return e.flags.find(flag) != std::string::npos; }

// One Shift_JIS character code: the byte, or lead << 8 | trail.
uint16_t charCode(std::string_view s, size_t i, size_t length)
{
    // A double-byte character becomes lead << 8 | trail; for example, bytes 0x88 0x9F give 0x889F.
    auto b = static_cast<unsigned char>(s[i]);
    return length == 2 ? static_cast<uint16_t>(b << 8 | static_cast<unsigned char>(s[i + 1])) : b;
}

// This is the inverse of charCode: codes of 0x100 and above are written as lead byte then trail
// byte, and smaller codes as a single byte.
void appendCode(std::string &out, uint16_t code)
{
    if (code >= 0x100)
        out.push_back(static_cast<char>(code >> 8));
    out.push_back(static_cast<char>(code & 0xFF));
}

// Three bytes suffice because every value comes from unicodeOf, which returns at most 16 bits. For
// example, U+3042 is written as E3 81 82.
void appendUtf8(std::string &out, uint32_t u)
{
    if (u < 0x80) {
        out.push_back(static_cast<char>(u));
    } else if (u < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (u >> 6)));
        out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (u >> 12)));
        out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    }
}

// Unicode of the character; an unmapped one becomes U+FFFD, so it still counts as one
// character and matches nothing but "." and its complements.
uint32_t unicodeOf(std::string_view s, size_t i, size_t length)
{
    // NUL is handled before the lookup because a zero result from cp932ToUnicode would otherwise
    // turn it into U+FFFD.
    if (s[i] == 0 && length == 1)
        return 0;
    uint16_t u = cp932ToUnicode(charCode(s, i, length));
    return u ? u : 0xFFFD;
}

// The UTF-8 form of a Shift_JIS text with, for every UTF-8 byte, the Shift_JIS offset of the
// character it belongs to (one extra entry for the end).
struct Subject {
    std::string utf8;
    std::vector<uint32_t> sjisAt;
};

// For example, "a" followed by a double-byte character mapping to U+3042 gives four UTF-8 bytes
// and sjisAt {0,1,1,1,3}. The reserve is only an estimate; both containers grow if it is exceeded.
void buildSubject(std::string_view text, Subject &subject)
{
    subject.utf8.reserve(text.size() * 3 / 2);
    subject.sjisAt.reserve(text.size() * 3 / 2 + 1);
    for (size_t i = 0; i < text.size();) {
        size_t length = sjisCharLength(text, i);
        size_t before = subject.utf8.size();
        appendUtf8(subject.utf8, unicodeOf(text, i, length));
        subject.sjisAt.insert(subject.sjisAt.end(), subject.utf8.size() - before,
                              static_cast<uint32_t>(i));
        i += length;
    }
    // This end entry lets an end offset equal to utf8.size() map to text.size().
    subject.sjisAt.push_back(static_cast<uint32_t>(text.size()));
}

// The pattern is converted character by character, so escapes stay as written, and a trail byte
// equal to '\' becomes part of a non-ASCII code point that PCRE2 never reads as a backslash.
std::string patternUtf8(std::string_view pattern)
{
    std::string out;
    for (size_t i = 0; i < pattern.size();) {
        size_t length = sjisCharLength(pattern, i);
        appendUtf8(out, unicodeOf(pattern, i, length));
        i += length;
    }
    return out;
}

// When PCRE2 has no message for the code, the numeric code is reported instead.
std::string pcreMessage(int code)
{
    PCRE2_UCHAR buffer[256];
    if (pcre2_get_error_message(code, buffer, sizeof buffer) < 0)
        return "regular-expression error " + std::to_string(code);
    return reinterpret_cast<char *>(buffer);
}

// A compiled pattern with its match data; frees everything when it goes out of scope.
class Compiled {
public:
    Compiled() = default;
    // Copying is deleted because the destructor frees the three PCRE2 objects, and a copy would
    // free them a second time.
    Compiled(const Compiled &) = delete;
    Compiled &operator=(const Compiled &) = delete;
    ~Compiled()
    {
        pcre2_match_data_free(data_);
        pcre2_match_context_free(context_);
        pcre2_code_free(code_);
    }

    bool compile(const Expression &e, std::string &error)
    {
        // The UTF validity check is skipped because both the pattern and the subject are produced
        // by appendUtf8.
        uint32_t options = PCRE2_UTF | PCRE2_NO_UTF_CHECK;
        if (hasFlag(e, 'i'))
            options |= PCRE2_CASELESS;
        if (hasFlag(e, 'm'))
            options |= PCRE2_MULTILINE;
        if (hasFlag(e, 's'))
            options |= PCRE2_DOTALL;
        if (hasFlag(e, 'x'))
            options |= PCRE2_EXTENDED;
        // The g, k and o flags do not affect compilation; regexSubstitute reads g itself.
        std::string pattern = patternUtf8(e.pattern);
        int code = 0;
        PCRE2_SIZE offset = 0;
        code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options,
                              &code, &offset, nullptr);
        if (!code_) {
            // The offset counts UTF-8 bytes of the converted pattern, not Shift_JIS bytes of the
            // expression.
            error = pcreMessage(code) + " at offset " + std::to_string(offset) +
                    " of the regular expression";
            return false;
        }
        // Match data sized from the pattern holds one ovector pair for the whole match plus one
        // per capture group.
        data_ = pcre2_match_data_create_from_pattern(code_, nullptr);
        context_ = pcre2_match_context_create(nullptr);
        if (!data_ || !context_) {
            error = "out of memory for the regular expression";
            return false;
        }
        pcre2_set_match_limit(context_, kMatchLimit);
        pcre2_set_depth_limit(context_, kDepthLimit);
        return true;
    }

    // 1: found (span in start/end), 0: no match, -1: failure with error set.
    int match(const Subject &subject, size_t from, uint32_t options, std::string &error)
    {
        // data_ is overwritten on each call, so group() always reports on the latest successful
        // match.
        int rc =
            pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(subject.utf8.data()),
                        subject.utf8.size(), from, options | PCRE2_NO_UTF_CHECK, data_, context_);
        if (rc == PCRE2_ERROR_NOMATCH)
            return 0;
        if (rc < 0) {
            error = pcreMessage(rc);
            return -1;
        }
        return 1;
    }

    // This counts the capturing parentheses in the pattern, whether or not the last match set
    // them.
    uint32_t groupCount() const
    {
        uint32_t count = 0;
        pcre2_pattern_info(code_, PCRE2_INFO_CAPTURECOUNT, &count);
        return count;
    }

    // Span of group g in UTF-8 offsets; false when the group is unset or does not exist.
    bool group(uint32_t g, size_t &start, size_t &end) const
    {
        if (g >= pcre2_get_ovector_count(data_))
            return false;
        PCRE2_SIZE *ov = pcre2_get_ovector_pointer(data_);
        if (ov[2 * g] == PCRE2_UNSET)
            return false;
        start = ov[2 * g];
        // With \K inside a lookahead, the reported end can precede the start. Clamping makes the
        // span empty, so differences of sjisAt entries never go negative.
        end = ov[2 * g + 1] < start ? start : ov[2 * g + 1]; // \K inside a lookahead
        return true;
    }

private:
    pcre2_code *code_ = nullptr;
    pcre2_match_data *data_ = nullptr;
    pcre2_match_context *context_ = nullptr;
};

// Continuation bytes (10xxxxxx) are skipped, so the result is the next character's first byte or
// the end of the string.
size_t nextCharUtf8(const std::string &utf8, size_t i)
{
    ++i;
    while (i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80)
        ++i;
    return i;
}

// Walks the matches of a pattern the way Perl's global matching does: after an empty match the
// next one must not be empty at the same place, otherwise the search moves on one character.
// visit(start, end) receives UTF-8 offsets and returns false to stop. Returns false on failure.
template <typename Visit>
bool forEachMatch(Compiled &re, const Subject &subject, std::string &error, Visit visit)
{
    size_t from = 0;
    uint32_t options = 0;
    // The loop runs with from equal to the size as well, so an empty match at the very end is
    // still found.
    while (from <= subject.utf8.size()) {
        int rc = re.match(subject, from, options, error);
        if (rc < 0)
            return false;
        if (rc == 0) {
            // After an empty match the retry is anchored and must be non-empty, so its failure
            // only means no longer match starts there; the search then resumes one character
            // later, unanchored. A plain failure, or a failure at the end, ends the walk.
            if (options == 0 || from >= subject.utf8.size())
                return true;
            from = nextCharUtf8(subject.utf8, from);
            options = 0;
            continue;
        }
        size_t start = 0, end = 0;
        re.group(0, start, end);
        if (!visit(start, end))
            return true;
        from = end;
        // For example, "x*" on "ab" matches empty at 0. The anchored non-empty retry fails, so the
        // search moves to 1, matches empty there, then does the same at 2, the end, and stops.
        // visit sees 0, 1 and 2.
        options = start == end ? PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED : 0;
    }
    return true;
}

// Appends Shift_JIS characters with the case changes of \U \L \u \l applied to ASCII letters.
struct CaseWriter {
    std::string &out;
    char mode = 0; // 'U', 'L' or 0
    char once = 0; // 'u', 'l' or 0

    void append(std::string_view s)
    {
        for (size_t i = 0; i < s.size();) {
            size_t length = sjisCharLength(s, i);
            char c = s[i];
            if (length == 1) {
                char change = once ? once : mode;
                if (change == 'u' || change == 'U')
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                else if (change == 'l' || change == 'L')
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                out.push_back(c);
            } else {
                out.append(s.substr(i, length));
            }
            once = 0;
            i += length;
        }
    }
};

// Expands a replacement template for the current match of re.
void expandReplacement(std::string_view r, const Compiled &re, const Subject &subject,
                       std::string_view text, std::string &out)
{
    CaseWriter w{out};
    // The UTF-8 span is mapped back through sjisAt, so a group inserts the exact original
    // Shift_JIS bytes. An unset or nonexistent group inserts nothing.
    auto group = [&](uint32_t g) {
        size_t start, end;
        if (re.group(g, start, end))
            w.append(
                text.substr(subject.sjisAt[start], subject.sjisAt[end] - subject.sjisAt[start]));
    };
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    for (size_t j = 0; j < r.size();) {
        size_t length = sjisCharLength(r, j);
        char c = r[j];
        if (length == 1 && c == '\\' && j + 1 < r.size()) {
            char n = r[j + 1];
            j += 2;
            // Only one digit is read after a backslash, so \12 inserts group 1 followed by "2".
            if (isDigit(n)) {
                group(static_cast<uint32_t>(n - '0'));
            } else if (n == 't' || n == 'n' || n == 'r') {
                w.append(n == 't' ? "\t" : n == 'n' ? "\n" : "\r");
            } else if (n == 'U' || n == 'L') {
                w.mode = n;
            } else if (n == 'E') {
                w.mode = 0;
            } else if (n == 'u' || n == 'l') {
                w.once = n;
            } else {
                // j already points past the first byte of the escaped character. j - 1 is
                // therefore its start, and j += escaped - 1 steps past its remaining bytes.
                size_t escaped = sjisCharLength(r, j - 1);
                w.append(r.substr(j - 1, escaped));
                j += escaped - 1;
            }
            continue;
        }
        if (length == 1 && c == '$' && j + 1 < r.size()) {
            if (r[j + 1] == '&') {
                group(0);
                j += 2;
                continue;
            }
            size_t k = j + 1;
            bool braced = r[k] == '{';
            if (braced)
                ++k;
            uint32_t number = 0;
            size_t digits = 0;
            // At most two digits are read, so "$123" inserts group 12 followed by "3", and "$0"
            // inserts the whole match.
            while (k < r.size() && isDigit(r[k]) && digits < 2) {
                number = number * 10 + static_cast<uint32_t>(r[k++] - '0');
                ++digits;
            }
            // "$x", or "${1" without a closing brace, falls through and the '$' is copied
            // literally.
            if (digits > 0 && (!braced || (k < r.size() && r[k] == '}'))) {
                group(number);
                j = braced ? k + 1 : k;
                continue;
            }
        }
        w.append(r.substr(j, length));
        j += length;
    }
}

bool prepare(std::string_view expression, Op want, Expression &e, std::string &error)
{
    if (!parseExpression(expression, e, error))
        return false;
    if (e.op != want) {
        error = want == Op::Match        ? "a match expression (m/.../) is needed here"
                : want == Op::Substitute ? "a substitution (s/.../.../) is needed here"
                                         : "a translation (tr/.../.../) is needed here";
        return false;
    }
    return true;
}

// A tr list as character codes, with escapes and ranges expanded.
bool parseTrList(std::string_view s, std::vector<uint16_t> &codes, std::string &error)
{
    struct Token {
        uint16_t code;
        bool escaped;
    };
    std::vector<Token> tokens;
    for (size_t i = 0; i < s.size();) {
        size_t length = sjisCharLength(s, i);
        if (length == 1 && s[i] == '\\' && i + 1 < s.size()) {
            size_t escaped = sjisCharLength(s, i + 1);
            uint16_t code = charCode(s, i + 1, escaped);
            // Only n, t and r get a new meaning. Any other escaped character stands for itself,
            // but an escaped '-' never marks a range.
            code = code == 'n' ? '\n' : code == 't' ? '\t' : code == 'r' ? '\r' : code;
            tokens.push_back({code, true});
            i += 1 + escaped;
        } else {
            tokens.push_back({charCode(s, i, length), false});
            i += length;
        }
    }
    for (size_t k = 0; k < tokens.size(); ++k) {
        // A range needs an unescaped '-' between two tokens, so "a-c" expands to a, b, c, while a
        // '-' at either end stays literal. Double-byte ranges include every code between the ends.
        if (k + 2 < tokens.size() && tokens[k + 1].code == '-' && !tokens[k + 1].escaped) {
            uint16_t first = tokens[k].code, last = tokens[k + 2].code;
            if (last < first) {
                error = "invalid range in the translation list";
                return false;
            }
            // The counter is 32-bit so the loop still ends when last is 0xFFFF.
            for (uint32_t c = first; c <= last; ++c)
                codes.push_back(static_cast<uint16_t>(c));
            k += 2;
        } else {
            codes.push_back(tokens[k].code);
        }
    }
    return true;
}

} // namespace

bool regexMatch(std::string_view expression, std::string_view text, RegexMatch &match,
                std::string &error)
{
    // The result is reset first, so a failure or no match leaves found false and position -1.
    match = RegexMatch{};
    Expression e;
    Compiled re;
    if (!prepare(expression, Op::Match, e, error) || !re.compile(e, error))
        return false;
    Subject subject;
    buildSubject(text, subject);
    int rc = re.match(subject, 0, 0, error);
    if (rc < 0)
        return false;
    if (rc == 0)
        return true;
    size_t start = 0, end = 0;
    re.group(0, start, end);
    match.found = true;
    match.position = static_cast<int32_t>(subject.sjisAt[start]);
    match.length = static_cast<int32_t>(subject.sjisAt[end] - subject.sjisAt[start]);
    // A group that took no part keeps RegexSpan's defaults: position -1, length 0.
    for (uint32_t g = 1; g <= re.groupCount(); ++g) {
        RegexSpan span;
        if (re.group(g, start, end)) {
            span.position = static_cast<int32_t>(subject.sjisAt[start]);
            span.length = static_cast<int32_t>(subject.sjisAt[end] - subject.sjisAt[start]);
        }
        match.groups.push_back(span);
    }
    return true;
}

bool regexSubstitute(std::string_view expression, std::string_view text, std::string &out,
                     int32_t &count, std::string &error)
{
    out.clear();
    count = 0;
    Expression e;
    Compiled re;
    if (!prepare(expression, Op::Substitute, e, error) || !re.compile(e, error))
        return false;
    Subject subject;
    buildSubject(text, subject);
    bool global = hasFlag(e, 'g');
    // copied is the Shift_JIS offset of the first text byte not yet in result.
    size_t copied = 0;
    std::string result;
    bool ok = forEachMatch(re, subject, error, [&](size_t start, size_t end) {
        result.append(text.substr(copied, subject.sjisAt[start] - copied));
        expandReplacement(e.replacement, re, subject, text, result);
        copied = subject.sjisAt[end];
        ++count;
        // Returning false without g stops after the first replacement. For example, s/b/X/g on
        // "abcb" gives "aXcX" with count 2.
        return global;
    });
    // On failure the partial result is discarded, so out stays empty and count is 0.
    if (!ok) {
        count = 0;
        return false;
    }
    result.append(text.substr(copied));
    out = std::move(result);
    return true;
}

bool regexTranslate(std::string_view expression, std::string_view text, std::string &out,
                    int32_t &count, std::string &error)
{
    out.clear();
    count = 0;
    Expression e;
    std::vector<uint16_t> search, replace;
    if (!prepare(expression, Op::Translate, e, error) || !parseTrList(e.pattern, search, error) ||
        !parseTrList(e.replacement, replace, error))
        return false;
    bool complement = hasFlag(e, 'c'), remove = hasFlag(e, 'd'), squeeze = hasFlag(e, 's');
    // With no replacement list and neither d nor c, each found character maps to itself, so tr
    // only counts.
    if (replace.empty() && !remove && !complement)
        replace = search;
    std::vector<int32_t> index(65536, -1);
    // Filling the table from the end lets the first occurrence of a duplicate win, so tr/aa/xy/
    // maps a to x.
    for (size_t k = search.size(); k-- > 0;)
        index[search[k]] = static_cast<int32_t>(k);

    int32_t last = -1; // the last character written by a translation, for squeezing
    for (size_t i = 0; i < text.size();) {
        size_t length = sjisCharLength(text, i);
        uint16_t code = charCode(text, i, length);
        i += length;
        int32_t k = index[code];
        // A character that is not translated is copied unchanged and clears last, so squeezing
        // only merges consecutive translated outputs.
        if (complement ? k >= 0 : k < 0) {
            appendCode(out, code);
            last = -1;
            continue;
        }
        ++count;
        int32_t to;
        // With c, a matched character is deleted under d, kept when there is no replacement list,
        // and otherwise becomes the last replacement character. Without c, search characters past
        // the end of the replacement list map to its last character, or are deleted with d.
        if (complement)
            to = remove ? -1 : replace.empty() ? code : replace.back();
        else if (static_cast<size_t>(k) < replace.size())
            to = replace[static_cast<size_t>(k)];
        else
            to = remove ? -1 : replace.back();
        // For example, tr/a-z/x/s on "abc" gives "x" with count 3: a and b both become x, and the
        // second x is squeezed, as is the third.
        if (to < 0 || (squeeze && to == last))
            continue;
        appendCode(out, static_cast<uint16_t>(to));
        last = to;
    }
    return true;
}

bool regexSplit(std::string_view expression, std::string_view text,
                std::vector<std::string> &pieces, std::string &error, int32_t limit)
{
    pieces.clear();
    Expression e;
    Compiled re;
    if (!prepare(expression, Op::Match, e, error) || !re.compile(e, error))
        return false;
    // An empty text gives no pieces, even for a pattern that matches the empty string.
    if (text.empty())
        return true;
    Subject subject;
    buildSubject(text, subject);
    uint32_t groups = re.groupCount();
    size_t fieldStart = 0; // UTF-8 offset where the current piece begins
    int32_t fields = 1;    // pieces of the text so far, counting the one being read
    auto sjis = [&](size_t start, size_t end) {
        return std::string(
            text.substr(subject.sjisAt[start], subject.sjisAt[end] - subject.sjisAt[start]));
    };
    bool ok = forEachMatch(re, subject, error, [&](size_t start, size_t end) {
        // Stopping the walk once limit pieces exist leaves the rest of the text for the final
        // piece.
        if (limit > 0 && fields >= limit)
            return false;
        // An empty match where the piece begins would make an empty piece: Perl skips it.
        if (start == end && start == fieldStart)
            return true;
        // An empty match at the end of the text would only create an empty trailing piece, so the
        // walk stops instead.
        if (start == end && start >= subject.utf8.size())
            return false;
        pieces.push_back(sjis(fieldStart, start));
        for (uint32_t g = 1; g <= groups; ++g) {
            size_t gs, ge;
            // Each capture group adds one entry after the piece, and an unset group adds an empty
            // string.
            pieces.push_back(re.group(g, gs, ge) ? sjis(gs, ge) : std::string());
        }
        fieldStart = end;
        ++fields;
        return true;
    });
    if (!ok) {
        pieces.clear();
        return false;
    }
    pieces.push_back(sjis(fieldStart, subject.utf8.size()));
    // For example, /,/ on "a,b,," yields "a", "b", "", "", and with limit 0 the trailing empty
    // pieces are removed, leaving "a", "b".
    if (limit == 0)
        while (!pieces.empty() && pieces.back().empty())
            pieces.pop_back();
    return true;
}
