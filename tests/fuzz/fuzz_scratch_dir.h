#pragma once
// A private working folder for fuzz targets that must write the files they read: made once,
// entered, and removed with its contents when the fuzzer exits.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

inline void fuzzEnterScratchDir(const char *prefix)
{
    static std::string s_dir;
    std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
    if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0)
        std::abort();
    s_dir = pattern;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(s_dir, ignored);
    });
}
