// Tokeniser of Squirrel source text. After the first error every further token is T_EOF, so
// the parser unwinds without special cases.
#include "sq_lexer.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

// Maps a keyword's spelling to its token code; scan() and tokenText() both search this table
// linearly.
struct Keyword {
    const char *name;
    int tok;
};

// Searched in order, and every spelling is distinct, so the order only decides search time. An
// identifier becomes a keyword only on an exact byte match of the whole word.
const Keyword kKeywords[] = {
    {"while", K_WHILE},
    {"do", K_DO},
    {"if", K_IF},
    {"else", K_ELSE},
    {"break", K_BREAK},
    {"continue", K_CONTINUE},
    {"return", K_RETURN},
    {"null", K_NULL},
    {"function", K_FUNCTION},
    {"local", K_LOCAL},
    {"for", K_FOR},
    {"foreach", K_FOREACH},
    {"in", K_IN},
    {"typeof", K_TYPEOF},
    {"base", K_BASE},
    {"delete", K_DELETE},
    {"try", K_TRY},
    {"catch", K_CATCH},
    {"throw", K_THROW},
    {"clone", K_CLONE},
    {"yield", K_YIELD},
    {"resume", K_RESUME},
    {"switch", K_SWITCH},
    {"case", K_CASE},
    {"default", K_DEFAULT},
    {"this", K_THIS},
    {"class", K_CLASS},
    {"extends", K_EXTENDS},
    {"constructor", K_CONSTRUCTOR},
    {"instanceof", K_INSTANCEOF},
    {"true", K_TRUE},
    {"false", K_FALSE},
    {"static", K_STATIC},
    {"enum", K_ENUM},
    {"const", K_CONST},
    {"__LINE__", K_LINE},
    {"__FILE__", K_FILE},
};

// Returns the byte `ahead` positions past the cursor as 0..255, or -1 past the end. Callers can
// therefore compare against high bytes such as 0x81, and treat any negative value as end of input.
inline int peekc(Lexer *lx, size_t ahead = 0)
{
    size_t p = lx->pos + ahead;
    return p < lx->len ? (unsigned char)lx->src[p] : -1;
}

// Moves one byte forward and does nothing at the end. Passing a newline bumps `line` and records
// where the next line starts; token and error columns are pos - lineStart + 1.
inline void advance(Lexer *lx)
{
    if (lx->pos < lx->len) {
        if (lx->src[lx->pos] == '\n') {
            lx->line++;
            lx->lineStart = (int)lx->pos + 1;
        }
        lx->pos++;
    }
}

bool isIdStart(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isDigit(int c) { return c >= '0' && c <= '9'; }
bool isHex(int c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int hexVal(int c)
{
    if (isDigit(c))
        return c - '0';
    // Only valid after isHex: OR-ing 0x20 folds 'A'..'F' onto 'a'..'f', so 'C' and 'c' both give
    // 12.
    return (c | 0x20) - 'a' + 10;
}

// Reads one escape sequence after the backslash into lx->buf.
bool readEscape(Lexer *lx)
{
    // The escape letter is consumed before the switch. At end of input peekc gives -1, advance
    // does nothing, and the default case reports the error.
    int c = peekc(lx);
    advance(lx);
    switch (c) {
    case 't':
        lx->buf += '\t';
        return true;
    case 'a':
        lx->buf += '\a';
        return true;
    case 'b':
        lx->buf += '\b';
        return true;
    case 'n':
        lx->buf += '\n';
        return true;
    case 'r':
        lx->buf += '\r';
        return true;
    case 'v':
        lx->buf += '\v';
        return true;
    case 'f':
        lx->buf += '\f';
        return true;
    case '0':
        lx->buf += '\0';
        return true;
    case '\\':
        lx->buf += '\\';
        return true;
    case '"':
        lx->buf += '"';
        return true;
    case '\'':
        lx->buf += '\'';
        return true;
    // Takes one or two hex digits and stops early at the first non-hex byte. So "\x41" appends
    // 'A', "\x4g" appends byte 4 and leaves 'g', and "\x414" appends 'A' followed by a literal
    // '4'.
    case 'x': {
        if (!isHex(peekc(lx))) {
            lexError(lx, "hexadecimal number expected");
            return false;
        }
        int v = 0;
        for (int n = 0; n < 2 && isHex(peekc(lx)); n++) {
            v = v * 16 + hexVal(peekc(lx));
            advance(lx);
        }
        lx->buf += (char)v;
        return true;
    }
    default:
        lexError(lx, "unrecognised escaper char");
        return false;
    }
}

// Called with the opening quote already consumed, and collects the decoded bytes in lx->buf.
// Double quotes give an interned T_STRING in sval. Single quotes give a T_INT character code.
// Verbatim strings (@"...") keep backslashes and newlines as they are; the quote character is
// written by doubling it.
int readString(Lexer *lx, int quote, bool verbatim)
{
    lx->buf.clear();
    for (;;) {
        int c = peekc(lx);
        if (c < 0) {
            lexError(lx, "unfinished string");
            return T_EOF;
        }
        if (c == '\n' && !verbatim) {
            lexError(lx, "newline in a constant");
            return T_EOF;
        }
        advance(lx);
        // With the double-byte source option, a lead byte in 0x81..0x9F or 0xE0..0xFC copies the
        // next byte unread as data. That byte is not checked as a quote, backslash or newline. The
        // >= 0x40 test also fails at end of input, where peekc gives -1.
        if (lx->ss->sjisSource && ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) &&
            peekc(lx) >= 0x40) {
            lx->buf += (char)c; // a double-byte character: its trail byte is never syntax
            lx->buf += (char)peekc(lx);
            advance(lx);
            continue;
        }
        if (c == quote) {
            // Inside a verbatim string, "" stands for one quote character and does not end the
            // string.
            if (verbatim && peekc(lx) == quote) {
                advance(lx);
                lx->buf += (char)quote;
                continue;
            }
            break;
        }
        if (c == '\\' && !verbatim) {
            if (!readEscape(lx))
                return T_EOF;
            continue;
        }
        lx->buf += (char)c;
    }
    // A character literal must decode to exactly one byte. It goes through signed char, so '\xFF'
    // becomes -1, while 'a' becomes 97.
    if (quote == '\'') {
        if (lx->buf.size() != 1) {
            lexError(lx, "invalid character");
            return T_EOF;
        }
        lx->ival = (SQInteger)(signed char)lx->buf[0];
        return T_INT;
    }
    lx->sval = strNew(lx->ss, lx->buf.data(), lx->buf.size());
    return T_STRING;
}

// The first digit is still unread on entry. Prefix "0x" gives a hexadecimal integer. Otherwise the
// whole digit run is measured first and converted afterwards from `text`.
int readNumber(Lexer *lx)
{
    size_t start = lx->pos;
    int c = peekc(lx);
    if (c == '0' && (peekc(lx, 1) == 'x' || peekc(lx, 1) == 'X')) {
        advance(lx);
        advance(lx);
        if (!isHex(peekc(lx))) {
            lexError(lx, "expected hex digits after '0x'");
            return T_EOF;
        }
        uint32_t v = 0;
        while (isHex(peekc(lx))) {
            v = v * 16 + (uint32_t)hexVal(peekc(lx));
            advance(lx);
        }
        lx->ival = (SQInteger)v;
        return T_INT;
    }
    bool isFloat = false;
    while (isDigit(peekc(lx)))
        advance(lx);
    // A dot counts only when a digit follows it. So "1." lexes as integer 1 and then a '.' token,
    // which keeps member access on integer literals possible.
    if (peekc(lx) == '.' && isDigit(peekc(lx, 1))) {
        isFloat = true;
        advance(lx);
        while (isDigit(peekc(lx)))
            advance(lx);
    }
    // The exponent is consumed only when at least one digit follows the optional sign. "2e5" is a
    // float, but in "2e" the 'e' is left to start an identifier.
    if (peekc(lx) == 'e' || peekc(lx) == 'E') {
        int n = 1;
        if (peekc(lx, 1) == '+' || peekc(lx, 1) == '-')
            n = 2;
        if (isDigit(peekc(lx, n))) {
            isFloat = true;
            for (int i = 0; i < n; i++)
                advance(lx);
            while (isDigit(peekc(lx)))
                advance(lx);
        }
    }
    std::string text(lx->src + start, lx->pos - start);
    if (isFloat) {
        lx->fval = (SQFloat)strtod(text.c_str(), nullptr);
        return T_FLOAT;
    }
    uint32_t v = 0;
    // A leading zero on an integer selects octal: "017" gives 15 and "08" is an error. Plain "0"
    // stays decimal. Floats such as "0.5" never reach this path.
    bool octal = text.size() > 1 && text[0] == '0';
    for (char d : text) {
        if (octal && d > '7') {
            lexError(lx, "invalid octal number");
            return T_EOF;
        }
        v = v * (octal ? 8u : 10u) + (uint32_t)(d - '0');
    }
    lx->ival = (SQInteger)v;
    return T_INT;
}

int scan(Lexer *lx)
{
    for (;;) {
        int c = peekc(lx);
        if (c < 0)
            return T_EOF;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f') {
            advance(lx);
            continue;
        }
        if (c == '#' || (c == '/' && peekc(lx, 1) == '/')) {
            while (peekc(lx) >= 0 && peekc(lx) != '\n')
                advance(lx);
            continue;
        }
        if (c == '/' && peekc(lx, 1) == '*') {
            advance(lx);
            advance(lx);
            for (;;) {
                if (peekc(lx) < 0) {
                    lexError(lx, "missing \"*/\" in comment");
                    return T_EOF;
                }
                if (peekc(lx) == '*' && peekc(lx, 1) == '/') {
                    advance(lx);
                    advance(lx);
                    break;
                }
                advance(lx);
            }
            continue;
        }
        break;
    }
    // The start position is taken after skipping, so it points at the token itself and not at the
    // whitespace or comments before it.
    lx->tokLine = lx->line;
    lx->tokCol = (int)lx->pos - lx->lineStart + 1;
    int c = peekc(lx);
    if (isIdStart(c)) {
        size_t start = lx->pos;
        while (isIdStart(peekc(lx)) || isDigit(peekc(lx)))
            advance(lx);
        size_t n = lx->pos - start;
        for (const Keyword &k : kKeywords)
            if (strlen(k.name) == n && memcmp(k.name, lx->src + start, n) == 0)
                return k.tok;
        // Identifiers are interned through strNew, so the parser can compare names as pointers.
        lx->sval = strNew(lx->ss, lx->src + start, n);
        return T_IDENT;
    }
    if (isDigit(c))
        return readNumber(lx);
    int c1 = peekc(lx, 1);
    int c2 = peekc(lx, 2);
    // Consumes n bytes and returns t, so each case below picks its token by the longest spelling
    // it matches.
    auto take = [lx](int n, int t) {
        for (int i = 0; i < n; i++)
            advance(lx);
        return t;
    };
    switch (c) {
    case '"':
        advance(lx);
        return readString(lx, '"', false);
    case '\'':
        advance(lx);
        return readString(lx, '\'', false);
    case '@':
        if (c1 == '"') {
            advance(lx);
            advance(lx);
            return readString(lx, '"', true);
        }
        return take(1, '@');
    case '=':
        return c1 == '=' ? take(2, T_EQ) : take(1, '=');
    case '!':
        return c1 == '=' ? take(2, T_NE) : take(1, '!');
    case '<':
        // "<=>" is checked before "<=", and ">>>" before ">>". Otherwise the longer operators
        // would be split into shorter ones.
        if (c1 == '=' && c2 == '>')
            return take(3, T_CMP3);
        if (c1 == '=')
            return take(2, T_LE);
        if (c1 == '-')
            return take(2, T_NEWSLOT);
        if (c1 == '<')
            return take(2, T_SHL);
        if (c1 == '/')
            return take(2, T_ATTR_OPEN);
        return take(1, '<');
    case '>':
        if (c1 == '=')
            return take(2, T_GE);
        if (c1 == '>')
            return c2 == '>' ? take(3, T_USHR) : take(2, T_SHR);
        return take(1, '>');
    case '&':
        return c1 == '&' ? take(2, T_AND) : take(1, '&');
    case '|':
        return c1 == '|' ? take(2, T_OR) : take(1, '|');
    case '+':
        if (c1 == '=')
            return take(2, T_PLUSEQ);
        return c1 == '+' ? take(2, T_INC) : take(1, '+');
    case '-':
        if (c1 == '=')
            return take(2, T_MINUSEQ);
        return c1 == '-' ? take(2, T_DEC) : take(1, '-');
    case '*':
        return c1 == '=' ? take(2, T_MULEQ) : take(1, '*');
    case '/':
        if (c1 == '=')
            return take(2, T_DIVEQ);
        if (c1 == '>')
            return take(2, T_ATTR_CLOSE);
        return take(1, '/');
    case '%':
        return c1 == '=' ? take(2, T_MODEQ) : take(1, '%');
    case ':':
        return c1 == ':' ? take(2, T_DCOLON) : take(1, ':');
    case '.':
        if (c1 == '.' && c2 == '.')
            return take(3, T_VARARGS);
        return take(1, '.');
    case '{':
    case '}':
    case '(':
    case ')':
    case '[':
    case ']':
    case ';':
    case ',':
    case '?':
    case '^':
    case '~':
        return take(1, c);
    default:
        // Bytes outside printable ASCII are shown as '?' so the message stays readable.
        lexError(lx, "unexpected character '%c'", c >= 32 && c < 127 ? c : '?');
        return T_EOF;
    }
}

} // namespace

// Resets every field and then scans the first token, so lx->tok is valid as soon as this returns.
void lexInit(Lexer *lx, SQShared *ss, const char *src, size_t len)
{
    lx->ss = ss;
    lx->src = src;
    lx->len = len;
    lx->pos = 0;
    lx->line = 1;
    lx->lineStart = 0;
    lx->tok = T_EOF;
    lx->tokLine = 1;
    lx->tokCol = 1;
    lx->prevLine = 1;
    lx->sval = nullptr;
    lx->ival = 0;
    lx->fval = 0;
    lx->error.clear();
    lx->errLine = lx->errCol = 0;
    lexNext(lx);
}

void lexNext(Lexer *lx)
{
    // Saved before the next token's leading whitespace is skipped: it is the line where the
    // previous token ended.
    lx->prevLine = lx->line;
    // Errors are sticky. Once a message is set, every later call yields T_EOF without scanning
    // further.
    if (!lx->error.empty()) {
        lx->tok = T_EOF;
        return;
    }
    lx->tok = scan(lx);
    if (!lx->error.empty())
        lx->tok = T_EOF;
}

// Keeps only the first message and its position. The column is the current cursor, which may lie
// past the token start. Setting tok to T_EOF lets callers inside scan return at once.
void lexError(Lexer *lx, const char *fmt, ...)
{
    if (!lx->error.empty())
        return;
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    lx->error = buf;
    lx->errLine = lx->line;
    lx->errCol = (int)lx->pos - lx->lineStart + 1;
    lx->tok = T_EOF;
}

const char *tokenText(int tok, char *buf, size_t n)
{
    // Token codes in 1..255 are literal characters and are formatted into the caller's buffer.
    // Every other code gets a fixed string, and keyword codes are resolved through kKeywords
    // first.
    if (tok > 0 && tok < 256) {
        snprintf(buf, n, "%c", tok);
        return buf;
    }
    for (const Keyword &k : kKeywords)
        if (k.tok == tok)
            return k.name;
    switch (tok) {
    case T_EOF:
        return "end of script";
    case T_IDENT:
        return "identifier";
    case T_STRING:
        return "string";
    case T_INT:
        return "integer";
    case T_FLOAT:
        return "float";
    case T_EQ:
        return "==";
    case T_NE:
        return "!=";
    case T_LE:
        return "<=";
    case T_GE:
        return ">=";
    case T_AND:
        return "&&";
    case T_OR:
        return "||";
    case T_NEWSLOT:
        return "<-";
    case T_PLUSEQ:
        return "+=";
    case T_MINUSEQ:
        return "-=";
    case T_MULEQ:
        return "*=";
    case T_DIVEQ:
        return "/=";
    case T_MODEQ:
        return "%=";
    case T_INC:
        return "++";
    case T_DEC:
        return "--";
    case T_SHL:
        return "<<";
    case T_SHR:
        return ">>";
    case T_USHR:
        return ">>>";
    case T_CMP3:
        return "<=>";
    case T_DCOLON:
        return "::";
    case T_ATTR_OPEN:
        return "</";
    case T_ATTR_CLOSE:
        return "/>";
    case T_VARARGS:
        return "...";
    default:
        return "?";
    }
}
