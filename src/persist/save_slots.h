#pragma once
// Save slots: the whole game state as text, captured by the modules' snapshot parts, kept as a
// pending snapshot, on a save stack (one piece per message, for going back), and in numbered
// slot files ("save%03d.dat" compressed, "save%03d.txt" plain) in the save folder.
//
// The text is lines "key=value,value,...". Every snapshot ends with its "Comment=" line, so a
// cut-off text is recognised; pieces of a stack are joined by a backquote line.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One module's share of a snapshot: write appends its lines; restore reads them back from the
// whole snapshot text (its own keys only) and returns false, having changed nothing, when they
// are unusable (it reports why).
struct SnapshotPart {
    const char *name;
    void (*write)(std::string &out);
    bool (*restore)(std::string_view text);
};

// What the save module reads of the others; connected at start-up. Null entries do nothing.
struct SaveHooks {
    const SnapshotPart *parts = nullptr; // in write and restore order
    int partCount = 0;
    // makeSave commits the stage before capturing it.
    void (*commitStage)() = nullptr;
    // The backlog entry n back from the current one: where its message is (script key and the
    // line to resume at) and the stack depth when it opened; n past the oldest message kept
    // gives that message. False for a negative n.
    bool (*backlogEntry)(int n, uint64_t &key, int &line, int &depth) = nullptr;
    // popSave -1: the backlog's current index steps back by one.
    void (*backlogStepBack)() = nullptr;
    // popSave n: the script runs from the restored position without drawing until the line of
    // script key (0: the start script) is reached.
    void (*fastForwardTo)(uint64_t key, int line) = nullptr;
    // pushSave's label: script key and line of the label text ("*name"); false when missing.
    bool (*labelPosition)(std::string_view labelText, uint64_t &key, int &line) = nullptr;
};
extern SaveHooks g_saveHooks;

void saveSlotsReset();

// The whole state as text, without the Comment line.
std::string saveBuildSnapshot();

// Restores one snapshot piece (with its Comment line). preferFile2: the position of a pushed
// label wins over the message position (going back). On failure the game state is what it was
// before the call and false is returned; `what` names the source in the report.
[[nodiscard]] bool saveRestorePiece(std::string_view piece, bool preferFile2,
                                    std::string_view what);

// Structural check of a snapshot piece: every line "key=value", the keys in their order, the
// Comment line last. Empty when fine, else an English reason with the line number.
std::string saveCheckPiece(std::string_view piece);

// Splits a slot or stack text at its backquote lines.
void saveSplitPieces(std::string_view text, std::vector<std::string_view> &pieces);

// The module state the commands work on.
struct SaveState {
    std::string pending; // makeSave's capture, "" when none
    std::string stack;   // pushed snapshots, each with its Comment line, joined by "`\n"
    int depth = 0;       // pieces pushed on top of the base
    std::string comment; // setSaveText
};
extern SaveState g_save;

// The folder of the slot files, ending with "save/".
std::string saveSlotFolder();
// Slot n's file name in the save folder ("" when no folder can be had).
std::string saveSlotPath(int slot, bool compressed);

// The commands' cores; each reports its own failures.
void saveMake();
bool savePush(bool append, std::string_view label);
bool saveWriteSlot(int slot, bool compressed);
bool saveLoadSlot(int slot, bool compressed);
bool savePop(int n);
// The Comment of slot's file, up to its first comma; false when unreadable or without one.
bool saveSlotComment(int slot, bool compressed, std::string &comment);
// Last-write time of slot's file in ms since 1970 (UTC); false when it does not exist.
bool saveSlotTime(int slot, bool compressed, int64_t &ms);
