#include "audio/movie.h"

#include "audio/movie_file.h"
#include "audio/movie_theora.h"
#include "audio/sound.h"
#include "base/messages.h"
#include "base/report.h"
#include "image/image.h"
#include "image/image_ops.h"
#include "platform/platform.h"
#include "resource/archive.h"
#include "stage/sprite.h"
#include "stage/sprite_load.h"
#include "stage/sprite_movie.h"
#include "stage/stage_env.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Frame = std::shared_ptr<Image>;

Frame adopt(Image *img)
{
    return Frame(img, [](Image *p) { freeImage(&p); });
}

enum class Phase { Walk, Ending, Done };

struct MovieRecord {
    int sprite = 0;
    std::atomic<int> running{0}; // 1 run, 2 started, 0 stop requested, -1 finished
    std::thread worker;
    bool threaded = false;
    bool playOnce = false;
    int mode = 0; // loader type, + 4 for Theora
    int flags = 0;
    std::string path;
    MovieHeader header;
    std::shared_ptr<const std::vector<uint8_t>> file;
    SpriteEffects effects{};

    // Worker state (the worker's own; the tick's while on the clock).
    MovieChunkWalk walk;
    uint32_t playStart = 0;      // tick at which frame 0 of the current play is due
    int index = 0;               // the next frame
    std::atomic<int> skipped{0}; // frames passed over because they were already overdue
    Frame decoded;               // decoded ahead of its time
    Phase phase = Phase::Walk;
    MovieTheora *theora = nullptr;
    Image *theoraFrame = nullptr; // the decoder's picture, sides rounded up to 32

    // Loader type 0: the decoded frames (a repeated frame shares its picture).
    std::vector<Frame> frames;
    std::atomic<int> framesReady{0};

    // Hand-over to the tick: the newest frame due and the reports of the worker.
    std::mutex slotLock;
    Frame slot;
    int shownNext = 0; // the index after the frame in the slot
    std::vector<std::string> reports;
};

std::map<int, std::unique_ptr<MovieRecord>> s_records;

bool onClock() { return g_platformConfig.clockStepMs != 0; }

void queueReport(MovieRecord &r, std::string text)
{
    std::lock_guard guard(r.slotLock);
    r.reports.push_back(std::move(text));
}

std::string numbered(int n, std::string_view text) { return std::to_string(n) + std::string(text); }

// A frame of another size than the header's is placed on a transparent picture of the header's
// size, so the sprite's textures keep their size.
Frame fitted(MovieRecord &r, Image *img)
{
    if (!img)
        return nullptr;
    const int w = r.header.width, h = r.header.height;
    if (img->width == w && img->height == h)
        return adopt(img);
    Image *out = createImage(w, h, 32);
    if (out) {
        std::memset(out->pixels, 0, size_t(w) * size_t(h) * 4);
        for (int y = 0; y < h && y < img->height; ++y)
            std::memcpy(out->pixels + size_t(y) * size_t(w), img->pixels + size_t(y) * img->width,
                        size_t(std::min(w, img->width)) * 4);
    }
    freeImage(&img);
    return out ? adopt(out) : nullptr;
}

// Decodes one frame chunk as the mode does; null after queueing the mode's report.
Frame decodeChunk(MovieRecord &r, const uint8_t *data, size_t length)
{
    const MovieFrameKind kind = movieFrameKind(data, length);
    Image *img = nullptr;
    if (kind == MovieFrameKind::Jpeg)
        img = loadJpegImage(data, length);
    else if (kind == MovieFrameKind::Png && r.mode != 2)
        img = loadImage(data, length);
    if (!img) {
        queueReport(r, r.mode == 0   ? msg::kMovieDecodeAhead
                       : r.mode == 1 ? msg::kMovieDecodeMemory
                                     : msg::kMovieDecodeStream);
        return nullptr;
    }
    if (r.mode != 2 && !imageApplySpriteEffects(&img, r.effects)) {
        freeImage(&img);
        return nullptr;
    }
    return fitted(r, img);
}

// The Theora decoder's picture copied out at the movie's size.
Frame theoraPicture(MovieRecord &r)
{
    Image *out = createImage(r.header.width, r.header.height, 24);
    if (!out)
        return nullptr;
    for (int y = 0; y < out->height; ++y)
        std::memcpy(out->pixels + size_t(y) * size_t(out->width),
                    r.theoraFrame->pixels + size_t(y) * size_t(r.theoraFrame->width),
                    size_t(out->width) * 4);
    return adopt(out);
}

enum class Next { Picture, Repeat, End };

// The next frame of the data: decoded into *frame unless skip; Repeat when there is nothing new
// to show (a zero-length chunk, a frame that failed, a skipped frame).
Next nextFrame(MovieRecord &r, bool skip, Frame *frame)
{
    if (r.theora) {
        const int got = movieTheoraNext(r.theora, skip ? nullptr : r.theoraFrame);
        if (got == 0)
            return Next::End;
        if (got < 0 || skip)
            return Next::Repeat;
        *frame = theoraPicture(r);
        return *frame ? Next::Picture : Next::Repeat;
    }
    const uint8_t *data = nullptr;
    size_t length = 0;
    std::string error;
    const MovieChunk chunk = movieWalkNext(r.walk, &data, &length, error);
    if (chunk == MovieChunk::Bad)
        queueReport(r, numbered(r.sprite, error));
    if (chunk != MovieChunk::Frame)
        return Next::End;
    if (skip || length == 0)
        return Next::Repeat;
    *frame = decodeChunk(r, data, length);
    return *frame ? Next::Picture : Next::Repeat;
}

void publish(MovieRecord &r, Frame frame)
{
    std::lock_guard guard(r.slotLock);
    r.slot = std::move(frame);
    r.shownNext = r.index + 1;
}

bool rewind(MovieRecord &r)
{
    if (r.theora)
        return movieTheoraRewind(r.theora);
    movieWalkRewind(r.walk);
    return true;
}

// One pass of an on-time worker at tick now: shows every frame that has become due, skips the
// ones it is late for, decodes the next one ahead and returns when that one is not due yet.
void stepOnTime(MovieRecord &r, uint32_t now)
{
    const int count = r.header.frameCount;
    const uint32_t duration = r.header.durationMs;
    for (;;) {
        if (r.phase == Phase::Done)
            return;
        const int64_t elapsed = int32_t(now - r.playStart);
        if (elapsed < 0)
            return;
        const int due = movieDueIndex(elapsed, count, duration);
        if (r.decoded) {
            if (due < r.index)
                return; // shown when its time comes
            publish(r, std::move(r.decoded));
            r.decoded = nullptr;
            if (r.index < count)
                ++r.index;
            continue;
        }
        if (r.phase == Phase::Ending) {
            if (elapsed < int64_t(duration))
                return;
            if (r.playOnce || duration == 0 || !rewind(r)) {
                r.phase = Phase::Done;
                return;
            }
            // The next play starts where this one ended; plays missed entirely are passed over.
            r.playStart += uint32_t(elapsed / duration) * duration;
            r.index = 0;
            r.phase = Phase::Walk;
            continue;
        }
        Frame frame;
        const bool late = r.index < due;
        const Next next = nextFrame(r, late, &frame);
        if (next == Next::End) {
            r.phase = Phase::Ending;
            continue;
        }
        if (late)
            r.skipped.fetch_add(1);
        if (next == Next::Picture)
            r.decoded = std::move(frame);
        else if (r.index < count)
            ++r.index;
    }
}

// Loader type 0: every frame decoded into the list; then the file is let go.
void decodeAhead(MovieRecord &r)
{
    Frame previous;
    for (int i = 0; i < r.header.frameCount && r.running.load() != 0; ++i) {
        Frame frame;
        const Next next = nextFrame(r, false, &frame);
        if (next == Next::End)
            break;
        if (next == Next::Picture)
            previous = frame;
        r.frames[size_t(i)] = previous;
        r.framesReady.store(i + 1);
    }
    std::lock_guard guard(r.slotLock);
    r.file.reset();
}

void threadMain(MovieRecord *r)
{
    r->running.store(2);
    if (r->mode == 0) {
        decodeAhead(*r);
    } else {
        while (r->running.load() != 0) {
            stepOnTime(*r, g_platform.ticks());
            if (r->phase == Phase::Done)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    r->running.store(-1);
}

void release(MovieRecord &r)
{
    movieTheoraClose(r.theora);
    r.theora = nullptr;
    freeImage(&r.theoraFrame);
    r.frames.clear();
    r.decoded = nullptr;
    r.slot = nullptr;
    r.file.reset();
}

void stopRecord(int n)
{
    auto found = s_records.find(n);
    if (found == s_records.end())
        return;
    MovieRecord &r = *found->second;
    int expected = 1;
    if (!r.running.compare_exchange_strong(expected, 0)) {
        expected = 2;
        r.running.compare_exchange_strong(expected, 0);
    }
    if (r.worker.joinable()) {
        bool ended = false;
        for (int waited = 0; waited < 1000; ++waited) {
            if (r.running.load() == -1) {
                ended = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!ended)
            ReportError(msg::kMovieThreadStuck);
        r.worker.join(); // a decode in progress still finishes; nothing is left running
    }
    release(r);
    s_records.erase(found);
}

// The instance holding the movie's textures: the staged one until the first commit.
Sprite *frameTarget(int n)
{
    const SpriteSlot *slot = spriteSlot(n);
    return (slot->pending & 0x10) ? spriteStaged(n) : spriteDisplayed(n);
}

void flushReports(MovieRecord &r)
{
    std::vector<std::string> reports;
    {
        std::lock_guard guard(r.slotLock);
        reports.swap(r.reports);
    }
    for (const std::string &text : reports)
        ReportError(text);
}

void writeFrames(int n, SpriteMovie &movie, uint32_t now)
{
    auto found = s_records.find(n);
    if (found == s_records.end())
        return;
    MovieRecord &r = *found->second;
    Frame frame;
    if (r.mode == 0) {
        if (g_stageHooks.effectSkip() & 1)
            return;
        const int due =
            movieDueIndex(int32_t(now - movie.start), r.header.frameCount, r.header.durationMs);
        const int ready = r.framesReady.load();
        const int show = std::min(due, r.header.frameCount - 1);
        if (show >= movie.nextFrame && show < ready) {
            frame = r.frames[size_t(show)];
            movie.nextFrame = show + 1;
        }
    } else {
        if (!r.threaded)
            stepOnTime(r, now);
        std::lock_guard guard(r.slotLock);
        frame = std::move(r.slot);
        r.slot = nullptr;
        movie.nextFrame = r.shownNext;
    }
    flushReports(r);
    if (!frame)
        return;
    if (Sprite *s = frameTarget(n))
        spriteUploadImage(s, frame.get(), 0, r.flags, false);
}

// A sprite of the movie's frame size, transparent until the first frame arrives.
bool makeSprite(int n, const MovieHeader &header, int flags, std::string_view file)
{
    Image *blank = createImage(header.width, header.height, 32);
    if (!blank) {
        ReportError(numbered(n, msg::kMovieNoTexture));
        return false;
    }
    std::memset(blank->pixels, 0, size_t(header.width) * size_t(header.height) * 4);
    const bool fresh = spriteStaged(n) == nullptr;
    Sprite *staged = spriteEnsureStaged(n);
    if (!staged || !spriteUploadImage(staged, blank, 0, flags, false)) {
        if (fresh && staged)
            spriteSetStaged(n, nullptr);
        freeImage(&blank);
        ReportError(numbered(n, msg::kMovieNoTexture));
        return false;
    }
    freeImage(&blank);
    spriteReleaseRetained(staged);
    if (!spriteCompleteStaged(n, flags))
        return false;
    spriteStaged(n)->resolutionMode = 1;
    SpriteSlot *slot = spriteSlot(n);
    const size_t length = std::min(file.size(), sizeof slot->fileName - 1);
    std::memcpy(slot->fileName, file.data(), length);
    slot->fileName[length] = 0;
    std::memset(slot->kindArea, 0, sizeof slot->kindArea);
    slot->kindArea[0] = static_cast<char>(KindMovie);
    return true;
}

// Checks that the data holds what the mode decodes and prepares its decoder. Reports.
bool prepareDecoder(MovieRecord &r)
{
    const std::vector<uint8_t> &bytes = *r.file;
    if (r.header.format == MovieFormat::Thor) {
        r.theora =
            movieTheoraOpen(bytes.data() + r.header.dataOffset, bytes.size() - r.header.dataOffset);
        int w = 0, h = 0;
        if (r.theora)
            movieTheoraSize(r.theora, &w, &h);
        if (r.theora && (w < r.header.width || h < r.header.height)) {
            movieTheoraClose(r.theora);
            r.theora = nullptr;
        }
        if (r.theora)
            r.theoraFrame = createImage((w + 31) & ~31, (h + 31) & ~31, 24);
        if (!r.theoraFrame) {
            ReportError(msg::kMovieTheoraOpen);
            return false;
        }
        return true;
    }
    movieWalkStart(r.walk, bytes.data(), bytes.size(), r.header.dataOffset);
    const uint8_t *data = nullptr;
    size_t length = 0;
    std::string error;
    const MovieChunk first = movieWalkNext(r.walk, &data, &length, error);
    movieWalkStart(r.walk, bytes.data(), bytes.size(), r.header.dataOffset);
    if (first == MovieChunk::Bad) {
        ReportError(numbered(r.sprite, error));
        return false;
    }
    if (first != MovieChunk::Frame || movieFrameKind(data, length) == MovieFrameKind::Other) {
        ReportError(numbered(r.sprite, msg::kMovieChunkJpeg));
        return false;
    }
    return true;
}

// The embedded sound block on channel 0, played once at volume 100.
void startSound(const MovieRecord &r)
{
    if (r.header.soundLength == 0)
        return;
    soundCatchUp();
    const auto begin = r.file->begin() + std::ptrdiff_t(r.header.soundOffset);
    auto bytes = std::make_shared<const std::vector<uint8_t>>(
        begin, begin + std::ptrdiff_t(r.header.soundLength));
    if (!soundLoadBytes(0, r.path, bytes)) {
        ReportError(r.path + msg::kMovieSoundCannotOpen);
        return;
    }
    soundSetVolume(0, 100, 0);
    soundPlay(0, 0, 1, 0);
}

} // namespace

void movieInit()
{
    g_spriteMovieHooks.stop = stopRecord;
    g_spriteMovieHooks.writeFrames = writeFrames;
}

void movieStopAll()
{
    while (!s_records.empty())
        stopRecord(s_records.begin()->first);
}

bool movieSpriteStart(int n, std::string_view fileSjis, int flags, int plays, int loaderType,
                      int framesPerSecond, int delayMs)
{
    SpriteSlot *slot = spriteSlot(n);
    if (!slot)
        return false;
    spritePrepareLoad(n);
    const std::string path(fileSjis);
    if (stageFastForwarding()) {
        // Nothing is decoded while fast-forwarding: a placeholder holds the number and name.
        if (!spriteLoadFile(n, path.c_str(), flags, 0))
            return false;
        slot->kindArea[0] = static_cast<char>(KindMovie);
        return true;
    }
    auto fail = [&] {
        if (spriteDisplayed(n) || spriteStaged(n))
            spriteMarkDelete(n);
        return false;
    };
    auto file = soundReadFile(path); // the resource layer reports a missing file
    if (!file)
        return fail();
    auto r = std::make_unique<MovieRecord>();
    r->sprite = n;
    r->path = path;
    r->file = file;
    r->flags = flags;
    r->playOnce = plays == 1;
    std::string error;
    if (!movieReadHeader(file->data(), file->size(), framesPerSecond, r->header, error)) {
        ReportError(numbered(n, error));
        return fail();
    }
    r->mode = loaderType + (r->header.format == MovieFormat::Thor ? 4 : 0);
    if (loaderType < 0 || loaderType > 2 || r->mode == 5) {
        ReportError(numbered(n, msg::kMovieBadLoader) + std::to_string(loaderType));
        return fail();
    }
    if (!imageSizeAllowed(r->header.width, r->header.height)) {
        ReportError(numbered(n, msg::kMovieNoTexture));
        return fail();
    }
    if (!prepareDecoder(*r)) {
        release(*r);
        return fail();
    }
    r->effects = spriteSlotEffects(*slot);
    if (!makeSprite(n, r->header, flags, path)) {
        release(*r);
        return fail();
    }
    startSound(*r);
    const uint32_t start = g_platform.ticks() + uint32_t(delayMs);
    SpriteMovie binding{};
    binding.plays = plays;
    binding.loaderType = loaderType;
    binding.param = framesPerSecond;
    binding.start = start;
    binding.totalDuration = r->header.durationMs;
    binding.frameCount = r->header.frameCount;
    movieBind(n, binding);
    r->playStart = start;
    r->running.store(1);
    r->threaded = !onClock();
    if (r->mode == 0)
        r->frames.assign(size_t(r->header.frameCount), nullptr);
    MovieRecord *record = r.get();
    s_records[n] = std::move(r);
    if (record->threaded) {
        record->worker = std::thread(threadMain, record);
    } else if (record->mode == 0) {
        decodeAhead(*record);
        flushReports(*record);
    }
    return true;
}

bool movieTheoraCreate()
{
    if (movieTheoraAvailable())
        return true;
    ReportError(msg::kMovieTheoraLoad);
    return false;
}

bool movieRunning(int n) { return s_records.count(n) != 0; }

int movieSkippedFrames(int n)
{
    auto found = s_records.find(n);
    return found == s_records.end() ? -1 : found->second->skipped.load();
}

int movieFrameIndex(int n)
{
    const SpriteMovie *binding = movieOf(n);
    return binding && movieRunning(n) ? binding->nextFrame : -1;
}
