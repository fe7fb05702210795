// The fence that keeps SDL and GL headers inside src/platform/ and src/render/.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

int runCheck(const std::string &root)
{
    std::string command = std::string("bash '") + TSZ_SOURCE_DIR + "/tools/check_includes.sh' '" +
                          root + "' 2>/dev/null";
    return std::system(command.c_str());
}

TEST(IncludeFence, TheTreeKeepsSdlAndGlInsideTheirModules)
{
    EXPECT_EQ(runCheck(TSZ_SOURCE_DIR), 0) << "run tools/check_includes.sh to see the offenders";
}

TEST(IncludeFence, AnOffendingIncludeIsFound)
{
    namespace fs = std::filesystem;
    fs::path root = fs::temp_directory_path() / "tsz_include_fence";
    fs::remove_all(root);
    fs::create_directories(root / "src/stage");
    fs::create_directories(root / "src/render");
    std::ofstream(root / "src/render/ok.cpp") << "#include <epoxy/gl.h>\n";
    EXPECT_EQ(runCheck(root.string()), 0);
    for (const char *line : {"#include <SDL.h>", "#  include \"SDL_video.h\"", "#include <GL/gl.h>",
                             "#include <epoxy/gl.h>", "#include <SDL2/SDL.h>"}) {
        std::ofstream(root / "src/stage/bad.cpp") << "// x\n" << line << "\n";
        EXPECT_NE(runCheck(root.string()), 0) << line;
    }
    std::ofstream(root / "src/stage/bad.cpp") << "#include \"stage/sdl_like.h\"\n";
    EXPECT_EQ(runCheck(root.string()), 0);
    fs::remove_all(root);
}

} // namespace
