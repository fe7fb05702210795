/*
 * Three X-macro lists hold the command table: TSZ_CORE_COMMANDS, TSZ_ENGINE_COMMANDS and
 * TSZ_BRIDGE_COMMANDS. A user defines X as a four-parameter macro and passes it to a list. Each
 * entry then becomes one expansion, in the order written, so the same X can produce prototypes,
 * table rows or switch cases. The lists never filter anything themselves. A macro that must skip
 * Native or Raw entries tests frontEnds or status, for example by pasting them onto a prefix.
 * Several names (if, else, for, int, break, continue, goto, return) are C++ keywords, so an
 * expansion must paste or stringize name rather than use it bare.
 */
#pragma once
// Every command name the engine knows, in registration order, written once. The native,
// Lua and Squirrel registration routines and the registry test all expand these lists, so
// they cannot drift apart.
//
//   X(family, name, frontEnds, status)
//     frontEnds: All (native, Lua, Squirrel) | Native (the script language only)
//     status:    Body (cmd_<name>(CommandArgs) exists and is registered) | Raw (as Body, but
//                cmd_<name>(const char *args, int length) parses its own argument text;
//                native only) | Todo (still to come: listed, not registered)
// Core built-ins come first, then the engine commands. The native forms of variableExist,
// variableErase, split and regexp_split read their argument texts as written (they name
// variables that need not exist); builtinsInit enters them over the generic wrappers.

// clang-format off
#define TSZ_CORE_COMMANDS(X) \
    X(Core, console, All, Body) \
    X(Core, print, All, Body) \
    X(Core, error, All, Body) \
    X(Core, confirm, All, Body) \
    X(Core, inform, All, Body) \
    X(Core, end, All, Body) \
    X(Core, count, All, Body) \
    X(Core, regexp_create, All, Body) \
    X(Core, regexp_count, All, Body) \
    X(Core, regexp_replace, All, Body) \
    X(Core, regexp_trans, All, Body) \
    X(Core, getParentFolderName, All, Body) \
    X(Core, getBaseName, All, Body) \
    X(Core, getExtensionName, All, Body) \
    X(Core, getFileName, All, Body) \
    X(Core, existFile, All, Body) \
    X(Core, copyFile, All, Body) \
    X(Core, moveFile, All, Body) \
    X(Core, deleteFile, All, Body) \
    X(Core, getLocalTime, All, Body) \
    X(Core, getWeek, All, Body) \
    X(Core, loadLibrary, All, Body) \
    X(Core, freeLibrary, All, Body) \
    X(Core, int, Native, Raw) \
    X(Core, string, Native, Raw) \
    X(Core, variableExist, All, Body) \
    X(Core, variableErase, All, Body) \
    X(Core, cal, Native, Raw) \
    X(Core, rand, Native, Body) \
    X(Core, itos16, Native, Body) \
    X(Core, len, Native, Body) \
    X(Core, mid, Native, Body) \
    X(Core, upper, Native, Body) \
    X(Core, lower, Native, Body) \
    X(Core, kana, Native, Body) \
    X(Core, match, All, Body) \
    X(Core, split, All, Body) \
    X(Core, regexp_match, All, Body) \
    X(Core, regexp_split, All, Body) \
    X(Core, loadFile, Native, Body) \
    X(Core, saveFile, Native, Body) \
    X(Core, setFileList, Native, Body) \
    X(Core, getFileList, All, Body) \
    X(Core, loadText, Native, Body) \
    X(Core, saveText, Native, Body) \
    X(Core, getText, Native, Body) \
    X(Core, setText, Native, Body) \
    X(Core, insertText, Native, Body) \
    X(Core, addText, Native, Body) \
    X(Core, sortText, Native, Body) \
    X(Core, clearText, Native, Body) \
    X(Control, if, Native, Raw) \
    X(Control, elseif, Native, Raw) \
    X(Control, else, Native, Raw) \
    X(Control, for, Native, Raw) \
    X(Control, next, Native, Raw) \
    X(Control, break, Native, Raw) \
    X(Control, continue, Native, Raw) \
    X(Control, goto, Native, Raw) \
    X(Control, gosub, Native, Raw) \
    X(Control, return, Native, Raw) \
    X(Control, defsub, Native, Raw) \
    X(Control, undefsub, Native, Raw) \
    X(Control, getParam, Native, Raw) \
    X(Control, labelExist, Native, Raw) \
    X(Core, funcLua, Native, Body) \
    X(Core, funcSqu, Native, Body)

#define TSZ_ENGINE_COMMANDS(X) \
    X(MessageTextFlow, getTag, Native, Raw) X(MessageTextFlow, n, All, Body) X(MessageTextFlow, i, All, Body) \
    X(MessageWindows, setMessCreate, All, Body) X(MessageWindows, setMessLine, All, Body) \
    X(MessageWindows, setMessIndent, All, Body) X(MessageWindows, setMessXY, All, Body) \
    X(MessageWindows, setMessSXY, All, Body) X(MessageWindows, setMessWH, All, Body) \
    X(MessageWindows, setMessLog, All, Body) X(MessageWindows, setMessSpeed, All, Body) \
    X(MessageWindows, getMessSpeed, All, Body) X(MessageWindows, getMessLast, All, Body) \
    X(MessageWindows, setAutoWait, All, Body) X(MessageWindows, getAutoWait, All, Body) \
    X(MessageWindows, formatMess, All, Body) X(MessageWindows, clearMess, All, Body) \
    X(MessageWindows, clearMess2, All, Body) X(MessageWindows, resetMess, All, Body) \
    X(Fonts, addFontFile, All, Body) X(Fonts, setFontFile, All, Body) X(Fonts, getFontFile, All, Body) \
    X(Fonts, setFontStyle, All, Body) X(Fonts, getFontStyle, All, Body) X(Fonts, setFontColor, All, Body) \
    X(Fonts, setFontColor2, All, Body) X(Fonts, setFontColor3, All, Body) \
    X(Fonts, getFontListNum, All, Body) X(Fonts, getFontListStr, All, Body) \
    X(MessageHooks, preMessGosub, All, Body) X(MessageHooks, sufMessGosub, All, Body) \
    X(MessageHooks, formatMessDraw, All, Body) X(MessageHooks, setMessDraw, All, Body) \
    X(MessageHooks, endMessDraw, All, Body) \
    X(ReadingState, getAlreadyReadFlag, All, Body) X(ReadingState, getAlreadyRead, All, Body) \
    X(ReadingState, getPage, All, Body) X(ReadingState, setWindowVisible, All, Body) \
    X(ReadingState, getWindowVisible, All, Body) X(ReadingState, setAuto, All, Body) \
    X(ReadingState, setSkip, All, Body) \
    X(ScriptJumps, fileJump, All, Body) X(ScriptJumps, setJump, All, Body) \
    X(Modes, stopMode, All, Body) X(Modes, getMode, All, Body) X(Modes, getSkip, All, Body) \
    X(Backlog, setLog, All, Body) X(Backlog, getLog, All, Body) X(Backlog, getLogLine, All, Body) \
    X(Backlog, getSaveLog, All, Body) X(Backlog, setSaveFlag, All, Body) X(Backlog, setTagLog, All, Body) \
    X(Backlog, getTagLog, All, Body) X(Backlog, getImgLog, All, Body) X(Backlog, getLogCount, All, Body) \
    X(WindowDisplay, getGameName, All, Body) X(WindowDisplay, setWindowText, All, Body) \
    X(WindowDisplay, getScreenRate, All, Body) X(WindowDisplay, getScreenWidth, All, Body) \
    X(WindowDisplay, getScreenHeight, All, Body) X(WindowDisplay, setWallPaper, All, Body) \
    X(WindowDisplay, getWallPaper, All, Body) X(WindowDisplay, setCursor, All, Body) \
    X(WindowDisplay, getCursor, All, Body) \
    X(SystemSettings, setConfirmDialog, All, Body) X(SystemSettings, getConfirmDialog, All, Body) \
    X(SystemSettings, setMultiSample, All, Body) X(SystemSettings, getMultiSample, All, Body) \
    X(SystemSettings, setFullScreen, All, Body) X(SystemSettings, getFullScreen, All, Body) \
    X(SystemSettings, setScreenAspect, All, Body) X(SystemSettings, getScreenAspect, All, Body) \
    X(SystemSettings, getScreenAspect2, All, Body) X(SystemSettings, setEffectSkip, All, Body) \
    X(SystemSettings, getEffectSkip, All, Body) X(SystemSettings, setEffectCancel, All, Body) \
    X(SystemSettings, getEffectCancel, All, Body) X(SystemSettings, setPointWait, All, Body) \
    X(SystemSettings, getPointWait, All, Body) X(SystemSettings, setWindowAlpha, All, Body) \
    X(SystemSettings, getWindowAlpha, All, Body) X(SystemSettings, setMessageClick, All, Body) \
    X(SystemSettings, getMessageClick, All, Body) X(SystemSettings, setMessageFade, All, Body) \
    X(SystemSettings, getMessageFade, All, Body) X(SystemSettings, setAlreadyReadSkip, All, Body) \
    X(SystemSettings, getAlreadyReadSkip, All, Body) X(SystemSettings, setAlreadyReadAutoSkip, All, Body) \
    X(SystemSettings, getAlreadyReadAutoSkip, All, Body) X(SystemSettings, setAlreadyReadMoment, All, Body) \
    X(SystemSettings, getAlreadyReadMoment, All, Body) X(SystemSettings, setSelectAutoMode, All, Body) \
    X(SystemSettings, getSelectAutoMode, All, Body) X(SystemSettings, setSelectSkipMode, All, Body) \
    X(SystemSettings, getSelectSkipMode, All, Body) \
    X(Volumes, setMasterVolume, All, Body) X(Volumes, getMasterVolume, All, Body) \
    X(Volumes, setMasterMute, All, Body) X(Volumes, getMasterMute, All, Body) \
    X(Volumes, setBgmVolume, All, Body) X(Volumes, getBgmVolume, All, Body) \
    X(Volumes, setBgmMute, All, Body) X(Volumes, getBgmMute, All, Body) \
    X(Volumes, setSeVolume, All, Body) X(Volumes, getSeVolume, All, Body) \
    X(Volumes, setSeMute, All, Body) X(Volumes, getSeMute, All, Body) \
    X(Volumes, setSysSeVolume, All, Body) X(Volumes, getSysSeVolume, All, Body) \
    X(Volumes, setSysSeMute, All, Body) X(Volumes, getSysSeMute, All, Body) \
    X(Volumes, setVoVolume, All, Body) X(Volumes, getVoVolume, All, Body) \
    X(Volumes, setVoMute, All, Body) X(Volumes, getVoMute, All, Body) \
    X(Volumes, setSysVoVolume, All, Body) X(Volumes, getSysVoVolume, All, Body) \
    X(Volumes, setSysVoMute, All, Body) X(Volumes, getSysVoMute, All, Body) \
    X(Volumes, setVoiceCancel, All, Body) X(Volumes, getVoiceCancel, All, Body) \
    X(Volumes, setVoiceWait, All, Body) X(Volumes, getVoiceWait, All, Body) \
    X(Volumes, setBgmVolDown, All, Body) X(Volumes, getBgmVolDown, All, Body) \
    X(Volumes, setSeVolDown, All, Body) X(Volumes, getSeVolDown, All, Body) \
    X(Volumes, setBgmMinMax, All, Body) \
    X(Persistence, saveSetting, All, Body) X(Persistence, saveAlready, All, Body) \
    X(Persistence, makeSave, All, Body) X(Persistence, clearSave, All, Body) \
    X(Persistence, pushSave, All, Body) X(Persistence, saveSave, All, Body) \
    X(Persistence, loadSave, All, Body) X(Persistence, popSave, All, Body) \
    X(Persistence, setSaveText, All, Body) X(Persistence, getSaveText, All, Body) \
    X(Persistence, loadSaveText, All, Body) X(Persistence, existSave, All, Body) \
    X(Persistence, deleteSave, All, Body) X(Persistence, getSaveTime, All, Body) \
    X(Persistence, getSaveNew, All, Body) X(Persistence, setSaveProtect, All, Body) \
    X(Persistence, getSaveProtect, All, Body) X(Persistence, setScreenShot, All, Body) \
    X(Persistence, saveScreenShot, All, Body) X(Persistence, getCurrentDirectory, All, Body) \
    X(Persistence, loadSetting, All, Body) \
    X(ScreenSetup, screen, All, Body) X(ScreenSetup, findText, All, Body) \
    X(ScreenSetup, setCursorPos, All, Body) \
    X(SystemNetwork, isNetworkAlive, All, Body) X(SystemNetwork, fileDownload, All, Body) \
    X(SystemNetwork, shellExecute, All, Body) X(SystemNetwork, setClipboard, All, Body) \
    X(SystemNetwork, getStartTime, All, Body) X(SystemNetwork, getTotalTime, All, Body) \
    X(SystemNetwork, getTimer, All, Body) X(SystemNetwork, timeGetTime, All, Body) \
    X(SystemNetwork, sleep, All, Body) \
    X(Input, getCursorPos, All, Body) X(Input, getPushKey, All, Body) \
    X(ImageCache, cacheClear, All, Body) X(ImageCache, lookahead_set, All, Body) \
    X(ImageCache, lookahead_stop, All, Body) X(ImageCache, lookahead, All, Body) \
    X(ImageCache, lookahead2, All, Body) \
    X(StageDrawing, fresh, All, Body) X(StageDrawing, draw, All, Body) X(StageDrawing, draw2, All, Body) \
    X(StageDrawing, draw3, All, Body) X(StageDrawing, effect, All, Body) \
    X(StageDrawing, existStretch, All, Body) \
    X(Buttons, setBtn, All, Body) X(Buttons, setBtnRect, All, Body) X(Buttons, getBtn, All, Body) \
    X(Buttons, setBtnTool, All, Body) X(Buttons, eraseBtn, All, Body) X(Buttons, clearBtn, All, Body) \
    X(Buttons, getBtnNow, All, Body) X(Buttons, setBtnNow, All, Body) X(Buttons, eventWait, All, Body) \
    X(Buttons, eventWaitPT, All, Body) X(Buttons, eventWaitDD, All, Body) \
    X(Buttons, eventWaitPD, All, Body) X(Buttons, setPosition, All, Body) \
    X(Sprites, sp, All, Body) X(Sprites, sp_cut, All, Body) X(Sprites, sp_st, All, Body) \
    X(Sprites, sp_mask, All, Body) X(Sprites, spg, All, Body) X(Sprites, sp_g, All, Body) \
    X(Sprites, sp_d, All, Body) X(Sprites, sp_dx, All, Body) X(Sprites, ssp_set, All, Body) \
    X(Sprites, ssp, All, Body) X(Sprites, ssp_reset, All, Body) X(Sprites, ssp_draw, All, Body) \
    X(Sprites, logsp, All, Body) X(Sprites, logsp_reset, All, Body) X(Sprites, sp_b, All, Body) \
    X(Sprites, sp_o, All, Body) X(Sprites, sp_cxy, All, Body) X(Sprites, sp_x, All, Body) \
    X(Sprites, sp_y, All, Body) X(Sprites, sp_xy, All, Body) X(Sprites, sp_a, All, Body) \
    X(Sprites, sp_w, All, Body) X(Sprites, sp_h, All, Body) X(Sprites, sp_wh, All, Body) \
    X(Sprites, sp_rx, All, Body) X(Sprites, sp_ry, All, Body) X(Sprites, sp_rz, All, Body) \
    X(Sprites, sp_rxyz, All, Body) X(Sprites, sp_l, All, Body) X(Sprites, sp_c, All, Body) \
    X(Sprites, sp_ref, All, Body) X(Sprites, sp_exist, All, Body) X(Sprites, sp_gixy, All, Body) \
    X(Sprites, sp_giwh, All, Body) X(Sprites, sp_gsz, All, Body) X(Sprites, sp_gxy, All, Body) \
    X(Sprites, sp_ga, All, Body) X(Sprites, sp_gwh, All, Body) X(Sprites, sp_go, All, Body) \
    X(Sprites, sp_gcl, All, Body) X(Sprites, sp_gn, All, Body) X(Sprites, sp_neg, All, Body) \
    X(Sprites, sp_gray, All, Body) X(Sprites, sp_rot, All, Body) X(Sprites, sp_bc, All, Body) \
    X(Sprites, sp_color, All, Body) X(Sprites, sp_hsl, All, Body) X(Sprites, sp_blur, All, Body) \
    X(Sprites, sp_mosaic, All, Body) X(Sprites, sp_reload, All, Body) \
    X(Movie, theora_create, All, Body) \
    X(SpriteAnimation, sp_ani, All, Body) X(SpriteAnimation, sp_ax, All, Body) \
    X(SpriteAnimation, sp_ay, All, Body) X(SpriteAnimation, sp_axy, All, Body) \
    X(SpriteAnimation, sp_aa, All, Body) X(SpriteAnimation, sp_axya, All, Body) \
    X(SpriteAnimation, sp_aw, All, Body) X(SpriteAnimation, sp_ah, All, Body) \
    X(SpriteAnimation, sp_awh, All, Body) X(SpriteAnimation, sp_arx, All, Body) \
    X(SpriteAnimation, sp_ary, All, Body) X(SpriteAnimation, sp_arz, All, Body) \
    X(SpriteAnimation, sp_arxyz, All, Body) X(SpriteAnimation, sp_al, All, Body) \
    X(SpriteAnimation, sp_ac, All, Body) X(SpriteAnimation, sp_am, All, Body) \
    X(SpriteAnimation, sp_ae, All, Body) X(SpriteAnimation, sp_aex, All, Body) \
    X(SpriteAnimation, sp_aey, All, Body) X(SpriteAnimation, sp_aexy, All, Body) \
    X(SpriteAnimation, sp_aew, All, Body) X(SpriteAnimation, sp_aeh, All, Body) \
    X(SpriteAnimation, sp_aewh, All, Body) X(SpriteAnimation, sp_aerx, All, Body) \
    X(SpriteAnimation, sp_aery, All, Body) X(SpriteAnimation, sp_aerz, All, Body) \
    X(SpriteAnimation, sp_aerxyz, All, Body) X(SpriteAnimation, sp_aea, All, Body) \
    X(SpriteAnimation, sp_ael, All, Body) X(SpriteAnimation, sp_aec, All, Body) \
    X(SpriteAnimation, sp_aem, All, Body) X(SpriteAnimation, sp_aes, All, Body) \
    X(SpriteAnimation, sp_alv, All, Body) \
    X(ShakesCamera, sp_qx, All, Body) X(ShakesCamera, sp_qy, All, Body) \
    X(ShakesCamera, sc_qx, All, Body) X(ShakesCamera, sc_qy, All, Body) \
    X(ShakesCamera, sc_x, All, Body) X(ShakesCamera, sc_y, All, Body) X(ShakesCamera, sc_xy, All, Body) \
    X(ShakesCamera, sc_w, All, Body) X(ShakesCamera, sc_h, All, Body) X(ShakesCamera, sc_wh, All, Body) \
    X(ShakesCamera, sc_mb, All, Body) \
    X(Sound, sd_create, All, Body) X(Sound, sd, All, Body) X(Sound, sd_load, All, Body) \
    X(Sound, sd_play, All, Body) X(Sound, sd_pause, All, Body) X(Sound, sd_stop, All, Body) \
    X(Sound, sd_volume, All, Body) X(Sound, sd_volume2, All, Body) X(Sound, sd_panpot, All, Body) \
    X(Sound, sd_status, All, Body) X(Sound, sd_getFile, All, Body) X(Sound, sd_seekTime, All, Body) \
    X(Sound, sd_nowTime, All, Body) X(Sound, sd_totalTime, All, Body) X(Sound, sd_loopTime, All, Body) \
    X(Sound, sd_seekSample, All, Body) X(Sound, sd_nowSample, All, Body) \
    X(Sound, sd_totalSample, All, Body) X(Sound, sd_loopSample, All, Body) \
    X(Files, existFile2, All, Body) \
    X(HostPrograms, getWin64, All, Body) X(HostPrograms, getArg, All, Body) \
    X(HostPrograms, executeUnity, All, Body) X(HostPrograms, liveUnity, All, Body) \
    X(HostPrograms, releaseUnity, All, Body) \
    X(EmbeddedLanguages, loadLua, All, Body) X(EmbeddedLanguages, loadSqu, All, Body)
// Functions only the embedded languages have: access to the script's variables.
#define TSZ_BRIDGE_COMMANDS(X) \
    X(Bridge, newScriptInteger, All, Body) X(Bridge, newScriptString, All, Body) \
    X(Bridge, setScriptInteger, All, Body) X(Bridge, getScriptInteger, All, Body) \
    X(Bridge, setScriptString, All, Body) X(Bridge, getScriptString, All, Body)
// clang-format on
