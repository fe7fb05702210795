// The decoded-image cache, loadImageCached, high-resolution variants and differential images.

#include "image/image_cache.h"

#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "base/hash.h"
#include "base/report.h"
#include "image/image_internal.h"
#include "platform/files.h"
#include "resource/archive.h"

ImageHooks g_imageHooks;

namespace {

struct CacheEntry {
    // Owned by the cache and freed on eviction, replacement or clearing.
    Image *image;
    // Also this entry's key in byUse, so the two maps can be kept in step.
    uint64_t sequence;
};

// Entries by key, and the same keys by last use (smallest sequence = least recently used).
// The sequence counter is 64-bit so that it can never wrap into a used value.
struct Cache {
    std::mutex lock;
    std::unordered_map<uint64_t, CacheEntry> entries;
    std::map<uint64_t, uint64_t> byUse;
    uint64_t sequence = 0;
    // The sum of the pixel bytes of all entries, without the records; it is compared with
    // cacheMaxBytes.
    uint64_t bytes = 0;
};

Cache &cache()
{
    // A function-local static is built on the first call, and C++ makes that initialisation
    // thread-safe.
    static Cache c;
    return c;
}

uint64_t imageBytes(const Image *img) { return uint64_t(img->pixelCount) * 4; }

// A copy with bpp 32 and the layer info, as the cache keeps and hands out images.
Image *cacheCopy(const Image *src)
{
    // Always made with bpp 32. The layer info is copied in one memcpy, relying on those fields
    // lying before width.
    Image *copy = createImage(src->width, src->height, 32);
    if (!copy)
        return nullptr;
    std::memcpy(copy, src, offsetof(Image, width));
    std::memcpy(copy->pixels, src->pixels, size_t(src->pixelCount) * 4);
    return copy;
}

// The caller must hold c.lock. Removing the old sequence before adding the new one keeps exactly
// one byUse entry per cached key.
void touch(Cache &c, CacheEntry &e, uint64_t key)
{
    c.byUse.erase(e.sequence);
    e.sequence = ++c.sequence;
    c.byUse.emplace(e.sequence, key);
}

void evictOldest(Cache &c)
{
    // The caller must hold the lock, and byUse must be non-empty. begin() of the ordered map is
    // the smallest sequence, which is the least recently used entry.
    auto oldest = c.byUse.begin();
    auto it = c.entries.find(oldest->second);
    c.bytes -= imageBytes(it->second.image);
    freeImage(&it->second.image);
    c.entries.erase(it);
    c.byUse.erase(oldest);
}

} // namespace

// Stores img itself under key, evicting least recently used entries first; frees img when
// the cache is disabled. Used by loadImageCached (with a copy) and by look-ahead workers.
void imageCacheInsert(uint64_t key, Image *img)
{
    Cache &c = cache();
    const uint64_t limit = g_imageSettings.cacheMaxBytes;
    std::lock_guard<std::mutex> guard(c.lock);
    // img must be non-null, since imageBytes dereferences it.
    if (limit == 0) {
        freeImage(&img);
        return;
    }
    auto old = c.entries.find(key);
    // An entry already under the same key is freed and removed first. Otherwise its image would
    // stay allocated and its bytes would be counted twice.
    if (old != c.entries.end()) {
        c.bytes -= imageBytes(old->second.image);
        freeImage(&old->second.image);
        c.byUse.erase(old->second.sequence);
        c.entries.erase(old);
    }
    // The new image is counted before evicting, so eviction makes room for it. An image larger
    // than the limit empties the cache and is stored anyway. For example, a 100 MiB limit holding
    // 60 and 30 MiB entries, plus a new 40 MiB image, reaches 130 MiB; evicting the 60 MiB entry
    // leaves 70 MiB.
    c.bytes += imageBytes(img);
    while (c.bytes > limit && !c.entries.empty())
        evictOldest(c);
    CacheEntry e{img, ++c.sequence};
    c.entries.emplace(key, e);
    c.byUse.emplace(e.sequence, key);
}

// Gives a cached entry a new sequence number; false when the key is not cached.
bool imageCacheTouch(uint64_t key)
{
    Cache &c = cache();
    std::lock_guard<std::mutex> guard(c.lock);
    auto it = c.entries.find(key);
    if (it == c.entries.end())
        return false;
    touch(c, it->second, key);
    return true;
}

namespace {

// Evicts every entry whose key keep() rejects.
template <typename Keep> void imageCachePurge(Keep keep)
{
    Cache &c = cache();
    std::lock_guard<std::mutex> guard(c.lock);
    // erase returns the next iterator, so the loop stays valid while removing entries.
    for (auto it = c.entries.begin(); it != c.entries.end();) {
        if (keep(it->first)) {
            ++it;
            continue;
        }
        c.bytes -= imageBytes(it->second.image);
        c.byUse.erase(it->second.sequence);
        freeImage(&it->second.image);
        it = c.entries.erase(it);
    }
}

} // namespace

void imageCachePurgeExcept(const std::unordered_set<uint64_t> &keep)
{
    imageCachePurge([&](uint64_t key) { return keep.count(key) != 0; });
}

bool imageResourceExists(std::string_view path)
{
    // The archive is looked up by the path's 64-bit name hash. The file system is consulted only
    // when the archive lacks it.
    if (archiveHas(nameHash64(path)))
        return true;
    return fileSystemCanRead(toFileSystemPath(path));
}

std::string imageHighResPath(std::string_view path, bool allowHighRes, int *resolution)
{
    if (resolution)
        *resolution = 1;
    // The high-resolution variant is the same path under "z/", so "bg/a.png" becomes "z/bg/a.png".
    // When any archive is present, only the archive is checked; otherwise only the file system is.
    if (allowHighRes && g_imageSettings.stageScale > 1.0f) {
        std::string candidate = "z/" + std::string(path);
        const bool exists = archivesPresent() ? archiveHas(nameHash64(candidate))
                                              : fileSystemCanRead(toFileSystemPath(candidate));
        if (exists) {
            if (resolution)
                *resolution = 2;
            return candidate;
        }
    }
    return std::string(path);
}

Image *imageLoadUncached(std::string_view path, bool report)
{
    std::string p(path);
    // Without reporting, a missing resource returns null before loadFile, so no error is raised
    // for it.
    if (!report && !imageResourceExists(p))
        return nullptr;
    void *buffer = nullptr;
    uint32_t size = 0, capacity = 0;
    if (!loadFile(p.c_str(), &buffer, &size, &capacity)) {
        freeMemory(buffer);
        return nullptr;
    }
    int32_t width, height;
    // Checking the header here, although loadImage repeats the check, is what allows the report to
    // name the refused size.
    if (imageHeaderTooLarge(buffer, size, &width, &height)) {
        freeMemory(buffer);
        if (report)
            imageReport(p + imagemsg::kTooLarge + " (" + std::to_string(width) + "x" +
                        std::to_string(height) + ")");
        return nullptr;
    }
    Image *img = loadImage(buffer, size);
    freeMemory(buffer);
    if (!img && report)
        imageReport(p + imagemsg::kCannotLoad);
    return img;
}

Image *loadImageCached(std::string_view requested, bool useCache, bool allowHighRes,
                       int *resolution)
{
    // The key comes from the resolved path, so the normal and high-resolution versions are cached
    // under different keys.
    const std::string path = imageHighResPath(requested, allowHighRes, resolution);
    const uint64_t key = nameHash64(path);
    const bool caching = useCache && g_imageSettings.cacheMaxBytes != 0;
    if (caching) {
        Cache &c = cache();
        std::unique_lock<std::mutex> guard(c.lock);
        auto it = c.entries.find(key);
        if (it != c.entries.end()) {
            // On a hit, the entry is touched and copied while the lock is held, so it cannot be
            // evicted or freed during the copy. The lock is released before reporting. The caller
            // gets its own image with bpp 32.
            touch(c, it->second, key);
            Image *copy = cacheCopy(it->second.image);
            guard.unlock();
            if (!copy)
                imageReport(path + imagemsg::kCannotCopyCached);
            return copy;
        }
    }
    // On a miss, the lock is not held while loading, so two threads may load the same path; the
    // later insert replaces the earlier entry.
    Image *img = imageLoadUncached(path, true);
    if (img && caching) {
        // The copy keeps the cache independent of what the caller does to its image; a
        // failed copy only means nothing is cached.
        if (Image *copy = cacheCopy(img))
            imageCacheInsert(key, copy);
    }
    // The caller owns the result. After a miss, the result keeps the decoder's bpp.
    return img;
}

namespace {

// The directory part of a path (up to and including its last '/' or '\'), Shift_JIS aware.
std::string directoryOf(std::string_view path)
{
    size_t end = 0;
    for (size_t i = 0; i < path.size(); ++i) {
        auto c = static_cast<unsigned char>(path[i]);
        // A Shift_JIS lead byte skips the byte after it, so a trail byte equal to '\\' is not
        // taken as a separator. "a/b.png" gives "a/", and a path without a separator gives "".
        if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC))
            ++i;
        else if (c == '/' || c == '\\')
            end = i + 1;
    }
    return std::string(path.substr(0, end));
}

} // namespace

std::string imageLayerBasePath(std::string_view file, std::string_view baseName)
{
    return directoryOf(file) + std::string(baseName);
}

bool composeDifferential(std::string_view file, std::string_view baseName, Image **holder,
                         bool useCache)
{
    Image *layer = *holder;
    // A layer without a name is returned as it is: true when an image exists, false for an empty
    // holder.
    if (!layer || layer->name[0] == 0)
        return layer != nullptr;
    const std::string basePath =
        imageLayerBasePath(file, baseName.empty() ? std::string_view(layer->name) : baseName);
    Image *base = loadImageCached(basePath, useCache, true);
    // The base is loaded with high resolution allowed, and the layer is composed into it.
    bool ok = base && imageComposeLayer(&base, layer);
    // The layer is freed in every case. On failure the base is freed as well and *holder ends up
    // null.
    freeImage(holder);
    if (!ok) {
        freeImage(&base);
        return false;
    }
    *holder = base;
    return true;
}

void cacheClear()
{
    Cache &c = cache();
    std::lock_guard<std::mutex> guard(c.lock);
    for (auto &[key, e] : c.entries)
        freeImage(&e.image);
    c.entries.clear();
    c.byUse.clear();
    // The sequence counter is not reset, so later sequences stay larger than any used before.
    // byUse is cleared together with entries so the two maps stay matched.
    c.bytes = 0;
}

uint64_t imageCacheBytes()
{
    std::lock_guard<std::mutex> guard(cache().lock);
    // The second cache() call returns the same object whose lock is held.
    return cache().bytes;
}

size_t imageCacheCount()
{
    std::lock_guard<std::mutex> guard(cache().lock);
    return cache().entries.size();
}

bool imageCacheHas(std::string_view path)
{
    std::lock_guard<std::mutex> guard(cache().lock);
    return cache().entries.count(nameHash64(path)) != 0;
}

uint64_t imageCacheAutoLimit(uint64_t available, uint64_t configured)
{
    constexpr uint64_t MiB = uint64_t(1) << 20;
    // More than 1 GiB available gives 512 MiB, more than 512 MiB gives 256 MiB, and from 256 MiB
    // up the result is the configured value minus 192 MiB, never below 0. For example, 300 MiB
    // available with 256 configured gives 64 MiB. Exactly 1024 MiB gives 256 MiB, because the
    // comparisons are strict. Below 256 MiB the result is 0.
    if (available > 1024 * MiB)
        return 512 * MiB;
    if (available > 512 * MiB)
        return 256 * MiB;
    if (available >= 256 * MiB)
        return configured > 192 * MiB ? configured - 192 * MiB : 0;
    return 0;
}

void imageCacheShutdown()
{
    // imageCacheReset runs before the cached entries are freed.
    imageCacheReset();
    cacheClear();
}
