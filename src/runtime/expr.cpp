#include "runtime/expr.h"

#include "runtime/interpreter.h"
#include "runtime/messages.h"
#include "runtime/numtext.h"
#include "runtime/report.h"
#include "runtime/script.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Expression texts (and so every token) fit in 255 bytes.
constexpr size_t kMaxExpression = 255;

// The evaluation in progress: its whole text for messages and whether it failed.
std::string_view s_source;
bool s_error = false;
bool s_quiet = false; // resolving output references reports nothing

bool isWordByte(unsigned char c) { return isNameChar(c) || (c >= 0xA1 && c <= 0xDF) || isLeadByte(c); }

struct Lexer {
    std::string_view src;
    size_t pos = 0;
    std::string_view tok; // token bytes (a literal's without its quotes)
    double value = 0;
    bool isNumber = false;
    bool isWord = false; // a word or a string literal
    bool atEnd = false;

    explicit Lexer(std::string_view text) : src(text) { next(); }

    bool is(char c) const { return !atEnd && !isWord && !isNumber && tok.size() == 1 && tok[0] == c; }
    unsigned char peekRaw() const { return pos < src.size() ? static_cast<unsigned char>(src[pos]) : 0; }

    void next()
    {
        isNumber = isWord = false;
        while (pos < src.size() && (src[pos] == ' ' || src[pos] == '\t'))
            ++pos;
        if (pos >= src.size()) {
            tok = {};
            atEnd = true;
            return;
        }
        atEnd = false;
        size_t start = pos;
        auto c = static_cast<unsigned char>(src[pos]);
        if (c >= '0' && c <= '9') {
            isNumber = true;
            if (pos + 1 < src.size() && src[pos + 1] == 'x') {
                pos += 2;
                size_t digitsStart = pos;
                if (pos < src.size())
                    ++pos; // the byte after the x belongs to the token whatever it is
                while (pos < src.size() && std::isxdigit(static_cast<unsigned char>(src[pos])))
                    ++pos;
                char buf[kMaxExpression + 1];
                size_t n = std::min(pos - digitsStart, kMaxExpression);
                std::memcpy(buf, src.data() + digitsStart, n);
                buf[n] = '\0';
                value = static_cast<double>(atoi16(buf));
            } else {
                while (pos < src.size() && ((src[pos] >= '0' && src[pos] <= '9') || src[pos] == '.'))
                    ++pos;
                char buf[kMaxExpression + 1];
                size_t n = std::min(pos - start, kMaxExpression);
                std::memcpy(buf, src.data() + start, n);
                buf[n] = '\0';
                value = atod10(buf);
            }
            tok = src.substr(start, pos - start);
        } else if (isWordByte(c)) {
            isWord = true;
            while (pos < src.size() && isWordByte(static_cast<unsigned char>(src[pos])))
                pos += isLeadByte(static_cast<unsigned char>(src[pos])) ? 2 : 1;
            pos = std::min(pos, src.size());
            tok = src.substr(start, pos - start);
        } else if (c == '"' || c == '\'') {
            isWord = true;
            ++pos;
            size_t body = pos;
            while (pos < src.size() && static_cast<unsigned char>(src[pos]) != c)
                pos += isLeadByte(static_cast<unsigned char>(src[pos])) ? 2 : 1;
            pos = std::min(pos, src.size());
            tok = src.substr(body, pos - body);
            if (pos < src.size())
                ++pos; // the closing quote; a missing one is taken to be at the end
        } else {
            ++pos;
            tok = src.substr(start, 1);
        }
    }
};

ScriptValue numberValue(double n)
{
    ScriptValue v;
    v.number = n;
    v.kind = 0;
    return v;
}

ScriptValue textValue(std::string_view t)
{
    ScriptValue v;
    v.text.assign(t);
    v.kind = 1;
    return v;
}

ScriptValue parseLogical(Lexer &lx);
ScriptValue parseAtom(Lexer &lx);

// Reads the variable reference after a '%' or '$' token (the lexer is on the sigil).
VariableRef parseReference(Lexer &lx)
{
    VariableRef ref;
    lx.next();
    if (lx.isNumber) {
        double index = lx.value;
        lx.next();
        if (index < 0 || index >= kNumberedVariableCount) {
            reportExpressionError(msg::kVariableIndexRange);
            return ref;
        }
        ref.index = static_cast<int>(index);
        ref.valid = true;
    } else if (lx.isWord && !lx.tok.empty()) {
        ref.name.assign(lx.tok);
        ref.valid = true;
        lx.next();
    } else if (lx.is('%')) {
        VariableRef inner = parseReference(lx);
        int32_t *v = integerVariable(inner);
        if (!v) {
            if (inner.valid)
                reportExpressionError(msg::kUndeclaredVariable);
            return ref;
        }
        if (*v < 0 || *v >= kNumberedVariableCount) {
            reportExpressionError(msg::kVariableIndexRange);
            return ref;
        }
        ref.index = *v;
        ref.valid = true;
    } else if (lx.is('$')) {
        VariableRef inner = parseReference(lx);
        std::string *s = stringVariable(inner);
        if (!s) {
            if (inner.valid)
                reportExpressionError(msg::kUndeclaredVariable);
            return ref;
        }
        ref.name = *s;
        ref.valid = true;
    } else {
        reportExpressionError(msg::kBadVariable);
    }
    return ref;
}

ScriptValue readInteger(const VariableRef &ref)
{
    int32_t *v = integerVariable(ref);
    if (!v) {
        if (ref.valid)
            reportExpressionError(msg::kUndeclaredVariable);
        return numberValue(0);
    }
    return numberValue(*v);
}

ScriptValue readString(const VariableRef &ref)
{
    std::string *s = stringVariable(ref);
    if (!s) {
        if (ref.valid)
            reportExpressionError(msg::kUndeclaredVariable);
        return textValue({});
    }
    return textValue(*s);
}

void expectClose(Lexer &lx)
{
    if (lx.is(')'))
        lx.next();
    else
        reportExpressionError(msg::kUnclosedParenthesis);
}

// Little-endian signed integer of the first width bytes (missing bytes read as 0).
double readBytes(const std::string &text, int width)
{
    if (width < 1 || width > 4)
        width = 1;
    uint32_t v = 0;
    for (int i = 0; i < width; ++i)
        if (static_cast<size_t>(i) < text.size())
            v |= uint32_t(static_cast<unsigned char>(text[static_cast<size_t>(i)])) << (8 * i);
    if (width == 1 && text.empty())
        return 0;
    if (width == 1)
        return static_cast<unsigned char>(text[0]);
    int shift = 32 - 8 * width;
    return static_cast<double>(static_cast<int32_t>(v << shift) >> shift);
}

ScriptValue parsePrimary(Lexer &lx)
{
    if (lx.atEnd)
        return parseAtom(lx);
    if (lx.isWord) {
        ScriptValue v = textValue(lx.tok);
        lx.next();
        return v;
    }
    if (lx.is('(')) {
        lx.next();
        ScriptValue v = parseLogical(lx);
        expectClose(lx);
        return v;
    }
    if (lx.is('!') && lx.peekRaw() == '(') {
        lx.next();
        lx.next();
        ScriptValue v = parseLogical(lx);
        expectClose(lx);
        return numberValue(v.number == 0 ? 1 : 0);
    }
    if (lx.is('$')) {
        if (lx.peekRaw() == '(') {
            lx.next();
            lx.next();
            ScriptValue v = parseLogical(lx);
            expectClose(lx);
            if (v.kind == 1)
                return v;
            int width = 0;
            if (lx.isNumber) {
                width = lx.tok[0] - '0';
                lx.next();
            }
            char buf[64];
            std::snprintf(buf, sizeof buf, "%0*d", width, toInt32(v.number));
            return textValue(buf);
        }
        return readString(parseReference(lx));
    }
    if (lx.is('%')) {
        if (lx.peekRaw() == '(') {
            lx.next();
            lx.next();
            ScriptValue v = parseLogical(lx);
            expectClose(lx);
            if (v.kind != 1)
                return v;
            if (v.text.size() > 1 && v.text[1] == 'x')
                return numberValue(atoi16(v.text.c_str()));
            return numberValue(atod10(v.text.c_str()));
        }
        return readInteger(parseReference(lx));
    }
    if (lx.is('*')) {
        unsigned char after = lx.peekRaw();
        if (after == '(' || after == '$') {
            lx.next();
            ScriptValue source;
            if (lx.is('(')) {
                lx.next();
                source = parseLogical(lx);
                expectClose(lx);
            } else {
                source = readString(parseReference(lx));
            }
            int width = 1;
            bool widthGiven = false;
            if (lx.isNumber) {
                width = lx.tok[0] - '0';
                widthGiven = true;
                lx.next();
            }
            return numberValue(widthGiven ? readBytes(source.text, width)
                                          : readBytes(source.text, 1));
        }
        // A label: the asterisk and every remaining token, without blanks.
        std::string label = "*";
        for (lx.next(); !lx.atEnd; lx.next())
            label.append(lx.tok);
        return textValue(label);
    }
    return parseAtom(lx);
}

ScriptValue parseAtom(Lexer &lx)
{
    char ops[256];
    int count = 0;
    while (!lx.atEnd && (lx.is('+') || lx.is('-') || lx.is('!')) && count < 256) {
        char op = lx.tok[0];
        if (op != '!' && count > 0 && ops[count - 1] == op)
            --count; // "--" and "++" cancel
        else
            ops[count++] = op;
        lx.next();
    }
    ScriptValue v;
    if (lx.atEnd) {
        v = textValue({});
    } else if (lx.is('$')) {
        v = readString(parseReference(lx));
    } else if (lx.is('%')) {
        v = readInteger(parseReference(lx));
    } else if (lx.isNumber) {
        v = numberValue(lx.value);
        lx.next();
    } else {
        v = textValue(lx.tok);
        lx.next();
    }
    if (count == 0)
        return v;
    double n = v.number;
    for (int i = 0; i < count; ++i) {
        if (ops[i] == '-')
            n = -n;
        else if (ops[i] == '!')
            n = n == 0 ? 1 : 0;
    }
    return numberValue(n);
}

ScriptValue parseMultiplicative(Lexer &lx)
{
    ScriptValue l = parsePrimary(lx);
    for (;;) {
        char op;
        if (lx.is('*') || lx.is('/') || lx.is('\\') || lx.is('%'))
            op = lx.tok[0];
        else
            return l;
        lx.next();
        ScriptValue r = parsePrimary(lx);
        double result = 0;
        switch (op) {
        case '*':
            result = l.number * r.number;
            break;
        case '/':
            result = l.number / r.number;
            break;
        case '\\':
            result = toInt32(l.number / r.number);
            break;
        default:
            result = std::fmod(l.number, r.number);
            break;
        }
        l = numberValue(result);
    }
}

ScriptValue dropPrefix(const std::string &text, double count)
{
    int32_t n = toInt32(count);
    if (n <= 0)
        return textValue(text);
    if (static_cast<size_t>(n) >= text.size())
        return textValue({});
    return textValue(std::string_view(text).substr(static_cast<size_t>(n)));
}

ScriptValue parseAdditive(Lexer &lx)
{
    ScriptValue l = parseMultiplicative(lx);
    for (;;) {
        if (lx.is('+')) {
            lx.next();
            ScriptValue r = parseMultiplicative(lx);
            if (l.kind == 1 && r.kind == 1) {
                l.text += r.text;
            } else if (l.kind == 1) {
                l = dropPrefix(l.text, r.number);
            } else if (r.kind == 1) {
                l = dropPrefix(r.text, l.number);
            } else {
                l = numberValue(l.number + r.number);
            }
        } else if (lx.is('-')) {
            lx.next();
            ScriptValue r = parseMultiplicative(lx);
            l.number -= r.number; // a text keeps its text
            if (l.kind == -1)
                l.kind = 0;
        } else {
            return l;
        }
    }
}

int compareValues(const ScriptValue &l, const ScriptValue &r)
{
    if (r.kind == 1) {
        int c = l.text.compare(r.text);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    return l.number < r.number ? -1 : l.number > r.number ? 1 : 0;
}

ScriptValue parseRelational(Lexer &lx)
{
    ScriptValue l = parseAdditive(lx);
    for (;;) {
        enum { Lt, Le, Gt, Ge, Eq, Ne, Shl, Shr } op;
        if (lx.is('<')) {
            unsigned char n = lx.peekRaw();
            op = n == '=' ? Le : n == '<' ? Shl : Lt;
            if (op != Lt)
                ++lx.pos;
        } else if (lx.is('>')) {
            unsigned char n = lx.peekRaw();
            op = n == '=' ? Ge : n == '>' ? Shr : Gt;
            if (op != Gt)
                ++lx.pos;
        } else if (lx.is('=') || lx.is('!')) {
            op = lx.tok[0] == '=' ? Eq : Ne;
            lx.next(); // the second byte, unseen
        } else {
            return l;
        }
        lx.next();
        ScriptValue r = parseAdditive(lx);
        double result = 0;
        if (op == Shl || op == Shr) {
            int32_t a = toInt32(l.number);
            int s = toInt32(r.number) & 31;
            result = op == Shl ? static_cast<int32_t>(static_cast<uint32_t>(a) << s) : a >> s;
        } else {
            int c = compareValues(l, r);
            bool b = op == Lt ? c < 0 : op == Le ? c <= 0 : op == Gt ? c > 0 : op == Ge ? c >= 0
                                                                        : op == Eq ? c == 0 : c != 0;
            result = b ? 1 : 0;
        }
        l = numberValue(result);
    }
}

ScriptValue parseLogical(Lexer &lx)
{
    ScriptValue l = parseRelational(lx);
    for (;;) {
        char op;
        bool doubled = false;
        if (lx.is('&') || lx.is('|')) {
            op = lx.tok[0];
            doubled = lx.peekRaw() == static_cast<unsigned char>(op);
            if (doubled)
                ++lx.pos;
        } else if (lx.is('^')) {
            op = '^';
        } else {
            return l;
        }
        lx.next();
        ScriptValue r = parseRelational(lx);
        double result;
        if (doubled)
            result = op == '&' ? (l.number != 0 && r.number != 0) : (l.number != 0 || r.number != 0);
        else if (op == '&')
            result = toInt32(l.number) & toInt32(r.number);
        else if (op == '|')
            result = toInt32(l.number) | toInt32(r.number);
        else
            result = toInt32(l.number) ^ toInt32(r.number);
        l = numberValue(result);
    }
}

// Runs fn with the evaluation state set up for text, restoring the outer state after.
template <typename Fn> auto withSource(std::string_view text, bool quiet, Fn fn)
{
    std::string_view savedSource = s_source;
    bool savedError = s_error, savedQuiet = s_quiet;
    s_source = text;
    s_error = false;
    s_quiet = quiet;
    auto result = fn();
    s_source = savedSource;
    s_error = savedError;
    s_quiet = savedQuiet;
    return result;
}

bool tooLong(std::string_view text)
{
    if (text.size() <= kMaxExpression)
        return false;
    reportExpressionError(msg::kExpressionTooLong);
    return true;
}

VariableRef resolveReference(std::string_view text, char sigil)
{
    return withSource(text, true, [&]() {
        VariableRef ref;
        if (text.size() > kMaxExpression)
            return ref;
        Lexer lx(text);
        if (!lx.is(sigil))
            return ref;
        ref = parseReference(lx);
        if (s_error || !lx.atEnd)
            ref.valid = false;
        return ref;
    });
}

std::string_view trim(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && isBlank(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && isBlank(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

} // namespace

int32_t toInt32(double value)
{
    if (std::isnan(value))
        return 0;
    int64_t wide;
    if (value >= 9.2e18)
        wide = INT64_MAX;
    else if (value <= -9.2e18)
        wide = INT64_MIN;
    else
        wide = static_cast<int64_t>(value);
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(wide)));
}

void reportExpressionError(std::string_view message)
{
    s_error = true;
    if (s_quiet)
        return;
    std::string text = g_slots[g_interp.currentSlot].displayName + "[" +
                       std::to_string(g_interp.currentLine) + "] " + std::string(s_source) +
                       " \x81\xA6" + std::string(message); // " ※"
    errord(text, 1);
}

ScriptValue evaluate(std::string_view text)
{
    return withSource(text, false, [&]() {
        if (tooLong(text))
            return ScriptValue{};
        Lexer lx(text);
        if (lx.atEnd)
            return ScriptValue{};
        ScriptValue v = parseLogical(lx);
        if (s_error)
            return ScriptValue{};
        return v;
    });
}

VariableRef resolveInteger(std::string_view text) { return resolveReference(trim(text), '%'); }

VariableRef resolveString(std::string_view text) { return resolveReference(trim(text), '$'); }

void splitArguments(std::string_view text, std::vector<std::string_view> &out)
{
    out.clear();
    if (text.empty())
        return;
    char quote = 0;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (quote) {
            if (c == static_cast<unsigned char>(quote))
                quote = 0;
            else if (isLeadByte(c))
                ++i;
        } else if (c == '"' || c == '\'') {
            quote = static_cast<char>(c);
        } else if (isLeadByte(c)) {
            ++i;
        } else if (c == ',') {
            out.push_back(trim(text.substr(start, i - start)));
            start = i + 1;
        }
    }
    out.push_back(trim(text.substr(std::min(start, text.size()))));
}

void declareVariables(std::string_view argumentText, bool strings)
{
    std::vector<std::string_view> items;
    splitArguments(argumentText, items);
    for (std::string_view item : items) {
        size_t eq = std::string_view::npos;
        for (size_t i = 0; i < item.size(); ++i) {
            auto c = static_cast<unsigned char>(item[i]);
            if (isLeadByte(c)) {
                ++i;
            } else if (c == '=') {
                eq = i;
                break;
            }
        }
        ScriptValue name = evaluate(trim(item.substr(0, eq)));
        if (name.kind != 1 || name.text.empty())
            continue;
        if (strings) {
            auto [it, created] = g_vars.namedStrings.try_emplace(name.text);
            if (eq != std::string_view::npos) {
                ScriptValue v = evaluate(trim(item.substr(eq + 1)));
                it->second = v.kind == 1 ? v.text : std::string();
            }
        } else {
            auto [it, created] = g_vars.namedIntegers.try_emplace(name.text, 0);
            if (eq != std::string_view::npos) {
                ScriptValue v = evaluate(trim(item.substr(eq + 1)));
                it->second = toInt32(v.number);
            }
        }
    }
}

namespace {

int32_t applyIntegerOp(char op, int32_t a, int32_t b, bool &ok)
{
    ok = true;
    auto ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
    switch (op) {
    case '=':
        return b;
    case '+':
        return static_cast<int32_t>(ua + ub);
    case '-':
        return static_cast<int32_t>(ua - ub);
    case '*':
        return static_cast<int32_t>(ua * ub);
    case '/':
    case '\\':
    case '%':
        if (b == 0) {
            ok = false;
            reportExpressionError(msg::kDivisionByZero);
            return a;
        }
        if (a == INT32_MIN && b == -1)
            return op == '%' ? 0 : INT32_MIN;
        return op == '%' ? a % b : a / b;
    case '&':
        return a & b;
    case '|':
        return a | b;
    case '^':
        return a ^ b;
    case '<':
        return static_cast<int32_t>(ua << (ub & 31));
    case '>':
        return a >> (ub & 31);
    }
    return a;
}

// The unsigned arithmetic of byte targets, modulo 2^(8 * width).
uint32_t applyByteOp(char op, uint32_t a, uint32_t b, uint32_t mask, bool &ok)
{
    ok = true;
    uint32_t r = a;
    switch (op) {
    case '=':
        r = b;
        break;
    case '+':
        r = a + b;
        break;
    case '-':
        r = a - b;
        break;
    case '*':
        r = a * b;
        break;
    case '/':
    case '\\':
    case '%':
        if (b == 0) {
            ok = false;
            reportExpressionError(msg::kDivisionByZero);
            return a;
        }
        r = op == '%' ? a % b : a / b;
        break;
    case '&':
        r = a & b;
        break;
    case '|':
        r = a | b;
        break;
    case '^':
        r = a ^ b;
        break;
    case '<':
        r = a << (b & 31);
        break;
    case '>':
        r = a >> (b & 31);
        break;
    }
    return r & mask;
}

void runAssignment(std::string_view statement)
{
    withSource(statement, false, [&]() {
        if (tooLong(statement))
            return 0;
        Lexer lx(statement);
        enum { Integer, String, Bytes } target;
        VariableRef ref;
        int32_t offset = 0;
        int width = 1;
        if (lx.is('$')) {
            target = String;
            ref = parseReference(lx);
        } else if (lx.is('%')) {
            target = Integer;
            ref = parseReference(lx);
        } else if (lx.is('*') && (lx.peekRaw() == '(' || lx.peekRaw() == '$')) {
            target = Bytes;
            lx.next();
            bool paren = lx.is('(');
            if (paren)
                lx.next();
            if (!lx.is('$')) {
                reportExpressionError(msg::kNotAssignable);
                return 0;
            }
            ref = parseReference(lx);
            if (paren) {
                if (!lx.is(')'))
                    offset = toInt32(parseLogical(lx).number);
                expectClose(lx);
            }
            if (lx.isNumber) {
                width = lx.tok[0] - '0';
                lx.next();
            }
        } else {
            reportExpressionError(msg::kNotAssignable);
            return 0;
        }
        if (s_error)
            return 0;
        // The operator: '=' or one of + - * / % \ & | ^ << >> followed by '='.
        char op = 0;
        std::string opText;
        if (lx.is('=')) {
            op = '=';
            opText = "=";
        } else if (!lx.atEnd && lx.tok.size() == 1 && std::strchr("+-*/%\\&|^<>", lx.tok[0])) {
            op = lx.tok[0];
            opText.assign(1, op);
            if (op == '<' || op == '>') {
                if (lx.pos < lx.src.size())
                    opText.push_back(lx.src[lx.pos++]);
            }
            if (lx.peekRaw() != '=') {
                reportExpressionError(msg::kBadAssignOperator);
                return 0;
            }
            ++lx.pos;
            opText.push_back('=');
        } else {
            reportExpressionError(msg::kBadAssignOperator);
            return 0;
        }
        lx.next();
        ScriptValue value = lx.atEnd ? ScriptValue{} : parseLogical(lx);
        if (s_error)
            return 0;
        if (value.kind == -1) {
            reportExpressionError(msg::kAssignTypeMismatch);
            return 0;
        }
        bool ok = true;
        if (target == Integer) {
            int32_t *v = integerVariable(ref);
            if (!v) {
                reportExpressionError(msg::kUndeclaredVariable);
                return 0;
            }
            if (value.kind != 0)
                return 0; // a text for an integer is ignored
            int32_t result = applyIntegerOp(op, *v, toInt32(value.number), ok);
            if (ok)
                *v = result;
        } else if (target == String) {
            std::string *s = stringVariable(ref);
            if (!s) {
                reportExpressionError(msg::kUndeclaredVariable);
                return 0;
            }
            if (op != '=' && op != '+') {
                reportExpressionError(std::string(msg::kStringCompoundPrefix) + opText +
                                      msg::kStringCompoundSuffix);
                return 0;
            }
            if (value.kind != 1)
                return 0; // a number for a string is ignored
            if (op == '=')
                *s = value.text;
            else
                *s += value.text;
        } else {
            std::string *s = stringVariable(ref);
            if (!s) {
                reportExpressionError(msg::kUndeclaredVariable);
                return 0;
            }
            if (value.kind != 0)
                return 0;
            int bytes = width == 2 ? 2 : width == 4 ? 4 : 1;
            if (offset < 0 || static_cast<size_t>(offset) + static_cast<size_t>(bytes) > s->size())
                return 0; // outside the text: it is never extended
            uint32_t mask = bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1;
            uint32_t current = 0;
            for (int i = 0; i < bytes; ++i)
                current |= uint32_t(static_cast<unsigned char>((*s)[size_t(offset + i)])) << (8 * i);
            auto operand = static_cast<uint32_t>(toInt32(value.number)) & mask;
            uint32_t result = applyByteOp(op, current, operand, mask, ok);
            if (ok)
                for (int i = 0; i < bytes; ++i)
                    (*s)[size_t(offset + i)] = static_cast<char>(result >> (8 * i));
        }
        return 0;
    });
}

} // namespace

void runAssignments(std::string_view argumentText)
{
    std::vector<std::string_view> statements;
    splitArguments(argumentText, statements);
    for (std::string_view statement : statements)
        if (!statement.empty())
            runAssignment(statement);
}
