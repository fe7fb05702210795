// Error handlers of the standard library: print the error and the call stack through the
// VM's error function.
#pragma once
#include "squirrel.h"

#ifdef __cplusplus
extern "C" {
#endif

void sqstd_seterrorhandlers(HSQUIRRELVM v);
void sqstd_printcallstack(HSQUIRRELVM v);

#ifdef __cplusplus
}
#endif
