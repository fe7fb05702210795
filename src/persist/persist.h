#pragma once
// Shared pieces of the persistence module: its one report path and its fixed texts.

#include <string_view>

// Reports a plain (Shift_JIS) message of this module: the error box and a line in the log.
void persistReport(std::string_view messageSjis);

namespace persist_msg {
// " のメモリを確保出来ませんでした"
inline constexpr char kNoMemory[] =
    " \x82\xCC\x83\x81\x83\x82\x83\x8A\x82\xF0\x8Am\x95\xDB\x8Fo\x97\x88\x82\xDC\x82\xB9\x82\xF1"
    "\x82\xC5\x82\xB5\x82\xBD";
// " の保存に失敗しました"
inline constexpr char kSaveFailed[] =
    " \x82\xCC\x95\xDB\x91\xB6\x82\xC9\x8E\xB8\x94s\x82\xB5\x82\xDC\x82\xB5\x82\xBD";
// " の読み込みに失敗しました"
inline constexpr char kLoadFailed[] =
    " \x82\xCC\x93\xC7\x82\xDD\x8D\x9E\x82\xDD\x82\xC9\x8E\xB8\x94s\x82\xB5\x82\xDC\x82\xB5"
    "\x82\xBD";
// " が存在しなくなっています"
inline constexpr char kScriptGone[] =
    " \x82\xAA\x91\xB6\x8D\xDD\x82\xB5\x82\xC8\x82\xAD\x82\xC8\x82\xC1\x82\xC4\x82\xA2\x82\xDC"
    "\x82\xB7";
inline constexpr char kOpenForWrite[] = "saveDataZlib\n";
} // namespace persist_msg
