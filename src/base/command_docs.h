#pragma once
// What each command takes and does, for authors: the command reference (docs/commands.md)
// is generated from this table and the command list by tools/gen_command_reference.py, and
// the author notes quote the argument list when a count is wrong.
//
//   DOC(name, arguments as written in a script, what it does in one line)
//
// The argument list is also read by tsuzuri-lint to check argument counts, so it follows a
// small grammar: arguments are separated by commas, the ones in [brackets] may be left out,
// an argument written with "..." may repeat, and (parentheses) hold notes that are not
// arguments. "" means the command takes none. %name and $name receive a result.

#include <string_view>

// clang-format off
#define TSZ_COMMAND_DOCS(DOC) \
    DOC(console, "flag", "opens or closes a console window for print output") \
    DOC(print, "[value, ...]", "writes its values to standard output, texts as they are, without separators or a newline") \
    DOC(error, "message [, show]", "reports a message of the script's own (show 0: to standard output only)") \
    DOC(confirm, "message, %answer", "asks a yes/no question in a box; %answer receives 1 for yes, 0 for no") \
    DOC(inform, "message", "shows a message in an information box") \
    DOC(end, "", "ends the game") \
    DOC(count, "text, character, %count", "counts the occurrences of a character in a text") \
    DOC(regexp_create, "", "") \
    DOC(regexp_count, "text, expression, %count", "") \
    DOC(regexp_replace, "text, expression, $out", "") \
    DOC(regexp_trans, "text, expression, $out", "") \
    DOC(getParentFolderName, "path, $out", "") \
    DOC(getBaseName, "path, $out", "") \
    DOC(getExtensionName, "path, $out", "") \
    DOC(getFileName, "path, $out", "") \
    DOC(existFile, "path, %found", "stores 1 when a file exists (in an archive or the game folder), else 0") \
    DOC(copyFile, "source, destination, %ok", "copies a file") \
    DOC(moveFile, "source, destination, %ok", "moves or renames a file") \
    DOC(deleteFile, "path, %ok", "deletes a file") \
    DOC(getLocalTime, "%year, %month, %day, %hour, %minute, %second", "stores the date and time into six variables") \
    DOC(getWeek, "year, month, day, %weekday", "") \
    DOC(loadLibrary, "name", "") \
    DOC(freeLibrary, "name", "") \
    DOC(int, "name [= value], ...", "declares named integer variables, optionally with values: int score = 0, lives = 3") \
    DOC(string, "name [= value], ...", "declares named string variables, optionally with values: string name = \"Aoi\"") \
    DOC(variableExist, "%result, name", "stores 1 when the named variable exists") \
    DOC(variableErase, "name", "removes a named variable") \
    DOC(cal, "%variable = expression, ...", "assigns: cal %score += 10, $name = \"Aoi\" (=, +=, -=, *=, /=, %=, &=, |=, ^=, <<=, >>=)") \
    DOC(rand, "%out, min, max", "stores a random integer into a variable") \
    DOC(itos16, "$out, value", "") \
    DOC(len, "%out, text", "stores the byte length of a text") \
    DOC(mid, "$out, text, start, count", "stores a part of a text (by bytes)") \
    DOC(upper, "$variable", "stores a text in upper case") \
    DOC(lower, "$variable", "stores a text in lower case") \
    DOC(kana, "$variable, modes", "") \
    DOC(match, "text, character, %position", "") \
    DOC(split, "text, separator [, outputs ...]", "splits a text at a separator into variables") \
    DOC(regexp_match, "text, expression, %position [, %length [, $match]]", "") \
    DOC(regexp_split, "text, expression [, outputs ...]", "") \
    DOC(loadFile, "path, $out", "") \
    DOC(saveFile, "path, text", "") \
    DOC(setFileList, "folder, filter, flags, %count", "") \
    DOC(getFileList, "$out, index", "") \
    DOC(loadText, "path, %lines", "") \
    DOC(saveText, "path", "") \
    DOC(getText, "$out, line [, keep]", "") \
    DOC(setText, "line, text [, terminated]", "") \
    DOC(insertText, "line, text [, terminated]", "") \
    DOC(addText, "text, terminated-before, terminated", "") \
    DOC(sortText, "first, last, flags", "") \
    DOC(clearText, "", "") \
    DOC(if, "(condition) command ...", "runs the rest of its line when the condition in parentheses is not 0") \
    DOC(elseif, "(condition) command ...", "after an if that was not taken: runs the rest of its line when its condition holds") \
    DOC(else, "command ...", "after an if (and elseifs) that were not taken: runs the rest of its line") \
    DOC(for, "%variable, start, end [, step]", "loops: for %i, 1, 10 [, step] ... next") \
    DOC(next, "", "ends the body of the innermost for loop") \
    DOC(break, "", "leaves the innermost for loop") \
    DOC(continue, "", "goes on with the next round of the innermost for loop") \
    DOC(goto, "*label", "continues at a label: goto *chapter2") \
    DOC(gosub, "*label", "calls a label as a subroutine; return comes back after the call") \
    DOC(return, "[*label]", "returns from a subroutine (or, given a label, continues there)") \
    DOC(defsub, "name", "makes a label callable by its name, like a command: defsub greet ... greet \"Aoi\"") \
    DOC(undefsub, "name", "removes a name declared with defsub") \
    DOC(getParam, "%variable or $variable [= default], ...", "binds the arguments of the current subroutine call to variables") \
    DOC(labelExist, "%result, *label", "stores 1 when a label exists, else 0") \
    DOC(funcLua, "name, result kind", "declares a Lua function as a command; the second argument is its result kind: 0 none, 1 an integer, 2 a string (stored into the last argument)") \
    DOC(funcSqu, "name, result kind", "declares a Squirrel function as a command; the second argument is its result kind as for funcLua") \
    DOC(getTag, "$variable [, $variable ...]", "") \
    DOC(n, "", "a line break inside a text line: [n]") \
    DOC(i, "column", "") \
    DOC(setMessCreate, "textCapacity, rubyCapacity", "creates the message window's text area with its size in pixels") \
    DOC(setMessLine, "lineEndWait, paragraphEndWait", "") \
    DOC(setMessIndent, "bracketIndent, alwaysIndent", "") \
    DOC(setMessXY, "x, y", "places the message window's text") \
    DOC(setMessSXY, "dx, dy", "") \
    DOC(setMessWH, "widthChars, maxLines, fontSize, lineHeight, charSpacing, lineGap", "sets the characters per row, the rows, the character size and spacing") \
    DOC(setMessLog, "width, lines, fontSize, lineHeight, charSpacing, lineGap", "") \
    DOC(setMessSpeed, "cur, def", "sets the milliseconds per revealed character") \
    DOC(getMessSpeed, "%speed", "") \
    DOC(getMessLast, "%x, %y", "") \
    DOC(setAutoWait, "cur, def", "") \
    DOC(getAutoWait, "%wait", "") \
    DOC(formatMess, "", "") \
    DOC(clearMess, "flag", "clears the message window") \
    DOC(clearMess2, "flag", "") \
    DOC(resetMess, "", "") \
    DOC(addFontFile, "path", "") \
    DOC(setFontFile, "cur, def", "") \
    DOC(getFontFile, "$face", "") \
    DOC(setFontStyle, "cur, def", "sets the face, size and style of the message window's font") \
    DOC(getFontStyle, "%style", "") \
    DOC(setFontColor, "cur, def", "sets the text colour of the message window") \
    DOC(setFontColor2, "cur, def", "") \
    DOC(setFontColor3, "cur, def", "") \
    DOC(getFontListNum, "filter, %count", "") \
    DOC(getFontListStr, "index, $name", "") \
    DOC(preMessGosub, "*label", "names the subroutine that runs before each new message (the speaker's name)") \
    DOC(sufMessGosub, "*label", "names the subroutine that runs at every @ and \\ in the text: it reveals the text and waits for the player") \
    DOC(formatMessDraw, "", "") \
    DOC(setMessDraw, "%going", "reveals the message text frame by frame, inside the sufMessGosub subroutine") \
    DOC(endMessDraw, "", "") \
    DOC(getAlreadyReadFlag, "%a, %b", "") \
    DOC(getAlreadyRead, "%read", "") \
    DOC(getPage, "%page", "") \
    DOC(setWindowVisible, "bits", "shows or hides the message window") \
    DOC(getWindowVisible, "%bits", "") \
    DOC(setAuto, "mode, %result", "turns auto mode on (1) or off (0)") \
    DOC(setSkip, "mode, %result", "turns skip mode on (1) or off (0)") \
    DOC(fileJump, "script, line", "fast-forwards to a line of a script") \
    DOC(setJump, "", "") \
    DOC(stopMode, "%result", "") \
    DOC(getMode, "%mode", "") \
    DOC(getSkip, "%skip", "") \
    DOC(setLog, "text, rows, append", "") \
    DOC(getLog, "n, $text", "") \
    DOC(getLogLine, "n, %rows", "") \
    DOC(getSaveLog, "n, %flag", "") \
    DOC(setSaveFlag, "value", "") \
    DOC(setTagLog, "name", "") \
    DOC(getTagLog, "n, $name", "") \
    DOC(getImgLog, "sprite, n", "") \
    DOC(getLogCount, "%count", "") \
    DOC(getGameName, "$name", "") \
    DOC(setWindowText, "text", "") \
    DOC(getScreenRate, "%percent", "") \
    DOC(getScreenWidth, "%width", "") \
    DOC(getScreenHeight, "%height", "") \
    DOC(setWallPaper, "path", "") \
    DOC(getWallPaper, "$path", "") \
    DOC(setCursor, "path", "") \
    DOC(getCursor, "$path", "") \
    DOC(setConfirmDialog, "flag, index", "") \
    DOC(getConfirmDialog, "index, %flag", "") \
    DOC(setMultiSample, "level", "") \
    DOC(getMultiSample, "%level", "") \
    DOC(setFullScreen, "flag", "") \
    DOC(getFullScreen, "%flag", "") \
    DOC(setScreenAspect, "flag", "") \
    DOC(getScreenAspect, "%flag", "") \
    DOC(getScreenAspect2, "%allowed", "") \
    DOC(setEffectSkip, "bits", "") \
    DOC(getEffectSkip, "%bits", "") \
    DOC(setEffectCancel, "flag", "") \
    DOC(getEffectCancel, "%flag", "") \
    DOC(setPointWait, "characters", "") \
    DOC(getPointWait, "%characters", "") \
    DOC(setWindowAlpha, "value", "") \
    DOC(getWindowAlpha, "%value", "") \
    DOC(setMessageClick, "flag", "") \
    DOC(getMessageClick, "%flag", "") \
    DOC(setMessageFade, "flag", "") \
    DOC(getMessageFade, "%flag", "") \
    DOC(setAlreadyReadSkip, "flag", "") \
    DOC(getAlreadyReadSkip, "%flag", "") \
    DOC(setAlreadyReadAutoSkip, "flag", "") \
    DOC(getAlreadyReadAutoSkip, "%value", "") \
    DOC(setAlreadyReadMoment, "flag", "") \
    DOC(getAlreadyReadMoment, "%flag", "") \
    DOC(setSelectAutoMode, "flag", "") \
    DOC(getSelectAutoMode, "%flag", "") \
    DOC(setSelectSkipMode, "flag", "") \
    DOC(getSelectSkipMode, "%flag", "") \
    DOC(setMasterVolume, "volume", "") \
    DOC(getMasterVolume, "%volume", "") \
    DOC(setMasterMute, "flag", "") \
    DOC(getMasterMute, "%flag", "") \
    DOC(setBgmVolume, "volume", "") \
    DOC(getBgmVolume, "%volume", "") \
    DOC(setBgmMute, "flag", "") \
    DOC(getBgmMute, "%flag", "") \
    DOC(setSeVolume, "volume", "") \
    DOC(getSeVolume, "%volume", "") \
    DOC(setSeMute, "flag", "") \
    DOC(getSeMute, "%flag", "") \
    DOC(setSysSeVolume, "volume", "") \
    DOC(getSysSeVolume, "%volume", "") \
    DOC(setSysSeMute, "flag", "") \
    DOC(getSysSeMute, "%flag", "") \
    DOC(setVoVolume, "volume", "") \
    DOC(getVoVolume, "%volume", "") \
    DOC(setVoMute, "flag", "") \
    DOC(getVoMute, "%flag", "") \
    DOC(setSysVoVolume, "volume", "") \
    DOC(getSysVoVolume, "%volume", "") \
    DOC(setSysVoMute, "flag", "") \
    DOC(getSysVoMute, "%flag", "") \
    DOC(setVoiceCancel, "flag", "") \
    DOC(getVoiceCancel, "%flag", "") \
    DOC(setVoiceWait, "flag", "") \
    DOC(getVoiceWait, "%flag", "") \
    DOC(setBgmVolDown, "flag", "") \
    DOC(getBgmVolDown, "%flag", "") \
    DOC(setSeVolDown, "flag", "") \
    DOC(getSeVolDown, "%flag", "") \
    DOC(setBgmMinMax, "min, max", "") \
    DOC(saveSetting, "", "") \
    DOC(saveAlready, "", "") \
    DOC(makeSave, "", "") \
    DOC(clearSave, "", "") \
    DOC(pushSave, "append, label", "") \
    DOC(saveSave, "slot, compressed", "") \
    DOC(loadSave, "slot, compressed", "") \
    DOC(popSave, "n", "") \
    DOC(setSaveText, "text", "") \
    DOC(getSaveText, "$text", "") \
    DOC(loadSaveText, "slot, compressed, $text", "") \
    DOC(existSave, "slot, compressed, %found", "") \
    DOC(deleteSave, "slot, compressed, %result", "") \
    DOC(getSaveTime, "slot, compressed, $time", "") \
    DOC(getSaveNew, "first, last, compressed, %slot", "") \
    DOC(setSaveProtect, "slot, mode", "") \
    DOC(getSaveProtect, "slot, %flag", "") \
    DOC(setScreenShot, "width, height", "takes the picture that the next save slot keeps") \
    DOC(saveScreenShot, "path, format, depth, quality, option", "writes the stage as a picture file") \
    DOC(getCurrentDirectory, "$path", "") \
    DOC(loadSetting, "name1, name2", "reads the player's settings (setting.dat); runs before screen") \
    DOC(screen, "logical width, logical height, base image width, flags", "creates the window and the stage: logical width and height (the coordinates scripts use), the width of the artwork, flags (2: no start-up dialog); must run before anything is drawn") \
    DOC(findText, "", "") \
    DOC(setCursorPos, "x, y, speed", "") \
    DOC(isNetworkAlive, "%result", "") \
    DOC(fileDownload, "url, $body [, path]", "") \
    DOC(shellExecute, "file, parameters, %result", "") \
    DOC(setClipboard, "text", "") \
    DOC(getStartTime, "%ticks", "") \
    DOC(getTotalTime, "%seconds", "") \
    DOC(getTimer, "%ms", "stores the milliseconds since the game started") \
    DOC(timeGetTime, "%ticks", "") \
    DOC(sleep, "milliseconds", "waits the given milliseconds") \
    DOC(getCursorPos, "%x, %y", "stores the mouse position in stage coordinates") \
    DOC(getPushKey, "key code, %down", "stores whether a key (by its key code) is held down") \
    DOC(cacheClear, "", "") \
    DOC(lookahead_set, "command, substitution, kind", "") \
    DOC(lookahead_stop, "path", "") \
    DOC(lookahead, "", "") \
    DOC(lookahead2, "", "") \
    DOC(fresh, "", "redraws the whole stage") \
    DOC(draw, "", "shows every sprite change made since the last draw (commands only stage changes)") \
    DOC(draw2, "", "draws a frame when something is animating, otherwise sleeps 1 ms: the body of an interactive loop") \
    DOC(draw3, "", "") \
    DOC(effect, "kind, time, curve, rule image, vagueness, look-ahead", "") \
    DOC(existStretch, "name, %found", "") \
    DOC(setBtn, "button, sprite, flags", "makes a sprite a button with a number that eventWait and getBtn report") \
    DOC(setBtnRect, "button, left, right, top, bottom", "") \
    DOC(getBtn, "button, %sprite", "stores the number of the button under the mouse") \
    DOC(setBtnTool, "button, text", "") \
    DOC(eraseBtn, "sprite", "") \
    DOC(clearBtn, "", "removes every button") \
    DOC(getBtnNow, "%button", "") \
    DOC(setBtnNow, "button", "") \
    DOC(eventWait, "%a, %b, %c", "polls one input event into three variables without waiting; the loop around it calls draw2") \
    DOC(eventWaitPT, "%a, %b, %c", "") \
    DOC(eventWaitDD, "%a, %b, %c, $path", "") \
    DOC(eventWaitPD, "%a, %b, %c, $path", "") \
    DOC(setPosition, "value", "") \
    DOC(sp, "number, file name, flags, cellCode", "loads a picture into sprite number (0 to 999; smaller numbers are drawn in front)") \
    DOC(sp_cut, "number, file name, flags, cellCode, x, y, width, height", "") \
    DOC(sp_st, "number, file name, flags, canvas width, canvas height, crossfade time, delay", "") \
    DOC(sp_mask, "number, rule image, direction, progress, vagueness, x, y", "") \
    DOC(spg, "number, width, height, flags", "") \
    DOC(sp_g, "number, parent", "") \
    DOC(sp_d, "number", "deletes a sprite") \
    DOC(sp_dx, "first, last", "") \
    DOC(ssp_set, "face, size, style, colour1, colour2, colour3", "") \
    DOC(ssp, "number, text, flags", "") \
    DOC(ssp_reset, "number", "") \
    DOC(ssp_draw, "number, text, x, y", "") \
    DOC(logsp, "number, text, flags, rows", "") \
    DOC(logsp_reset, "number", "") \
    DOC(sp_b, "number, blend mode", "") \
    DOC(sp_o, "number, order", "sets where a sprite's anchor lies within its picture") \
    DOC(sp_cxy, "number, anchorX, anchorY", "") \
    DOC(sp_x, "number, x", "sets a sprite's x (its anchor's position)") \
    DOC(sp_y, "number, y", "sets a sprite's y (its anchor's position)") \
    DOC(sp_xy, "number, x, y", "places a sprite: x, y is where its anchor goes (by default the picture's centre)") \
    DOC(sp_a, "number, alpha", "sets a sprite's opacity, 0 (invisible) to 255") \
    DOC(sp_w, "number, percent", "sets a sprite's horizontal scale") \
    DOC(sp_h, "number, percent", "sets a sprite's vertical scale") \
    DOC(sp_wh, "number, width percent, height percent", "") \
    DOC(sp_rx, "number, degrees", "") \
    DOC(sp_ry, "number, degrees", "") \
    DOC(sp_rz, "number, degrees", "rotates a sprite in the picture plane") \
    DOC(sp_rxyz, "number, rx, ry, rz", "") \
    DOC(sp_l, "number, cell", "") \
    DOC(sp_c, "number, operation, colour", "") \
    DOC(sp_ref, "number", "commits one sprite's staged changes at once") \
    DOC(sp_exist, "number, %result", "stores 2 for a sprite with a picture, 1 for one about to be deleted, 0 for none") \
    DOC(sp_gixy, "number, %x, %y", "") \
    DOC(sp_giwh, "number, %width, %height", "") \
    DOC(sp_gsz, "number, %width, %height", "") \
    DOC(sp_gxy, "number, ax, ay, %x, %y", "") \
    DOC(sp_ga, "number, %alpha", "") \
    DOC(sp_gwh, "number, %width, %height", "") \
    DOC(sp_go, "number, %order", "") \
    DOC(sp_gcl, "number, %cellCode", "") \
    DOC(sp_gn, "number, $name", "") \
    DOC(sp_neg, "number, on", "") \
    DOC(sp_gray, "number, on", "") \
    DOC(sp_rot, "number, kind", "") \
    DOC(sp_bc, "number, brightness, contrast", "") \
    DOC(sp_color, "number, r, g, b", "") \
    DOC(sp_hsl, "number, hue, saturation, lightness", "") \
    DOC(sp_blur, "number, first, second", "") \
    DOC(sp_mosaic, "number, width, height", "") \
    DOC(sp_reload, "number", "") \
    DOC(sp_ani, "number, file, flags, plays, loader, parameter, delay", "") \
    DOC(sp_ax, "number, x, time, ease, flags", "animates a sprite's x over a time with an easing curve") \
    DOC(sp_ay, "number, y, time, ease, flags", "animates a sprite's y over a time with an easing curve") \
    DOC(sp_axy, "number, x, y, time, ease, flags", "animates a sprite's position over a time with an easing curve") \
    DOC(sp_aa, "number, alpha (& 255), time, ease, flags", "animates a sprite's opacity over a time with an easing curve") \
    DOC(sp_axya, "number, x, y, alpha, time, ease, flags", "") \
    DOC(sp_aw, "number, width percent, time, ease, flags", "") \
    DOC(sp_ah, "number, height percent, time, ease, flags", "") \
    DOC(sp_awh, "number, width percent, height percent, time, ease, flags", "") \
    DOC(sp_arx, "number, degrees, time, ease, flags", "") \
    DOC(sp_ary, "number, degrees, time, ease, flags", "") \
    DOC(sp_arz, "number, degrees, time, ease, flags", "") \
    DOC(sp_arxyz, "number, rx, ry, rz, time, ease, flags", "") \
    DOC(sp_al, "number, cell, time, ease, flags", "") \
    DOC(sp_ac, "number, colour, time, ease, flags", "") \
    DOC(sp_am, "number, direction, progress, time, ease, flags", "") \
    DOC(sp_ae, "number", "") \
    DOC(sp_aex, "number", "") \
    DOC(sp_aey, "number", "") \
    DOC(sp_aexy, "number", "") \
    DOC(sp_aew, "number", "") \
    DOC(sp_aeh, "number", "") \
    DOC(sp_aewh, "number", "") \
    DOC(sp_aerx, "number", "") \
    DOC(sp_aery, "number", "") \
    DOC(sp_aerz, "number", "") \
    DOC(sp_aerxyz, "number", "") \
    DOC(sp_aea, "number", "") \
    DOC(sp_ael, "number", "") \
    DOC(sp_aec, "number", "") \
    DOC(sp_aem, "number", "") \
    DOC(sp_aes, "number", "") \
    DOC(sp_alv, "first, last, %animating", "") \
    DOC(sp_qx, "number, amplitude, period, count, ease, shape, delay", "") \
    DOC(sp_qy, "number, amplitude, period, count, ease, shape, delay", "") \
    DOC(sc_qx, "flags, amplitude, period, count, ease, shape, delay", "shakes the whole stage horizontally") \
    DOC(sc_qy, "flags, amplitude, period, count, ease, shape, delay", "shakes the whole stage vertically") \
    DOC(sc_x, "x, time, ease, delay", "") \
    DOC(sc_y, "y, time, ease, delay", "") \
    DOC(sc_xy, "x, y, time, ease, delay", "") \
    DOC(sc_w, "percent, time, ease, delay", "") \
    DOC(sc_h, "percent, time, ease, delay", "") \
    DOC(sc_wh, "width percent, height percent, time, ease, delay", "") \
    DOC(sc_mb, "on, strength", "") \
    DOC(sd_create, "", "") \
    DOC(sd, "channel, path, fade-in, delay, volume, pan, loops, start [, %result]", "") \
    DOC(sd_load, "channel, path", "") \
    DOC(sd_play, "channel, fade-in, volume, pan, loops, start", "") \
    DOC(sd_pause, "channel, flag", "") \
    DOC(sd_stop, "channel, fade-out, delay", "") \
    DOC(sd_volume, "channel, volume, fade", "") \
    DOC(sd_volume2, "channel, volume, fade", "") \
    DOC(sd_panpot, "channel, pan, fade", "") \
    DOC(sd_status, "channel, %status", "") \
    DOC(sd_getFile, "channel, $path", "") \
    DOC(sd_seekTime, "channel, milliseconds", "") \
    DOC(sd_nowTime, "channel, %ms", "") \
    DOC(sd_totalTime, "channel, %ms", "") \
    DOC(sd_loopTime, "channel, start, loop point, loop end", "") \
    DOC(sd_seekSample, "channel, samples", "") \
    DOC(sd_nowSample, "channel, %samples", "") \
    DOC(sd_totalSample, "channel, %samples", "") \
    DOC(sd_loopSample, "channel, start, loop point, loop end", "") \
    DOC(existFile2, "path, %found", "") \
    DOC(getWin64, "%result", "") \
    DOC(getArg, "index, $argument", "") \
    DOC(executeUnity, "path, arguments, %result", "") \
    DOC(liveUnity, "%running", "") \
    DOC(releaseUnity, "%exitCode", "") \
    DOC(loadLua, "file", "loads and runs a Lua file (from an archive or the game folder)") \
    DOC(loadSqu, "file", "loads and runs a Squirrel file") \
    DOC(newScriptInteger, "name, value", "declares a named integer variable of the scenario (Lua, Squirrel)") \
    DOC(newScriptString, "name, value", "declares a named string variable of the scenario (Lua, Squirrel)") \
    DOC(setScriptInteger, "name, value", "sets a scenario integer variable by name (Lua, Squirrel)") \
    DOC(getScriptInteger, "name", "returns a scenario integer variable by name (Lua, Squirrel)") \
    DOC(setScriptString, "name, value", "sets a scenario string variable by name (Lua, Squirrel)") \
    DOC(getScriptString, "name", "returns a scenario string variable by name (Lua, Squirrel)")
// clang-format on

struct CommandDoc {
    const char *name;
    const char *arguments;
    const char *description;
};

// The entry of a command, nullptr when the table has none.
const CommandDoc *commandDoc(std::string_view name);

// How many arguments a script line may pass, read from an argument list as written above;
// most is -1 when the count has no upper bound.
struct ArgumentRange {
    int least = 0;
    int most = 0;
};
ArgumentRange commandArgumentRange(std::string_view arguments);
