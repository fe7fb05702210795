/*
 * Converts between integers or floats and decimal, hexadecimal and base-32 text, writing into or
 * reading from caller buffers through C-linkage functions. The std::string wrappers format through
 * an 80-byte stack buffer or read c_str(). Writers build digits in reverse and then copy them
 * forward. Readers skip spaces and tabs, take an optional sign only in decimal, and fold every
 * later byte into the value as a digit.
 */
#include "base/numtext.h"

#include <cmath>
#include <cstring>

namespace {

// Digit characters for bases up to 32. digitValue inverts this table and also accepts lower case.
constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUV";

constexpr int digitValue(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'V')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'v')
        return c - 'a' + 10;
    // Any other byte counts as digit 0 instead of ending the number. So "12x" reads as 120 in base
    // 10, and a sign given to the hex or base-32 readers becomes a leading zero digit.
    return 0;
}

char *writeUnsigned(uint64_t value, unsigned base, char *buffer)
{
    // Callers here use bases 10, 16 and 32, so at most 20 digits are produced. The caller's buffer
    // needs room for the digits, a NUL and, for writeSigned, the minus sign.
    char reversed[72];
    int n = 0;
    // A do-while loop emits at least one digit, so a value of 0 writes "0".
    do {
        reversed[n++] = kDigits[value % base];
        value /= base;
    } while (value != 0);
    for (int i = 0; i < n; ++i)
        buffer[i] = reversed[n - 1 - i];
    buffer[n] = '\0';
    return buffer;
}

char *writeSigned(int64_t value, char *buffer)
{
    if (value < 0) {
        buffer[0] = '-';
        // The value is negated in unsigned arithmetic so that INT64_MIN works; its magnitude,
        // 2^63, has no int64_t form.
        writeUnsigned(0 - static_cast<uint64_t>(value), 10, buffer + 1);
        return buffer;
    }
    return writeUnsigned(static_cast<uint64_t>(value), 10, buffer);
}

const unsigned char *skipBlanks(const char *text)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    while (*p == ' ' || *p == '\t')
        ++p;
    return p;
}

// Every byte after the blanks (and the sign, when accepted) is a digit: no stop, no validation.
uint64_t accumulate(const unsigned char *p, unsigned base)
{
    uint64_t value = 0;
    for (; *p; ++p)
        value = value * base + static_cast<uint64_t>(digitValue(*p));
    return value;
}

uint32_t accumulate32(const unsigned char *p, unsigned base)
{
    uint32_t value = 0;
    for (; *p; ++p)
        value = value * base + static_cast<uint32_t>(digitValue(*p));
    return value;
}

template <typename Float> char *writeFixed(Float value, char *buffer)
{
    char *out = buffer;
    // -0.0 compares equal to 0, so it prints as "0", never "-0".
    if (value == 0) {
        std::strcpy(buffer, "0");
        return buffer;
    }
    double magnitude = static_cast<double>(value);
    if (magnitude < 0) {
        *out++ = '-';
        magnitude = -magnitude;
    }
    // Round to six decimal places; a fraction that rounds up to a whole unit carries over.
    double scaled = std::floor(magnitude * 1000000.0 + 0.5);
    // Worked example: 2.9999996 scales to floor(2999999.6 + 0.5) = 3000000. That gives whole 3 and
    // fraction 0, and the output is "3".
    double whole = std::floor(scaled / 1000000.0);
    auto fraction = static_cast<uint32_t>(scaled - whole * 1000000.0);
    auto integerPart = static_cast<uint32_t>(static_cast<uint64_t>(whole));
    writeUnsigned(integerPart, 10, out);
    out += std::strlen(out);
    if (fraction != 0) {
        *out++ = '.';
        // The fraction is always written as six digits with leading zeros kept, then trailing
        // zeros are trimmed. For 0.05 the fraction is 50000, written "050000" and trimmed to "05",
        // so the output is "0.05".
        for (int i = 5; i >= 0; --i) {
            out[i] = static_cast<char>('0' + fraction % 10);
            fraction /= 10;
        }
        int len = 6;
        while (len > 0 && out[len - 1] == '0')
            --len;
        out[len] = '\0';
    }
    return buffer;
}

template <typename Float> Float parseFixed(const char *text)
{
    const unsigned char *p = skipBlanks(text);
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    uint32_t mantissa = 0;
    uint32_t divisor = 1;
    // Whole and fractional digits build one integer, and each fractional digit multiplies the
    // divisor by 10. So "-1.25" gives mantissa 125 and divisor 100, which is -1.25.
    for (; *p && *p != '.'; ++p)
        mantissa = mantissa * 10 + static_cast<uint32_t>(digitValue(*p));
    if (*p == '.') {
        for (++p; *p; ++p) {
            mantissa = mantissa * 10 + static_cast<uint32_t>(digitValue(*p));
            divisor *= 10;
        }
    }
    Float result = static_cast<Float>(mantissa) / static_cast<Float>(divisor);
    return negative ? -result : result;
}

template <typename Fn, typename T> std::string asString(Fn fn, T value)
{
    char buffer[80];
    // The text is copied into the returned std::string before buffer goes out of scope. 80 bytes
    // exceeds the longest output any of these writers produces.
    return fn(value, buffer);
}

} // namespace

extern "C" {
char *itoa10(int32_t value, char *buffer) { return writeSigned(value, buffer); }
char *itoa16(uint32_t value, char *buffer) { return writeUnsigned(value, 16, buffer); }
char *itoa32(uint32_t value, char *buffer) { return writeUnsigned(value, 32, buffer); }
char *lltoa10(int64_t value, char *buffer) { return writeSigned(value, buffer); }
char *ulltoa10(uint64_t value, char *buffer) { return writeUnsigned(value, 10, buffer); }
char *ulltoa16(uint64_t value, char *buffer) { return writeUnsigned(value, 16, buffer); }
char *ulltoa32(uint64_t value, char *buffer) { return writeUnsigned(value, 32, buffer); }
char *ultoa10(uint32_t value, char *buffer) { return writeUnsigned(value, 10, buffer); }
char *ttoa10(uint32_t value, char *buffer) { return writeUnsigned(value, 10, buffer); }
char *ftoa10(float value, char *buffer) { return writeFixed(value, buffer); }
char *dtoa10(double value, char *buffer) { return writeFixed(value, buffer); }

int32_t atoi10(const char *text)
{
    const unsigned char *p = skipBlanks(text);
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    uint32_t value = accumulate32(p, 10);
    // Negating in uint32_t lets "-2147483648" produce INT32_MIN through the cast.
    return static_cast<int32_t>(negative ? 0u - value : value);
}
// Parses a signed value exactly as atoi10 does, despite the unsigned-looking name; atoull10 below
// does the same with atoll10.
int32_t atoul10(const char *text) { return atoi10(text); }
uint32_t atoi16(const char *text) { return accumulate32(skipBlanks(text), 16); }
uint32_t atoi32(const char *text) { return accumulate32(skipBlanks(text), 32); }

int64_t atoll10(const char *text)
{
    const unsigned char *p = skipBlanks(text);
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    uint64_t value = accumulate(p, 10);
    return static_cast<int64_t>(negative ? 0ull - value : value);
}
int64_t atoull10(const char *text) { return atoll10(text); }
uint64_t atoull16(const char *text) { return accumulate(skipBlanks(text), 16); }
uint64_t atoull32(const char *text) { return accumulate(skipBlanks(text), 32); }
float atof10(const char *text) { return parseFixed<float>(text); }
double atod10(const char *text) { return parseFixed<double>(text); }
}

std::string itos10(int32_t value) { return asString(itoa10, value); }
std::string itos16(uint32_t value) { return asString(itoa16, value); }
std::string itos32(uint32_t value) { return asString(itoa32, value); }
std::string lltos10(int64_t value) { return asString(lltoa10, value); }
std::string ulltos10(uint64_t value) { return asString(ulltoa10, value); }
std::string ulltos16(uint64_t value) { return asString(ulltoa16, value); }
std::string ulltos32(uint64_t value) { return asString(ulltoa32, value); }
std::string ultos10(uint32_t value) { return asString(ultoa10, value); }
std::string ttos10(uint32_t value) { return asString(ttoa10, value); }
std::string ftos10(float value) { return asString(ftoa10, value); }
std::string dtos10(double value) { return asString(dtoa10, value); }

int32_t stoi10(const std::string &text) { return atoi10(text.c_str()); }
// Like stoi10, this goes through atoi10 and returns a signed value; stoull10 likewise uses
// atoll10.
int32_t stoul10(const std::string &text) { return atoi10(text.c_str()); }
uint32_t stoi16(const std::string &text) { return atoi16(text.c_str()); }
uint32_t stoi32(const std::string &text) { return atoi32(text.c_str()); }
int64_t stoll10(const std::string &text) { return atoll10(text.c_str()); }
int64_t stoull10(const std::string &text) { return atoll10(text.c_str()); }
uint64_t stoull16(const std::string &text) { return atoull16(text.c_str()); }
uint64_t stoull32(const std::string &text) { return atoull32(text.c_str()); }
float stof10(const std::string &text) { return atof10(text.c_str()); }
double stod10(const std::string &text) { return atod10(text.c_str()); }
