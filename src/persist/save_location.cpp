/*
 * Decides where save data lives and lists earlier save data that can be taken over.
 * saveLocationChoose prefers an override folder first. Next comes a marker save.dat, in the
 * current folder or under save/: an empty marker selects the game's own folder (an empty base),
 * and a non-empty one selects the documents path built from two Shift_JIS names. With no readable
 * marker, the player is asked and the answer is written as a new marker.
 * saveLocationInheritCandidates scans a tree for save/setting.dat files, and
 * saveLocationInheritChoice hands the sorted names to the window callback registered with
 * saveLocationSetInheritWindow.
 */
#include "persist/save_location.h"

#include "base/codepage.h"
#include "base/report.h"
#include "persist/container.h"
#include "persist/persist.h"
#include "platform/documents.h"
#include "platform/platform.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// The marker is written atomically into the current folder. A failure is reported, but the chosen
// folder is still used for this run.
void writeMarker(std::string_view content)
{
    std::string error;
    if (!persistWriteFileAtomic("save.dat", content, error))
        persistReport("save.dat " + error);
}

// The questions of the first start. Headless answers never change, so once the questions
// come round to the start again they would repeat forever: the run ends instead.
bool askPlayer(const std::string &documents, std::string &base)
{
    // This loops because declining the documents confirmation returns the player to the first
    // question.
    for (int round = 0;; ++round) {
        if (round > 0 && g_platformConfig.headless) {
            persistReport("save folder: the headless answers never choose a folder");
            return false;
        }
        ConfirmCancelAnswer first = confirmCancelBox(persist_msg::kAskDocuments, "", "");
        if (first == ConfirmCancelAnswer::Cancel)
            return false;
        if (first == ConfirmCancelAnswer::Yes) {
            if (confirmBox(persist_msg::kCreateInDocuments + utf8ToSjis(documents))) {
                // A non-empty marker makes later starts read state 1 and use the documents folder
                // without asking.
                writeMarker("1");
                base = documents;
                return true;
            }
            continue;
        }
        if (confirmBox(persist_msg::kCreateInGameFolder)) {
            // An empty marker means the game folder, and an empty base stands for that folder.
            writeMarker("");
            base.clear();
            return true;
        }
    }
}

// Marker state: -1 none or unreadable, 0 empty, 1 non-empty.
int readMarker()
{
    // save.dat in the current folder is checked before save/save.dat, and the first one that
    // exists decides.
    for (const char *path : {"save.dat", "save/save.dat"}) {
        std::error_code ec;
        if (!fs::exists(path, ec))
            continue;
        std::ifstream in(path, std::ios::binary);
        // A directory or a file that cannot be opened counts as unreadable, so the player is
        // asked.
        if (!fs::is_regular_file(path, ec) || !in)
            return -1;
        char first;
        // One character is read: a character gives 1, an immediate end of file gives 0, and a read
        // error gives -1.
        return in.get(first) ? 1 : in.eof() ? 0 : -1;
    }
    return -1;
}

} // namespace

std::string saveLocationDocumentsPath(std::string_view name1Sjis, std::string_view name2Sjis)
{
    // Each name is converted to UTF-8, and the result always ends with '/'.
    return platformDocumentsFolder() + "/" + sjisToUtf8(name1Sjis) + "/" + sjisToUtf8(name2Sjis) +
           "/";
}

namespace {
std::string s_override;
}

void saveLocationSetOverride(std::string folder) { s_override = std::move(folder); }
const std::string &saveLocationOverride() { return s_override; }

bool saveLocationChoose(std::string_view name1Sjis, std::string_view name2Sjis, std::string &base,
                        bool &fromOverride)
{
    fromOverride = !s_override.empty();
    if (fromOverride) {
        // The override is used as given, plus a trailing slash; neither the marker nor the player
        // is consulted.
        base = s_override;
        if (base.back() != '/')
            base += '/';
        return true;
    }
    std::string documents = saveLocationDocumentsPath(name1Sjis, name2Sjis);
    switch (readMarker()) {
    case 0:
        base.clear();
        return true;
    case 1:
        base = documents;
        return true;
    default:
        return askPlayer(documents, base);
    }
}

std::vector<std::string> saveLocationInheritCandidates(const std::string &parentFolder)
{
    static const std::string kTail = "/save/setting.dat";
    std::vector<std::string> names;
    std::error_code ec;
    fs::path parent(parentFolder);
    // Folders that deny permission are skipped. Any other error ends the walk, keeping the names
    // found so far.
    fs::recursive_directory_iterator it(parent, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::string leaf = it->path().filename().string();
        // Entries whose names start with a dot are skipped, and such folders are not descended
        // into.
        if (!leaf.empty() && leaf[0] == '.') {
            if (it->is_directory(ec))
                it.disable_recursion_pending();
            continue;
        }
        // 11 is the length of "setting.dat". The cheap name test runs before the file-type query.
        if (leaf == "Thumbs.db" || leaf.size() < 11 ||
            leaf.compare(leaf.size() - 11, 11, "setting.dat") != 0 || !it->is_regular_file(ec))
            continue;
        // For example, parent/a/b/save/setting.dat gives "/a/b/save/setting.dat" and the name
        // "a/b". A file at parent/save/setting.dat equals kTail exactly and is not a candidate.
        std::string relative = "/" + it->path().lexically_relative(parent).generic_string();
        if (relative.size() > kTail.size() &&
            relative.compare(relative.size() - kTail.size(), kTail.size(), kTail) == 0)
            names.push_back(relative.substr(1, relative.size() - kTail.size() - 1));
    }
    // The order a folder lists its entries in is the file system's: sorted, the list is the
    // same on every machine.
    std::sort(names.begin(), names.end());
    return names;
}

namespace {
InheritWindowFn s_inheritWindow = nullptr;
}

void saveLocationSetInheritWindow(InheritWindowFn window) { s_inheritWindow = window; }

std::string saveLocationInheritChoice(const std::string &parentFolder, bool &endRun)
{
    endRun = false;
    std::vector<std::string> names = saveLocationInheritCandidates(parentFolder);
    // With no candidates or no registered window, the result is an empty name and endRun stays
    // false.
    if (names.empty() || !s_inheritWindow)
        return {};
    // The window decides both the chosen name and whether the run ends.
    return s_inheritWindow(names, endRun);
}
