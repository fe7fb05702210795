// The math library.
#pragma once
#include "squirrel.h"

#ifdef __cplusplus
extern "C" {
#endif

// Its definition in this program returns 0 and registers nothing.
SQRESULT sqstd_register_mathlib(HSQUIRRELVM v);

#ifdef __cplusplus
}
#endif
