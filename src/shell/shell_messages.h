#pragma once
// The shell's fixed texts, byte for byte, in Shift_JIS: menu labels and command reports.

namespace shell_msg {
// clang-format off
// The screen menu's labels.
constexpr char kScreen[] = "\x89\xE6\x96\xCA";                                        // 画面
constexpr char kScreenMode[] = "\x83X\x83N\x83\x8A\x81[\x83\x93\x83\x82\x81[\x83h";     // スクリーンモード
constexpr char kWindowed[] = "\x83" "E\x83" "B\x83\x93\x83h\x83" "E";                    // ウィンドウ
constexpr char kFullScreen[] = "\x83t\x83\x8B\x83X\x83N\x83\x8A\x81[\x83\x93";          // フルスクリーン
constexpr char kAspect169[] = "\x83" "A\x83X\x83y\x83N\x83g\x94\xE4 16:9";              // アスペクト比 16:9
constexpr char kAspect43[] = "\x83" "A\x83X\x83y\x83N\x83g\x94\xE4  4:3";               // アスペクト比  4:3
constexpr char kWindowSize[] = "\x83" "E\x83" "B\x83\x93\x83h\x83" "E\x83T\x83" "C\x83Y"; // ウィンドウサイズ
constexpr char kFixedSize[] = "\x83T\x83" "C\x83Y\x8C\xC5\x92\xE8(";                     // サイズ固定(
constexpr char kWindowPos[] = "\x83" "E\x83" "B\x83\x93\x83h\x83" "E\x88\xCA\x92u";      // ウィンドウ位置
constexpr char kCentre[] = "\x89\xE6\x96\xCA\x82\xCC\x92\x86\x89\x9B";                   // 画面の中央
constexpr char kKeep[] = "\x8D\xC0\x95W\x82\xF0\x95\xDB\x8E\x9D";                        // 座標を保持
constexpr char kTopmost[] = "\x8F\xED\x82\xC9\x8D\xC5\x91O\x96\xCA\x82\xC5\x95\x5C\x8E\xA6"; // 常に最前面で表示
constexpr char kFullMode[] = "\x83t\x83\x8B\x83X\x83N\x83\x8A\x81[\x83\x93\x83\x82\x81[\x83h"; // フルスクリーンモード
constexpr char kFilter[] = "\x89\xE6\x96\xCA\x8Ag\x91\xE5\x8Fk\x8F\xAC\x95\xE2\x8A\xD4"; // 画面拡大縮小補間
constexpr char kVSync[] = "\x90\x82\x92\xBC\x93\xAF\x8A\xFA\x91\xD2\x82\xBF";            // 垂直同期待ち
constexpr char kVSyncOff[] = "\x93\xAF\x8A\xFA\x96\xB3\x8C\xF8";                         // 同期無効
constexpr char kMenuShown[] = "\x83\x81\x83j\x83\x85\x81[\x83o\x81[\x95\x5C\x8E\xA6";   // メニューバー表示
constexpr char kMenuFixed[] = "\x83\x81\x83j\x83\x85\x81[\x83o\x81[\x8C\xC5\x92\xE8";   // メニューバー固定
constexpr char kCheck[] = "\x81\x9C";                                                  // ●
// The mark after a window size that shows the picture at its own size.
constexpr char kOneToOne[] = "(\x93\x99\x94{)"; // (等倍)
// The find dialog's labels.
constexpr char kFindTitle[] = "\x8C\x9F\x8D\xF5";                                    // 検索
constexpr char kFindWhat[] = "\x8C\x9F\x8D\xF5\x82\xB7\x82\xE9\x95\xB6\x8E\x9A\x97\xF1:"; // 検索する文字列:
constexpr char kFindNext[] = "\x8E\x9F\x82\xF0\x8C\x9F\x8D\xF5";                    // 次を検索
constexpr char kCancel[] = "\x83L\x83\x83\x83\x93\x83Z\x83\x8B";                     // キャンセル
constexpr char kMatchCase[] = "\x91\xE5\x95\xB6\x8E\x9A\x82\xC6\x8F\xAC\x95\xB6\x8E\x9A\x82\xF0\x8B\xE6\x95\xCA\x82\xB7\x82\xE9"; // 大文字と小文字を区別する
constexpr char kDirection[] = "\x95\xFB\x8C\xFC";                                    // 方向
constexpr char kUp[] = "\x8F\xE3\x82\xD6";                                           // 上へ
constexpr char kDown[] = "\x89\xBA\x82\xD6";                                         // 下へ
// Command reports.
constexpr char kFirstIntVar[] = "\x91\xE6\x88\xEA\x88\xF8\x90\x94\x82\xCC\x90\x94\x92l\x95\xCF\x90\x94\x82\xAA\x95s\x90\xB3\x82\xC5\x82\xB7"; // 第一引数の数値変数が不正です
constexpr char kFirstNotText[] = "\x91\xE6\x88\xEA\x88\xF8\x90\x94\x82\xAA\x95\xB6\x8E\x9A\x97\xF1\x82\xC5\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1"; // 第一引数が文字列ではありません
constexpr char kSecondStrVar[] = "\x91\xE6\x93\xF1\x88\xF8\x90\x94\x82\xCC\x95\xB6\x8E\x9A\x97\xF1\x95\xCF\x90\x94\x82\xAA\x95s\x90\xB3\x82\xC5\x82\xB7"; // 第二引数の文字列変数が不正です
constexpr char kSecondNotText[] = "\x91\xE6\x93\xF1\x88\xF8\x90\x94\x82\xAA\x95\xB6\x8E\x9A\x97\xF1\x82\xC5\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1"; // 第二引数が文字列ではありません
constexpr char kThirdIntVar[] = "\x91\xE6\x8EO\x88\xF8\x90\x94\x82\xCC\x90\x94\x92l\x95\xCF\x90\x94\x82\xAA\x95s\x90\xB3\x82\xC5\x82\xB7"; // 第三引数の数値変数が不正です
// Our own text: a download may only be saved below the game folder or the save folder.
constexpr char kOutsideFolders[] = "\x83Q\x81[\x83\x80\x83t\x83H\x83\x8B\x83_\x82\xA9\x83Z\x81[\x83u\x83t\x83H\x83\x8B\x83_\x82\xCC\x92\x86\x82\xF0\x8Ew\x92\xE8\x82\xB5\x82\xC4\x89\xBA\x82\xB3\x82\xA2"; // ゲームフォルダかセーブフォルダの中を指定して下さい
// clang-format on
constexpr char kUnityHandle[] = "Unity HANDLE";
} // namespace shell_msg
