#include "resource/script_names.h"
#include "runtime/commands.h"
#include "runtime/interpreter.h"
#include "runtime/script.h"
#include "support/test_game.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::vector<std::string>> tokenise(const std::string &text)
{
    ScriptFile file;
    tokeniseText(text, file);
    std::vector<std::vector<std::string>> lines;
    for (size_t i = 0; i < file.lineCount(); ++i) {
        lines.emplace_back();
        for (uint32_t t = 0; t < file.tokenCount(i); ++t)
            lines.back().emplace_back(file.token(i, t));
    }
    return lines;
}

using Tokens = std::vector<std::string>;

} // namespace

TEST(Tokeniser, LinesAndPairs)
{
    struct {
        const char *line;
        Tokens want;
    } cases[] = {
        {"if (%a == 1) goto *x : print 1", {"if", " (%a == 1)", "goto", " *x", "print", " 1"}},
        {"if (%a)", {"if", " (%a)", "", ""}},
        {"if %a goto *x", {"if", "", "%a", " goto *x"}},
        {"else print 1", {"else", "", "print", " 1"}},
        {"print \"a:b;c\" ; comment", {"print", " \"a:b;c\""}},
        {"print 'x//y' // comment", {"print", " 'x//y'"}},
        {"print 1/2", {"print", " 1/2"}},
        {" print 1", {" print 1"}},
        {"1print", {"1print"}},
        {"*label", {"*label"}},
        {"", {""}},
        {"a : : b", {"a", "", "b", ""}},
        {"elseif ((1)) print 2", {"elseif", " ((1))", "print", " 2"}},
        // 表 is 95 5C: its trail byte must not be taken for a separator.
        {"print \"\x95\x5C\" : end", {"print", " \"\x95\x5C\"", "end", ""}},
        {"print \x95:1", {"print", " \x95:1"}},
    };
    for (auto &c : cases) {
        auto lines = tokenise(std::string(c.line) + "\n");
        ASSERT_EQ(lines.size(), 1u) << c.line;
        EXPECT_EQ(lines[0], c.want) << c.line;
    }
}

TEST(Tokeniser, IfWithoutParenthesisSkipsOneByte)
{
    // Without a balanced parenthesis the condition is empty and the rest starts one byte
    // after the name.
    EXPECT_EQ(tokenise("if %a==1 goto *x\n")[0], (Tokens{"if", "", "%a", "==1 goto *x"}));
}

TEST(Tokeniser, LineSplitting)
{
    EXPECT_EQ(tokenise("a\nbc").size(), 2u); // two bytes after the last LF: a line
    EXPECT_EQ(tokenise("a\nb\n").size(), 2u);
    EXPECT_EQ(tokenise("a\nx").size(), 1u);   // one byte: dropped
    EXPECT_EQ(tokenise("\n\n\n").size(), 3u); // empty lines count
    auto crlf = tokenise("print 1\r\n\x81\x75text\r\n");
    EXPECT_EQ(crlf[0], (Tokens{"print", " 1"}));    // trimming removes the CR
    EXPECT_EQ(crlf[1], (Tokens{"\x81\x75text\r"})); // text lines keep it
    // A lead byte takes the next byte even when it is a LF.
    EXPECT_EQ(tokenise("\x95\nab\n").size(), 1u);
}

TEST(Tokeniser, LinesEndAtLfsOutsideDoubleByteCharacters)
{
    // The splitter finds LFs ahead and pairs up the lead-range bytes before each; walking the
    // text character by character must give the same lines. 0x81, 0x9F, 0xE0 and 0xFC are
    // lead bytes and also valid trail bytes, 0x40 and 0xA0 only trail bytes.
    auto walk = [](const std::string &text) {
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            if (isLeadByte(static_cast<unsigned char>(text[i]))) {
                ++i;
            } else if (text[i] == '\n') {
                lines.push_back(text.substr(start, i - start));
                start = i + 1;
            }
        }
        if (text.size() - start >= 2)
            lines.push_back(text.substr(start));
        return lines;
    };
    const char alphabet[] = {'\n', '\x81', '\x9F', '\xE0', '\xFC', '\x40', '\xA0', '*', '!'};
    uint32_t seed = 12345;
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        size_t length = round % 24;
        for (size_t i = 0; i < length; ++i) {
            seed = seed * 1103515245u + 12345u;
            text.push_back(alphabet[(seed >> 16) % sizeof alphabet]);
        }
        std::vector<std::string> want = walk(text);
        auto got = tokenise(text);
        ASSERT_EQ(got.size(), want.size()) << testing::PrintToString(text);
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i], Tokens{want[i]}) << testing::PrintToString(text); // text lines
    }
}

TEST(Tokeniser, EveryTokenIsFollowedByANul)
{
    // Handlers read argument texts as C strings; tokens are views of the script text with the
    // byte after each overwritten.
    ScriptFile file;
    tokeniseText("if (%a == 1) goto *x : print 1\nif(%b)print 2;c\nelse  end\nprint \"a:b\" // c\n"
                 "*label\r\n\x81\x75text\r\ndefsub s:funcLua f, 1\nif %a\n\n \nlast",
                 file);
    ASSERT_EQ(file.lineCount(), 11u);
    for (size_t i = 0; i < file.lineCount(); ++i)
        for (uint32_t t = 0; t < file.tokenCount(i); ++t) {
            std::string_view token = file.token(i, t);
            EXPECT_EQ(token.data()[token.size()], '\0') << i << " " << t;
        }
    EXPECT_EQ(file.token(1, 1), "(%b)");
    EXPECT_EQ(file.token(1, 2), "rint"); // the byte after the parenthesis is skipped
    EXPECT_EQ(file.token(10, 0), "last");
    commandTablesClearScriptEntries();
}

TEST(Tokeniser, DeclaresSubroutinesAndScriptFunctions)
{
    tokenise("defsub  mysub \nfuncLua luaf, 1\n");
    EXPECT_TRUE(isSubroutine(nameHash("mysub")));
    ScriptFunction *fn = findScriptFunction(nameHash("luaf"));
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(fn->invoker, nullptr);
    commandTablesClearScriptEntries();
}

TEST(LabelScan, LabelsParagraphsAndErrors)
{
    scriptTablesClear();
    ScriptFile file;
    tokeniseText(
        "*start\n\x81\x75one\n*hidden\n\x81\x75more\n\n*a:rest\n*b/c\n*\xB1\x95\x5C\nend\n", file);
    ASSERT_TRUE(scanLabels(7, file));
    ASSERT_TRUE(g_labelTable.count(nameHash("start")));
    EXPECT_EQ(g_labelTable.find(nameHash("start"))->second.line, 0);
    EXPECT_FALSE(g_labelTable.count(nameHash("hidden"))); // inside a paragraph
    ASSERT_TRUE(g_labelTable.count(nameHash("a")));
    EXPECT_EQ(g_labelTable.find(nameHash("a"))->second.line, 5);
    EXPECT_TRUE(g_labelTable.count(nameHash("b")));
    EXPECT_TRUE(g_labelTable.count(nameHash("\xB1\x95\x5C"))); // half-width kana and 表
    ASSERT_EQ(g_readLineMaps[7].entries.size(), 1u);
    EXPECT_EQ(g_readLineMaps[7].entries[0].first, 1);
    EXPECT_EQ(g_scriptNameTable.at(7), "7");

    // A CRLF file's blank line ends a paragraph as an LF file's does; text lines keep their CR.
    ScriptFile crlf;
    tokeniseText("\x81\x75one\r\n\x81\x75two\r\n\r\n*after\r\n\r\n", crlf);
    ASSERT_EQ(crlf.lineCount(), 5u);
    EXPECT_EQ(crlf.token(0, 0), "\x81\x75one\r");
    EXPECT_EQ(crlf.token(2, 0), "");
    ASSERT_TRUE(scanLabels(10, crlf));
    ASSERT_TRUE(g_labelTable.count(nameHash("after")));
    EXPECT_EQ(g_labelTable.find(nameHash("after"))->second.line, 3);

    ScriptFile dup;
    tokeniseText("*start\n", dup);
    EXPECT_FALSE(scanLabels(8, dup));
    ScriptFile bad;
    tokeniseText("*bad-name\n", bad);
    EXPECT_FALSE(scanLabels(9, bad));
    scriptTablesClear();
}

TEST(ScriptDat, StartUpKeepsTheLinesItScanned)
{
    // Slots 0 and 1 take their lines from the scan; they must be exactly what loading the
    // script again gives, and the tables must answer as for a fresh load. 0.txt has CR LF line
    // ends and a last line without LF.
    TempGameDir dir;
    const std::string zero = "*start\r\nprint 1 : goto *other\r\n\x81\x75one\r\n*in\r\n\n"
                             "*second\r\nend";
    writeScriptDat(dir, {{"script/0.txt", zero},
                         {"script/1.txt", "*one\nif (%a) print 2 : end\n"},
                         {"script/x.txt", "*other\n\x81\x75two\n\x81\x75more\n\n*last\n"}});
    ScriptKey key0 = nameHash64("script/0.txt"), key1 = nameHash64("script/1.txt");
    ScriptFile kept0, kept1;
    ASSERT_TRUE(loadAllScripts({{key0, &kept0}, {key1, &kept1}}));
    for (auto [key, kept] : {std::pair{key0, &kept0}, std::pair{key1, &kept1}}) {
        ScriptFile fresh;
        ASSERT_TRUE(loadScript(key, fresh));
        ASSERT_EQ(kept->lineCount(), fresh.lineCount());
        for (size_t i = 0; i < fresh.lineCount(); ++i) {
            ASSERT_EQ(kept->tokenCount(i), fresh.tokenCount(i)) << i;
            for (uint32_t t = 0; t < fresh.tokenCount(i); ++t)
                EXPECT_EQ(kept->token(i, t), fresh.token(i, t)) << i << " " << t;
        }
    }
    EXPECT_EQ(kept0.lineCount(), 7u);
    EXPECT_EQ(kept0.token(6, 0), "end");
    struct {
        const char *label;
        ScriptKey script;
        int line;
    } labels[] = {{"start", key0, 0},
                  {"second", key0, 5},
                  {"one", key1, 0},
                  {"other", nameHash64("script/x.txt"), 0},
                  {"last", nameHash64("script/x.txt"), 4}};
    for (auto &l : labels) {
        auto it = g_labelTable.find(nameHash(l.label));
        ASSERT_NE(it, g_labelTable.end()) << l.label;
        EXPECT_EQ(it->second.name, l.label);
        EXPECT_EQ(it->second.script, l.script) << l.label;
        EXPECT_EQ(it->second.line, l.line) << l.label;
    }
    EXPECT_FALSE(g_labelTable.count(nameHash("in"))); // inside a paragraph
    ASSERT_EQ(g_readLineMaps[key0].entries.size(), 1u);
    EXPECT_EQ(g_readLineMaps[key0].entries[0].first, 2);
    EXPECT_NE(g_readLineMaps[key0].find(2), nullptr);
    EXPECT_EQ(g_readLineMaps[key0].find(3), nullptr);
    ASSERT_EQ(g_readLineMaps[nameHash64("script/x.txt")].entries.size(), 1u);
    EXPECT_TRUE(g_readLineMaps[key1].entries.empty());
    scriptTablesClear();

    // A label defined twice fails the scan, whichever script holds the second one.
    writeScriptDat(dir, {{"script/0.txt", "*a\r\nend\r\n"}, {"script/x.txt", "*a\nend\n"}});
    EXPECT_FALSE(loadAllScripts({{key0, &kept0}}));
    scriptTablesClear();
    scriptIndexClear();
}

TEST(ScriptDat, LoadsEveryScriptAndRejectsDamage)
{
    TempGameDir dir;
    writeScriptDat(dir, {{"script/0.txt", "*main\nprint 1\n"}, {"script/x.txt", "*x\nend\n"}});
    ASSERT_TRUE(loadAllScripts());
    EXPECT_TRUE(g_labelTable.count(nameHash("x")));
    // The packer records each script's path after the data, for messages to authors.
    EXPECT_EQ(g_scriptPathTable[nameHash64("script/x.txt")], "script/x.txt");
    ScriptFile file;
    ASSERT_TRUE(loadScript(nameHash64("script/0.txt"), file));
    EXPECT_EQ(file.lineCount(), 2u);
    EXPECT_FALSE(loadScript(12345, file)); // not in the index
    scriptTablesClear();

    std::string good = dir.read("script.dat");
    struct {
        const char *what;
        std::string bytes;
    } damaged[] = {
        {"empty", ""},
        {"truncated header", good.substr(0, 6)},
        {"truncated entries", good.substr(0, 20)},
        {"huge count", std::string("ACV1\xFF\xFF\xFF\x7F", 8)},
    };
    for (auto &d : damaged) {
        dir.write("script.dat", d.bytes);
        EXPECT_FALSE(loadAllScripts()) << d.what;
        scriptTablesClear();
    }
    // Data that is not a zlib stream loads the index but fails the script. The last script's
    // data ends where the recorded paths begin.
    const size_t dataEnd =
        good.size() - scriptNamesTrailer({"script/0.txt", "script/x.txt"}).size();
    std::string garbage = good;
    for (size_t i = dataEnd - 8; i < dataEnd; ++i)
        garbage[i] = static_cast<char>(garbage[i] ^ 0x5A);
    dir.write("script.dat", garbage);
    EXPECT_FALSE(loadAllScripts());
    scriptTablesClear();
    // A damaged list of paths only loses the names: the scripts load as before.
    std::string unnamed = good;
    unnamed[unnamed.size() - 5] = static_cast<char>(0x7F); // a length far past the file
    dir.write("script.dat", unnamed);
    EXPECT_TRUE(loadAllScripts());
    EXPECT_TRUE(g_scriptPathTable.empty());
    scriptTablesClear();
    scriptIndexClear();
}

TEST(ScriptDat, LargeScriptsLoadAsTheirTextTokenises)
{
    // Scripts of a megabyte and more are tokenised while they are being inflated; the lines
    // must be those of the whole text tokenised at once, whatever falls on the steps' seams.
    std::string text;
    const char *pieces[] = {"*scene",
                            "\r\n",
                            "print 1 : cal %0 += 2\n",
                            "\x81\x40",
                            "\x81\n",
                            "\x83\x41\x83\x43@\\\n",
                            "if (%1 > 3) goto *scene\n",
                            "\n",
                            " ",
                            "\xE0",
                            "text",
                            "; note\n"};
    uint32_t seed = 2026;
    int labels = 0;
    while (text.size() < (size_t(3) << 20)) {
        seed = seed * 1103515245u + 12345u;
        size_t pick = (seed >> 16) % (sizeof pieces / sizeof pieces[0]);
        text += pieces[pick];
        if (pick == 0)
            text += std::to_string(labels++) + "\n";
    }
    text += "last line without LF";
    auto linesOf = [](const ScriptFile &file) {
        std::vector<std::vector<std::string>> lines(file.lineCount());
        for (size_t i = 0; i < file.lineCount(); ++i)
            for (uint32_t t = 0; t < file.tokenCount(i); ++t)
                lines[i].emplace_back(file.token(i, t));
        return lines;
    };
    ScriptFile whole;
    tokeniseText(text, whole);
    const auto want = linesOf(whole);

    TempGameDir dir;
    writeScriptDat(dir, {{"script/0.txt", text}});
    ASSERT_TRUE(loadScriptIndex());
    ScriptFile loaded;
    ASSERT_TRUE(loadScript(nameHash64("script/0.txt"), loaded));
    const auto got = linesOf(loaded);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], want[i]) << "line " << i + 1;

    // A stream damaged in its middle fails the script cleanly.
    std::string bytes = dir.read("script.dat");
    for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i)
        bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    dir.write("script.dat", bytes);
    ScriptFile damaged;
    EXPECT_FALSE(loadScript(nameHash64("script/0.txt"), damaged));
    EXPECT_EQ(damaged.lineCount(), 0u);
    scriptTablesClear();
    scriptIndexClear();
    commandTablesClearScriptEntries();
}
