// The fence that keeps SDL and GL headers inside src/platform/ and src/render/, POSIX headers
// inside src/platform/, src/base/ free of modules and the module graph free of cycles.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

int runCheck(const std::string &root)
{
    // Both paths are placed inside single quotes and the script's stderr is discarded. A non-zero
    // result means a rule was broken or the script did not run.
    std::string command = std::string("bash '") + TSZ_SOURCE_DIR + "/tools/check_includes.sh' '" +
                          root + "' 2>/dev/null";
    return std::system(command.c_str());
}

TEST(IncludeFence, TheTreeKeepsItsStructure)
{
    EXPECT_EQ(runCheck(TSZ_SOURCE_DIR), 0) << "run tools/check_includes.sh to see the offenders";
}

TEST(IncludeFence, AnOffendingIncludeIsFound)
{
    namespace fs = std::filesystem;
    // Any tree left from an earlier run is removed first, so only the files written below are
    // checked.
    fs::path root = fs::temp_directory_path() / "tsz_include_fence";
    fs::remove_all(root);
    fs::create_directories(root / "src/stage");
    fs::create_directories(root / "src/render");
    // The epoxy GL header is allowed under src/render, so this tree must pass.
    std::ofstream(root / "src/render/ok.cpp") << "#include <epoxy/gl.h>\n";
    EXPECT_EQ(runCheck(root.string()), 0);
    for (const char *line : {"#include <SDL.h>", "#  include \"SDL_video.h\"", "#include <GL/gl.h>",
                             "#include <epoxy/gl.h>", "#include <SDL2/SDL.h>"}) {
        // Each forbidden include is written alone into src/stage after a comment line. The stream
        // truncates bad.cpp each time; the forms include spaces after '#' and quoted names.
        std::ofstream(root / "src/stage/bad.cpp") << "// x\n" << line << "\n";
        EXPECT_NE(runCheck(root.string()), 0) << line;
    }
    // A project header whose name merely contains "sdl" is not an offence.
    std::ofstream(root / "src/stage/bad.cpp") << "#include \"stage/sdl_like.h\"\n";
    EXPECT_EQ(runCheck(root.string()), 0);
    fs::remove_all(root);
}

TEST(IncludeFence, PosixHeadersBaseIncludesAndCyclesAreFound)
{
    namespace fs = std::filesystem;
    fs::path root = fs::temp_directory_path() / "tsz_include_fence_modules";
    fs::remove_all(root);
    for (const char *folder : {"src/platform", "src/base", "src/stage", "src/image", "tests/stage"})
        fs::create_directories(root / folder);
    auto write = [&](const char *path, const char *text) { std::ofstream(root / path) << text; };
    // These files form the accepted baseline: POSIX headers in src/platform and in tests, base
    // including platform, and stage including image and base.
    write("src/platform/files.cpp", "#include <unistd.h>\n#include <sys/stat.h>\n");
    write("src/base/report.cpp", "#include \"base/report.h\"\n#include \"platform/files.h\"\n");
    write("src/stage/sprite.cpp", "#include \"image/image.h\"\n#include \"base/report.h\"\n");
    write("tests/stage/fixture.cpp", "#include <unistd.h>\n"); // tests may set up with POSIX
    EXPECT_EQ(runCheck(root.string()), 0);

    struct {
        // Each offender is written alone and deleted after its check, so every failure is due to
        // that one file. The last one closes a cycle with sprite.cpp's include of image.
        const char *path, *text;
    } offenders[] = {
        {"src/stage/bad.cpp", "#include <unistd.h>\n"},
        {"src/stage/bad.cpp", "#  include <sys/types.h>\n"},
        {"src/stage/bad.cpp", "#include <dlfcn.h>\n"},
        {"src/stage/bad.cpp", "#include <fcntl.h>\n"},
        {"src/base/bad.cpp", "#include \"stage/sprite.h\"\n"},
        {"src/image/bad.cpp", "#include \"stage/sprite.h\"\n"}, // image -> stage -> image
    };
    for (const auto &offender : offenders) {
        write(offender.path, offender.text);
        EXPECT_NE(runCheck(root.string()), 0) << offender.path << ": " << offender.text;
        fs::remove(root / offender.path);
    }
    // With every offender removed, the baseline must pass again.
    EXPECT_EQ(runCheck(root.string()), 0);
    fs::remove_all(root);
}

} // namespace
