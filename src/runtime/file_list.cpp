/*
 * Fills the global file list that setFileList and getFileList share. fileListSet calls
 * fileListCollect, which turns a folder text into a path ending in a separator, walks the folder
 * through collectFolder and keeps the file names that wildcardMatch accepts, then sorts them.
 * fileListSet then replaces or extends g_fileList with the result. Names are compared character by
 * character, with lengths taken from sjisCharLength, so multibyte characters are never split.
 */
#include "runtime/file_list.h"

#include "base/codepage.h"
#include "base/text_ops.h"
#include "resource/archive.h"
#include "resource/paths.h"
#include "runtime/text_list.h"

#include <filesystem>

namespace fs = std::filesystem;

std::vector<std::string> g_fileList;

namespace {

// Characters of different byte lengths never match. Single-byte characters compare with ASCII
// letters folded to lower case, so 'A' (0x41) matches 'a' (0x61). Longer characters compare byte
// for byte.
bool sameChar(std::string_view a, size_t i, size_t an, std::string_view b, size_t j, size_t bn)
{
    if (an != bn)
        return false;
    if (an == 1) {
        auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[j]);
        auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 0x20 : c; };
        return lower(x) == lower(y);
    }
    return a.substr(i, an) == b.substr(j, bn);
}

// Star matching with backtracking. A '*' records the pattern position after it and the name
// position. On a mismatch the recorded name position moves on one character and matching restarts
// there. For pattern "*b" and name "ab", 'b' fails against 'a', the restart from name offset 1
// matches 'b', and the pattern ends, so the result is true.
bool matchPlain(std::string_view p, std::string_view n)
{
    size_t pi = 0, ni = 0;
    size_t starP = std::string_view::npos, starN = 0;
    while (ni < n.size()) {
        if (pi < p.size() && p[pi] == '*') {
            starP = ++pi;
            starN = ni;
            continue;
        }
        if (pi < p.size()) {
            size_t pl = sjisCharLength(p, pi), nl = sjisCharLength(n, ni);
            if ((pl == 1 && p[pi] == '?') || sameChar(p, pi, pl, n, ni, nl)) {
                pi += pl;
                ni += nl;
                continue;
            }
        }
        if (starP == std::string_view::npos)
            return false;
        // Advances by a whole character, so a retry never starts inside a multibyte character.
        starN += sjisCharLength(n, starN);
        ni = starN;
        pi = starP;
    }
    // Stars left at the end of the pattern match the empty remainder.
    while (pi < p.size() && p[pi] == '*')
        ++pi;
    return pi == p.size();
}

bool endsWithSeparator(std::string_view text)
{
    if (text.empty())
        return false;
    // last ends as the offset where the final character starts. The separator test only counts a
    // final character that is one byte long, so a separator-valued trailing byte of a multibyte
    // character is not taken as a separator.
    size_t last = 0;
    for (size_t i = 0; i < text.size(); i += sjisCharLength(text, i))
        last = i;
    return last == text.size() - 1 && (text.back() == '/' || text.back() == '\\');
}

void collectFolder(const std::string &folder, char sep, std::string_view filter, bool recurse,
                   std::vector<std::string> &paths)
{
    std::error_code ec;
    fs::directory_iterator it(toFileSystemPath(folder), ec);
    // An unreadable or missing folder adds nothing and reports nothing.
    if (ec)
        return;
    std::vector<std::string> subfolders;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        std::string name = utf8ToSjis(it->path().filename().string());
        // Skips empty converted names and every name starting with '.', which includes "." and
        // "..".
        if (name.empty() || name[0] == '.')
            continue;
        std::error_code typeEc;
        // Folders are never listed as entries. Symlinked folders are not descended into.
        if (it->is_directory(typeEc)) {
            if (recurse && !it->is_symlink(typeEc))
                subfolders.push_back(name);
            continue;
        }
        // Case-sensitive suffix test.
        if (name.size() >= 9 && name.compare(name.size() - 9, 9, "Thumbs.db") == 0)
            continue;
        if (wildcardMatch(filter, name))
            paths.push_back(folder + name);
    }
    // Subfolders are walked after the folder's own files. The final sort sets the order anyway.
    for (const std::string &name : subfolders)
        collectFolder(folder + name + sep, sep, filter, recurse, paths);
}

} // namespace

void fileListReset() { g_fileList.clear(); }

bool wildcardMatch(std::string_view pattern, std::string_view name)
{
    if (matchPlain(pattern, name))
        return true;
    // The ".*" fallback: "readme" fails "*.*" in matchPlain, but it has no '.', so "*" is tried
    // and matches it.
    bool dotStar = pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*";
    return dotStar && name.find('.') == std::string_view::npos &&
           matchPlain(pattern.substr(0, pattern.size() - 2), name);
}

void fileListCollect(std::string_view folderText, std::string_view filter, int32_t flags,
                     std::vector<std::string> &paths)
{
    paths.clear();
    std::string folder = folderText.empty() ? std::string("./") : std::string(folderText);
    // A file path yields itself alone, unfiltered and unsorted.
    if (fileSystemIsFile(toFileSystemPath(folder))) {
        paths.push_back(folder);
        return;
    }
    // Appended separators follow whichever separator textCount counts more of in the folder text,
    // with '/' winning ties.
    char sep = textCount(folder, "/") >= textCount(folder, "\\") ? '/' : '\\';
    if (!endsWithSeparator(folder))
        folder += sep;
    // Subfolders are searched only when the flag is set and the filter holds '*' or '?'.
    bool wild = filter.find_first_of("*?") != std::string_view::npos;
    collectFolder(folder, sep, filter, (flags & kFileListSubfolders) && wild, paths);
    textSortRange(paths, 0, paths.size(), flags & kFileListDescending, flags & kFileListFolded, 0);
}

int32_t fileListSet(std::string_view folder, std::string_view filter, int32_t flags)
{
    std::vector<std::string> paths;
    fileListCollect(folder, filter, flags, paths);
    // Collection runs before the clear, and without kFileListAppend the old list is replaced even
    // by an empty result.
    if (!(flags & kFileListAppend))
        g_fileList.clear();
    g_fileList.insert(g_fileList.end(), paths.begin(), paths.end());
    // The size of the whole list, not the number of paths added.
    return static_cast<int32_t>(g_fileList.size());
}
