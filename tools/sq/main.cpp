// tsuzuri-sq FILE [ARGS...]: runs a Squirrel script outside a game, with the standard
// libraries. print() writes to standard output, errors and the call stack to standard error;
// the exit status is 1 when the script fails to compile or raises an uncaught error.
#include "squirrel/sqstdaux.h"
#include "squirrel/sqstdblob.h"
#include "squirrel/sqstdio.h"
#include "squirrel/sqstdmath.h"
#include "squirrel/sqstdstring.h"
#include "squirrel/sqstdsystem.h"
#include "squirrel/squirrel.h"

#include <cstdarg>
#include <cstdio>
#include <string>

__attribute__((format(printf, 2, 3))) static void printToStdout(HSQUIRRELVM, const SQChar *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vfprintf(stdout, fmt, ap);
    va_end(ap);
}

__attribute__((format(printf, 2, 3))) static void printToStderr(HSQUIRRELVM, const SQChar *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vfprintf(stderr, fmt, ap);
    va_end(ap);
}

static bool readFile(const char *path, std::string *out)
{
    FILE *f = fopen(path, "rb");
    if (!f)
        return false;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out->append(buf, n);
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

int main(int argc, char **argv)
{
    static const char kUsage[] =
        "usage: tsuzuri-sq FILE [ARGS...]\n"
        "Runs a Squirrel script outside a game, with the standard libraries; ARGS are passed\n"
        "to it as strings. print() writes to standard output, errors and the call stack to\n"
        "standard error; the exit status is 1 when the script fails to compile or raises.\n";
    if (argc >= 2 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help")) {
        fputs(kUsage, stdout);
        return 0;
    }
    if (argc >= 2 && std::string(argv[1]) == "--version") {
        puts("tsuzuri-sq 0.1.0");
        return 0;
    }
    if (argc < 2) {
        fputs(kUsage, stderr);
        return 2;
    }
    std::string text;
    if (!readFile(argv[1], &text)) {
        fprintf(stderr, "tsuzuri-sq: cannot read %s\n", argv[1]);
        return 2;
    }
    // A UTF-8 byte order mark is not part of the source.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);
    HSQUIRRELVM v = sq_open(1024);
    sq_setprintfunc(v, printToStdout, printToStderr);
    sq_pushroottable(v);
    sqstd_register_bloblib(v);
    sqstd_register_iolib(v);
    sqstd_register_systemlib(v);
    sqstd_register_mathlib(v);
    sqstd_register_stringlib(v);
    sq_pop(v, 1);
    sqstd_seterrorhandlers(v);
    int status = 0;
    if (SQ_FAILED(sq_compilebuffer(v, text.data(), (SQInteger)text.size(), argv[1], SQTrue))) {
        status = 1;
    } else {
        sq_pushroottable(v);
        for (int i = 2; i < argc; i++)
            sq_pushstring(v, argv[i], -1);
        if (SQ_FAILED(sq_call(v, argc - 1, SQFalse, SQTrue)))
            status = 1;
        sq_pop(v, 1);
    }
    fflush(stdout);
    sq_close(v);
    return status;
}
