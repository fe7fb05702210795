#pragma once
// Play time: the timer commands and the settings file read it from here.

#include <cstdint>

// Seconds played in earlier runs (the TotalTime setting); the settings reader sets it.
extern uint32_t g_totalTime;

// Seconds played in all runs: the earlier runs plus the whole seconds since start-up.
uint32_t playTimeSeconds();
