#pragma once
// The shell's fixed texts, byte for byte, in Shift_JIS.

namespace shellmsg {

// clang-format off
// The screen menu's labels.
inline constexpr char kScreen[] = "\x89\xE6\x96\xCA";                                        // 画面
inline constexpr char kScreenMode[] = "\x83X\x83N\x83\x8A\x81[\x83\x93\x83\x82\x81[\x83h";     // スクリーンモード
inline constexpr char kWindowed[] = "\x83" "E\x83" "B\x83\x93\x83h\x83" "E";                    // ウィンドウ
inline constexpr char kFullScreen[] = "\x83t\x83\x8B\x83X\x83N\x83\x8A\x81[\x83\x93";          // フルスクリーン
inline constexpr char kAspect169[] = "\x83" "A\x83X\x83y\x83N\x83g\x94\xE4 16:9";              // アスペクト比 16:9
inline constexpr char kAspect43[] = "\x83" "A\x83X\x83y\x83N\x83g\x94\xE4  4:3";               // アスペクト比  4:3
inline constexpr char kWindowSize[] = "\x83" "E\x83" "B\x83\x93\x83h\x83" "E\x83T\x83" "C\x83Y"; // ウィンドウサイズ
inline constexpr char kFixedSize[] = "\x83T\x83" "C\x83Y\x8C\xC5\x92\xE8(";                     // サイズ固定(
inline constexpr char kWindowPos[] = "\x83" "E\x83" "B\x83\x93\x83h\x83" "E\x88\xCA\x92u";      // ウィンドウ位置
inline constexpr char kCentre[] = "\x89\xE6\x96\xCA\x82\xCC\x92\x86\x89\x9B";                   // 画面の中央
inline constexpr char kKeep[] = "\x8D\xC0\x95W\x82\xF0\x95\xDB\x8E\x9D";                        // 座標を保持
inline constexpr char kTopmost[] = "\x8F\xED\x82\xC9\x8D\xC5\x91O\x96\xCA\x82\xC5\x95\x5C\x8E\xA6"; // 常に最前面で表示
inline constexpr char kFullMode[] = "\x83t\x83\x8B\x83X\x83N\x83\x8A\x81[\x83\x93\x83\x82\x81[\x83h"; // フルスクリーンモード
inline constexpr char kFilter[] = "\x89\xE6\x96\xCA\x8Ag\x91\xE5\x8Fk\x8F\xAC\x95\xE2\x8A\xD4"; // 画面拡大縮小補間
inline constexpr char kVSync[] = "\x90\x82\x92\xBC\x93\xAF\x8A\xFA\x91\xD2\x82\xBF";            // 垂直同期待ち
inline constexpr char kVSyncOff[] = "\x93\xAF\x8A\xFA\x96\xB3\x8C\xF8";                         // 同期無効
inline constexpr char kMenuShown[] = "\x83\x81\x83j\x83\x85\x81[\x83o\x81[\x95\x5C\x8E\xA6";   // メニューバー表示
inline constexpr char kMenuFixed[] = "\x83\x81\x83j\x83\x85\x81[\x83o\x81[\x8C\xC5\x92\xE8";   // メニューバー固定
inline constexpr char kCheck[] = "\x81\x9C";                                                  // ●
// The mark after a window size that shows the picture at its own size.
inline constexpr char kOneToOne[] = "(\x93\x99\x94{)"; // (等倍)
// clang-format on

} // namespace shellmsg
