/*
 * Evaluates script expressions and cal assignment statements in two passes. A recursive-descent
 * Compiler reads the text once, through a one-token Lexer, into a flat CompiledExpr node list in
 * which each node holds an operation, a kind (0 number, 1 text) and the indices of its operand
 * nodes. A Runner then walks the nodes from the root and looks up variables in g_vars as it goes.
 * Errors go through reportExpressionError, which sets a shared failure flag that makes the whole
 * result be discarded. withSource saves and restores that flag, the quiet flag and the source text
 * around each run, so nested evaluations leave the outer state intact. Compiled forms live either
 * in a caller's CompiledArgument, where they are compiled once, or in per-depth scratch storage
 * reused across calls.
 */
#include "runtime/expr.h"

#include "base/messages.h"
#include "base/numtext.h"
#include "base/report.h"
#include "base/sjis_scan.h"
#include "runtime/interpreter.h"
#include "runtime/script.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Expression texts (and so every token) fit in 255 bytes.
constexpr size_t kMaxExpression = 255;

// The evaluation in progress: its whole text for messages and whether it failed.
std::string_view s_source;
// Set by every reportExpressionError during the current run. When it is set, the run functions
// return an empty value or 0 instead of their partial result.
bool s_error = false;
// Even when quiet, a report still sets s_error, so a quiet resolution fails without writing
// anything.
bool s_quiet = false; // resolving output references reports nothing

// Name characters, the single-byte range 0xA1–0xDF and Shift_JIS lead bytes start or continue a
// word. Trail bytes are never tested here because the lexer steps over them together with their
// lead byte.
bool isWordByte(unsigned char c)
{
    return isNameChar(c) || (c >= 0xA1 && c <= 0xDF) || isLeadByte(c);
}

// Holds exactly one token of lookahead. The constructor reads the first token, and the fields
// always describe the current token until next() is called.
struct Lexer {
    std::string_view src;
    size_t pos = 0;
    std::string_view tok; // token bytes (a literal's without its quotes)
    double value = 0;
    bool isNumber = false;
    bool isWord = false; // a word or a string literal
    // True once only blanks remain, and tok is then empty. Parser functions check it before
    // reading tok[0].
    bool atEnd = false;

    explicit Lexer(std::string_view text) : src(text) { next(); }

    // Matches only a one-byte punctuation token. A number or word whose single byte equals c never
    // matches.
    bool is(char c) const
    {
        return !atEnd && !isWord && !isNumber && tok.size() == 1 && tok[0] == c;
    }
    // The byte right after the current token, with no blanks skipped, or 0 past the end. The
    // parser uses it to join two-byte operators, so "<=" is one operator while "< =" is two
    // tokens.
    unsigned char peekRaw() const
    {
        return pos < src.size() ? static_cast<unsigned char>(src[pos]) : 0;
    }

    void next()
    {
        isNumber = isWord = false;
        // Only space and tab count as blanks.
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
            // A hex number is any digit followed by 'x', so "5x1F" is read like "0x1F". Its value
            // comes from atoi16 applied to the bytes after the x.
            if (pos + 1 < src.size() && src[pos + 1] == 'x') {
                pos += 2;
                size_t digitsStart = pos;
                if (pos < src.size())
                    ++pos; // the byte after the x belongs to the token whatever it is
                while (pos < src.size() && std::isxdigit(static_cast<unsigned char>(src[pos])))
                    ++pos;
                char buf[kMaxExpression + 1];
                // The copy is capped at the buffer size. Texts longer than kMaxExpression are
                // rejected before any Lexer is built, so the cap never cuts a real token.
                size_t n = std::min(pos - digitsStart, kMaxExpression);
                std::memcpy(buf, src.data() + digitsStart, n);
                buf[n] = '\0';
                value = static_cast<double>(atoi16(buf));
            } else {
                // Digits and dots form one token, so "1.2.3" is a single number and atod10 decides
                // its value.
                while (pos < src.size() &&
                       ((src[pos] >= '0' && src[pos] <= '9') || src[pos] == '.'))
                    ++pos;
                char buf[kMaxExpression + 1];
                size_t n = std::min(pos - start, kMaxExpression);
                std::memcpy(buf, src.data() + start, n);
                buf[n] = '\0';
                value = atod10(buf);
            }
            tok = src.substr(start, pos - start);
        } else if (isWordByte(c)) {
            // A lead byte takes its trail byte with it. If the lead byte is the last byte, pos
            // overshoots by one and is clamped back to the end.
            isWord = true;
            while (pos < src.size() && isWordByte(static_cast<unsigned char>(src[pos])))
                pos += isLeadByte(static_cast<unsigned char>(src[pos])) ? 2 : 1;
            pos = std::min(pos, src.size());
            tok = src.substr(start, pos - start);
        } else if (c == '"' || c == '\'') {
            // A quoted literal is flagged exactly like a bare word, so the parser treats "abc" and
            // abc the same. The closing quote must match the opening one, and the other kind of
            // quote is ordinary text inside it.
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
            // Every other byte is a one-byte token. Two-byte operators are put together later by
            // the parser through peekRaw.
            ++pos;
            tok = src.substr(start, 1);
        }
    }
};

// Builds a text value (kind 1) holding a copy of t.
ScriptValue textValue(std::string_view t)
{
    ScriptValue v;
    v.text.assign(t);
    v.kind = 1;
    return v;
}

// The parser. It reads the text once and records what evaluating it does, in the order the
// evaluation does it, as nodes; it reports nothing itself. Every decision it takes depends
// only on the text (the kind of every value is fixed by the syntax), so running the nodes is
// the same as evaluating the text at that moment.
class Compiler {
public:
    // The lexer is already on the first token when the constructor returns. Callers must clear
    // out's nodes and texts first, because node indices count from the start of out.nodes.
    Compiler(std::string_view text, CompiledExpr &out) : lx(text), m_out(out) {}

    // Public so that callers can inspect the first token and drive the lexer: compileExpression
    // checks atEnd, resolveReference checks the sigil, and compileAssignment parses the target.
    Lexer lx;

    int logical();
    int reference();

private:
    CompiledExpr &m_out;

    // Appends a node and returns its index. Operands are always built before the node that uses
    // them, so a child's index is always lower than its parent's.
    int add(ExprOp op, int kind, int a = -1, int b = -1)
    {
        ExprNode n{};
        n.op = op;
        n.kind = static_cast<uint8_t>(kind);
        n.a = a;
        n.b = b;
        m_out.nodes.push_back(n);
        return static_cast<int>(m_out.nodes.size()) - 1;
    }
    // The node's text field holds the index of the string that was appended to out.texts.
    int addText(ExprOp op, int kind, std::string_view text)
    {
        int n = add(op, kind);
        m_out.texts.emplace_back(text);
        m_out.nodes[size_t(n)].text = static_cast<int>(m_out.texts.size()) - 1;
        return n;
    }
    int kindOf(int node) const { return m_out.nodes[size_t(node)].kind; }
    // Group-like forms: the operand, then the closing parenthesis. A closed group is just its
    // operand.
    int closed(ExprOp op, int kind, int operand)
    {
        // A missing ')' does not stop parsing. The node is kept, even for a plain Group, and
        // marked unclosed, so the Runner reports it after evaluating the operand. For example,
        // "(1+2" evaluates to 3 along with one report.
        bool unclosed = !lx.is(')');
        if (!unclosed)
            lx.next();
        if (op == ExprOp::Group && !unclosed)
            return operand;
        int n = add(op, kind, operand);
        m_out.nodes[size_t(n)].unclosed = unclosed;
        return n;
    }
    // %reference: a numbered one is read straight from its slot.
    int integerVariable()
    {
        // "%3" becomes a single IntSlot node that the Runner reads in place. Changing the op in
        // place is possible because the RefIndex node was just added and no other node points at
        // it.
        int ref = reference();
        if (m_out.nodes[size_t(ref)].op != ExprOp::RefIndex)
            return add(ExprOp::IntVar, 0, ref);
        m_out.nodes[size_t(ref)].op = ExprOp::IntSlot;
        return ref;
    }
    int primary();
    int atom();
    int multiplicative();
    int additive();
    int relational();
};

// The variable reference after a '%' or '$' token (the lexer is on the sigil).
int Compiler::reference()
{
    // Steps past the sigil. A fractional index such as "%1.5" is truncated to slot 1.
    lx.next();
    if (lx.isNumber) {
        double index = lx.value;
        lx.next();
        // An out-of-range number is only recorded here. It is reported each time the expression
        // runs, not when it is compiled.
        if (index < 0 || index >= kNumberedVariableCount)
            return add(ExprOp::RefIndexRange, 0);
        int n = add(ExprOp::RefIndex, 0);
        m_out.nodes[size_t(n)].index = static_cast<int>(index);
        return n;
    }
    // A bare word or a quoted literal names a variable. An empty literal ("") falls through to
    // RefBad.
    if (lx.isWord && !lx.tok.empty()) {
        int n = addText(ExprOp::RefName, 0, lx.tok);
        lx.next();
        return n;
    }
    // Indirect forms: in "%%5" the index is whatever %5 holds when the expression runs, and in
    // "%$5" the name is the current text of $5.
    if (lx.is('%'))
        return add(ExprOp::RefInteger, 0, reference());
    if (lx.is('$'))
        return add(ExprOp::RefString, 0, reference());
    // Any other token gives RefBad, which is reported as a bad variable at run time without
    // consuming the token.
    return add(ExprOp::RefBad, 0);
}

// Handles forms that begin with a word, '(', '!(', '$', '%' or '*'. Everything else, including
// leading signs and the end of the text, goes to atom().
int Compiler::primary()
{
    if (lx.atEnd)
        return atom();
    // Unquoted words are texts just like quoted ones. For example, abc evaluates to the text
    // "abc".
    if (lx.isWord) {
        int n = addText(ExprOp::Text, 1, lx.tok);
        lx.next();
        return n;
    }
    // A group has the kind of its contents, so "("a")" is a text and "(1)" is a number.
    if (lx.is('(')) {
        lx.next();
        int inner = logical();
        return closed(ExprOp::Group, kindOf(inner), inner);
    }
    // The '(' must follow directly: "! (1)" goes through atom() instead, where '(' becomes a
    // one-byte text operand.
    if (lx.is('!') && lx.peekRaw() == '(') {
        lx.next();
        lx.next();
        return closed(ExprOp::NotGroup, 0, logical());
    }
    // "$name" reads a string variable, while "$(...)" converts the value inside the parentheses to
    // text.
    if (lx.is('$')) {
        if (lx.peekRaw() != '(')
            return add(ExprOp::StrVar, 1, reference());
        lx.next();
        lx.next();
        int n = closed(ExprOp::ToText, 1, logical());
        if (kindOf(m_out.nodes[size_t(n)].a) == 1)
            return n; // a text passes unchanged, and a number after it is not a width
        // Only the first digit of the token after ')' sets the zero-padded width. "$(7)3" gives
        // "007", "$(7)12" uses width 1, and a hex token such as "0x5" gives width 0, which means
        // no padding.
        if (lx.isNumber) {
            m_out.nodes[size_t(n)].width = static_cast<int8_t>(lx.tok[0] - '0');
            lx.next();
        }
        return n;
    }
    // "%name" reads an integer variable, while "%(...)" converts its contents to a number.
    if (lx.is('%')) {
        if (lx.peekRaw() != '(')
            return integerVariable();
        lx.next();
        lx.next();
        return closed(ExprOp::ToNumber, 0, logical());
    }
    // At the start of an operand, '*' is never multiplication. "*$" or "*(" reads bytes, and
    // anything else is a label.
    if (lx.is('*')) {
        unsigned char after = lx.peekRaw();
        // "*$0" reads the first byte of $0, and "*($0)2" reads two bytes of the group's value. The
        // width defaults to 1, and readBytes treats any width outside 1–4 as 1.
        if (after == '(' || after == '$') {
            lx.next();
            int source;
            if (lx.is('(')) {
                lx.next();
                int inner = logical();
                source = closed(ExprOp::Group, kindOf(inner), inner);
            } else {
                source = add(ExprOp::StrVar, 1, reference());
            }
            int n = add(ExprOp::ByteRead, 0, source);
            m_out.nodes[size_t(n)].width = 1;
            if (lx.isNumber) {
                m_out.nodes[size_t(n)].width = static_cast<int8_t>(lx.tok[0] - '0');
                lx.next();
            }
            return n;
        }
        // A label: the asterisk and every remaining token, without blanks.
        std::string label = "*";
        // A label swallows the rest of the expression, so "*end + 1" becomes the single text
        // "*end+1".
        for (lx.next(); !lx.atEnd; lx.next())
            label.append(lx.tok);
        return addText(ExprOp::Text, 1, label);
    }
    return atom();
}

int Compiler::atom()
{
    // Collects the leading signs, at most 256 of them. For example, "--5" cancels to nothing and
    // gives 5, but "!!" does not cancel.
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
    int operand;
    // An empty operand (the end of the text, or signs with nothing after them) is an empty text,
    // whose number is 0. This is how "5-" evaluates to 5.
    if (lx.atEnd) {
        operand = addText(ExprOp::Text, 1, {});
    } else if (lx.is('$')) {
        operand = add(ExprOp::StrVar, 1, reference());
    } else if (lx.is('%')) {
        operand = integerVariable();
    } else if (lx.isNumber) {
        operand = add(ExprOp::Number, 0);
        m_out.nodes[size_t(operand)].number = lx.value;
        lx.next();
    } else {
        // Any other token, such as a stray ')' or '=', becomes a one-byte text and is consumed.
        operand = addText(ExprOp::Text, 1, lx.tok);
        lx.next();
    }
    if (count == 0)
        return operand;
    // Signs always make the result a number, even over a text. At run time they are applied in
    // written order, so for "-!0" the 0 is first negated and then inverted, giving 1. A '+' that
    // is kept has no effect.
    int n = addText(ExprOp::Prefix, 0, std::string_view(ops, size_t(count)));
    m_out.nodes[size_t(n)].a = operand;
    return n;
}

// Left-associative, so "8/2/2" is 2. Here '*' and '%' come after an operand, so they mean multiply
// and modulo.
int Compiler::multiplicative()
{
    int l = primary();
    for (;;) {
        ExprOp op;
        if (lx.is('*'))
            op = ExprOp::Mul;
        else if (lx.is('/'))
            op = ExprOp::Div;
        else if (lx.is('\\'))
            op = ExprOp::IntDiv;
        else if (lx.is('%'))
            op = ExprOp::Mod;
        else
            return l;
        lx.next();
        int r = primary();
        l = add(op, 0, l, r);
    }
}

int Compiler::additive()
{
    int l = multiplicative();
    for (;;) {
        // The kind of '+' depends on its operands: text+text concatenates, while a number on
        // either side drops that many leading bytes from the text. For example, "abc"+1 and
        // 1+"abc" both give "bc".
        if (lx.is('+')) {
            lx.next();
            int r = multiplicative();
            bool lText = kindOf(l) == 1, rText = kindOf(r) == 1;
            if (lText && rText)
                l = add(ExprOp::Concat, 1, l, r);
            else if (lText)
                l = add(ExprOp::DropLeft, 1, l, r);
            else if (rText)
                l = add(ExprOp::DropRight, 1, l, r);
            else
                l = add(ExprOp::Add, 0, l, r);
        } else if (lx.is('-')) {
            lx.next();
            int r = multiplicative();
            l = add(ExprOp::Sub, kindOf(l), l, r); // a text keeps its text
        } else {
            return l;
        }
    }
}

// Comparisons and shifts share one level, looser than '+' and '-'. For example, "1<<2+1" is 1<<3,
// which is 8.
int Compiler::relational()
{
    int l = additive();
    for (;;) {
        ExprOp op;
        // For "<=" and "<<", pos is moved past the second byte, so the next() below reads the
        // operand after both bytes.
        if (lx.is('<')) {
            unsigned char n = lx.peekRaw();
            op = n == '=' ? ExprOp::Le : n == '<' ? ExprOp::Shl : ExprOp::Lt;
            if (op != ExprOp::Lt)
                ++lx.pos;
        } else if (lx.is('>')) {
            unsigned char n = lx.peekRaw();
            op = n == '=' ? ExprOp::Ge : n == '>' ? ExprOp::Shr : ExprOp::Gt;
            if (op != ExprOp::Gt)
                ++lx.pos;
        } else if (lx.is('=') || lx.is('!')) {
            // '=' and '!' are taken as "==" and "!=": the token that follows them is skipped,
            // whatever it is.
            op = lx.tok[0] == '=' ? ExprOp::Eq : ExprOp::Ne;
            lx.next(); // the second byte, unseen
        } else {
            return l;
        }
        lx.next();
        int r = additive();
        l = add(op, 0, l, r);
    }
}

// This is the lowest precedence level and the entry point for a whole expression. '&&', '||', '&',
// '|' and '^' all share this level and run left to right, so "1|2&&0" is (1|2)&&0, which is 0.
int Compiler::logical()
{
    int l = relational();
    for (;;) {
        ExprOp op;
        if (lx.is('&') || lx.is('|')) {
            char c = lx.tok[0];
            bool doubled = lx.peekRaw() == static_cast<unsigned char>(c);
            if (doubled)
                ++lx.pos;
            op = c == '&' ? (doubled ? ExprOp::LogAnd : ExprOp::BitAnd)
                          : (doubled ? ExprOp::LogOr : ExprOp::BitOr);
        } else if (lx.is('^')) {
            op = ExprOp::BitXor;
        } else {
            return l;
        }
        lx.next();
        int r = relational();
        l = add(op, 0, l, r);
    }
}

// Little-endian signed integer of the first width bytes (missing bytes read as 0).
double readBytes(const std::string &text, int width)
{
    // For example, the two bytes FF 7F at width 2 give 0x7FFF, which is 32767. A single FF byte at
    // width 2 gives 255, because the missing byte counts as 0.
    if (width < 1 || width > 4)
        width = 1;
    uint32_t v = 0;
    for (int i = 0; i < width; ++i)
        if (static_cast<size_t>(i) < text.size())
            v |= uint32_t(static_cast<unsigned char>(text[static_cast<size_t>(i)])) << (8 * i);
    // Width 1 is unsigned, so a single FF byte reads 255. An empty text reads 0 instead of
    // indexing text[0].
    if (width == 1 && text.empty())
        return 0;
    if (width == 1)
        return static_cast<unsigned char>(text[0]);
    // Moves the top byte read up to bit 31 and shifts it back down arithmetically, which
    // sign-extends widths 2 and 3. Width 4 uses a shift of 0.
    int shift = 32 - 8 * width;
    return static_cast<double>(static_cast<int32_t>(v << shift) >> shift);
}

// The count is truncated by toInt32. A count of 0 or less returns the text unchanged, and a count
// at least as long as the text gives "". For example, "abc" with a count of 5 gives "". Bytes are
// counted, so a count can cut a Shift_JIS character in half.
ScriptValue dropPrefix(const std::string &text, double count)
{
    int32_t n = toInt32(count);
    if (n <= 0)
        return textValue(text);
    if (static_cast<size_t>(n) >= text.size())
        return textValue({});
    return textValue(std::string_view(text).substr(static_cast<size_t>(n)));
}

// A reference as run: a numbered slot, a name (the compiled text or a string variable's
// text, valid while the expression runs) or nothing.
struct RefValue {
    // Set to 0 or more for a numbered slot. When it stays -1, the variable is named by name.
    int index = -1;
    const std::string *name = nullptr;
    // False when resolution failed. In that case a report has already been made, so callers that
    // receive a null pointer only report "undeclared" when valid is true.
    bool valid = false;
};

// Numbered slots always exist. A named integer must already be in namedIntegers, and a name that
// is not there gives null.
int32_t *integerAt(const RefValue &ref)
{
    if (!ref.valid)
        return nullptr;
    if (ref.index >= 0)
        return &g_vars.integers[ref.index];
    auto it = g_vars.namedIntegers.find(*ref.name);
    return it == g_vars.namedIntegers.end() ? nullptr : &it->second;
}

std::string *stringAt(const RefValue &ref)
{
    if (!ref.valid)
        return nullptr;
    if (ref.index >= 0)
        return &g_vars.strings[ref.index];
    auto it = g_vars.namedStrings.find(*ref.name);
    return it == g_vars.namedStrings.end() ? nullptr : &it->second;
}

// Copies the name out, because the RefValue pointer is only valid while the expression runs.
VariableRef variableRefOf(const RefValue &ref)
{
    VariableRef out;
    out.index = ref.index;
    if (ref.name)
        out.name = *ref.name;
    out.valid = ref.valid;
    return out;
}

// Runs compiled nodes. number() gives a value's number and text() its whole value; each runs
// a node exactly once, operands left to right, so reports come in the parser's order.
class Runner {
public:
    // Keeps a reference to the compiled form, which must outlive the Runner.
    explicit Runner(const CompiledExpr &e) : m_e(e) {}

    double number(int node);
    void value(int node, ScriptValue &out);
    RefValue reference(int node);
    // number() with the leaves, by far the commonest operands, read in place.
    double operand(int node)
    {
        const ExprNode &n = at(node);
        if (n.op == ExprOp::Number)
            return n.number;
        if (n.op == ExprOp::IntSlot)
            return g_vars.integers[n.index];
        return number(node);
    }
    // Gives the same result as reference() but skips the switch for the common numbered-slot
    // target.
    RefValue target(int node)
    {
        const ExprNode &n = at(node);
        if (n.op != ExprOp::RefIndex)
            return reference(node);
        RefValue ref;
        ref.index = n.index;
        ref.valid = true;
        return ref;
    }
    // Out of line, so that number() stays a small function for the common forms.
    [[gnu::noinline]] double numberOther(int node);
    [[gnu::noinline]] double binary(const ExprNode &n);
    // c is the sign of the comparison (-1, 0 or 1). Any op not listed before counts as Ne.
    static double compareResult(ExprOp op, int c)
    {
        bool b = op == ExprOp::Lt   ? c < 0
                 : op == ExprOp::Le ? c <= 0
                 : op == ExprOp::Gt ? c > 0
                 : op == ExprOp::Ge ? c >= 0
                 : op == ExprOp::Eq ? c == 0
                                    : c != 0;
        return b ? 1 : 0;
    }

private:
    const CompiledExpr &m_e;

    const ExprNode &at(int node) const { return m_e.nodes[size_t(node)]; }
    // Called after the operand has been evaluated, so an unclosed-parenthesis report comes after
    // any reports from inside the group.
    static void closing(const ExprNode &n)
    {
        if (n.unclosed)
            reportExpressionError(msg::kUnclosedParenthesis);
    }
    // An undeclared name reads as 0. An invalid reference has already been reported by
    // reference(), so it is not reported again.
    double readIntegerOf(int refNode)
    {
        RefValue ref = reference(refNode);
        int32_t *v = integerAt(ref);
        if (!v) {
            if (ref.valid)
                reportExpressionError(msg::kUndeclaredVariable);
            return 0;
        }
        return *v;
    }
};

RefValue Runner::reference(int node)
{
    const ExprNode &n = at(node);
    RefValue ref;
    switch (n.op) {
    case ExprOp::RefIndex:
        ref.index = n.index;
        ref.valid = true;
        break;
    case ExprOp::RefName:
        ref.name = &m_e.texts[size_t(n.text)];
        ref.valid = true;
        break;
    // If %5 holds -1, then "%%5" reports an index-range error and stays invalid.
    case ExprOp::RefInteger: {
        RefValue inner = reference(n.a);
        int32_t *v = integerAt(inner);
        if (!v) {
            if (inner.valid)
                reportExpressionError(msg::kUndeclaredVariable);
        } else if (*v < 0 || *v >= kNumberedVariableCount) {
            reportExpressionError(msg::kVariableIndexRange);
        } else {
            ref.index = *v;
            ref.valid = true;
        }
        break;
    }
    // The name points at the live text of the string variable; it is not a copy.
    case ExprOp::RefString: {
        RefValue inner = reference(n.a);
        std::string *s = stringAt(inner);
        if (!s) {
            if (inner.valid)
                reportExpressionError(msg::kUndeclaredVariable);
        } else {
            ref.name = s;
            ref.valid = true;
        }
        break;
    }
    case ExprOp::RefIndexRange:
        reportExpressionError(msg::kVariableIndexRange);
        break;
    default:
        reportExpressionError(msg::kBadVariable);
        break;
    }
    return ref;
}

// Handles the common forms directly. A comparison comes here only when its right operand is a
// number; otherwise it goes to numberOther.
double Runner::number(int node)
{
    const ExprNode &n = at(node);
    switch (n.op) {
    case ExprOp::Number:
        return n.number;
    case ExprOp::IntSlot:
        return g_vars.integers[n.index];
    case ExprOp::Lt:
    case ExprOp::Le:
    case ExprOp::Gt:
    case ExprOp::Ge:
    case ExprOp::Eq:
    case ExprOp::Ne:
        // The right operand alone chooses the kind of comparison. A text on the left of a numeric
        // comparison contributes its number, which is 0 for a literal.
        if (at(n.b).kind == 0) {
            double l = operand(n.a);
            double r = operand(n.b);
            return compareResult(n.op, l < r ? -1 : l > r ? 1 : 0);
        }
        break;
    case ExprOp::Mul:
    case ExprOp::Div:
    case ExprOp::IntDiv:
    case ExprOp::Mod:
    case ExprOp::Add:
    case ExprOp::Shl:
    case ExprOp::Shr:
    case ExprOp::LogAnd:
    case ExprOp::LogOr:
    case ExprOp::BitAnd:
    case ExprOp::BitOr:
    case ExprOp::BitXor:
        return binary(n);
    default:
        break;
    }
    return numberOther(node);
}

// The rarer forms, apart so that the common ones stay small.
double Runner::numberOther(int node)
{
    const ExprNode &n = at(node);
    switch (n.op) {
    case ExprOp::IntVar:
        return readIntegerOf(n.a);
    // The operand's number is taken first, and then each sign in the stored text is applied to it.
    case ExprOp::Prefix: {
        double v = number(n.a);
        for (char op : m_e.texts[size_t(n.text)]) {
            if (op == '-')
                v = -v;
            else if (op == '!')
                v = v == 0 ? 1 : 0;
        }
        return v;
    }
    case ExprOp::NotGroup: {
        double v = number(n.a);
        closing(n);
        return v == 0 ? 1 : 0;
    }
    // Converts a text with atoi16 when its second byte is 'x', and with atod10 otherwise. For
    // example, %("0x10") uses atoi16.
    case ExprOp::ToNumber: {
        if (at(n.a).kind != 1) {
            double v = number(n.a);
            closing(n);
            return v;
        }
        ScriptValue v;
        value(n.a, v);
        closing(n);
        if (v.text.size() > 1 && v.text[1] == 'x')
            return atoi16(v.text.c_str());
        return atod10(v.text.c_str());
    }
    case ExprOp::ByteRead: {
        ScriptValue source;
        value(n.a, source);
        return readBytes(source.text, n.width);
    }
    case ExprOp::Lt:
    case ExprOp::Le:
    case ExprOp::Gt:
    case ExprOp::Ge:
    case ExprOp::Eq:
    case ExprOp::Ne: {
        int c;
        if (at(n.b).kind == 1) { // a text on the right compares the texts
            ScriptValue l, r;
            value(n.a, l);
            value(n.b, r);
            c = l.text.compare(r.text);
        } else {
            double l = number(n.a);
            double r = number(n.b);
            c = l < r ? -1 : l > r ? 1 : 0;
        }
        return compareResult(n.op, c);
    }
    // A numeric Sub subtracts. A text Sub, or a text Group, falls through to the value path at the
    // end of the function.
    case ExprOp::Group:
    case ExprOp::Sub:
        if (n.kind == 0) {
            double l = number(n.a);
            if (n.op == ExprOp::Group) {
                closing(n);
                return l;
            }
            return l - number(n.b);
        }
        break;
    default:
        break;
    }
    // Texts: their number comes with the whole value.
    ScriptValue v;
    value(node, v);
    return v.number;
}

// Two numeric operands, left first.
double Runner::binary(const ExprNode &n)
{
    // Both operands are always evaluated, so '&&' and '||' do not short-circuit, and reports from
    // the right side still happen.
    double l = operand(n.a);
    double r = operand(n.b);
    switch (n.op) {
    case ExprOp::Mul:
        return l * r;
    case ExprOp::Div:
        // Division by zero is not reported: 1/0 gives infinity, and 0/0 gives NaN.
        return l / r;
    case ExprOp::IntDiv:
        // The quotient is truncated toward zero: -7\2 is -3. For 1\0, the quotient is infinity,
        // which toInt32 turns into -1.
        return toInt32(l / r);
    case ExprOp::Mod:
        // fmod keeps the sign of the left operand and any fraction: -7%3 is -1, and 7.5%2 is 1.5.
        return std::fmod(l, r);
    case ExprOp::Add:
        return l + r;
    case ExprOp::Shl:
    case ExprOp::Shr: {
        int32_t v = toInt32(l);
        // The shift count is masked to 0–31, so 1<<33 is 2. '>>' is an arithmetic shift on the
        // signed value.
        int s = toInt32(r) & 31;
        return n.op == ExprOp::Shl ? static_cast<int32_t>(static_cast<uint32_t>(v) << s) : v >> s;
    }
    case ExprOp::LogAnd:
        return l != 0 && r != 0;
    case ExprOp::LogOr:
        return l != 0 || r != 0;
    case ExprOp::BitAnd:
        return toInt32(l) & toInt32(r);
    case ExprOp::BitOr:
        return toInt32(l) | toInt32(r);
    default: // BitXor
        return toInt32(l) ^ toInt32(r);
    }
}

// For a number node, only the number is filled in and the text is cleared. For a text node, the
// switch below builds the text, and its number comes from the same node.
void Runner::value(int node, ScriptValue &out)
{
    const ExprNode &n = at(node);
    if (n.kind == 0) {
        out.number = number(node);
        out.text.clear();
        out.kind = 0;
        return;
    }
    out.kind = 1;
    switch (n.op) {
    // A literal text's number is always 0.
    case ExprOp::Text:
        out.text = m_e.texts[size_t(n.text)];
        out.number = 0;
        return;
    case ExprOp::StrVar: {
        RefValue ref = reference(n.a);
        std::string *s = stringAt(ref);
        // An undeclared name reads as empty text. It is only reported if the reference itself was
        // valid.
        if (!s && ref.valid)
            reportExpressionError(msg::kUndeclaredVariable);
        if (s)
            out.text = *s;
        else
            out.text.clear();
        out.number = 0;
        return;
    }
    case ExprOp::Group:
        value(n.a, out);
        closing(n);
        return;
    case ExprOp::ToText: {
        if (at(n.a).kind == 1) {
            value(n.a, out);
            closing(n);
            return;
        }
        double v = number(n.a);
        closing(n);
        char buf[64];
        // The width counts the minus sign: -5 at width 3 gives "-05". The value is truncated
        // first, so 3.7 gives "3".
        std::snprintf(buf, sizeof buf, "%0*d", int(n.width), toInt32(v));
        out = textValue(buf);
        return;
    }
    case ExprOp::Concat: {
        value(n.a, out);
        ScriptValue r;
        value(n.b, r);
        out.text += r.text;
        return;
    }
    case ExprOp::DropLeft: {
        value(n.a, out);
        double count = number(n.b);
        out = dropPrefix(out.text, count);
        return;
    }
    case ExprOp::DropRight: {
        double count = number(n.a);
        ScriptValue r;
        value(n.b, r);
        out = dropPrefix(r.text, count);
        return;
    }
    default: { // Sub on a text: the text stays, the number goes down
        value(n.a, out);
        out.number -= number(n.b);
        return;
    }
    }
}

// Runs fn with the evaluation state set up for text, restoring the outer state after.
template <typename Fn> auto withSource(std::string_view text, bool quiet, Fn fn)
{
    // Resetting s_error for each run keeps an inner failure from marking the outer evaluation.
    // Restoring it afterwards keeps an outer failure that is already recorded.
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

// Reports against the current s_source, so it must be called inside withSource.
bool tooLong(std::string_view text)
{
    if (text.size() <= kMaxExpression)
        return false;
    reportExpressionError(msg::kExpressionTooLong);
    return true;
}

// Resets every field of out so that it can be reused. Blank text leaves root at -1, which runs to
// an empty value without a report. Text that is too long compiles to nothing and is reported each
// time it is run.
void compileExpression(std::string_view text, CompiledExpr &out)
{
    out.source.assign(text);
    out.nodes.clear();
    out.texts.clear();
    out.root = -1;
    out.refAtEnd = false;
    out.tooLong = text.size() > kMaxExpression;
    if (out.tooLong)
        return;
    Compiler c(text, out);
    if (!c.lx.atEnd)
        out.root = c.logical();
}

// Any report during the run discards the whole result and returns a default ScriptValue.
ScriptValue runExpression(const CompiledExpr &e)
{
    return withSource(e.source, false, [&]() {
        if (tooLong(e.source) || e.root < 0)
            return ScriptValue{};
        ScriptValue v;
        Runner(e).value(e.root, v);
        if (s_error)
            return ScriptValue{};
        return v;
    });
}

// Uses operand() so that a numeric root is read without building a text. It returns 0 on any
// error.
double runExpressionNumber(const CompiledExpr &e)
{
    return withSource(e.source, false, [&]() {
        if (tooLong(e.source) || e.root < 0)
            return 0.0;
        double n = Runner(e).operand(e.root);
        return s_error ? 0.0 : n;
    });
}

// Compiled forms for one-off evaluations, one per nesting level, reused so that evaluating a
// text does not allocate once they have grown.
std::vector<std::unique_ptr<CompiledExpr>> s_scratch;
// The number of scratch forms currently in use. Each Scratch increments it on construction and
// decrements it on destruction.
size_t s_scratchDepth = 0;

// Claims the form at the current depth for the Scratch's lifetime. The vector holds unique_ptrs,
// so a form's address stays the same even when a nested claim grows the vector.
class Scratch {
public:
    Scratch()
    {
        if (s_scratch.size() <= s_scratchDepth)
            s_scratch.push_back(std::make_unique<CompiledExpr>());
        m_expr = s_scratch[s_scratchDepth++].get();
    }
    ~Scratch() { --s_scratchDepth; }
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;
    CompiledExpr &expr() { return *m_expr; }

private:
    CompiledExpr *m_expr;
};

// The text must be the sigil followed by one reference and nothing else, so "%0+1" is invalid. The
// run is quiet: errors only make the result invalid and write nothing.
VariableRef resolveReference(std::string_view text, char sigil)
{
    Scratch scratch;
    CompiledExpr &e = scratch.expr();
    e.source.assign(text);
    e.nodes.clear();
    e.texts.clear();
    e.root = -1;
    if (text.size() <= kMaxExpression) {
        Compiler c(text, e);
        if (c.lx.is(sigil)) {
            e.root = c.reference();
            e.refAtEnd = c.lx.atEnd;
        }
    }
    return withSource(e.source, true, [&]() {
        VariableRef ref;
        if (e.root < 0)
            return ref;
        ref = variableRefOf(Runner(e).reference(e.root));
        if (s_error || !e.refAtEnd)
            ref.valid = false;
        return ref;
    });
}

} // namespace

// Saturates to 64 bits and then keeps the low 32 bits. For example, 4294967297 gives 1, 2147483648
// gives INT32_MIN, -2.7 gives -2, and NaN gives 0. The ±9.2e18 bounds keep the cast to int64_t
// within range.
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

// The text is the current slot's display name, the current line in brackets, the whole expression,
// kNoteMark and then the message.
void reportExpressionError(std::string_view message)
{
    s_error = true;
    if (s_quiet)
        return;
    std::string text = g_slots[g_interp.currentSlot].displayName + "[" +
                       std::to_string(g_interp.currentLine) + "] " + std::string(s_source) +
                       msg::kNoteMark + std::string(message);
    errord(text, 1);
}

// Compiles into scratch storage and then runs it. Nothing is kept between calls except the storage
// itself.
ScriptValue evaluate(std::string_view text)
{
    Scratch scratch;
    compileExpression(text, scratch.expr());
    return runExpression(scratch.expr());
}

// The cache is compiled only on its first use. Later calls ignore text, so one cache must always
// be used with the same text.
ScriptValue evaluate(std::string_view text, CompiledArgument *cache)
{
    if (!cache)
        return evaluate(text);
    if (!cache->exprReady) {
        compileExpression(text, cache->expr);
        cache->exprReady = true;
    }
    return runExpression(cache->expr);
}

// Without a cache, the full value is built and its number returned, which is 0 for a literal text.
double evaluateNumber(std::string_view text, CompiledArgument *cache)
{
    if (!cache)
        return evaluate(text).number;
    if (!cache->exprReady) {
        compileExpression(text, cache->expr);
        cache->exprReady = true;
    }
    return runExpressionNumber(cache->expr);
}

// Blanks around the text are trimmed first, so " %5 " resolves.
VariableRef resolveInteger(std::string_view text)
{
    return resolveReference(trimBlanks(text), '%');
}

VariableRef resolveString(std::string_view text) { return resolveReference(trimBlanks(text), '$'); }

// Separators are found by findArgumentComma, and each piece is trimmed. Empty text gives no
// pieces, while "a," gives "a" and an empty piece.
void splitArguments(std::string_view text, std::vector<std::string_view> &out)
{
    out.clear();
    if (text.empty())
        return;
    size_t start = 0;
    for (size_t comma; (comma = findArgumentComma(text, start)) != std::string_view::npos;
         start = comma + 1)
        out.push_back(trimBlanks(text.substr(start, comma - start)));
    out.push_back(trimBlanks(text.substr(std::min(start, text.size()))));
}

// Each item is either "name" or "name=value". The search for '=' skips each lead byte together
// with its trail byte, so a trail byte is never taken for '='.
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
        // The name is evaluated as an expression and must give non-empty text, such as a bare
        // word. Otherwise the item is skipped without a report.
        ScriptValue name = evaluate(trimBlanks(item.substr(0, eq)));
        if (name.kind != 1 || name.text.empty())
            continue;
        if (strings) {
            // try_emplace keeps an existing variable. A redeclaration without '=' therefore leaves
            // its value alone, while a new variable starts as an empty string or as 0.
            auto [it, created] = g_vars.namedStrings.try_emplace(name.text);
            if (eq != std::string_view::npos) {
                ScriptValue v = evaluate(trimBlanks(item.substr(eq + 1)));
                it->second = v.kind == 1 ? v.text : std::string();
            }
        } else {
            auto [it, created] = g_vars.namedIntegers.try_emplace(name.text, 0);
            if (eq != std::string_view::npos) {
                ScriptValue v = evaluate(trimBlanks(item.substr(eq + 1)));
                it->second = toInt32(v.number);
            }
        }
    }
}

namespace {

// Arithmetic wraps through unsigned values, so INT32_MAX + 1 gives INT32_MIN. Division rounds
// toward zero: -7/2 is -3, and -7%2 is -1. '\' is the same as '/'. '<' and '>' stand for "<<=" and
// ">>=".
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
        // Division by zero reports, clears ok and leaves the target unchanged.
        if (b == 0) {
            ok = false;
            reportExpressionError(msg::kDivisionByZero);
            return a;
        }
        // INT32_MIN / -1 gives INT32_MIN, and the matching modulo gives 0.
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
    // Works on unsigned values, so '/' and '>>' never see a sign.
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
    // For example, 250 + 10 at width 1 gives 260, which the mask reduces to 4.
    return r & mask;
}

// Parses one cal statement: its target, its operator and its value (see runAssignment).
void compileAssignment(std::string_view statement, CompiledAssignment &out)
{
    // Resets every field so that forms can be reused. A statement that is too long stays
    // NotAssignable and is reported when it runs.
    CompiledExpr &e = out.code;
    e.source.assign(statement);
    e.nodes.clear();
    e.texts.clear();
    e.root = -1;
    e.tooLong = statement.size() > kMaxExpression;
    out.target = CompiledAssignment::NotAssignable;
    out.ref = out.offset = out.value = -1;
    out.offsetUnclosed = false;
    out.width = 1;
    out.op = 0;
    out.opValid = false;
    out.opText.clear();
    if (e.tooLong)
        return;
    Compiler c(statement, e);
    Lexer &lx = c.lx;
    if (lx.is('$')) {
        out.target = CompiledAssignment::String;
        out.ref = c.reference();
    } else if (lx.is('%')) {
        out.target = CompiledAssignment::Integer;
        out.ref = c.reference();
    } else if (lx.is('*') && (lx.peekRaw() == '(' || lx.peekRaw() == '$')) {
        // "*$0" targets the start of $0. "*($0 2)2" targets two bytes at offset 2, with the offset
        // evaluated when the statement runs.
        lx.next();
        bool paren = lx.is('(');
        if (paren)
            lx.next();
        // Only a string variable can be a byte target. Anything else leaves the statement
        // NotAssignable.
        if (!lx.is('$'))
            return;
        out.target = CompiledAssignment::Bytes;
        out.ref = c.reference();
        if (paren) {
            if (!lx.is(')'))
                out.offset = c.logical();
            if (lx.is(')'))
                lx.next();
            else
                out.offsetUnclosed = true;
        }
        // The first digit becomes the width. runAssignment treats any width other than 2 or 4 as
        // 1.
        if (lx.isNumber) {
            out.width = lx.tok[0] - '0';
            lx.next();
        }
    } else {
        return;
    }
    // The operator: '=' or one of + - * / % \ & | ^ << >> followed by '='.
    if (lx.is('=')) {
        out.op = '=';
        out.opText = "=";
        out.opValid = true;
    } else if (!lx.atEnd && lx.tok.size() == 1 && std::strchr("+-*/%\\&|^<>", lx.tok[0])) {
        // opText keeps the operator as written, so that an invalid string operator can be named in
        // the report. op keeps only the first byte.
        char op = lx.tok[0];
        out.opText.assign(1, op);
        // "<<=" and ">>=": the byte after '<' or '>' is taken as the second byte of the operator,
        // whatever it is.
        if (op == '<' || op == '>') {
            if (lx.pos < lx.src.size())
                out.opText.push_back(lx.src[lx.pos++]);
        }
        // Without a following '=', opValid stays false and no value is compiled. The statement is
        // reported as a bad operator when it runs.
        if (lx.peekRaw() != '=')
            return;
        ++lx.pos;
        out.opText.push_back('=');
        out.op = op;
        out.opValid = true;
    } else {
        return;
    }
    // pos is already past the operator, so this reads the first token of the value.
    lx.next();
    // An empty value leaves value at -1. When the statement runs, this is reported as a type
    // mismatch.
    if (!lx.atEnd)
        out.value = c.logical();
}

// One cal statement: the target is resolved, then the value evaluated, then combined.
void runAssignment(const CompiledAssignment &a)
{
    const CompiledExpr &e = a.code;
    withSource(e.source, false, [&]() {
        if (tooLong(e.source))
            return 0;
        if (a.target == CompiledAssignment::NotAssignable) {
            reportExpressionError(msg::kNotAssignable);
            return 0;
        }
        Runner run(e);
        // The target is resolved before the value, so its reports come first.
        RefValue ref = run.target(a.ref);
        int32_t offset = 0;
        if (a.target == CompiledAssignment::Bytes) {
            if (a.offset >= 0)
                offset = toInt32(run.number(a.offset));
            if (a.offsetUnclosed)
                reportExpressionError(msg::kUnclosedParenthesis);
        }
        // A failed target or offset stops the statement before its value is evaluated.
        if (s_error)
            return 0;
        if (!a.opValid) {
            reportExpressionError(msg::kBadAssignOperator);
            return 0;
        }
        // The value: a number needs no text, so integer targets skip building one.
        double number = 0;
        int kind = -1;
        ScriptValue value;
        // The value's node kind decides the path: a number is read with operand(), and a text is
        // built with value().
        if (a.value >= 0) {
            kind = e.nodes[size_t(a.value)].kind;
            if (kind == 0) {
                number = run.operand(a.value);
            } else {
                run.value(a.value, value);
                number = value.number;
            }
        }
        if (s_error)
            return 0;
        if (kind == -1) {
            reportExpressionError(msg::kAssignTypeMismatch);
            return 0;
        }
        bool ok = true;
        if (a.target == CompiledAssignment::Integer) {
            int32_t *v = integerAt(ref);
            if (!v) {
                reportExpressionError(msg::kUndeclaredVariable);
                return 0;
            }
            if (kind != 0)
                return 0; // a text for an integer is ignored
            int32_t result = applyIntegerOp(a.op, *v, toInt32(number), ok);
            if (ok)
                *v = result;
        } else if (a.target == CompiledAssignment::String) {
            std::string *s = stringAt(ref);
            if (!s) {
                reportExpressionError(msg::kUndeclaredVariable);
                return 0;
            }
            // Strings accept only '=' and '+=', where '+=' appends.
            if (a.op != '=' && a.op != '+') {
                reportExpressionError(std::string(msg::kStringCompoundPrefix) + a.opText +
                                      msg::kStringCompoundSuffix);
                return 0;
            }
            if (kind != 1)
                return 0; // a number for a string is ignored
            if (a.op == '=')
                *s = value.text;
            else
                *s += value.text;
        } else {
            std::string *s = stringAt(ref);
            if (!s) {
                reportExpressionError(msg::kUndeclaredVariable);
                return 0;
            }
            if (kind != 0)
                return 0;
            // For example, if $0 is "abcd", then offset 3 with width 2 needs 5 bytes, which is
            // more than the 4 available, so nothing is written.
            int bytes = a.width == 2 ? 2 : a.width == 4 ? 4 : 1;
            if (offset < 0 || static_cast<size_t>(offset) + static_cast<size_t>(bytes) > s->size())
                return 0; // outside the text: it is never extended
            // Width 4 gets its mask directly, because shifting 1u by 32 is undefined.
            uint32_t mask = bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1;
            uint32_t current = 0;
            for (int i = 0; i < bytes; ++i)
                current |= uint32_t(static_cast<unsigned char>((*s)[size_t(offset + i)]))
                           << (8 * i);
            // The value is cut to the target width: 300 at width 1 becomes 44.
            auto operand = static_cast<uint32_t>(toInt32(number)) & mask;
            uint32_t result = applyByteOp(a.op, current, operand, mask, ok);
            if (ok)
                for (int i = 0; i < bytes; ++i)
                    (*s)[size_t(offset + i)] = static_cast<char>(result >> (8 * i));
        }
        return 0;
    });
}

// Empty statements are dropped, so ",," compiles nothing for them.
void compileAssignments(std::string_view argumentText, std::vector<CompiledAssignment> &out)
{
    std::vector<std::string_view> statements;
    splitArguments(argumentText, statements);
    out.clear();
    for (std::string_view statement : statements) {
        if (statement.empty())
            continue;
        out.emplace_back();
        compileAssignment(statement, out.back());
    }
}

} // namespace

// With a cache, all statements are compiled once and then run in order. Without one, each
// statement is compiled and run before the next one is compiled.
void runAssignments(std::string_view argumentText, CompiledArgument *cache)
{
    if (cache) {
        if (!cache->statementsReady) {
            compileAssignments(argumentText, cache->statements);
            cache->statementsReady = true;
        }
        for (const CompiledAssignment &a : cache->statements)
            runAssignment(a);
        return;
    }
    // Compiled and run one statement at a time, into forms reused across calls.
    static std::vector<std::unique_ptr<CompiledAssignment>> scratch;
    static size_t depth = 0;
    if (scratch.size() <= depth)
        scratch.push_back(std::make_unique<CompiledAssignment>());
    // The form at this depth stays valid even if a nested call grows scratch, because it is held
    // through a unique_ptr.
    CompiledAssignment &a = *scratch[depth++];
    std::vector<std::string_view> statements;
    splitArguments(argumentText, statements);
    for (std::string_view statement : statements) {
        if (statement.empty())
            continue;
        compileAssignment(statement, a);
        runAssignment(a);
    }
    --depth;
}
