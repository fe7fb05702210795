// Standard error handlers: report the error, the call stack and the locals of each level
// through the VM's error function.
#include "sqstdaux.h"

#include "sq_internal.h"

#include <cstdio>

// Lists each frame from level 1 upward until the lookup fails, then the locals of levels 1 through
// 9 only.
void sqstd_printcallstack(HSQUIRRELVM v)
{
    SQPRINTFUNCTION pf = sq_geterrorfunc(v);
    if (!pf)
        return;
    pf(v, "\nCALLSTACK\n");
    SQStackInfos si;
    for (SQInteger level = 1; SQ_SUCCEEDED(sq_stackinfos(v, level, &si)); level++)
        pf(v, "*FUNCTION [%s()] %s line [%d]\n", si.funcname, si.source, si.line);
    pf(v, "\nLOCALS\n");
    for (SQInteger level = 1; level < 10; level++) {
        if (SQ_FAILED(sq_stackinfos(v, level, &si)))
            break;
        for (SQUnsignedInteger i = 0;; i++) {
            // Each call pushes the local's value onto the stack and returns null once index i
            // passes the last local, so the value is read at top-1 and popped after printing.
            const SQChar *name = sq_getlocal(v, (SQUnsignedInteger)level, i);
            if (!name)
                break;
            char buf[128];
            const Value &val = v->stack[v->top - 1];
            if (val._type & SQOBJECT_REF_COUNTED && val._type != OT_STRING) {
                // objects by kind only: addresses would make reports differ from run to run
                snprintf(buf, sizeof buf, "%s", typeName(val._type));
                // Uppercases ASCII letters by subtracting 32, e.g. 'a' (97) becomes 'A' (65).
                for (char *c = buf; *c; c++)
                    *c = (char)(*c >= 'a' && *c <= 'z' ? *c - 32 : *c);
            } else {
                vmFormatValue(val, buf, sizeof buf);
            }
            // Locals whose name starts with '@' are not printed, but their value is still popped
            // below.
            if (name[0] != '@')
                pf(v, "[%s] %s\n", name, buf);
            sq_pop(v, 1);
        }
    }
}

static SQInteger aux_printerror(HSQUIRRELVM v)
{
    SQPRINTFUNCTION pf = sq_geterrorfunc(v);
    if (!pf)
        return 0;
    const SQChar *msg = "unknown";
    // Slot 2 holds the error value; a non-string is converted by sq_tostring, which pushes the
    // result read at -1, and "unknown" stays if both fail.
    if (sq_gettop(v) >= 2) {
        if (SQ_FAILED(sq_getstring(v, 2, &msg))) {
            if (SQ_SUCCEEDED(sq_tostring(v, 2)))
                sq_getstring(v, -1, &msg);
        }
    }
    pf(v, "\nAN ERROR HAS OCCURRED [%s]\n", msg);
    sqstd_printcallstack(v);
    return 0;
}

static void aux_compilererror(HSQUIRRELVM v, const SQChar *desc, const SQChar *source,
                              SQInteger line, SQInteger column)
{
    SQPRINTFUNCTION pf = sq_geterrorfunc(v);
    if (pf)
        pf(v, "%s line = (%d) column = (%d) : error %s\n", source, line, column, desc);
}

void sqstd_seterrorhandlers(HSQUIRRELVM v)
{
    sq_setcompilererrorhandler(v, aux_compilererror);
    sq_newclosure(v, aux_printerror, 0);
    // The closure must still be on top here, since sq_seterrorhandler takes it from the top.
    sq_setnativeclosurename(v, -1, "printerror");
    sq_seterrorhandler(v);
}
