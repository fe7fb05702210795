/*
 * Turns a game source folder into a packed game folder. The .txt files under script/ are converted
 * from UTF-8 to Shift_JIS and packed into script.dat. The contents of arc/ are packed into a
 * compressed arc0.dat, with text resources converted where they can be, and files/ is copied
 * loose. sourceFolderPack makes a fresh temporary folder and fills it through sourceFolderRepack,
 * which can run again on the same output to refresh it. sourceFolderFingerprint gives a string
 * that changes with the source tree's files, and sourceFolderRemove deletes the output folder.
 */
#include "app/source_folder.h"

#include "base/codepage.h"
#include "resource/pack.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool readFile(const fs::path &path, std::string &out)
{
    std::ifstream in(path, std::ios::binary);
    // False only when the file cannot be opened; the content is then read whole, in binary mode
    // with no newline translation.
    if (!in)
        return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

bool writeFile(const fs::path &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Returns the stream's state after the write, so a file that cannot be opened gives false.
    return static_cast<bool>(out);
}

// Every regular file below root, sorted, as paths relative to root.
std::vector<fs::path> filesBelow(const fs::path &root)
{
    std::vector<fs::path> files;
    std::error_code ec;
    // A missing root gives an empty list, and walk errors go to ec instead of throwing.
    if (!fs::is_directory(root, ec))
        return files;
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::end(it); it.increment(ec))
        if (it->is_regular_file(ec))
            files.push_back(fs::relative(it->path(), root, ec));
    // Sorting gives the same order for the same tree on every run, so packed contents and the
    // fingerprint stay stable.
    std::sort(files.begin(), files.end());
    return files;
}

bool isTextResource(const fs::path &path)
{
    std::string ext = path.extension().string();
    // Only ASCII letters are lowered, so ".TXT" matches ".txt" while other bytes pass through
    // unchanged.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return ext == ".txt" || ext == ".lua" || ext == ".nut" || ext == ".csv" || ext == ".ini";
}

// UTF-8 text as the engine reads it: without a byte-order mark, in Shift_JIS. A character
// Shift_JIS cannot hold (or bytes that are not UTF-8) fails, naming the line.
bool toSjis(std::string text, const std::string &name, std::string &out, std::string &error)
{
    if (text.rfind("\xEF\xBB\xBF", 0) == 0)
        text.erase(0, 3);
    out = utf8ToSjis(text);
    // utf8ToSjis puts '?' where it cannot convert, so more '?' in the output than in the input
    // means a failure. A text that already holds 3 question marks passes only if it converts to
    // exactly 3.
    if (std::count(out.begin(), out.end(), '?') == std::count(text.begin(), text.end(), '?'))
        return true;
    size_t line = 1;
    for (size_t start = 0; start < text.size(); ++line) {
        size_t end = std::min(text.find('\n', start), text.size());
        std::string row = text.substr(start, end - start);
        std::string converted = utf8ToSjis(row);
        if (std::count(converted.begin(), converted.end(), '?') !=
            std::count(row.begin(), row.end(), '?'))
            break;
        start = end + 1;
    }
    error = name + ":" + std::to_string(line) +
            ": a character that is not UTF-8 or has no Shift_JIS form";
    return false;
}

} // namespace

bool sourceFolderDetect(const std::string &folder)
{
    std::error_code ec;
    return fs::is_directory(fs::path(folder) / "script", ec) &&
           !fs::exists(fs::path(folder) / "script.dat", ec);
}

bool sourceFolderRepack(const std::string &source, const std::string &out, std::string &error)
{
    const fs::path src(source);
    std::vector<PackItem> scripts;
    for (const fs::path &rel : filesBelow(src / "script")) {
        // Only .txt files under script/ are packed; anything else there is ignored.
        if (rel.extension() != ".txt")
            continue;
        std::string name = "script/" + rel.generic_string();
        std::string text;
        // Entry names are stored in Shift_JIS as well and keep their script/ prefix.
        PackItem item{utf8ToSjis(name), {}};
        if (!readFile(src / "script" / rel, text)) {
            error = name + ": cannot be read";
            return false;
        }
        if (!toSjis(text, name, item.data, error))
            return false;
        scripts.push_back(std::move(item));
    }
    std::vector<PackItem> resources;
    for (const fs::path &rel : filesBelow(src / "arc")) {
        std::string name = rel.generic_string();
        PackItem item{utf8ToSjis(name), {}};
        if (!readFile(src / "arc" / rel, item.data)) {
            error = "arc/" + name + ": cannot be read";
            return false;
        }
        std::string converted;
        std::string ignored;
        // A text resource that fails to convert is kept as read and its error is dropped, so only
        // the scripts must be valid UTF-8.
        if (isTextResource(rel) && toSjis(item.data, name, converted, ignored))
            item.data = std::move(converted); // text already in Shift_JIS stays as it is
        resources.push_back(std::move(item));
    }
    const fs::path dir(out);
    std::error_code ec;
    if (!writeFile(dir / "script.dat", packScriptDat(scripts))) {
        error = "cannot write " + (dir / "script.dat").string();
        return false;
    }
    // Removed first, so a source whose arc/ is empty leaves no archive from an earlier pack
    // behind.
    fs::remove(dir / "arc0.dat", ec);
    if (!resources.empty() &&
        !writeFile(dir / "arc0.dat", packArchive(resources, PackMode::Compressed))) {
        error = "cannot write " + (dir / "arc0.dat").string();
        return false;
    }
    // files/ is copied to the root of out with its subfolders, each file replacing one of the same
    // name.
    for (const fs::path &rel : filesBelow(src / "files")) {
        fs::create_directories((dir / rel).parent_path(), ec);
        fs::copy_file(src / "files" / rel, dir / rel, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            error = "files/" + rel.generic_string() + ": " + ec.message();
            return false;
        }
    }
    return true;
}

bool sourceFolderPack(const std::string &source, std::string &out, std::string &error)
{
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    std::random_device random;
    // When the name already exists, create_directory returns false and another random name is
    // tried, up to 16 times.
    for (int attempt = 0; attempt < 16; ++attempt) {
        fs::path dir = base / ("tsuzuri-source-" + std::to_string(random()));
        if (fs::create_directory(dir, ec)) {
            out = dir.string();
            if (sourceFolderRepack(source, out, error))
                return true;
            // A failed pack removes its folder, but out still holds that path.
            sourceFolderRemove(out);
            return false;
        }
    }
    error = "cannot make a folder in " + base.string();
    return false;
}

std::string sourceFolderFingerprint(const std::string &source)
{
    std::string print;
    std::error_code ec;
    for (const char *part : {"script", "arc", "files"})
        for (const fs::path &rel : filesBelow(fs::path(source) / part)) {
            fs::path full = fs::path(source) / part / rel;
            // Errors from the time and size queries go to ec and do not stop the fingerprint.
            auto time = fs::last_write_time(full, ec).time_since_epoch().count();
            print += full.string() + ":" + std::to_string(fs::file_size(full, ec)) + ":" +
                     std::to_string(time) + "\n";
        }
    return print;
}

void sourceFolderRemove(const std::string &out)
{
    std::error_code ec;
    // An empty path removes nothing, so an output that was never made leads to no removal.
    if (!out.empty())
        fs::remove_all(out, ec);
}
