// Look-ahead: scanning the script ahead of the interpreter for the images (and the next voice)
// it will need, and decoding them into the cache on worker threads.

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/hash.h"
#include "base/regex.h"
#include "image/image_cache.h"
#include "image/image_internal.h"
#include "platform/platform.h"
#include "runtime/interpreter.h"
#include "runtime/script.h"

namespace {

// Rules by the NameHash of the command name, and the stop list by the NameHash of the path.
struct LookaheadRules {
    std::unordered_map<NameHash, std::string> image;
    std::unordered_map<NameHash, std::string> standing;
    std::unordered_map<NameHash, std::string> stop;
};

LookaheadRules &rules()
{
    static LookaheadRules r;
    return r;
}

using PathSet = std::unordered_map<NameHash, std::string>;

uint32_t ticksNow()
{
    if (g_platform.ticks)
        return g_platform.ticks();
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Polling waits are real time even under a stepped clock: they wait for decoders.
void pollSleep() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

// Every '\' becomes '/'; double-byte characters are stepped over.
std::string normalisePath(std::string_view text)
{
    std::string out(text);
    for (size_t i = 0; i < out.size(); ++i) {
        if (isLeadByte(static_cast<unsigned char>(out[i])))
            ++i;
        else if (out[i] == '\\')
            out[i] = '/';
    }
    return out;
}

// The substitution applied to a command's argument text; the text itself when it does not
// match (or the rule cannot be used). The argument text keeps the blank that separates it from
// the command name; it is left out here, so that rules written with or without "^\s*" and the
// unmatched text itself give paths.
std::string substitute(const std::string &rule, std::string_view args)
{
    while (!args.empty() && (args[0] == ' ' || args[0] == '\t'))
        args.remove_prefix(1);
    std::string out, error;
    int32_t count = 0;
    if (!regexSubstitute(rule, args, out, count, error) || count == 0)
        return std::string(args);
    return out;
}

bool isSpeakerLine(std::string_view line)
{
    return line.size() >= 2 && static_cast<unsigned char>(line[0]) == 0x81 &&
           static_cast<unsigned char>(line[1]) == 0x79;
}

// The voice field of a speaker line: the text between the first ',' and the next ',' or the
// closing bracket. closed is false when neither follows.
std::string_view voiceField(std::string_view line, bool &closed)
{
    closed = false;
    size_t start = std::string_view::npos;
    for (size_t i = 0; i < line.size(); ++i) {
        auto c = static_cast<unsigned char>(line[i]);
        const bool closeBracket =
            c == 0x81 && i + 1 < line.size() && static_cast<unsigned char>(line[i + 1]) == 0x7A;
        if (start != std::string_view::npos && (c == ',' || closeBracket)) {
            closed = true;
            return line.substr(start, i - start);
        }
        if (start == std::string_view::npos && c == ',')
            start = i + 1;
        else if (closeBracket && start == std::string_view::npos)
            return {};
        if (isLeadByte(c))
            ++i;
    }
    return start == std::string_view::npos ? std::string_view{} : line.substr(start);
}

struct Slot {
    std::atomic<bool> busy{false};
    std::string path; // requested path (base names are resolved against it)
    std::string loadPath;
    uint64_t key = 0;
    Image *result = nullptr;
    std::thread worker;
};

// A finished slot's image goes into the cache (or is freed when caching is off); a layer
// image adds its base to `bases`.
void finishSlot(Slot &slot, PathSet *bases)
{
    if (slot.worker.joinable())
        slot.worker.join();
    Image *img = slot.result;
    slot.result = nullptr;
    if (!img)
        return;
    if (bases && img->name[0] && img->mode != 4) {
        std::string base = normalisePath(imageLayerBasePath(slot.path, img->name));
        (*bases)[nameHash(base)] = base;
    }
    img->bpp = 32;
    imageCacheInsert(slot.key, img);
}

// Decodes every path of set on the worker slots, collecting the bases of layer images.
void loadSet(const PathSet &set, PathSet *bases, uint32_t deadline)
{
    const int32_t n = std::max<int32_t>(1, imageWorkerCount());
    std::unique_ptr<Slot[]> slots(new Slot[size_t(n)]);
    for (const auto &[hash, path] : set) {
        int32_t i = 0;
        while (slots[i].busy.load(std::memory_order_acquire)) {
            pollSleep();
            const bool early = deadline != 0 && int32_t(ticksNow() - deadline) < 0;
            ++i;
            // Before the deadline the last processor is left to the transition.
            if (i > (early ? n - 2 : n - 1))
                i = 0;
        }
        Slot &slot = slots[i];
        finishSlot(slot, bases);
        slot.path = path;
        slot.loadPath = imageHighResPath(path, true, nullptr);
        slot.key = nameHash64(slot.loadPath);
        if (imageCacheTouch(slot.key))
            continue;
        slot.busy.store(true, std::memory_order_relaxed);
        slot.worker = std::thread([&slot] {
            slot.result = imageLoadUncached(slot.loadPath, false);
            slot.busy.store(false, std::memory_order_release);
        });
    }
    for (int32_t i = 0; i < n; ++i) {
        while (slots[i].busy.load(std::memory_order_acquire))
            pollSleep();
        finishSlot(slots[i], bases);
    }
}

std::thread s_background;
std::atomic<bool> s_backgroundDone{true};

} // namespace

void lookaheadSetRule(std::string_view command, std::string_view substitution, int32_t kind)
{
    auto &table = kind != 0 ? rules().standing : rules().image;
    table[nameHash(command)] = std::string(substitution);
}

void lookaheadStop(std::string_view path) { rules().stop[nameHash(path)] = std::string(path); }

void lookaheadScanLines(const ScriptFile &file, size_t startLine, uint32_t deadline)
{
    const LookaheadRules &r = rules();
    PathSet wanted, bases;
    std::string standing; // the remembered standing-image path, at most 63 bytes
    for (size_t line = startLine; line < file.lineCount(); ++line) {
        const std::string_view first = file.token(line, 0);
        if (first.empty() || first[0] == '*')
            continue;
        if (isSpeakerLine(first)) {
            if (standing.empty() || first.size() < 3)
                continue;
            bool closed;
            const std::string_view field = voiceField(first, closed);
            int n = 0;
            for (size_t i = 1; i < 4 && i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i)
                n = n * 10 + (field[i] - '0');
            const size_t len = standing.size();
            if (n % 300 < 100 && len >= 5 &&
                (standing[len - 5] == 'M' || standing[len - 5] == 'L')) {
                standing[len - 5] = 'S';
                if (len > 6)
                    standing[6] = 'S';
                wanted[nameHash(standing)] = standing;
            }
            continue;
        }
        if (!isAsciiLetter(static_cast<unsigned char>(first[0])))
            continue;
        const NameHash command = nameHash(first);
        const std::string_view args = file.tokenCount(line) >= 2 ? file.token(line, 1) : "";
        if (auto rule = r.image.find(command); rule != r.image.end()) {
            std::string path = normalisePath(substitute(rule->second, args));
            const NameHash h = nameHash(path);
            if (r.stop.count(h))
                break;
            if (h != 0)
                wanted[h] = std::move(path);
        }
        if (auto rule = r.standing.find(command); rule != r.standing.end()) {
            if (args.size() <= 8) {
                standing.clear();
            } else {
                std::string path = normalisePath(substitute(rule->second, args));
                if (NameHash h = nameHash(path); h != 0)
                    wanted[h] = path;
                standing = path.substr(0, 63);
            }
        }
    }
    for (const auto &[h, path] : r.stop)
        wanted[h] = path;

    // Everything cached that is not upcoming goes, then the upcoming images and their bases.
    std::unordered_set<uint64_t> keep;
    for (const auto &[h, path] : wanted) {
        keep.insert(nameHash64(path));
        keep.insert(nameHash64("z/" + path));
    }
    imageCachePurgeExcept(keep);
    loadSet(wanted, &bases, deadline);
    loadSet(bases, nullptr, deadline);
}

void lookaheadScan(uint32_t deadline)
{
    const ScriptAhead ahead = interpreterScriptAhead();
    lookaheadScanLines(*ahead.file, ahead.nextLine, deadline);
}

std::string lookaheadNextVoice(const ScriptFile &file, size_t startLine)
{
    for (size_t line = startLine; line < file.lineCount(); ++line) {
        const std::string_view first = file.token(line, 0);
        if (first.empty() || first[0] == '*' || isAsciiLetter(static_cast<unsigned char>(first[0])))
            continue;
        if (!isSpeakerLine(first))
            return {};
        bool closed;
        const std::string_view voice = voiceField(first, closed);
        if (closed && !voice.empty())
            return "vo/" + std::string(voice.substr(1, 3)) + "/" + std::string(voice) + ".ogg";
    }
    return {};
}

void startLookAhead(uint32_t durationMs)
{
    if (!g_imageSettings.lookAhead || interpreterScriptAhead().fastForwarding ||
        imageWorkerCount() <= 1)
        return;
    if (s_background.joinable())
        s_background.join();
    s_backgroundDone.store(false, std::memory_order_relaxed);
    const uint32_t deadline = ticksNow() + durationMs;
    s_background = std::thread([deadline] {
        lookaheadScan(deadline == 0 ? 1 : deadline);
        s_backgroundDone.store(true, std::memory_order_release);
    });
}

void finishLookAhead()
{
    if (imageWorkerCount() <= 1) {
        if (g_imageSettings.lookAhead && !interpreterScriptAhead().fastForwarding)
            lookaheadScan(0);
        return;
    }
    while (!s_backgroundDone.load(std::memory_order_acquire)) {
        pollSleep();
        if (g_imageHooks.pumpMessages && !g_imageHooks.pumpMessages()) {
            if (g_imageHooks.requestQuit)
                g_imageHooks.requestQuit();
            return;
        }
    }
    if (s_background.joinable())
        s_background.join();
}

void imageCacheReset()
{
    if (s_background.joinable())
        s_background.join();
    s_backgroundDone.store(true);
    LookaheadRules &r = rules();
    r.image.clear();
    r.standing.clear();
    r.stop.clear();
}
