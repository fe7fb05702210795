// The script face of the sound channels: the sd_ family.

#include "audio/sound.h"
#include "base/command_args.h"
#include "base/command_decls.h"
#include "base/messages.h"
#include "runtime/control.h"

#include <string>

namespace {

// The channel named by argument i, after the audio has caught up with the clock; reports and
// returns -1 outside 0-29.
int channelArg(CommandArgs a, int i)
{
    // Catching up before the argument is read brings a clock-driven mixer to the present tick, so
    // every command and query here sees the channels as they stand now, including sounds that have
    // ended in the meantime.
    soundCatchUp();
    const int32_t number = g_ctx.getInt(a, i);
    if (!soundChannel(number)) {
        errorc(msg::kSoundBadChannel);
        return -1;
    }
    return number;
}

// Natively the result variable of sd may be left out; Lua and Squirrel always get the result.
bool countWithOptionalResult(CommandArgs a, int inputs, bool &deliver)
{
    // With inputs 8, nine arguments deliver the result in argument 9; in Script language eight
    // arguments also pass but clear deliver; any other count reports and returns false.
    const int n = g_ctx.argCount(a, 1);
    deliver = true;
    if (n == inputs + 1)
        return true;
    if (g_ctx.language == ContextLanguage::Script && n == inputs) {
        deliver = false;
        return true;
    }
    errorc(msg::kBadArgCount);
    return false;
}

// A query of one channel that delivers one number.
void channelQuery(CommandArgs a, const char *name, int64_t (*value)(int))
{
    // The result goes to argument 2 as an int32_t; when channelArg refuses the channel nothing is
    // stored.
    setCommandName(name);
    if (!argsCounted(a, 1, 1))
        return;
    const int channel = channelArg(a, 1);
    if (channel >= 0)
        g_ctx.setInt(a, 2, int32_t(value(channel)));
}

// Arguments 2-4 are the start, loop point and loop end, handed to soundSetLoop in that order; with
// inMs each is first turned from milliseconds into frames at the channel's sampleRate.
void setLoop(CommandArgs a, const char *name, bool inMs)
{
    setCommandName(name);
    if (!argsCounted(a, 4))
        return;
    const int channel = channelArg(a, 1);
    if (channel < 0)
        return;
    int64_t v[3];
    for (int k = 0; k < 3; ++k) {
        v[k] = g_ctx.getInt(a, 2 + k);
        // Scaled through double and truncated: 1500 ms at 44100 Hz gives 66150 frames; while
        // sampleRate is 0 every value becomes 0.
        if (inMs)
            v[k] = int64_t(double(v[k]) * soundChannel(channel)->sampleRate / 1000.0);
    }
    soundSetLoop(channel, v[0], v[1], v[2]);
}

} // namespace

void cmd_sd_create(CommandArgs a)
{
    setCommandName("sd_create");
    if (argsCounted(a, 0))
        soundCreate();
}

void cmd_sd(CommandArgs a)
{
    setCommandName("sd");
    bool deliver = false;
    if (!countWithOptionalResult(a, 8, deliver))
        return;
    const int channel = channelArg(a, 1);
    // A refused channel keeps -1, which is still delivered when the result argument was given.
    int result = -1;
    if (channel >= 0)
        result = soundStart(channel, g_ctx.getBytes(a, 2), g_ctx.getInt(a, 3), g_ctx.getInt(a, 4),
                            g_ctx.getInt(a, 5), g_ctx.getInt(a, 6), g_ctx.getInt(a, 7),
                            g_ctx.getInt(a, 8));
    if (deliver)
        g_ctx.setInt(a, 9, result);
}

void cmd_sd_load(CommandArgs a)
{
    setCommandName("sd_load");
    if (!argsCounted(a, 2))
        return;
    const int channel = channelArg(a, 1);
    if (channel < 0)
        return;
    // The cancel runs even while fast-forwarding, so a pending scheduled play or stop never acts
    // on whatever this command leaves in the channel.
    soundScheduleCancel(channel);
    if (!fastForwarding()) {
        std::string path(g_ctx.getBytes(a, 2));
        // Backslashes become slashes here, as soundStart does with normalise.
        for (char &c : path)
            if (c == '\\')
                c = '/';
        (void)soundLoad(channel, path);
    }
}

void cmd_sd_play(CommandArgs a)
{
    setCommandName("sd_play");
    if (!argsCounted(a, 6))
        return;
    const int channel = channelArg(a, 1);
    // While fast-forwarding sd_play does nothing at all, not even recording volume or pan.
    if (channel < 0 || fastForwarding())
        return;
    // Volume and pan are set with no fade before soundPlay, which takes argument 2 as the fade-in
    // time and arguments 5 and 6 as the loop count and start frame.
    soundSetVolume(channel, g_ctx.getInt(a, 3), 0);
    soundSetPan(channel, g_ctx.getInt(a, 4), 0);
    soundPlay(channel, g_ctx.getInt(a, 2), g_ctx.getInt(a, 5), g_ctx.getInt(a, 6));
}

void cmd_sd_pause(CommandArgs a)
{
    setCommandName("sd_pause");
    if (!argsCounted(a, 2))
        return;
    const int channel = channelArg(a, 1);
    if (channel >= 0)
        soundPause(channel, g_ctx.getInt(a, 2) != 0);
}

void cmd_sd_stop(CommandArgs a)
{
    setCommandName("sd_stop");
    if (!argsCounted(a, 3))
        return;
    const int channel = channelArg(a, 1);
    if (channel >= 0)
        soundStopCommand(channel, g_ctx.getInt(a, 2), g_ctx.getInt(a, 3));
}

void cmd_sd_volume(CommandArgs a)
{
    setCommandName("sd_volume");
    if (!argsCounted(a, 3))
        return;
    const int channel = channelArg(a, 1);
    if (channel < 0)
        return;
    // Fast-forwarding only records the volume; nothing is loaded or faded.
    if (fastForwarding())
        soundStoreVolume(channel, g_ctx.getInt(a, 2));
    else
        soundSetVolume(channel, g_ctx.getInt(a, 2), g_ctx.getInt(a, 3));
}

void cmd_sd_volume2(CommandArgs a)
{
    setCommandName("sd_volume2");
    if (!argsCounted(a, 3))
        return;
    const int channel = channelArg(a, 1);
    if (channel >= 0)
        soundSetVolume2(channel, g_ctx.getInt(a, 2), fastForwarding() ? 0 : g_ctx.getInt(a, 3));
}

void cmd_sd_panpot(CommandArgs a)
{
    setCommandName("sd_panpot");
    if (!argsCounted(a, 3))
        return;
    const int channel = channelArg(a, 1);
    if (channel < 0)
        return;
    if (fastForwarding())
        soundStorePan(channel, g_ctx.getInt(a, 2));
    else
        soundSetPan(channel, g_ctx.getInt(a, 2), g_ctx.getInt(a, 3));
}

void cmd_sd_status(CommandArgs a)
{
    channelQuery(a, "sd_status", [](int channel) { return int64_t(soundStatus(channel)); });
}

void cmd_sd_getFile(CommandArgs a)
{
    setCommandName("sd_getFile");
    if (!argsCounted(a, 1, 1))
        return;
    const int channel = channelArg(a, 1);
    if (channel < 0)
        return;
    (void)soundStatus(channel); // forgets the file of a sound that has played out
    setResultText(a, 2, soundChannel(channel)->file);
}

void cmd_sd_seekTime(CommandArgs a)
{
    setCommandName("sd_seekTime");
    if (!argsCounted(a, 2))
        return;
    const int channel = channelArg(a, 1);
    // A seek is ignored while a command is scheduled on the channel.
    if (channel < 0 || soundScheduled(channel))
        return;
    const int64_t ms = g_ctx.getInt(a, 2);
    // Integer arithmetic truncates: 1234 ms at 44100 Hz gives 54419400 / 1000 = 54419 frames.
    soundSeek(channel, ms * soundChannel(channel)->sampleRate / 1000);
}

void cmd_sd_seekSample(CommandArgs a)
{
    setCommandName("sd_seekSample");
    if (!argsCounted(a, 2))
        return;
    const int channel = channelArg(a, 1);
    if (channel >= 0 && !soundScheduled(channel))
        soundSeek(channel, g_ctx.getInt(a, 2));
}

void cmd_sd_nowTime(CommandArgs a)
{
    channelQuery(a, "sd_nowTime",
                 [](int channel) { return soundFramesToMs(channel, soundNowFrame(channel)); });
}

void cmd_sd_nowSample(CommandArgs a) { channelQuery(a, "sd_nowSample", soundNowFrame); }

void cmd_sd_totalTime(CommandArgs a)
{
    channelQuery(a, "sd_totalTime",
                 [](int channel) { return soundFramesToMs(channel, soundTotalFrames(channel)); });
}

void cmd_sd_totalSample(CommandArgs a) { channelQuery(a, "sd_totalSample", soundTotalFrames); }

void cmd_sd_loopTime(CommandArgs a) { setLoop(a, "sd_loopTime", true); }

void cmd_sd_loopSample(CommandArgs a) { setLoop(a, "sd_loopSample", false); }
