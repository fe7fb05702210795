// Tokeniser of Squirrel source text.
#pragma once

#include "sq_internal.h"

#include <string>

// Codes held in Lexer::tok. T_EOF is 0. Codes 1 to 255 are the single character itself.
// Multi-character operators and keywords follow from 256 upward in declaration order, so a token
// below 256 is never a keyword.
enum Token {
    T_EOF = 0,
    // single characters use their own code (1 .. 255)
    T_IDENT = 256,
    T_STRING,
    T_INT,
    T_FLOAT,
    T_EQ,      // ==
    T_NE,      // !=
    T_LE,      // <=
    T_GE,      // >=
    T_AND,     // &&
    T_OR,      // ||
    T_NEWSLOT, // <-
    T_PLUSEQ,
    T_MINUSEQ,
    T_MULEQ,
    T_DIVEQ,
    T_MODEQ,
    T_INC,
    T_DEC,
    T_SHL,
    T_SHR,
    T_USHR,
    T_CMP3,       // <=>
    T_DCOLON,     // ::
    T_ATTR_OPEN,  // </
    T_ATTR_CLOSE, // />
    T_VARARGS,    // ...
    K_WHILE,
    K_DO,
    K_IF,
    K_ELSE,
    K_BREAK,
    K_CONTINUE,
    K_RETURN,
    K_NULL,
    K_FUNCTION,
    K_LOCAL,
    K_FOR,
    K_FOREACH,
    K_IN,
    K_TYPEOF,
    K_BASE,
    K_DELETE,
    K_TRY,
    K_CATCH,
    K_THROW,
    K_CLONE,
    K_YIELD,
    K_RESUME,
    K_SWITCH,
    K_CASE,
    K_DEFAULT,
    K_THIS,
    K_CLASS,
    K_EXTENDS,
    K_CONSTRUCTOR,
    K_INSTANCEOF,
    K_TRUE,
    K_FALSE,
    K_STATIC,
    K_ENUM,
    K_CONST,
    K_LINE,
    K_FILE,
};

// Scanning state for one source buffer of len bytes. The position counters say where scanning
// stands, and tok with tokLine and tokCol describe the token that lexNext last produced.
struct Lexer {
    SQShared *ss;
    const char *src;
    size_t len;
    size_t pos;
    int line;
    int col;
    int lineStart;

    int tok;
    int tokLine;
    int tokCol;
    // Kept apart from tokLine, which gives the start of the current token.
    int prevLine; // line where the previous token ended
    SQString *sval;
    SQInteger ival;
    SQFloat fval;

    std::string error; // first error, empty while there is none
    // Position that goes with the first stored error.
    int errLine;
    int errCol;
    std::string buf;
};

void lexInit(Lexer *lx, SQShared *ss, const char *src, size_t len);
void lexNext(Lexer *lx);
// printf-style. The attribute lets the compiler check the arguments against fmt, which is
// parameter 2, with the variadic arguments from 3.
void lexError(Lexer *lx, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// Takes a token code and a caller buffer of n bytes, and returns a C string.
const char *tokenText(int tok, char *buf, size_t n);
