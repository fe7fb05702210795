/*
 * Each registration entry point for the blob, io, system, math and string libraries returns 0
 * without touching the VM, so none registers anything.
 */
#include "sqstdblob.h"
#include "sqstdio.h"
#include "sqstdmath.h"
#include "sqstdstring.h"
#include "sqstdsystem.h"
SQRESULT sqstd_register_bloblib(HSQUIRRELVM) { return 0; }
SQRESULT sqstd_register_iolib(HSQUIRRELVM) { return 0; }
SQRESULT sqstd_register_systemlib(HSQUIRRELVM) { return 0; }
SQRESULT sqstd_register_mathlib(HSQUIRRELVM) { return 0; }
SQRESULT sqstd_register_stringlib(HSQUIRRELVM) { return 0; }
