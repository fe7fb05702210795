#pragma once
// What each command takes and does, for authors: the command reference (docs/commands.md)
// is generated from this table and the command list by tools/gen_command_reference.py, and
// the author notes quote the argument list when a count is wrong.
//
//   DOC(name, "arguments as written in a script", "what it does, in one line" or "")

#include <string_view>

// clang-format off
#define TSZ_COMMAND_DOCS(DOC) \
    DOC(console, "flag", "opens or closes a console window for print output") \
    DOC(print, "value, ...", "writes its values to standard output, texts as they are, without separators or a newline") \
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
    DOC(cal, "%variable = expression, ...", "assigns: cal %score += 10, $name = \"Aoi\" (=, +=, -=, *=, /=, %=, &=, |=, ^=, <<=, >>=)") \
    DOC(rand, "%out, min, max", "stores a random integer into a variable") \
    DOC(itos16, "$out, value", "") \
    DOC(len, "%out, text", "stores the byte length of a text") \
    DOC(mid, "$out, text, start, count", "stores a part of a text (by bytes)") \
    DOC(kana, "$var, modes", "") \
    DOC(match, "text, character, %position", "") \
    DOC(split, "text, separator, outputs ...", "splits a text at a separator into variables") \
    DOC(regexp_match, "text, expression, %position [, %length [, $match]]", "") \
    DOC(regexp_split, "text, expression, outputs ...", "") \
    DOC(loadFile, "path, $out", "") \
    DOC(saveFile, "path, text", "") \
    DOC(setFileList, "folder, filter, flags, %count", "") \
    DOC(getFileList, "$out, index", "") \
    DOC(loadText, "path, %lines", "") \
    DOC(saveText, "path", "") \
    DOC(getText, "$out, line [, keep]", "") \
    DOC(setText, "line, text [, terminated]", "") \
    DOC(insertText, "line, text [, terminated]", "") \
    DOC(addText, "text, terminated-before?, terminated", "") \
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
    DOC(getTag, "variable names", "") \
    DOC(n, "", "a line break inside a text line: [n]") \
    DOC(i, "value", "") \
    DOC(setMessCreate, "textCapacity, rubyCapacity", "creates the message window's text area with its size in pixels") \
    DOC(setMessLine, "lineEndWait, paragraphEndWait", "") \
    DOC(setMessIndent, "bracketIndent, alwaysIndent", "") \
    DOC(setMessXY, "x, y", "places the message window's text") \
    DOC(setMessSXY, "dx, dy", "") \
    DOC(setMessWH, "widthChars, maxLines, fontSize, lineHeight, charSpacing, lineGap", "sets the characters per row, the rows, the character size and spacing") \
    DOC(setMessLog, "width, lines, fontSize, lineHeight, charSpacing, lineGap", "") \
    DOC(setMessSpeed, "cur, def", "sets the milliseconds per revealed character") \
    DOC(getMessSpeed, "", "") \
    DOC(getMessLast, "", "") \
    DOC(setAutoWait, "cur, def", "") \
    DOC(getAutoWait, "", "") \
    DOC(formatMess, "", "") \
    DOC(clearMess, "flag", "clears the message window") \
    DOC(clearMess2, "flag", "") \
    DOC(resetMess, "", "") \
    DOC(addFontFile, "path", "") \
    DOC(setFontFile, "cur, def", "") \
    DOC(getFontFile, "", "") \
    DOC(setFontStyle, "cur, def", "sets the face, size and style of the message window's font") \
    DOC(getFontStyle, "", "") \
    DOC(getFontListNum, "filter", "") \
    DOC(getFontListStr, "index", "") \
    DOC(preMessGosub, "label", "names the subroutine that runs before each new message (the speaker's name)") \
    DOC(sufMessGosub, "label", "names the subroutine that runs at every @ and \\ in the text: it reveals the text and waits for the player") \
    DOC(formatMessDraw, "", "") \
    DOC(setMessDraw, "", "reveals the message text frame by frame, inside the sufMessGosub subroutine") \
    DOC(endMessDraw, "", "") \
    DOC(getAlreadyReadFlag, "", "") \
    DOC(getAlreadyRead, "", "") \
    DOC(getPage, "", "") \
    DOC(setWindowVisible, "bits", "shows or hides the message window") \
    DOC(getWindowVisible, "", "") \
    DOC(setAuto, "mode", "turns auto mode on (1) or off (0)") \
    DOC(setSkip, "mode", "turns skip mode on (1) or off (0)") \
    DOC(fileJump, "", "fast-forwards to a line of a script") \
    DOC(stopMode, "", "") \
    DOC(getMode, "", "") \
    DOC(getSkip, "", "") \
    DOC(setLog, "text, rows, append", "") \
    DOC(getLog, "n", "") \
    DOC(getLogLine, "n", "") \
    DOC(getSaveLog, "n", "") \
    DOC(setSaveFlag, "value", "") \
    DOC(setTagLog, "name", "") \
    DOC(getTagLog, "n", "") \
    DOC(getImgLog, "sprite, n", "") \
    DOC(getLogCount, "", "") \
    DOC(getGameName, "", "") \
    DOC(setWindowText, "text", "") \
    DOC(getScreenRate, "", "") \
    DOC(getScreenWidth, "", "") \
    DOC(getScreenHeight, "", "") \
    DOC(setConfirmDialog, "flag, index", "") \
    DOC(getConfirmDialog, "index", "") \
    DOC(getScreenAspect2, "", "") \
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
    DOC(getSaveText, "", "") \
    DOC(loadSaveText, "slot, compressed", "") \
    DOC(existSave, "slot, compressed", "") \
    DOC(deleteSave, "slot, compressed", "") \
    DOC(getSaveTime, "slot, compressed", "") \
    DOC(getSaveNew, "first, last, compressed", "") \
    DOC(setSaveProtect, "slot, mode", "") \
    DOC(getSaveProtect, "slot", "") \
    DOC(setScreenShot, "width, height", "takes the picture that the next save slot keeps") \
    DOC(getCurrentDirectory, "", "") \
    DOC(loadSetting, "name1, name2", "reads the player's settings (setting.dat); runs before screen") \
    DOC(screen, "logical width, logical height, base image width, flags", "creates the window and the stage: logical width and height (the coordinates scripts use), the width of the artwork, flags (2: no start-up dialog); must run before anything is drawn") \
    DOC(findText, "", "opens the find dialog in the window; each search is reported by the event waits as (263, code, 0) with the text in argument 4 (code: 8 find next, + 1 downward, + 4 match case)") \
    DOC(setCursorPos, "x, y, speed", "") \
    DOC(isNetworkAlive, "integer var", "") \
    DOC(fileDownload, "URL text, string var", "") \
    DOC(shellExecute, "file text, parameter text, integer var", "") \
    DOC(setClipboard, "text", "") \
    DOC(getStartTime, "", "") \
    DOC(getTotalTime, "", "") \
    DOC(getTimer, "", "stores the milliseconds since the game started") \
    DOC(timeGetTime, "", "") \
    DOC(sleep, "milliseconds", "waits the given milliseconds") \
    DOC(getCursorPos, "var x, var y", "stores the mouse position in stage coordinates") \
    DOC(getPushKey, "virtual-key code (& 255), var", "stores whether a key (by its key code) is held down") \
    DOC(cacheClear, "none", "") \
    DOC(lookahead_set, "command name (string), substitution (string), kind (integer)", "") \
    DOC(lookahead_stop, "path (string)", "") \
    DOC(lookahead, "none", "") \
    DOC(lookahead2, "none", "") \
    DOC(fresh, "", "redraws the whole stage") \
    DOC(draw, "", "shows every sprite change made since the last draw (commands only stage changes)") \
    DOC(draw2, "", "draws a frame when something is animating, otherwise sleeps 1 ms: the body of an interactive loop") \
    DOC(draw3, "", "") \
    DOC(setBtn, "button, sprite, flags", "makes a sprite a button with a number that eventWait and getBtn report") \
    DOC(setBtnRect, "button, left, right, top, bottom", "") \
    DOC(getBtn, "button, var", "stores the number of the button under the mouse") \
    DOC(setBtnTool, "button, text", "") \
    DOC(eraseBtn, "sprite", "") \
    DOC(clearBtn, "", "removes every button") \
    DOC(getBtnNow, "var", "") \
    DOC(setBtnNow, "button", "") \
    DOC(eventWait, "var a, var b, var c", "polls one input event into three variables without waiting; the loop around it calls draw2") \
    DOC(eventWaitPT, "var a, var b, var c", "") \
    DOC(eventWaitDD, "as eventWait, var string", "") \
    DOC(eventWaitPD, "14", "") \
    DOC(setPosition, "value", "") \
    DOC(sp, "number, file name, flags, cellCode", "loads a picture into sprite number (0 to 999; smaller numbers are drawn in front)") \
    DOC(sp_cut, "number, file name, flags, cellCode, x, y, width, height", "") \
    DOC(sp_st, "number, file name, flags, canvas width, canvas height, crossfade time (ms), delay (ms)", "") \
    DOC(spg, "number, width, height, flags", "") \
    DOC(sp_g, "number, parent number", "") \
    DOC(sp_d, "number", "deletes a sprite") \
    DOC(sp_dx, "first number, last number", "") \
    DOC(ssp_set, "font face, size, style, three colour values", "") \
    DOC(ssp, "number, text, flags", "") \
    DOC(ssp_reset, "number", "") \
    DOC(ssp_draw, "number, text, x, y", "") \
    DOC(logsp, "number, text, flags, line count", "") \
    DOC(logsp_reset, "number", "") \
    DOC(sp_b, "number, blend mode (08)", "") \
    DOC(sp_o, "number, order", "sets where a sprite's anchor lies within its picture") \
    DOC(sp_cxy, "number, anchorX, anchorY", "") \
    DOC(sp_x, "", "sets a sprite's x (its anchor's position)") \
    DOC(sp_y, "", "sets a sprite's y (its anchor's position)") \
    DOC(sp_xy, "number, x, y", "places a sprite: x, y is where its anchor goes (by default the picture's centre)") \
    DOC(sp_a, "number, alpha", "sets a sprite's opacity, 0 (invisible) to 255") \
    DOC(sp_wh, "number, width percent, height percent", "") \
    DOC(sp_rxyz, "number, rx, ry, rz", "") \
    DOC(sp_l, "number, cell index", "") \
    DOC(sp_c, "number, colour operation, colour (ARGB)", "") \
    DOC(sp_ref, "number", "commits one sprite's staged changes at once") \
    DOC(sp_exist, "number, %result", "stores 2 for a sprite with a picture, 1 for one about to be deleted, 0 for none") \
    DOC(sp_gixy, "number, var, var", "") \
    DOC(sp_giwh, "number, var, var", "") \
    DOC(sp_gsz, "number, var, var", "") \
    DOC(sp_gxy, "number, ax, ay, var x, var y", "") \
    DOC(sp_ga, "number, var", "") \
    DOC(sp_gwh, "number, var, var", "") \
    DOC(sp_go, "number, var", "") \
    DOC(sp_gcl, "number, var", "") \
    DOC(sp_gn, "number, var (string)", "") \
    DOC(sp_neg, "number, on", "") \
    DOC(sp_gray, "number, on", "") \
    DOC(sp_rot, "number, kind (03)", "") \
    DOC(sp_bc, "number, brightness, contrast", "") \
    DOC(sp_color, "number, r, g, b", "") \
    DOC(sp_hsl, "number, hue, saturation, lightness", "") \
    DOC(sp_blur, "number, first, second", "") \
    DOC(sp_mosaic, "number, width, height", "") \
    DOC(sp_reload, "number", "") \
    DOC(sp_ani, "number, file, flags, plays, loader type (02), decoder parameter, delay (ms)", "") \
    DOC(sp_ax, "number, x, time, ease, flags", "animates a sprite's x over a time with an easing curve") \
    DOC(sp_ay, "number, y, time, ease, flags", "animates a sprite's y over a time with an easing curve") \
    DOC(sp_axy, "number, x, y, time, ease, flags", "animates a sprite's position over a time with an easing curve") \
    DOC(sp_aa, "number, alpha (& 255), time, ease, flags", "animates a sprite's opacity over a time with an easing curve") \
    DOC(sp_axya, "number, x, y, alpha (& 255), time (stored unchanged), ease, flags", "") \
    DOC(sp_aw, "number, width percent, time, ease, flags", "") \
    DOC(sp_ah, "number, height percent, time, ease, flags", "") \
    DOC(sp_awh, "number, width percent, height percent, time, ease, flags", "") \
    DOC(sp_arx, "number, degrees, time, ease, flags", "") \
    DOC(sp_ary, "number, degrees, time, ease, flags", "") \
    DOC(sp_arz, "number, degrees (stored negated), time, ease, flags", "") \
    DOC(sp_arxyz, "number, rx, ry, rz (stored negated), time (stored unchanged), ease, flags", "") \
    DOC(sp_al, "number, cell (& 255), time, ease, flags", "") \
    DOC(sp_ac, "number, colour (& 0xFFFFFF), time, ease, flags", "") \
    DOC(sp_am, "number, direction (& 255), progress (& 1023), time, ease, flags", "") \
    DOC(sp_alv, "first number, last number, var", "") \
    DOC(sp_qx, "sprite number, amplitude, period, count, ease, shape, delay", "") \
    DOC(sp_qy, "same", "") \
    DOC(sc_qx, "flags, amplitude, period, count, ease, shape, delay", "shakes the whole stage horizontally") \
    DOC(sc_qy, "same", "shakes the whole stage vertically") \
    DOC(sc_x, "x, time, ease, delay", "") \
    DOC(sc_y, "y, time, ease, delay", "") \
    DOC(sc_xy, "x, y, time, ease, delay", "") \
    DOC(sc_w, "zoom %, time, ease, delay", "") \
    DOC(sc_h, "zoom %, time, ease, delay", "") \
    DOC(sc_wh, "w %, h %, time, ease, delay", "") \
    DOC(sc_mb, "on, strength", "") \
    DOC(sd_create, "none", "") \
    DOC(sd, "channel, path, fade-in, delay, volume, pan, loop count, start", "") \
    DOC(sd_load, "channel, path", "") \
    DOC(sd_play, "channel, fade-in, volume, pan, loop count, start", "") \
    DOC(sd_pause, "channel, flag", "") \
    DOC(sd_stop, "channel, fade-out, delay", "") \
    DOC(sd_volume, "channel, volume, fade", "") \
    DOC(sd_volume2, "channel, volume2, fade", "") \
    DOC(sd_panpot, "channel, pan, fade", "") \
    DOC(sd_status, "channel", "") \
    DOC(sd_getFile, "channel", "") \
    DOC(sd_seekTime, "channel, milliseconds", "") \
    DOC(sd_nowTime, "channel", "") \
    DOC(sd_totalTime, "channel", "") \
    DOC(sd_loopTime, "channel, start, loop point, loop end (ms)", "") \
    DOC(sd_seekSample, "channel, samples", "") \
    DOC(sd_nowSample, "channel", "") \
    DOC(sd_totalSample, "channel", "") \
    DOC(sd_loopSample, "channel, start, loop point, loop end (samples)", "") \
    DOC(getWin64, "", "") \
    DOC(getArg, "index", "") \
    DOC(executeUnity, "path, extra arguments, integer var", "") \
    DOC(liveUnity, "integer var", "") \
    DOC(releaseUnity, "integer var", "") \
    DOC(loadLua, "\"file.lua\"", "loads and runs a Lua file (from an archive or the game folder)") \
    DOC(loadSqu, "\"file.nut\"", "loads and runs a Squirrel file") \
    DOC(variableExist, "name, value", "stores 1 when the named variable exists") \
    DOC(variableErase, "name, value", "removes a named variable") \
    DOC(upper, "name, value", "stores a text in upper case") \
    DOC(lower, "name, value", "stores a text in lower case") \
    DOC(sp_w, "name, value", "sets a sprite's horizontal scale") \
    DOC(sp_h, "name, value", "sets a sprite's vertical scale") \
    DOC(sp_rz, "name, value", "rotates a sprite in the picture plane") \
    DOC(saveScreenShot, "", "writes the stage as a picture file") \
    DOC(setFontColor, "", "sets the text colour of the message window") \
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
