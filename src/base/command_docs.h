/*
 * Holds the command reference as an X-macro. TSZ_COMMAND_DOCS expands the macro passed as DOC once
 * per command, with three arguments: the name as a bare token, the argument list as a script
 * writes it, and a one-line description. command_docs.cpp stringises each name into a CommandDoc
 * array that commandDoc searches. commandArgumentRange turns an argument-list string into least
 * and most counts. checkArgCount quotes an entry's list in its hint when a script call passes the
 * wrong number. Commas inside the string literals are text, not macro separators, so only the two
 * commas between the three arguments split an entry.
 */
#pragma once
// What each command takes and does, for authors: the command reference (docs/commands.md)
// is generated from this table and the command list by tools/gen_command_reference.py, and
// the author notes quote the argument list when a count is wrong. Every command has an entry.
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
    DOC(regexp_create, "", "loads the regular-expression library") \
    DOC(regexp_count, "text, expression, %count", "counts the replacements a substitution expression (s/.../.../) makes in a text") \
    DOC(regexp_replace, "text, expression, $out", "stores a text after a substitution expression (s/.../.../) has been applied") \
    DOC(regexp_trans, "text, expression, $out", "stores a text after a transliteration expression (tr/.../.../) has been applied") \
    DOC(getParentFolderName, "path, $out", "stores the folder part of a path, with its trailing separator") \
    DOC(getBaseName, "path, $out", "stores the file name of a path without its extension") \
    DOC(getExtensionName, "path, $out", "stores the extension of a path, dot included") \
    DOC(getFileName, "path, $out", "stores the file name of a path with its extension") \
    DOC(existFile, "path, %found", "stores 1 when a file exists (in an archive or the game folder), else 0") \
    DOC(copyFile, "source, destination, %ok", "copies a file") \
    DOC(moveFile, "source, destination, %ok", "moves or renames a file") \
    DOC(deleteFile, "path, %ok", "deletes a file") \
    DOC(getLocalTime, "%year, %month, %day, %hour, %minute, %second", "stores the date and time into six variables") \
    DOC(getWeek, "year, month, day, %weekday", "stores the weekday of a date: 0 Sunday to 6 Saturday") \
    DOC(loadLibrary, "name", "loads a plug-in library by its file name") \
    DOC(freeLibrary, "name", "unloads a library that loadLibrary loaded") \
    DOC(int, "name [= value], ...", "declares named integer variables, optionally with values: int score = 0, lives = 3") \
    DOC(string, "name [= value], ...", "declares named string variables, optionally with values: string name = \"Aoi\"") \
    DOC(variableExist, "%result, name", "stores 1 when a variable of that name exists, else 0") \
    DOC(variableErase, "name", "removes a named variable") \
    DOC(cal, "%variable = expression, ...", "assigns: cal %score += 10, $name = \"Aoi\" (=, +=, -=, *=, /=, %=, &=, |=, ^=, <<=, >>=)") \
    DOC(rand, "%out, min, max", "stores a random integer into a variable") \
    DOC(itos16, "$out, value", "stores a number in upper-case hexadecimal, without prefix or leading zeros") \
    DOC(len, "%out, text", "stores the byte length of a text") \
    DOC(mid, "$out, text, start, count", "stores a part of a text (by bytes)") \
    DOC(upper, "$variable", "turns the letters of a string variable to upper case") \
    DOC(lower, "$variable", "turns the letters of a string variable to lower case") \
    DOC(kana, "$variable, modes", "converts the kana of a string variable; the modes text picks the conversions (letters C h c k H K)") \
    DOC(match, "text, character, %position", "stores the byte position of the first occurrence of a character, -1 when there is none") \
    DOC(split, "text, separator [, outputs ...]", "splits a text at a one-character separator; the pieces go into the variables that follow") \
    DOC(regexp_match, "text, expression, %position [, %length [, $match]]", "searches a text with a regular expression: the byte position, and optionally the length and the text of the match") \
    DOC(regexp_split, "text, expression [, outputs ...]", "splits a text at the matches of a regular expression into the variables that follow") \
    DOC(loadFile, "path, $out", "reads a whole file (from an archive or the game folder) into a string variable") \
    DOC(saveFile, "path, text", "writes a text to a file, replacing it and creating its folders") \
    DOC(setFileList, "folder, filter, flags, %count", "fills the file list with the files of a folder that match a filter; %count receives its length") \
    DOC(getFileList, "$out, index", "stores an entry of the file list") \
    DOC(loadText, "path, %lines", "reads a text file into the text list, one entry per line; %lines receives the count") \
    DOC(saveText, "path", "writes the text list to a file") \
    DOC(getText, "$out, line [, keep]", "stores a line (from 1) of the text list; keep 1 keeps its line ending") \
    DOC(setText, "line, text [, terminated]", "replaces a line of the text list (terminated 1 adds a line ending)") \
    DOC(insertText, "line, text [, terminated]", "inserts a line into the text list before the given line") \
    DOC(addText, "text, terminated-before, terminated", "appends a line to the text list") \
    DOC(sortText, "first, last, flags", "sorts a range of lines of the text list") \
    DOC(clearText, "", "empties the text list") \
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
    DOC(getTag, "$variable [, $variable ...]", "stores the speaker's name of the current message; with several variables the name is split at its commas") \
    DOC(n, "", "a line break inside a text line: [n]") \
    DOC(i, "column", "moves the next character of the message to a column of the current row") \
    DOC(setMessCreate, "textCapacity, rubyCapacity", "creates the message window's text area with its size in pixels") \
    DOC(setMessLine, "lineEndWait, paragraphEndWait", "sets whether the text waits at the end of a line and of a paragraph") \
    DOC(setMessIndent, "bracketIndent, alwaysIndent", "sets how the rows after an opening bracket and wrapped rows are indented") \
    DOC(setMessXY, "x, y", "places the message window's text") \
    DOC(setMessSXY, "dx, dy", "shifts the message text down by dy pixels (dx is not used)") \
    DOC(setMessWH, "widthChars, maxLines, fontSize, lineHeight, charSpacing, lineGap", "sets the characters per row, the rows, the character size and spacing") \
    DOC(setMessLog, "width, lines, fontSize, lineHeight, charSpacing, lineGap", "sets the layout of the backlog text, as setMessWH does for the window") \
    DOC(setMessSpeed, "cur, def", "sets the milliseconds per revealed character: the current and the default value (-1 leaves one as it is)") \
    DOC(getMessSpeed, "%speed", "stores the default milliseconds per revealed character") \
    DOC(getMessLast, "%x, %y", "stores where the character after the last one of the message would go, relative to the window") \
    DOC(setAutoWait, "cur, def", "sets the wait of auto mode at the end of a message in milliseconds (current and default)") \
    DOC(getAutoWait, "%wait", "stores the default wait of auto mode") \
    DOC(formatMess, "", "clears the message window, the backlog and the save stack") \
    DOC(clearMess, "flag", "clears the message window") \
    DOC(clearMess2, "flag", "after a page wait clears the window as clearMess; otherwise goes on in the next row") \
    DOC(resetMess, "", "draws every character of the message window again (after a font change)") \
    DOC(addFontFile, "path", "makes a font file available to the message window and text sprites") \
    DOC(setFontFile, "cur, def", "sets the font face of the message window (current and default; \"\" leaves one as it is)") \
    DOC(getFontFile, "$face", "stores the default font face") \
    DOC(setFontStyle, "cur, def", "sets the face, size and style of the message window's font") \
    DOC(getFontStyle, "%style", "stores the default font style bits") \
    DOC(setFontColor, "cur, def", "sets the first text colour of the message window, 0xRRGGBB (current and default)") \
    DOC(setFontColor2, "cur, def", "sets the second text colour of the message window (current and default)") \
    DOC(setFontColor3, "cur, def", "sets the third text colour of the message window (current and default)") \
    DOC(getFontListNum, "filter, %count", "lists the installed font faces; %count receives how many there are") \
    DOC(getFontListStr, "index, $name", "stores a face of the list that getFontListNum made") \
    DOC(preMessGosub, "*label", "names the subroutine that runs before each new message (the speaker's name)") \
    DOC(sufMessGosub, "*label", "names the subroutine that runs at every @ and \\ in the text: it reveals the text and waits for the player") \
    DOC(formatMessDraw, "", "starts revealing the message text (inside the sufMessGosub subroutine)") \
    DOC(setMessDraw, "%going", "reveals the message text up to now, once per frame; %going becomes 0 when the whole page is shown") \
    DOC(endMessDraw, "", "shows the rest of the message text at once and ends the reveal") \
    DOC(getAlreadyReadFlag, "%a, %b", "stores 0 in both variables (kept for older scripts)") \
    DOC(getAlreadyRead, "%read", "stores 1 when the current message had been read before, else 0") \
    DOC(getPage, "%page", "stores 1 when the last wait was a page wait, else 0") \
    DOC(setWindowVisible, "bits", "shows or hides the message window") \
    DOC(getWindowVisible, "%bits", "stores the message window's visibility bits") \
    DOC(setAuto, "mode, %result", "auto mode: 0 stops, 1 starts, 2 toggles") \
    DOC(setSkip, "mode, %result", "skip mode: 0 stops, 1 starts, 2 toggles") \
    DOC(fileJump, "script, line", "fast-forwards, without showing anything, to a line of a script") \
    DOC(setJump, "", "fast-forwards, without showing anything, to the first message not read before") \
    DOC(stopMode, "%result", "ends auto or skip mode at a choice, as the settings ask") \
    DOC(getMode, "%mode", "stores the reading modes as bits: 1 auto, 2 skip, 4 skip by the player, 8 jump target set, 16 and up jumping") \
    DOC(getSkip, "%skip", "stores the skip state: 1 skip mode, 2 the player skipping") \
    DOC(setLog, "text, rows, append", "writes the text of the current backlog entry (append 1 adds to it)") \
    DOC(getLog, "n, $text", "stores the text of backlog entry n") \
    DOC(getLogLine, "n, %rows", "stores the rows of backlog entry n") \
    DOC(getSaveLog, "n, %flag", "stores the save flag of backlog entry n") \
    DOC(setSaveFlag, "value", "sets the save flag that the next backlog entries record") \
    DOC(setTagLog, "name", "replaces the speaker's name of the current backlog entry") \
    DOC(getTagLog, "n, $name", "stores the speaker's name of backlog entry n") \
    DOC(getImgLog, "sprite, n", "draws the scene logged with backlog entry n into a sprite") \
    DOC(getLogCount, "%count", "stores the number of backlog entries") \
    DOC(getGameName, "$name", "stores the game's title") \
    DOC(setWindowText, "text", "sets the window's title") \
    DOC(getScreenRate, "%percent", "stores the stage's scale on screen in percent") \
    DOC(getScreenWidth, "%width", "stores the stage's width on screen in pixels") \
    DOC(getScreenHeight, "%height", "stores the stage's height on screen in pixels") \
    DOC(setWallPaper, "path", "sets the picture shown around the stage in full screen") \
    DOC(getWallPaper, "$path", "stores the picture shown around the stage in full screen") \
    DOC(setCursor, "path", "sets the mouse cursor's file") \
    DOC(getCursor, "$path", "stores the mouse cursor's file") \
    DOC(setConfirmDialog, "flag, index", "turns confirmation question 0 to 11 on or off (the script decides what they ask)") \
    DOC(getConfirmDialog, "index, %flag", "stores whether confirmation question 0 to 11 is on") \
    DOC(setMultiSample, "level", "sets the renderer's multisampling level") \
    DOC(getMultiSample, "%level", "stores the renderer's multisampling level") \
    DOC(setFullScreen, "flag", "switches to full screen (1) or a window (0)") \
    DOC(getFullScreen, "%flag", "stores 1 in full screen, 0 in a window") \
    DOC(setScreenAspect, "flag", "sets the screen's aspect: 1 for 4:3, 0 for 16:9") \
    DOC(getScreenAspect, "%flag", "stores the screen's aspect: 1 for 4:3, 0 for 16:9") \
    DOC(getScreenAspect2, "%allowed", "stores 1 when the aspect may be switched (screen flag 8 not given)") \
    DOC(setEffectSkip, "bits", "sets which transitions are skipped (bit 0: those of the stage)") \
    DOC(getEffectSkip, "%bits", "stores which transitions are skipped") \
    DOC(setEffectCancel, "flag", "sets whether Enter, Ctrl or a click ends timed waits early") \
    DOC(getEffectCancel, "%flag", "stores whether Enter, Ctrl or a click ends timed waits early") \
    DOC(setPointWait, "characters", "sets the pause after the Japanese comma and full stop, in character times (0 to 255)") \
    DOC(getPointWait, "%characters", "stores the pause after the Japanese comma and full stop") \
    DOC(setWindowAlpha, "value", "stores the message window's opacity setting for the script to use") \
    DOC(getWindowAlpha, "%value", "stores the message window's opacity setting") \
    DOC(setMessageClick, "flag", "stores a setting for the script to use (the engine does not read it)") \
    DOC(getMessageClick, "%flag", "stores the setting that setMessageClick keeps") \
    DOC(setMessageFade, "flag", "sets whether message characters fade in") \
    DOC(getMessageFade, "%flag", "stores whether message characters fade in") \
    DOC(setAlreadyReadSkip, "flag", "sets whether skip mode also skips text not read before") \
    DOC(getAlreadyReadSkip, "%flag", "stores whether skip mode also skips text not read before") \
    DOC(setAlreadyReadAutoSkip, "flag", "sets whether skipping starts by itself on text read before") \
    DOC(getAlreadyReadAutoSkip, "%value", "stores the setting of setAlreadyReadAutoSkip (bit 1: skipping now)") \
    DOC(setAlreadyReadMoment, "flag", "sets whether pages read before are shown at once") \
    DOC(getAlreadyReadMoment, "%flag", "stores whether pages read before are shown at once") \
    DOC(setSelectAutoMode, "flag", "sets whether stopMode ends auto mode") \
    DOC(getSelectAutoMode, "%flag", "stores whether stopMode ends auto mode") \
    DOC(setSelectSkipMode, "flag", "sets whether stopMode ends skip mode") \
    DOC(getSelectSkipMode, "%flag", "stores whether stopMode ends skip mode") \
    DOC(setMasterVolume, "volume", "sets the volume of all sound, 0 to 100") \
    DOC(getMasterVolume, "%volume", "stores the volume of all sound") \
    DOC(setMasterMute, "flag", "lets all sound through (1) or silences it (0)") \
    DOC(getMasterMute, "%flag", "stores whether sound is let through (1) or silenced (0)") \
    DOC(setBgmVolume, "volume", "sets the volume of the music channels, 0 to 100") \
    DOC(getBgmVolume, "%volume", "stores the volume of the music channels") \
    DOC(setBgmMute, "flag", "lets the music channels through (1) or silences them (0)") \
    DOC(getBgmMute, "%flag", "stores whether the music channels are let through") \
    DOC(setSeVolume, "volume", "sets the volume of the sound-effect channels, 0 to 100") \
    DOC(getSeVolume, "%volume", "stores the volume of the sound-effect channels") \
    DOC(setSeMute, "flag", "lets the sound-effect channels through (1) or silences them (0)") \
    DOC(getSeMute, "%flag", "stores whether the sound-effect channels are let through") \
    DOC(setSysSeVolume, "volume", "sets the volume of the system-sound channels, 0 to 100") \
    DOC(getSysSeVolume, "%volume", "stores the volume of the system-sound channels") \
    DOC(setSysSeMute, "flag", "lets the system-sound channels through (1) or silences them (0)") \
    DOC(getSysSeMute, "%flag", "stores whether the system-sound channels are let through") \
    DOC(setVoVolume, "volume", "sets the volume of the voice channels, 0 to 100") \
    DOC(getVoVolume, "%volume", "stores the volume of the voice channels") \
    DOC(setVoMute, "flag", "lets the voice channels through (1) or silences them (0)") \
    DOC(getVoMute, "%flag", "stores whether the voice channels are let through") \
    DOC(setSysVoVolume, "volume", "sets the volume of the system-voice channels, 0 to 100") \
    DOC(getSysVoVolume, "%volume", "stores the volume of the system-voice channels") \
    DOC(setSysVoMute, "flag", "lets the system-voice channels through (1) or silences them (0)") \
    DOC(getSysVoMute, "%flag", "stores whether the system-voice channels are let through") \
    DOC(setVoiceCancel, "flag", "stores a voice setting for the script to use (the engine does not read it)") \
    DOC(getVoiceCancel, "%flag", "stores the setting that setVoiceCancel keeps") \
    DOC(setVoiceWait, "flag", "stores a voice setting for the script to use (the engine does not read it)") \
    DOC(getVoiceWait, "%flag", "stores the setting that setVoiceWait keeps") \
    DOC(setBgmVolDown, "flag", "sets whether the music is lowered while a voice plays") \
    DOC(getBgmVolDown, "%flag", "stores whether the music is lowered while a voice plays") \
    DOC(setSeVolDown, "flag", "sets whether sound effects are lowered while a voice plays") \
    DOC(getSeVolDown, "%flag", "stores whether sound effects are lowered while a voice plays") \
    DOC(setBgmMinMax, "min, max", "sets the music volumes used while a voice plays and otherwise") \
    DOC(saveSetting, "", "writes the player's settings (setting.dat) now") \
    DOC(saveAlready, "", "writes the record of read text (already.dat) now") \
    DOC(makeSave, "", "takes a snapshot of the game for the next saveSave (nothing when one is waiting)") \
    DOC(clearSave, "", "drops the snapshot that makeSave took") \
    DOC(pushSave, "append, label", "pushes the current state on the save stack, for popSave to go back to") \
    DOC(saveSave, "slot, compressed", "writes save slot 0 to 999 from the snapshot that makeSave took") \
    DOC(loadSave, "slot, compressed", "loads save slot 0 to 999 and goes on where it was saved") \
    DOC(popSave, "n", "goes back: -1 to the last pushed state, n >= 0 to the message n backlog entries back") \
    DOC(setSaveText, "text", "sets the comment that the next saved slot keeps") \
    DOC(getSaveText, "$text", "stores the comment that the next saved slot keeps") \
    DOC(loadSaveText, "slot, compressed, $text", "stores the comment of a save slot") \
    DOC(existSave, "slot, compressed, %found", "stores 1 when a save slot exists, else 0") \
    DOC(deleteSave, "slot, compressed, %result", "deletes a save slot; %result receives 0 on success, -1 on failure") \
    DOC(getSaveTime, "slot, compressed, $time", "stores when a save slot was written, as YYYY/MM/DD hh:mm:ss") \
    DOC(getSaveNew, "first, last, compressed, %slot", "stores the newest save slot between first and last, -1 when there is none") \
    DOC(setSaveProtect, "slot, mode", "protects a save slot: 0 off, 1 on, other values toggle") \
    DOC(getSaveProtect, "slot, %flag", "stores whether a save slot is protected") \
    DOC(setScreenShot, "width, height", "takes the picture that the next save slot keeps") \
    DOC(saveScreenShot, "path, format, depth, quality, option", "writes the picture that setScreenShot took to a file (format 0 BMP, 1 PNG, 2 JPEG, 3 TLG)") \
    DOC(getCurrentDirectory, "$path", "stores the folder the player's files are under (\"\" for the game folder)") \
    DOC(loadSetting, "name1, name2", "reads the player's settings (setting.dat); runs before screen") \
    DOC(screen, "logical width, logical height, base image width, flags", "creates the window and the stage: logical width and height (the coordinates scripts use), the width of the artwork, flags (2: no start-up dialog); must run before anything is drawn") \
    DOC(findText, "", "opens the find dialog in the window; each search is reported by the event waits as (263, code, 0) with the text in argument 4 (code: 8 find next, + 1 downward, + 4 match case)") \
    DOC(setCursorPos, "x, y, speed", "moves the mouse cursor to a stage position (when the settings allow it)") \
    DOC(isNetworkAlive, "%result", "stores 1 when a network connection is up, else 0") \
    DOC(fileDownload, "url, $body [, path]", "downloads a URL into a string variable (\"\" on failure) and, given a path in the save folder, into that file") \
    DOC(shellExecute, "file, parameters, %result", "opens a file or program with the system's default action") \
    DOC(setClipboard, "text", "puts a text on the clipboard") \
    DOC(getStartTime, "%ticks", "stores the millisecond tick when the game started") \
    DOC(getTotalTime, "%seconds", "stores the total play time in seconds, over every session") \
    DOC(getTimer, "%ms", "stores the milliseconds since the game started") \
    DOC(timeGetTime, "%ticks", "stores the system's millisecond tick count") \
    DOC(sleep, "milliseconds", "waits the given milliseconds") \
    DOC(getCursorPos, "%x, %y", "stores the mouse position in stage coordinates") \
    DOC(getPushKey, "key code, %down", "stores whether a key (by its key code) is held down") \
    DOC(cacheClear, "", "empties the image cache") \
    DOC(lookahead_set, "command, substitution, kind", "sets how the look-ahead loader finds the pictures a command will load") \
    DOC(lookahead_stop, "path", "keeps the look-ahead loader from loading a picture") \
    DOC(lookahead, "", "preloads the pictures the next lines of the script will show") \
    DOC(lookahead2, "", "preloads the next voice file") \
    DOC(fresh, "", "redraws the whole stage") \
    DOC(draw, "", "shows every sprite change made since the last draw (commands only stage changes)") \
    DOC(draw2, "", "draws a frame when something is animating, otherwise sleeps 1 ms: the body of an interactive loop") \
    DOC(draw3, "", "commits every sprite change without drawing a frame") \
    DOC(effect, "kind, time, curve, rule image, vagueness, look-ahead", "shows the staged sprite changes with a transition (a fade, a wipe, a rule image) over a time in ms") \
    DOC(existStretch, "name, %found", "stores 1 when a named transition exists, else 0") \
    DOC(setBtn, "button, sprite, flags", "makes a sprite a button with a number that eventWait and getBtn report") \
    DOC(setBtnRect, "button, left, right, top, bottom", "makes a rectangle a button for keyboard navigation") \
    DOC(getBtn, "button, %sprite", "stores the sprite of a button, -1 when it has none") \
    DOC(setBtnTool, "button, text", "sets the tooltip of a button") \
    DOC(eraseBtn, "sprite", "removes a sprite's button") \
    DOC(clearBtn, "", "removes every button") \
    DOC(getBtnNow, "%button", "stores the button that has the keyboard focus, -1 for none") \
    DOC(setBtnNow, "button", "gives a button the keyboard focus (-1 takes it away)") \
    DOC(eventWait, "%a, %b, %c", "polls one input event into three variables without waiting; the loop around it calls draw2") \
    DOC(eventWaitPT, "%a, %b, %c", "as eventWait; a held Ctrl key or middle button also advances") \
    DOC(eventWaitDD, "%a, %b, %c, $path", "as eventWait; a file dropped on the window is reported with its path") \
    DOC(eventWaitPD, "%a, %b, %c, $path", "as eventWaitPT, with dropped files as eventWaitDD") \
    DOC(setPosition, "value", "stores a value that nothing reads (kept for older scripts)") \
    DOC(sp, "number, file name, flags, cellCode", "loads a picture into sprite number (0 to 999; smaller numbers are drawn in front)") \
    DOC(sp_cut, "number, file name, flags, cellCode, x, y, width, height", "loads a rectangle of a picture into a sprite") \
    DOC(sp_st, "number, file name, flags, canvas width, canvas height, crossfade time, delay", "switches a standing picture: placed on a canvas, bottom-centred, with a crossfade") \
    DOC(sp_mask, "number, rule image, direction, progress, vagueness, x, y", "fades a sprite through a rule image (progress 0 to 512)") \
    DOC(spg, "number, width, height, flags", "makes a sprite a group: an empty picture its child sprites are drawn into") \
    DOC(sp_g, "number, parent", "moves a sprite into a group sprite") \
    DOC(sp_d, "number", "deletes a sprite") \
    DOC(sp_dx, "first, last", "deletes the sprites from first to last") \
    DOC(ssp_set, "face, size, style, colour1, colour2, colour3", "sets the font of the text sprites that ssp makes") \
    DOC(ssp, "number, text, flags", "makes a sprite showing a text, in the font of ssp_set") \
    DOC(ssp_reset, "number", "draws a text sprite's text again") \
    DOC(ssp_draw, "number, text, x, y", "draws a text onto a sprite's picture") \
    DOC(logsp, "number, text, flags, rows", "makes a sprite showing a text in the backlog's layout") \
    DOC(logsp_reset, "number", "draws a backlog text sprite again") \
    DOC(sp_b, "number, blend mode", "sets how a sprite is blended, 0 to 8") \
    DOC(sp_o, "number, order", "sets where a sprite's anchor lies within its picture") \
    DOC(sp_cxy, "number, anchorX, anchorY", "moves a sprite's anchor within its picture") \
    DOC(sp_x, "number, x", "sets a sprite's x (its anchor's position)") \
    DOC(sp_y, "number, y", "sets a sprite's y (its anchor's position)") \
    DOC(sp_xy, "number, x, y", "places a sprite: x, y is where its anchor goes (by default the picture's centre)") \
    DOC(sp_a, "number, alpha", "sets a sprite's opacity, 0 (invisible) to 255") \
    DOC(sp_w, "number, percent", "sets a sprite's horizontal scale in percent") \
    DOC(sp_h, "number, percent", "sets a sprite's vertical scale in percent") \
    DOC(sp_wh, "number, width percent, height percent", "sets a sprite's scale in percent") \
    DOC(sp_rx, "number, degrees", "rotates a sprite about the x axis") \
    DOC(sp_ry, "number, degrees", "rotates a sprite about the y axis") \
    DOC(sp_rz, "number, degrees", "rotates a sprite in the picture plane") \
    DOC(sp_rxyz, "number, rx, ry, rz", "rotates a sprite about all three axes") \
    DOC(sp_l, "number, cell", "shows another cell of a sprite's picture") \
    DOC(sp_c, "number, operation, colour", "tints a sprite: operation 4 multiplies by the colour, 7 adds it") \
    DOC(sp_ref, "number", "commits one sprite's staged changes at once") \
    DOC(sp_exist, "number, %result", "stores 2 for a sprite with a picture, 1 for one about to be deleted, 0 for none") \
    DOC(sp_gixy, "number, %x, %y", "stores the offset of a sprite's picture") \
    DOC(sp_giwh, "number, %width, %height", "stores the size asked for when a sprite was loaded") \
    DOC(sp_gsz, "number, %width, %height", "stores the size of one cell of a sprite's picture") \
    DOC(sp_gxy, "number, ax, ay, %x, %y", "stores the stage position of a point of a sprite, in anchor units") \
    DOC(sp_ga, "number, %alpha", "stores a sprite's opacity") \
    DOC(sp_gwh, "number, %width, %height", "stores a sprite's scale in percent") \
    DOC(sp_go, "number, %order", "stores a sprite's anchor order") \
    DOC(sp_gcl, "number, %cellCode", "stores a sprite's cell code") \
    DOC(sp_gn, "number, $name", "stores the file name of a sprite's picture") \
    DOC(sp_neg, "number, on", "shows a sprite in negative") \
    DOC(sp_gray, "number, on", "shows a sprite in grey") \
    DOC(sp_rot, "number, kind", "flips or rotates a sprite's picture: kind 0 to 3") \
    DOC(sp_bc, "number, brightness, contrast", "sets a sprite's brightness and contrast") \
    DOC(sp_color, "number, r, g, b", "colours a sprite") \
    DOC(sp_hsl, "number, hue, saturation, lightness", "shifts a sprite's hue, saturation and lightness") \
    DOC(sp_blur, "number, first, second", "blurs a sprite") \
    DOC(sp_mosaic, "number, width, height", "shows a sprite as a mosaic of blocks") \
    DOC(sp_reload, "number", "loads a sprite's picture again") \
    DOC(theora_create, "", "readies the Theora decoder that THOR movies need") \
    DOC(sp_ani, "number, file, flags, plays, loader, frames per second, delay", "plays a movie (AVI Motion-JPEG, MJPG or THOR) in a sprite, its sound on channel 0; plays 0 repeats for ever; loader 0 decodes ahead, 1 and 2 on time; frames per second 0: the file's") \
    DOC(sp_ax, "number, x, time, ease, flags", "animates a sprite's x over a time with an easing curve") \
    DOC(sp_ay, "number, y, time, ease, flags", "animates a sprite's y over a time with an easing curve") \
    DOC(sp_axy, "number, x, y, time, ease, flags", "animates a sprite's position over a time with an easing curve") \
    DOC(sp_aa, "number, alpha (& 255), time, ease, flags", "animates a sprite's opacity over a time with an easing curve") \
    DOC(sp_axya, "number, x, y, alpha, time, ease, flags", "animates a sprite's position and opacity") \
    DOC(sp_aw, "number, width percent, time, ease, flags", "animates a sprite's horizontal scale") \
    DOC(sp_ah, "number, height percent, time, ease, flags", "animates a sprite's vertical scale") \
    DOC(sp_awh, "number, width percent, height percent, time, ease, flags", "animates a sprite's scale") \
    DOC(sp_arx, "number, degrees, time, ease, flags", "animates a sprite's rotation about the x axis") \
    DOC(sp_ary, "number, degrees, time, ease, flags", "animates a sprite's rotation about the y axis") \
    DOC(sp_arz, "number, degrees, time, ease, flags", "animates a sprite's rotation in the picture plane") \
    DOC(sp_arxyz, "number, rx, ry, rz, time, ease, flags", "animates a sprite's rotation about all three axes") \
    DOC(sp_al, "number, cell, time, ease, flags", "animates through the cells of a sprite's picture") \
    DOC(sp_ac, "number, colour, time, ease, flags", "animates a sprite's colour (0xRRGGBB)") \
    DOC(sp_am, "number, direction, progress, time, ease, flags", "animates a sprite's rule-image fade (see sp_mask)") \
    DOC(sp_ae, "number", "ends every animation of a sprite, endless ones too") \
    DOC(sp_aex, "number", "ends the x animation of a sprite") \
    DOC(sp_aey, "number", "ends the y animation of a sprite") \
    DOC(sp_aexy, "number", "ends the position animations of a sprite") \
    DOC(sp_aew, "number", "ends the horizontal scale animation of a sprite") \
    DOC(sp_aeh, "number", "ends the vertical scale animation of a sprite") \
    DOC(sp_aewh, "number", "ends the scale animations of a sprite") \
    DOC(sp_aerx, "number", "ends the x rotation animation of a sprite") \
    DOC(sp_aery, "number", "ends the y rotation animation of a sprite") \
    DOC(sp_aerz, "number", "ends the picture-plane rotation animation of a sprite") \
    DOC(sp_aerxyz, "number", "ends the rotation animations of a sprite") \
    DOC(sp_aea, "number", "ends the opacity animation of a sprite") \
    DOC(sp_ael, "number", "ends the cell animation of a sprite") \
    DOC(sp_aec, "number", "ends the colour animation of a sprite") \
    DOC(sp_aem, "number", "ends the rule-image animation of a sprite") \
    DOC(sp_aes, "number", "ends a standing picture's crossfade") \
    DOC(sp_alv, "first, last, %animating", "stores 0 when no sprite from first to last is animating") \
    DOC(sp_qx, "number, amplitude, period, count, ease, shape, delay", "shakes a sprite horizontally") \
    DOC(sp_qy, "number, amplitude, period, count, ease, shape, delay", "shakes a sprite vertically") \
    DOC(sc_qx, "flags, amplitude, period, count, ease, shape, delay", "shakes the whole stage horizontally") \
    DOC(sc_qy, "flags, amplitude, period, count, ease, shape, delay", "shakes the whole stage vertically") \
    DOC(sc_x, "x, time, ease, delay", "pans the stage's camera horizontally") \
    DOC(sc_y, "y, time, ease, delay", "pans the stage's camera vertically") \
    DOC(sc_xy, "x, y, time, ease, delay", "pans the stage's camera") \
    DOC(sc_w, "percent, time, ease, delay", "zooms the stage's camera horizontally") \
    DOC(sc_h, "percent, time, ease, delay", "zooms the stage's camera vertically") \
    DOC(sc_wh, "width percent, height percent, time, ease, delay", "zooms the stage's camera") \
    DOC(sc_mb, "on, strength", "turns motion blur of the whole stage on or off") \
    DOC(sd_create, "", "opens the sound output (the first sound command does this itself)") \
    DOC(sd, "channel, path, fade-in, delay, volume, pan, loops, start [, %result]", "loads and plays a sound on a channel; %result receives -1 when the file cannot be loaded") \
    DOC(sd_load, "channel, path", "loads a sound on a channel without playing it") \
    DOC(sd_play, "channel, fade-in, volume, pan, loops, start", "plays the sound loaded on a channel") \
    DOC(sd_pause, "channel, flag", "pauses (1) or resumes (0) a channel") \
    DOC(sd_stop, "channel, fade-out, delay", "stops a channel, fading out over fade-out ms") \
    DOC(sd_volume, "channel, volume, fade", "sets a channel's volume, fading over fade ms") \
    DOC(sd_volume2, "channel, volume, fade", "sets a channel's second volume (multiplied with the first)") \
    DOC(sd_panpot, "channel, pan, fade", "sets a channel's pan") \
    DOC(sd_status, "channel, %status", "stores whether a channel is stopped, playing or paused") \
    DOC(sd_getFile, "channel, $path", "stores the file a channel plays") \
    DOC(sd_seekTime, "channel, milliseconds", "moves a channel's play position") \
    DOC(sd_nowTime, "channel, %ms", "stores a channel's play position in milliseconds") \
    DOC(sd_totalTime, "channel, %ms", "stores the length of a channel's sound in milliseconds") \
    DOC(sd_loopTime, "channel, start, loop point, loop end", "sets where a channel starts, and where its loop begins and ends, in milliseconds") \
    DOC(sd_seekSample, "channel, samples", "moves a channel's play position, in samples") \
    DOC(sd_nowSample, "channel, %samples", "stores a channel's play position in samples") \
    DOC(sd_totalSample, "channel, %samples", "stores the length of a channel's sound in samples") \
    DOC(sd_loopSample, "channel, start, loop point, loop end", "sets where a channel starts, and where its loop begins and ends, in samples") \
    DOC(existFile2, "path, %found", "stores 1 when a file exists in an archive or the game folder, else 0") \
    DOC(getWin64, "%result", "stores 0 (kept for older scripts)") \
    DOC(getArg, "index, $argument", "stores a command-line argument (0 is the program), \"\" past the end") \
    DOC(executeUnity, "path, arguments, %result", "starts an external player program") \
    DOC(liveUnity, "%running", "stores 1 while the external player program runs") \
    DOC(releaseUnity, "%exitCode", "ends the external player program") \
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
    // The command's name, produced by stringising the table's token. commandDoc compares it by
    // exact string equality, so lookup is case-sensitive and the first matching entry wins.
    const char *name;
    // The argument list in the grammar described above, with "" for none. checkArgCount appends it
    // after the name when it is not empty, and commandArgumentRange counts items from it. Example:
    // "text, expression, %position [, %length [, $match]]" gives least 3 and most 5.
    const char *arguments;
    // One line saying what the command does. Neither commandDoc nor commandArgumentRange reads it.
    const char *description;
};

// The entry of a command, nullptr when the table has none.
const CommandDoc *commandDoc(std::string_view name);

// How many arguments a script line may pass, read from an argument list as written above;
// most is -1 when the count has no upper bound.
struct ArgumentRange {
    // The number of items outside every bracket, which is the fewest a line may pass. Example:
    // "%variable, start, end [, step]" gives 3.
    int least = 0;
    // Every counted item, bracketed or not, with %name and $name results included as the script
    // writes them. It is set to -1 when any item contains "...". Example: "%variable, start, end
    // [, step]" gives 4, and "name, result kind" gives 2.
    int most = 0;
};
// Parses one argument list into an ArgumentRange; "" yields 0 and 0. Words in parentheses are
// notes, so "(condition) command ..." counts only "command ...", giving least 1 and most -1.
ArgumentRange commandArgumentRange(std::string_view arguments);
