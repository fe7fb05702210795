/*
 * Each test runs inside its own mkdtemp folder, and SetUp puts the settings module back to its
 * start values. Message boxes go to recordBox, which keeps a record of every box. Question boxes
 * take their answers from a queue that the test fills before calling code that asks. TearDown puts
 * back the working directory, the save-location override and the two hook tables that tests may
 * replace. The helpers read and write raw files and wrap or unwrap container text.
 */
#pragma once
// A fresh game folder per test: a temporary folder made current, HOME and the XDG
// configuration inside it, settings at their start values, message boxes scripted.

#include "base/codepage.h"
#include "base/report.h"
#include "persist/already.h"
#include "persist/container.h"
#include "persist/save_location.h"
#include "persist/settings.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

struct RecordedBox {
    BoxKind kind;
    std::string title, text; // UTF-8
};

inline std::deque<BoxAnswer> g_answers;  // what the next boxes answer (Cancel when empty)
inline std::vector<RecordedBox> g_boxes; // every box shown

// Error and Information boxes answer Ok without taking a queued answer, so g_answers only needs
// entries for the boxes that ask a question.
inline BoxAnswer recordBox(BoxKind kind, const std::string &title, const std::string &text,
                           const std::string &, const std::string &)
{
    g_boxes.push_back({kind, title, text});
    if (kind == BoxKind::Error || kind == BoxKind::Information)
        return BoxAnswer::Ok;
    if (g_answers.empty())
        return BoxAnswer::Cancel;
    BoxAnswer answer = g_answers.front();
    g_answers.pop_front();
    return answer;
}

class PersistTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/tsz_persist_XXXXXX";
        // mkdtemp fills in the XXXXXX inside the buffer itself, so root_ is read from pattern; a
        // failed ASSERT leaves SetUp before the working directory changes.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        previous_ = std::filesystem::current_path();
        std::filesystem::create_directories(root_ / "game");
        std::filesystem::current_path(root_ / "game");
        setenv("HOME", (root_ / "home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root_ / "home/.config").c_str(), 1);
        unsetenv("XDG_DOCUMENTS_DIR");
        PlatformConfig config;
        config.headless = false; // answers come from the recorder below
        config.clockStepMs = 16;
        platformInit(config);
        // This is assigned after platformInit so that the recorder, not what init set, answers the
        // boxes.
        g_platform.messageBox = recordBox;
        g_answers.clear();
        g_boxes.clear();
        saveLocationSetOverride("");
        // These are copies, so a test that swaps g_settingsHooks or g_alreadyReadHooks gets the
        // originals back in TearDown.
        savedSettingsHooks_ = g_settingsHooks;
        savedAlreadyHooks_ = g_alreadyReadHooks;
        reportSetLogFolder("");
        settingsInit();
    }

    void TearDown() override
    {
        // The old directory comes back before remove_all, so the process is never left in a
        // deleted folder.
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(root_);
        saveLocationSetOverride("");
        g_settingsHooks = savedSettingsHooks_;
        g_alreadyReadHooks = savedAlreadyHooks_;
        reportSetLogFolder("");
    }

    // Error boxes shown so far, as Shift_JIS texts.
    std::vector<std::string> reports() const
    {
        std::vector<std::string> out;
        for (const RecordedBox &box : g_boxes)
            if (box.kind == BoxKind::Error)
                out.push_back(utf8ToSjis(box.text));
        return out;
    }

    std::string documents() const { return (root_ / "home/Documents").string(); }

    static std::string readFile(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    static void writeFile(const std::string &path, const std::string &data)
    {
        std::filesystem::path p(path);
        // Parent folders are created first, so a nested path such as "save/setting.dat" is written
        // in one call.
        if (p.has_parent_path())
            std::filesystem::create_directories(p.parent_path());
        std::ofstream(path, std::ios::binary) << data;
    }

    // The decompressed text of a container file ("" when it is missing or damaged).
    static std::string readContainer(const std::string &path)
    {
        std::string text;
        // A decode failure is a non-fatal expectation, so the test goes on with the empty text.
        EXPECT_TRUE(containerDecode(readFile(path), text)) << path;
        return text;
    }

    static std::string container(const std::string &text)
    {
        std::string file;
        EXPECT_TRUE(containerEncode(text, file));
        return file;
    }

    std::filesystem::path root_, previous_;
    SettingsHooks savedSettingsHooks_;
    AlreadyReadHooks savedAlreadyHooks_;
};
