#pragma once
// Fixtures for tests that need a game folder: a temporary folder that becomes the current
// directory, and packing helpers that write script.dat and archives the way tsuzuri-pack does.

#include "resource/pack.h"

#include <map>
#include <string>

class TempGameDir {
public:
    TempGameDir();
    ~TempGameDir();
    TempGameDir(const TempGameDir &) = delete;
    TempGameDir &operator=(const TempGameDir &) = delete;
    const std::string &path() const { return m_path; }
    void write(const std::string &relative, const std::string &bytes) const;
    std::string read(const std::string &relative) const;

private:
    std::string m_path;
    std::string m_previous;
};

// Writes script.dat from path -> Shift_JIS text (keys like "script/0.txt").
void writeScriptDat(const TempGameDir &dir, const std::map<std::string, std::string> &scripts,
                    bool magic = true);

// Writes arcN.dat from path -> bytes.
void writeArchive(const TempGameDir &dir, int n, const std::map<std::string, std::string> &files,
                  PackMode mode, bool magic = true);
