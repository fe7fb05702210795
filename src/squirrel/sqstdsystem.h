// The system library: environment, clock, time and date, file removal and renaming.
#pragma once
#include "squirrel.h"

#ifdef __cplusplus
extern "C" {
#endif

SQRESULT sqstd_register_systemlib(HSQUIRRELVM v);

#ifdef __cplusplus
}
#endif
