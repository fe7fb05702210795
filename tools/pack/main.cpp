// tsuzuri-pack: writes and reads script.dat and arcN.dat.
//
//   tsuzuri-pack scripts SRC_DIR -o script.dat [--encoding utf-8] [--no-magic]
//   tsuzuri-pack archive SRC_DIR -o arc0.dat [--compress] [--scramble] [--no-magic]
//                                            [--encoding utf-8]
//   tsuzuri-pack list FILE [--names NAMES]
//   tsuzuri-pack extract FILE -o DIR [--names NAMES]
//
// Keys are the paths of the files below SRC_DIR with '/' separators (script/0.txt). With
// --encoding utf-8 those paths, script texts and text resources (.txt .lua .nut .csv .ini) are
// converted to Shift_JIS first.
// Archives store no names: list and extract show hashes unless NAMES (one path per line)
// gives the paths to look for.

#include "base/hash.h"
#include "base/numtext.h"
#include "base/terminal.h"
#include "resource/format.h"
#include "resource/index.h"
#include "resource/pack.h"
#include "resource/script_names.h"
#include "runtime/script.h"

#include <iconv.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Options {
    std::string command, source, output, names, encoding;
    bool compress = false, scramble = false, magic = true;
};

const char kUsage[] =
    "usage: tsuzuri-pack scripts SRC_DIR -o script.dat [--encoding utf-8] [--no-magic]\n"
    "       tsuzuri-pack archive SRC_DIR -o arcN.dat [--compress] [--scramble]\n"
    "                            [--no-magic] [--encoding utf-8]\n"
    "       tsuzuri-pack list FILE [--names NAMES]\n"
    "       tsuzuri-pack extract FILE -o DIR [--names NAMES]\n"
    "\n"
    "scripts   packs every *.txt below SRC_DIR into script.dat, each keyed by its path\n"
    "          relative to SRC_DIR (script/0.txt); the paths are recorded for messages\n"
    "archive   packs every file below SRC_DIR into a resource archive, keyed the same way\n"
    "list      lists the entries of a script.dat or archive (scripts by path and key, in\n"
    "          the form the runtime's messages name them)\n"
    "extract   writes the entries out below DIR, uncompressed and unscrambled\n"
    "\n"
    "options:\n"
    "  -o PATH           the file (scripts, archive) or folder (extract) to write\n"
    "  --encoding utf-8  the sources are UTF-8: script texts, paths and UTF-8 text\n"
    "                    resources (.txt .lua .nut .csv .ini) are converted to Shift_JIS;\n"
    "                    a UTF-8 byte-order mark is dropped (default: sjis, bytes as they are)\n"
    "  --compress        archive: each entry is a zlib stream (smaller, slower to read)\n"
    "  --scramble        archive: each entry is scrambled with a key made from its name\n"
    "                    (not with --compress, which wins)\n"
    "  --no-magic        writes the older index without the \"ACV1\" magic\n"
    "  --names NAMES     list, extract: a file of paths, one a line, to name entries by\n"
    "                    (archives store only the hashes of their paths)\n"
    "  -h, --help        prints this text\n"
    "  --version         prints the version\n";

int usage(const char *problem)
{
    if (problem)
        std::fprintf(stderr, "tsuzuri-pack: %s\n", problem);
    std::fputs(kUsage, stderr);
    return 2;
}

// A warning about an option that does nothing in this mode.
void ignored(const char *option, const char *mode)
{
    std::fprintf(stderr, "tsuzuri-pack: warning: %s does nothing with %s\n", option, mode);
}

bool readFile(const fs::path &path, std::string &out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

// UTF-8 to Shift_JIS (code page 932). Fails on text that has no Shift_JIS form, naming the
// byte offset so the author can find it.
bool toSjis(const std::string &utf8, std::string &out, std::string &error)
{
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        error = "no UTF-8 to CP932 converter on this system";
        return false;
    }
    out.assign(utf8.size() * 2 + 4, '\0');
    char *in = const_cast<char *>(utf8.data());
    size_t inLeft = utf8.size();
    char *dst = out.data();
    size_t outLeft = out.size();
    size_t rc = iconv(cd, &in, &inLeft, &dst, &outLeft);
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1)) {
        size_t at = utf8.size() - inLeft;
        size_t line =
            static_cast<size_t>(std::count(utf8.begin(), utf8.begin() + long(at), '\n')) + 1;
        error = "line " + std::to_string(line) + " (byte " + std::to_string(at) +
                ") has a character with no Shift_JIS form";
        return false;
    }
    out.resize(out.size() - outLeft);
    return true;
}

// Writes bytes to a temporary file beside path and renames it over path. The temporary is
// created exclusively ("x"), so a symbolic link left in its place is never written through;
// the rename replaces a link at path itself rather than following it.
bool writeFile(const fs::path &path, const std::string &bytes)
{
    std::error_code ec;
    if (path.has_parent_path())
        fs::create_directories(path.parent_path(), ec);
    fs::path temp = path;
    temp += ".tmp";
    fs::remove(temp, ec);
    std::FILE *out = std::fopen(temp.c_str(), "wbx");
    if (!out)
        return false;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    written = std::fclose(out) == 0 && written;
    if (written)
        fs::rename(temp, path, ec);
    if (!written || ec) {
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

// Where an entry named name goes below root: false, with the reason, when the name would put
// it anywhere else. Names are refused when absolute, when they climb out with "..", when they
// name no file, and when a folder or file on the way is a symbolic link (it could point
// anywhere, and a link planted in the output folder must not be written through).
bool extractTarget(const fs::path &root, const std::string &name, fs::path &target,
                   std::string &why)
{
    fs::path relative = fs::path(name).lexically_normal();
    if (relative.has_root_path()) {
        why = "is an absolute path";
        return false;
    }
    if (relative.empty() || *relative.begin() == "..") {
        why = "leads outside the output folder";
        return false;
    }
    if (!relative.has_filename() || relative == ".") {
        why = "names a folder, not a file";
        return false;
    }
    target = root;
    for (const fs::path &part : relative) {
        target /= part;
        std::error_code ec;
        if (fs::is_symlink(fs::symlink_status(target, ec))) {
            why = "passes through the symbolic link " + target.string();
            return false;
        }
    }
    return true;
}

struct SourceFile {
    std::string key; // the path as the game names it (Shift_JIS with --encoding utf-8)
    fs::path path;
};

bool collect(const Options &o, bool scriptsOnly, std::vector<SourceFile> &files)
{
    std::error_code ec;
    if (!fs::is_directory(o.source, ec)) {
        std::fprintf(stderr, "tsuzuri-pack: '%s' is not a folder\n", o.source.c_str());
        return false;
    }
    for (auto it = fs::recursive_directory_iterator(o.source, ec); it != fs::end(it);
         it.increment(ec)) {
        if (!it->is_regular_file())
            continue;
        if (scriptsOnly && it->path().extension() != ".txt")
            continue;
        std::string rel = fs::relative(it->path(), o.source).generic_string();
        SourceFile f{rel, it->path()};
        if (o.encoding == "utf-8") {
            std::string error;
            if (!toSjis(rel, f.key, error)) {
                std::fprintf(stderr, "tsuzuri-pack: file name %s: %s\n", rel.c_str(),
                             error.c_str());
                return false;
            }
        }
        files.push_back(std::move(f));
    }
    std::sort(files.begin(), files.end(),
              [](const SourceFile &a, const SourceFile &b) { return a.key < b.key; });
    for (size_t i = 1; i < files.size(); ++i)
        if (nameHash64(files[i].key) == nameHash64(files[i - 1].key)) {
            std::fprintf(stderr, "tsuzuri-pack: %s and %s have the same hash\n",
                         files[i - 1].path.c_str(), files[i].path.c_str());
            return false;
        }
    return true;
}

// Text resources that --encoding utf-8 converts along with the scripts; every other file is
// packed byte for byte.
bool isTextResource(const fs::path &path)
{
    std::string ext = path.extension().string();
    for (char &c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".txt" || ext == ".lua" || ext == ".nut" || ext == ".csv" || ext == ".ini";
}

bool isUtf8(const std::string &bytes)
{
    for (size_t i = 0; i < bytes.size();) {
        auto c = static_cast<unsigned char>(bytes[i]);
        size_t extra = c < 0x80         ? 0
                       : (c >> 5) == 6  ? 1
                       : (c >> 4) == 14 ? 2
                       : (c >> 3) == 30 ? 3
                                        : 9;
        if (extra == 9 || i + extra >= bytes.size())
            return false;
        for (size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

// Reads every source file (converting script texts when asked) into pack items.
bool loadItems(const Options &o, bool scripts, std::vector<PackItem> &items)
{
    std::vector<SourceFile> files;
    if (!collect(o, scripts, files))
        return false;
    for (const SourceFile &f : files) {
        PackItem item{f.key, {}};
        if (!readFile(f.path, item.data)) {
            std::fprintf(stderr, "tsuzuri-pack: cannot read %s\n", f.path.c_str());
            return false;
        }
        // Text resources are converted only when they are UTF-8: a resource already in
        // Shift_JIS or UTF-16 is packed as it is.
        // Editors may start a UTF-8 file with a byte-order mark; it has no Shift_JIS form and
        // is no part of the text.
        if (o.encoding == "utf-8" && item.data.rfind("\xEF\xBB\xBF", 0) == 0 &&
            (scripts || isTextResource(f.path)))
            item.data.erase(0, 3);
        if (o.encoding == "utf-8" && (scripts || (isTextResource(f.path) && isUtf8(item.data)))) {
            std::string sjis, error;
            if (!toSjis(item.data, sjis, error)) {
                std::fprintf(stderr, "tsuzuri-pack: %s: %s\n", f.path.c_str(), error.c_str());
                return false;
            }
            item.data = std::move(sjis);
        }
        items.push_back(std::move(item));
    }
    return true;
}

int pack(const Options &o, bool scripts)
{
    std::vector<PackItem> items;
    if (!loadItems(o, scripts, items))
        return 1;
    if (items.empty())
        std::fprintf(stderr, "tsuzuri-pack: warning: %s holds no %s; %s is written empty\n",
                     o.source.c_str(), scripts ? "*.txt files" : "files", o.output.c_str());
    PackMode mode = o.compress   ? PackMode::Compressed
                    : o.scramble ? PackMode::ScrambledByName
                                 : PackMode::Plain;
    std::string out = scripts ? packScriptDat(items, o.magic) : packArchive(items, mode, o.magic);
    if (!writeFile(o.output, out)) {
        std::fprintf(stderr, "tsuzuri-pack: cannot write %s\n", o.output.c_str());
        return 1;
    }
    return 0;
}

bool readIndex(const std::string &path, std::string &file, IndexHeader &header,
               std::vector<IndexEntry> &entries)
{
    if (!readFile(path, file)) {
        std::fprintf(stderr, "tsuzuri-pack: cannot read %s\n", path.c_str());
        return false;
    }
    const auto *bytes = reinterpret_cast<const uint8_t *>(file.data());
    IndexError err = indexParseHeader(bytes, file.size(), file.size(), header);
    if (err == IndexError::None)
        err = indexParseEntries(header, bytes + header.headerSize, file.size(), entries);
    if (err != IndexError::None) {
        std::fprintf(stderr, "tsuzuri-pack: %s: %s\n", path.c_str(), indexErrorText(err));
        return false;
    }
    return true;
}

std::map<uint64_t, std::string> readNames(const std::string &path)
{
    std::map<uint64_t, std::string> names;
    std::string text;
    if (path.empty() || !readFile(path, text))
        return names;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            names[nameHash64(line)] = line;
    }
    return names;
}

bool isScriptDat(const std::string &path) { return fs::path(path).filename() == "script.dat"; }

// The entry's data as the game reads it; false when it does not fit the file or does not inflate.
bool entryData(const std::string &file, const IndexEntry &e, const std::string *name, bool script,
               std::string &out)
{
    uint32_t offset = e.offset, size = e.stored;
    bool compressed = e.flags & format::kFlagCompressed;
    if (!compressed) {
        if (!name)
            return false; // the offset carries a name-dependent XOR
        offset ^= indexOffsetXor(*name);
        size ^= indexSizeXor(*name);
    }
    if (uint64_t(offset) + size > file.size())
        return false;
    std::string data = file.substr(offset, size);
    if (compressed) {
        uint32_t key = static_cast<uint32_t>(e.hash) ^ (script ? scriptBuildKey() : 0);
        indexXorWords(reinterpret_cast<uint8_t *>(data.data()), data.size(), key);
        out.assign(e.unpacked, '\0');
        uLongf length = e.unpacked;
        if (uncompress(reinterpret_cast<Bytef *>(out.data()), &length,
                       reinterpret_cast<const Bytef *>(data.data()), data.size()) != Z_OK)
            return false;
        out.resize(length);
    } else {
        if (e.flags & format::kFlagScrambledByName)
            indexScrambleByName(reinterpret_cast<uint8_t *>(data.data()), data.size(), *name);
        out = std::move(data);
    }
    return true;
}

int list(const Options &o)
{
    std::string file;
    IndexHeader header;
    std::vector<IndexEntry> entries;
    if (!readIndex(o.source, file, header, entries))
        return 1;
    auto names = readNames(o.names);
    // A script.dat names its scripts itself, and its keys are shown in base 32, the form the
    // runtime's messages name scripts by.
    const bool script = isScriptDat(o.source);
    if (script)
        for (auto &[key, path] : scriptNamesParse(file))
            names.emplace(key, path);
    std::printf("%s: %u entries%s\n", o.source.c_str(), header.count,
                header.magic ? "" : " (no magic)");
    for (const IndexEntry &e : entries) {
        auto it = names.find(e.hash);
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llX", static_cast<unsigned long long>(e.hash));
        std::string key = script ? ulltos32(e.hash) : hex;
        std::string name = it != names.end() ? terminalText(it->second) : "";
        std::printf(
            "%*s flags=%u stored=%u unpacked=%u %s\n", script ? 13 : 16, key.c_str(), e.flags,
            (e.flags & format::kFlagCompressed) || it != names.end()
                ? e.stored ^ ((e.flags & format::kFlagCompressed) ? 0 : indexSizeXor(it->second))
                : e.stored,
            e.unpacked, name.c_str());
    }
    return 0;
}

int extract(const Options &o)
{
    std::string file;
    IndexHeader header;
    std::vector<IndexEntry> entries;
    if (!readIndex(o.source, file, header, entries))
        return 1;
    auto names = readNames(o.names);
    bool script = isScriptDat(o.source);
    int failures = 0;
    for (const IndexEntry &e : entries) {
        auto it = names.find(e.hash);
        const std::string *name = it != names.end() ? &it->second : nullptr;
        std::string data;
        if (!entryData(file, e, name, script, data)) {
            std::fprintf(stderr, "tsuzuri-pack: entry %016llX: %s\n",
                         static_cast<unsigned long long>(e.hash),
                         name ? "damaged" : "needs its name (--names) to be located");
            ++failures;
            continue;
        }
        std::string relative = name ? *name : ulltos16(e.hash) + ".bin";
        fs::path target;
        std::string why;
        if (!extractTarget(o.output, relative, target, why)) {
            std::fprintf(stderr, "tsuzuri-pack: entry %s not extracted: the name %s\n",
                         relative.c_str(), why.c_str());
            ++failures;
            continue;
        }
        if (!writeFile(target, data)) {
            std::fprintf(stderr, "tsuzuri-pack: cannot write %s\n", target.c_str());
            ++failures;
        }
    }
    return failures ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return usage(nullptr);
    Options o;
    o.command = argv[1];
    if (o.command == "--help" || o.command == "-h" || o.command == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (o.command == "--version") {
        std::puts("tsuzuri-pack 0.1.0");
        return 0;
    }
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string &out) {
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        if (a == "-o") {
            if (!value(o.output))
                return usage("-o needs a path");
        } else if (a == "--names") {
            if (!value(o.names))
                return usage("--names needs a file");
        } else if (a == "--encoding") {
            if (!value(o.encoding) || (o.encoding != "utf-8" && o.encoding != "sjis"))
                return usage("--encoding takes utf-8 or sjis");
        } else if (a == "--compress") {
            o.compress = true;
        } else if (a == "--scramble") {
            o.scramble = true;
        } else if (a == "--no-magic") {
            o.magic = false;
        } else if (!a.empty() && a[0] == '-') {
            return usage(("unknown option " + a).c_str());
        } else if (o.source.empty()) {
            o.source = a;
        } else {
            return usage(("unexpected argument " + a).c_str());
        }
    }
    if (o.source.empty())
        return usage("missing source");
    const bool packing = o.command == "scripts" || o.command == "archive";
    if (o.command != "archive") {
        if (o.compress)
            ignored("--compress", o.command.c_str());
        if (o.scramble)
            ignored("--scramble", o.command.c_str());
    }
    if (!packing && !o.encoding.empty())
        ignored("--encoding", o.command.c_str());
    if (!packing && !o.magic)
        ignored("--no-magic", o.command.c_str());
    if (packing && !o.names.empty())
        ignored("--names", o.command.c_str());
    if (o.command == "archive" && o.compress && o.scramble)
        ignored("--scramble", "--compress");
    if (o.command == "scripts" || o.command == "archive") {
        if (o.output.empty())
            return usage("missing -o");
        return pack(o, o.command == "scripts");
    }
    if (o.command == "list")
        return list(o);
    if (o.command == "extract") {
        if (o.output.empty())
            return usage("missing -o");
        return extract(o);
    }
    return usage(("unknown command " + o.command).c_str());
}
