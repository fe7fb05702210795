#pragma once
// Libraries loaded at run time (plug-ins). A name without '/' is looked for in the game folder,
// then in its plugin folder, then on the system's library path; a Windows name ending in
// ".dll" is also tried with ".so" in its place, so games written for either system find the
// plug-ins built for this one.

#include <string>

// The library's handle, or nullptr when no candidate loads.
void *dynamicLibraryOpen(const std::string &name);
void *dynamicLibrarySymbol(void *library, const char *symbol);
void dynamicLibraryClose(void *library);
