// Interpreter kernels: command dispatch on a long straight script, and zlib inflating the same
// kind of scenario text the start-up reads (the floor that start-up is measured against).

#include "platform/platform.h"
#include "resource/pack.h"
#include "runtime/interpreter.h"
#include "runtime/report.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A game folder with one start script; the process's current directory while it lives.
class BenchGame {
public:
    explicit BenchGame(const std::string &script)
    {
        std::string pattern = (fs::temp_directory_path() / "tsz-bench-XXXXXX").string();
        m_dir = mkdtemp(pattern.data()) ? pattern : std::string();
        m_previous = fs::current_path().string();
        fs::current_path(m_dir);
        std::ofstream(m_dir + "/script.dat", std::ios::binary)
            << packScriptDat({{"script/0.txt", script}});
    }
    ~BenchGame()
    {
        fs::current_path(m_previous);
        fs::remove_all(m_dir);
    }

private:
    std::string m_dir, m_previous;
};

void BM_DispatchStraightLine(benchmark::State &state)
{
    // Each line holds four cheap commands; the script runs off its end.
    const int lines = 50000;
    std::string script;
    for (int i = 0; i < lines; ++i)
        script += "cal %1 = 1 : cal %2 = %1 : if (%2 == 1) cal %3 += 1 : int n\n";
    BenchGame game(script);
    PlatformConfig config;
    config.headless = true;
    platformInit(config);
    reportSetShowBoxes(false);
    if (!interpreterStartUp()) {
        state.SkipWithError("start-up failed");
        return;
    }
    for (auto _ : state) {
        g_interp.currentLine = 0;
        g_interp.currentToken = 0;
        g_interp.endRequested = false;
        interpreterRunLoop();
    }
    interpreterTearDown();
    state.SetItemsProcessed(state.iterations() * lines * 5); // if + its cal count as two
    state.counters["commands/s"] =
        benchmark::Counter(double(state.iterations()) * lines * 5, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DispatchStraightLine)->Name("runtime/dispatch_straight_line")->Unit(benchmark::kMillisecond);

// The for/cal/if loop of the forloop workload, run inside one process: what one iteration of a
// small script loop costs once its lines have run before.
void BM_ForLoop(benchmark::State &state)
{
    const int iterations = 100000;
    BenchGame game("for %0, 1, " + std::to_string(iterations) +
                   "\ncal %1 += 3\nif (%1 > 100) cal %1 -= 100 : cal %2 += 1\nnext\nend\n");
    PlatformConfig config;
    config.headless = true;
    platformInit(config);
    reportSetShowBoxes(false);
    if (!interpreterStartUp()) {
        state.SkipWithError("start-up failed");
        return;
    }
    for (auto _ : state) {
        g_interp.currentLine = 0;
        g_interp.currentToken = 0;
        g_interp.endRequested = false;
        interpreterRunLoop();
    }
    interpreterTearDown();
    state.SetItemsProcessed(state.iterations() * iterations);
}
BENCHMARK(BM_ForLoop)->Name("runtime/for_loop")->Unit(benchmark::kMillisecond);

// Inflating 20 MB of scenario-shaped text, the part of start-up no implementation can avoid.
void BM_Inflate20MB(benchmark::State &state)
{
    std::string text;
    while (text.size() < 20u << 20)
        text += "*label" + std::to_string(text.size()) +
                "\nsp 10, \"image/bg.png\" : draw\n\x81\x79\x96\xBC\x91\x4F\x81\x7A\x82\xB1\x82\xF1"
                "\x82\xC9\x82\xBF\x82\xCD\x81\x41\x90\xA2\x8A\x45\x81\x42@\n\x82\xA0\x82\xA2\x82"
                "\xA4\x82\xA6\x82\xA8\\\n\n";
    uLongf packedSize = compressBound(text.size());
    std::string packed(packedSize, '\0');
    compress2(reinterpret_cast<Bytef *>(packed.data()), &packedSize,
              reinterpret_cast<const Bytef *>(text.data()), text.size(), 9);
    std::string out(text.size(), '\0');
    for (auto _ : state) {
        uLongf n = out.size();
        uncompress(reinterpret_cast<Bytef *>(out.data()), &n,
                   reinterpret_cast<const Bytef *>(packed.data()), packedSize);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_Inflate20MB)->Name("runtime/zlib_inflate_20mb")->Unit(benchmark::kMillisecond);

} // namespace
