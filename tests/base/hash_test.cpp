/*
 * Pins the exact outputs of the CRC hashes and the number-to-text conversions in both directions,
 * including the extreme values of each integer width. Each test calls the free functions directly
 * with a local buffer and shares no state with the others.
 */
#include "base/hash.h"
#include "base/numtext.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(Hash, KnownAnswers)
{
    // Fixed outputs catch any change to the polynomial, seed or final xor, and the empty string
    // must hash to 0.
    EXPECT_EQ(crc32_hash("123456789"), 0xCBF43926u);
    EXPECT_EQ(crc64_hash("123456789"), 0x62EC59E3F1A4F00Aull);
    EXPECT_EQ(crc32_hash("if"), 0x5137067Cu);
    EXPECT_EQ(crc32_hash("for"), 0xEF7509F8u);
    EXPECT_EQ(crc32_hash("next"), 0x042F103Cu);
    // The length argument bounds the input, so "ab" limited to one byte hashes the same as "a".
    EXPECT_EQ(crc32_hash2("print", 5), crc32_hash("print"));
    EXPECT_NE(crc32_hash("Print"), crc32_hash("print"));
    EXPECT_EQ(crc32_hash(""), 0u);
    EXPECT_EQ(crc64_hash2("ab", 1), crc64_hash("a"));
}

TEST(NumberText, IntegerForms)
{
    // 80 bytes holds the longest result here: twenty digits, plus a sign and the terminator.
    char b[80];
    EXPECT_STREQ(itoa16(0xFFFFFFFFu, b), "FFFFFFFF");
    EXPECT_STREQ(itoa10(INT32_MIN, b), "-2147483648");
    EXPECT_STREQ(ulltoa32(32, b), "10");
    EXPECT_STREQ(itoa10(0, b), "0");
    // Base 32 uses the digits and then letters, so 31 prints as V.
    EXPECT_STREQ(itoa32(31, b), "V");
    EXPECT_STREQ(ulltoa10(UINT64_MAX, b), "18446744073709551615");
    EXPECT_STREQ(lltoa10(INT64_MIN, b), "-9223372036854775808");
    EXPECT_STREQ(ulltoa16(0xABCDEF0123ull, b), "ABCDEF0123");
    EXPECT_EQ(ulltos32(0), "0");
}

TEST(NumberText, ParsingHasNoStops)
{
    // Leading blanks and a sign are accepted, but after that every character counts as a digit:
    // "12 " gives 120, and "1a" gives 1 × 10 + 10 = 20.
    EXPECT_EQ(atoi10("12"), 12);
    EXPECT_EQ(atoi10("1a"), 20);
    EXPECT_EQ(atoi10("12 "), 120);
    EXPECT_EQ(atoi10("  -42"), -42);
    EXPECT_EQ(atoi10("+7"), 7);
    EXPECT_EQ(atoi16("ff"), 255u);
    // The unsigned parsers take no sign, so "-1" in hex yields 1.
    EXPECT_EQ(atoi16("-1"), 1u);
    EXPECT_EQ(atoi32("V"), 31u);
    // Thirteen base-32 digits: F supplies four one-bits and each V supplies five, so 4 + 12 × 5 =
    // 64 bits are all set.
    EXPECT_EQ(atoull32("FVVVVVVVVVVVV"), UINT64_MAX);
    EXPECT_EQ(atoll10("-9223372036854775808"), INT64_MIN);
    EXPECT_FLOAT_EQ(atof10("12.25"), 12.25f);
    EXPECT_DOUBLE_EQ(atod10(" -0.5"), -0.5);
}

TEST(NumberText, FixedPoint)
{
    char b[80];
    struct {
        double value;
        const char *want;
    } cases[] = {{2.5, "2.5"},          {3, "3"},     {-0.125, "-0.125"},
                 {1.0 / 3, "0.333333"}, {0.1, "0.1"}, {2.9999999, "3"},
                 {1e-7, "0"},           {0, "0"},     {123.0000005, "123.000001"}};
    // Output has up to six fractional digits, rounded, with trailing zeros and a bare point
    // dropped: 2.9999999 becomes 3, 1e-7 becomes 0, and 123.0000005 rounds up to 123.000001.
    for (auto &c : cases)
        EXPECT_STREQ(dtoa10(c.value, b), c.want) << c.value;
    EXPECT_STREQ(ftoa10(2.5f, b), "2.5");
}
