// Fuzzes the reader of save slots: the split into pieces, the structural check of a piece, the
// key/value reader, the strict number readers, and the stage's and the message window's
// checks of their shares (the ones a load runs before it changes anything). The input is tried
// as a compressed slot file and, as it is, as the text of a plain one.
#include "base/snapshot_text.h"
#include "message/message_snapshot.h"
#include "persist/container.h"
#include "persist/save_slots.h"
#include "platform/platform.h"
#include "stage/stage_snapshot.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

BoxAnswer quietBox(BoxKind, const std::string &, const std::string &, const std::string &,
                   const std::string &)
{
    return BoxAnswer::Ok;
}

uint32_t fixedTicks() { return 123456; }

bool digitsOnly(std::string_view v, std::string_view digits)
{
    return !v.empty() && v.find_first_not_of(digits) == std::string_view::npos;
}

// Every value the strict readers accept is in range and made of the digits they read.
void checkValue(std::string_view v)
{
    int64_t d = 0;
    if (snapDecimal(v, -1000, 1000, d) &&
        (d < -1000 || d > 1000 || !digitsOnly(v.starts_with('-') ? v.substr(1) : v, "0123456789")))
        std::abort();
    uint32_t h = 0;
    if (snapHex(v, h) && (v.size() > 8 || !digitsOnly(v, "0123456789ABCDEFabcdef")))
        std::abort();
    uint64_t k = 0;
    if (snapBase32(v, k) && (v.size() > 13 || !digitsOnly(v, "0123456789ABCDEFGHIJKLMNOPQRSTUV")))
        std::abort();
    double r = 0;
    if (snapReal(v, r) && !(r >= -1e9 && r <= 1e9))
        std::abort();
}

void readText(std::string_view text)
{
    std::vector<std::string_view> pieces;
    saveSplitPieces(text, pieces);
    if (pieces.empty())
        std::abort(); // even an empty text is one piece
    size_t total = 0;
    for (std::string_view piece : pieces)
        total += piece.size();
    if (total > text.size())
        std::abort();
    for (std::string_view piece : pieces) {
        std::string problem = saveCheckPiece(piece);
        SnapshotKeys keys;
        snapshotKeysParse(piece, keys);
        for (const KeyValue &kv : keys.entries) {
            if (keys.find(kv.key) == nullptr)
                std::abort();
            for (const std::string &v : kv.values)
                checkValue(v);
        }
        // A load checks the shares only of a piece that passed the structural check; the
        // checks must hold up against anything all the same.
        (void)stageSnapshotCheck(piece);
        (void)messageSnapshotCheck(piece);
        if (problem.empty() && piece.find("Comment=") == std::string_view::npos)
            std::abort(); // a piece that passes ends with its Comment line
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    g_platform.messageBox = quietBox;
    g_platform.ticks = fixedTicks;
    std::string_view input(reinterpret_cast<const char *>(data), size);
    std::string text;
    if (containerDecode(input, text))
        readText(text);
    readText(input);
    return 0;
}
