#pragma once
// Kana conversion: hiragana, full-width katakana and half-width katakana (Shift_JIS).

#include <string>
#include <string_view>

// Converts text in place as kana does. The mode letters select up to three conversions, run in
// this order: C hiragana to full-width katakana (else h: to half-width katakana); c full-width
// katakana to hiragana (else k: to half-width katakana); H half-width katakana to hiragana
// (else K: to full-width katakana). Each conversion replaces every occurrence of each entry of
// its table in turn, voiced forms before plain ones; later conversions see earlier results.
void kanaConvert(std::string &text, std::string_view modes);
