#pragma once
// The Squirrel host: one VM, created by the first loadSqu, holding every engine command and the
// Squirrel selection of core commands as functions of the root table.

#include "squirrel/squirrel.h"

extern "C" {
// Stores the Squirrel VM (null before the first loadSqu, and after end closed it).
void getVMSquirrel(HSQUIRRELVM *out);
// Sets function as a slot of the root table (a native closure without free variables).
void sq_register_func(HSQUIRRELVM vm, const SQChar *name, SQFUNCTION function);
// Creates class name in the root table with the given members (up to the first null name):
// each a native closure with its parameter check, named after the member. The class's type
// tag is the address of name.
void sq_register_class(HSQUIRRELVM vm, const SQChar *name, const SQRegFunction *members);
// Creates the integer constant name in the constant table (see the definition for the
// exception while a command called from an embedded language runs).
void sq_const_int(HSQUIRRELVM vm, const SQChar *name, SQInteger value);
}

// The Squirrel context implementation (what commands called from Squirrel read and push).
void switchToSquirrel(HSQUIRRELVM vm);

// Closes the VM (teardown).
void squirrelHostShutdown();
