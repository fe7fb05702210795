// The io library: the file class, the standard streams, loadfile and dofile.
#pragma once
#include "squirrel.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SQSTD_STREAM_TYPE_TAG 0x80000000

typedef void *SQFILE;

SQFILE sqstd_fopen(const SQChar *path, const SQChar *mode);
SQInteger sqstd_fread(SQUserPointer buf, SQInteger size, SQInteger count, SQFILE f);
SQInteger sqstd_fwrite(const SQUserPointer buf, SQInteger size, SQInteger count, SQFILE f);
SQInteger sqstd_fseek(SQFILE f, SQInteger offset, SQInteger origin);
SQInteger sqstd_ftell(SQFILE f);
SQInteger sqstd_fflush(SQFILE f);
SQInteger sqstd_fclose(SQFILE f);
SQInteger sqstd_feof(SQFILE f);

SQRESULT sqstd_createfile(HSQUIRRELVM v, SQFILE file, SQBool own);
SQRESULT sqstd_getfile(HSQUIRRELVM v, SQInteger idx, SQFILE *file);

SQRESULT sqstd_loadfile(HSQUIRRELVM v, const SQChar *filename, SQBool printerror);
SQRESULT sqstd_dofile(HSQUIRRELVM v, const SQChar *filename, SQBool retval, SQBool printerror);
SQRESULT sqstd_writeclosuretofile(HSQUIRRELVM v, const SQChar *filename);

SQRESULT sqstd_register_iolib(HSQUIRRELVM v);

// Tsuzuri extension: every path the io library opens passes through this hook first (the host
// maps script paths to the game's folders). `out` receives the path to use; returning false
// refuses the file. Without a hook paths are used as given.
typedef SQBool (*SQSTDPATHRESOLVER)(const SQChar *path, SQBool forWriting, SQChar *out,
                                    SQInteger outsize);
void sqstd_setpathresolver(SQSTDPATHRESOLVER resolver);

#ifdef __cplusplus
}
#endif
