#pragma once
// The message module's fixed names, byte for byte, in Shift_JIS.

namespace message_msg {

// clang-format off
// The Japanese faces of the desktop system games are written for (besides the default face).
inline constexpr char kFaceMincho[] = "\x82l\x82r \x96\xBE\x92\xA9"; // ＭＳ 明朝
inline constexpr char kFacePGothic[] = "\x82l\x82r \x82o\x83S\x83V\x83" "b\x83N"; // ＭＳ Ｐゴシック
inline constexpr char kFacePMincho[] = "\x82l\x82r \x82o\x96\xBE\x92\xA9"; // ＭＳ Ｐ明朝
inline constexpr char kFaceMeiryo[] = "\x83\x81\x83" "C\x83\x8A\x83I"; // メイリオ
inline constexpr char kFaceYuGothic[] = "\x9F\xE0\x83S\x83V\x83" "b\x83N"; // 游ゴシック
inline constexpr char kFaceYuMincho[] = "\x9F\xE0\x96\xBE\x92\xA9"; // 游明朝
// clang-format on

} // namespace message_msg
