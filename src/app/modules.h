#pragma once
// The program's modules in one table: what each does at start-up, at a reset, at teardown, for
// a save and a restore, and when the clock jumps. Start-up walks the rows in order, teardown in
// reverse; every hook one module offers another is connected here and nowhere else.
//
// A new module adds one row (modules.cpp) with the functions it has, leaving the others null,
// and adds the hooks it offers or fills to connectModuleHooks.

#include <cstdint>
#include <string>
#include <string_view>

struct ModuleRow {
    const char *name;
    // Start-up: builds the module's tables. False stops the start-up (the game cannot run).
    bool (*init)();
    // Back to the state just after init, without touching files (tests, a restart).
    void (*reset)();
    // Teardown: releases what init and the game's commands created.
    void (*shutdown)();
    // A save slot's record of the module's state, appended to out; restore reads it back and
    // says whether it could. Null where the module has nothing a save keeps.
    void (*snapshotWrite)(std::string &out);
    bool (*snapshotRestore)(std::string_view in);
    // The millisecond clock moved by deltaMs without time passing for the game (a restored
    // save, a long pause): deadlines and animation start times move with it.
    void (*rebaseTimers)(int64_t deltaMs);
};

// The rows in start-up order.
const ModuleRow *moduleTable();
int moduleCount();

// Connects every cross-module hook. Start-up does it first; tests that run several modules
// together call it (or moduleReset) to get the executable's connections.
void connectModuleHooks();

// The interpreter's whole life: connection, start-up, the loop and teardown. Returns 1 after a
// normal end, 0 when start-up failed (teardown is then skipped).
int runInterpreter();

// The three phases of runInterpreter, for benchmarks that time the loop alone.
[[nodiscard]] bool interpreterStartUp();
void interpreterRunLoop();
void interpreterTearDown();

// Every module back to its state after start-up (reverse order, then forward), hooks connected.
void moduleReset();
