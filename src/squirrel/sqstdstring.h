// The string library: format, strip, split and the regexp class.
#pragma once
#include "squirrel.h"

#ifdef __cplusplus
extern "C" {
#endif

// Plain unsigned integer used as a truth value by the regexp code.
typedef unsigned int SQRexBool;
typedef struct SQRex SQRex;

// One captured span: begin points into the searched text and len gives its length.
typedef struct {
    const SQChar *begin;
    SQInteger len;
} SQRexMatch;

// On failure error receives a message; release a compiled expression with sqstd_rex_free.
SQRex *sqstd_rex_compile(const SQChar *pattern, const SQChar **error);
void sqstd_rex_free(SQRex *exp);
SQBool sqstd_rex_match(SQRex *exp, const SQChar *text);
SQBool sqstd_rex_search(SQRex *exp, const SQChar *text, const SQChar **out_begin,
                        const SQChar **out_end);
// Searches only between text_begin and text_end; out_begin and out_end bound the match.
SQBool sqstd_rex_searchrange(SQRex *exp, const SQChar *text_begin, const SQChar *text_end,
                             const SQChar **out_begin, const SQChar **out_end);
SQInteger sqstd_rex_getsubexpcount(SQRex *exp);
// n must stay below sqstd_rex_getsubexpcount.
SQBool sqstd_rex_getsubexp(SQRex *exp, SQInteger n, SQRexMatch *subexp);

// Reads the format string at stack index nformatstringidx; output and outlen receive the result.
SQRESULT sqstd_format(HSQUIRRELVM v, SQInteger nformatstringidx, SQInteger *outlen,
                      SQChar **output);

SQRESULT sqstd_register_stringlib(HSQUIRRELVM v);

#ifdef __cplusplus
}
#endif
