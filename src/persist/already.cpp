/*
 * Keeps the per-paragraph already-read flags across runs as text inside the compressed container.
 * alreadySave copies the store out through the snapshot hook, renders one line per script and
 * hands the text to containerSave. alreadyLoad reads the container, overwrites a fresh snapshot
 * with the stored digits and pushes the result back through restore. Both return without a save
 * folder or without the hooks they call. Scripts are matched by key rather than by position.
 */
#include "persist/already.h"

#include "base/numtext.h"
#include "persist/container.h"
#include "persist/persist.h"
#include "persist/settings.h"
#include "runtime/script.h"

#include <unordered_map>

AlreadyReadHooks g_alreadyReadHooks;

namespace {

// The name is joined to the folder without adding a separator.
std::string alreadyPath() { return settingsSaveFolder() + "already.dat"; }

} // namespace

std::string alreadyBuildText(const std::vector<AlreadyScript> &scripts)
{
    std::string text;
    for (const AlreadyScript &script : scripts) {
        // Example: a script whose flags are {1,0,1} becomes "S" + its key in base 32 + "=101" + CR
        // LF.
        text += "S" + ulltos32(script.key) + "=";
        for (uint8_t flag : script.flags)
            text += static_cast<char>('0' + flag);
        text += "\r\n";
    }
    return text;
}

void alreadyApplyText(std::string_view text, std::vector<AlreadyScript> &scripts)
{
    // Maps each key to its position so that every stored line finds its script directly. With
    // duplicate keys, emplace keeps the first.
    std::unordered_map<ScriptKey, size_t> index;
    for (size_t i = 0; i < scripts.size(); ++i)
        index.emplace(scripts[i].key, i);
    for (size_t start = 0; start < text.size();) {
        size_t lf = text.find('\n', start);
        // lf - start bounds the view to one line. When no newline remains, npos takes the rest of
        // the text.
        std::string_view line = text.substr(start, lf == std::string_view::npos ? lf : lf - start);
        start = lf == std::string_view::npos ? text.size() : lf + 1;
        // Both CR LF and bare LF endings parse, and every trailing CR is dropped.
        while (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        size_t equals = line.find('=');
        if (line.empty() || line[0] != 'S' || equals == std::string_view::npos)
            continue;
        // This is the text between 'S' and the first '=', copied so that atoull32 gets a
        // terminated string.
        std::string keyText(line.substr(1, equals - 1));
        auto found = index.find(atoull32(keyText.c_str()));
        if (found == index.end()) {
            persistReport(keyText + persist_msg::kScriptGone);
            continue;
        }
        std::vector<uint8_t> &flags = scripts[found->second].flags;
        std::string_view digits = line.substr(equals + 1);
        // Extra digits are ignored, and a short line leaves the remaining flags as the snapshot
        // held them. For example, "=10" against three flags sets only flags 0 and 1.
        for (size_t k = 0; k < digits.size() && k < flags.size(); ++k)
            flags[k] = static_cast<uint8_t>(digits[k] - '0');
    }
}

void alreadyLoad()
{
    // Without restore, the parsed flags would have nowhere to go, so the file is not even read.
    if (settingsSaveFolder().empty() || !g_alreadyReadHooks.snapshot || !g_alreadyReadHooks.restore)
        return;
    std::string text;
    // Missing and Failed both leave the store untouched. containerLoad has already reported
    // Failed.
    if (containerLoad(alreadyPath(), text) != ContainerStatus::Ok)
        return;
    std::vector<AlreadyScript> scripts;
    g_alreadyReadHooks.snapshot(scripts);
    alreadyApplyText(text, scripts);
    g_alreadyReadHooks.restore(scripts);
}

bool alreadySave()
{
    // Without the store there is nothing to write, and an empty file would erase what the
    // player has read.
    if (settingsSaveFolder().empty() || !g_alreadyReadHooks.snapshot)
        return false;
    std::vector<AlreadyScript> scripts;
    g_alreadyReadHooks.snapshot(scripts);
    return containerSave(alreadyPath(), alreadyBuildText(scripts));
}
