// The blob library: growable byte buffers with typed reads and writes.
#pragma once
#include "squirrel.h"

#ifdef __cplusplus
extern "C" {
#endif

SQUserPointer sqstd_createblob(HSQUIRRELVM v, SQInteger size);
SQRESULT sqstd_getblob(HSQUIRRELVM v, SQInteger idx, SQUserPointer *ptr);
SQInteger sqstd_getblobsize(HSQUIRRELVM v, SQInteger idx);
SQRESULT sqstd_register_bloblib(HSQUIRRELVM v);

#ifdef __cplusplus
}
#endif
