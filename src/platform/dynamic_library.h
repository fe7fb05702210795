#pragma once
// Libraries loaded at run time (plug-ins). A name without '/' is looked for in the game folder,
// then in its plugin folder, then on the system's library path; a Windows name ending in
// ".dll" is also tried with ".so" in its place, so games written for either system find the
// plug-ins built for this one.

#include <string>

// The library's handle, or nullptr when no candidate loads; then *error (when given) says why
// in English: not found anywhere, or the loader's reason for a file that would not load (a
// symbol it needs that nothing exports, a library built for another machine).
void *dynamicLibraryOpen(const std::string &name, std::string *error = nullptr);
void *dynamicLibrarySymbol(void *library, const char *symbol);
void dynamicLibraryClose(void *library);
