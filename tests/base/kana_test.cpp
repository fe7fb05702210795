#include "base/kana.h"

#include <gtest/gtest.h>

#include <string>

TEST(Kana, ConversionGroups)
{
    struct Case {
        const char *modes, *text, *converted;
    };
    const Case cases[] = {
        {"C", "\x82\xAA\x82\xC1\x82\xB1\x82\xA4",
         "\x83\x4B\x83\x62\x83\x52\x83\x45"}, // がっこう -> ガッコウ
        {"h", "\x82\xAA\x82\xC1\x82\xB1\x82\xA4", "\xB6\xDE\xAF\xBA\xB3"}, // がっこう -> ｶﾞｯｺｳ
        {"c", "\x83\x4A\x83\x5E\x83\x4A\x83\x69\x83\x94",
         "\x82\xA9\x82\xBD\x82\xA9\x82\xC8\x83\x94"}, // カタカナヴ -> かたかなヴ
        {"k", "\x83\x4B\x81\x5B", "\xB6\xDE\xB0"},    // ガー -> ｶﾞｰ
        {"H", "\xB6\xDE\xB7\xDE\xB1", "\x82\xAA\x82\xAC\x82\xA0"}, // ｶﾞｷﾞｱ -> がぎあ
        {"K", "\xCA\xDF\xDD", "\x83\x70\x83\x93"},                 // ﾊﾟﾝ -> パン
        {"Ck", "\x82\xA0", "\xB1"},                                // あ -> ア -> ｱ
        {"hH", "\x82\xCF", "\x82\xCF"},                            // ぱ -> ﾊﾟ -> ぱ
        {"Cc", "\x83\x41\x82\xA0", "\x82\xA0\x82\xA0"},            // アあ -> アア -> ああ
        {"", "\x82\xA0", "\x82\xA0"},
        {"h", "\x82\xEC\x83\x95", "\xDC\x83\x95"},     // ゎヵ -> ﾜヵ
        {"c", "\x83\x95\x83\x96", "\x82\xA9\x82\xAF"}, // ヵヶ -> かけ
        {"K", "\x88\xB1", "\x88\xB1"},                 // 鯵: its trail byte is no ｱ
        {"K", "\x88\xB6\xDE", "\x88\xB6\x81\x4A"},     // 宛ﾞ -> 宛゛, never ガ
    };
    for (const Case &c : cases) {
        std::string text = c.text;
        kanaConvert(text, c.modes);
        EXPECT_EQ(text, c.converted) << c.modes;
    }
}
