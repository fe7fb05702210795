#pragma once
// A fresh sound module per test: a temporary game folder made current, the stepped clock,
// settings at their start values, reports recorded instead of shown.

#include "audio/sound.h"
#include "base/codepage.h"
#include "base/report.h"
#include "persist/settings.h"
#include "platform/platform.h"
#include "support/test_game.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

inline std::vector<std::string> g_audioReports; // Shift_JIS texts of error boxes

inline BoxAnswer recordAudioBox(BoxKind kind, const std::string &, const std::string &text,
                                const std::string &, const std::string &)
{
    if (kind == BoxKind::Error)
        g_audioReports.push_back(utf8ToSjis(text));
    return BoxAnswer::Ok;
}

// A PCM WAV file: frames frames of channels 16-bit values from sample(frame, channel).
inline std::string makeWav(int rate, int channels, int frames,
                           const std::function<int16_t(int, int)> &sample, int formatTag = 1)
{
    std::string data;
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) {
            const auto v = static_cast<uint16_t>(sample(f, c));
            data += char(v & 0xFF);
            data += char(v >> 8);
        }
    auto u32 = [](uint32_t v) {
        return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    };
    auto u16 = [](uint32_t v) { return std::string{char(v), char(v >> 8)}; };
    std::string fmt = u16(formatTag) + u16(channels) + u32(rate) + u32(rate * channels * 2) +
                      u16(channels * 2) + u16(16);
    return "RIFF" + u32(uint32_t(36 + data.size())) + "WAVE" + "fmt " + u32(16) + fmt + "data" +
           u32(uint32_t(data.size())) + data;
}

class AudioTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PlatformConfig config;
        config.headless = true;
        config.clockStepMs = 16;
        platformInit(config);
        g_platform.messageBox = recordAudioBox;
        reportSetShowBoxes(true);
        reportSetEcho(false);
        g_audioReports.clear();
        settingsInit();
        // Full volumes everywhere, so that sample values read plainly.
        for (int32_t *volume :
             {&g_settings.masterVolume, &g_settings.movieVolume, &g_settings.bgmVolume,
              &g_settings.seVolume, &g_settings.sysSeVolume, &g_settings.voVolume,
              &g_settings.sysVoVolume})
            *volume = 100;
        dir_ = std::make_unique<TempGameDir>();
        audioReset();
        soundApplySettings(true);
    }

    void TearDown() override
    {
        audioReset();
        dir_.reset();
        reportSetShowBoxes(false);
        reportSetEcho(true);
    }

    void write(const std::string &name, const std::string &bytes) { dir_->write(name, bytes); }

    // Mixes frames frames and returns them (left, right interleaved).
    static std::vector<int16_t> pull(int frames)
    {
        std::vector<int16_t> out(size_t(frames) * 2);
        mixerPull(out.data(), frames);
        return out;
    }

    std::unique_ptr<TempGameDir> dir_;
};
