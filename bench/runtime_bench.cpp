// Interpreter kernels: command dispatch on a long straight script, and zlib inflating the script
// payload of the start-up workload (the floor that start-up is measured against).

#include "app/modules.h"
#include "base/codepage.h"
#include "base/hash.h"
#include "base/report.h"
#include "platform/platform.h"
#include "resource/index.h"
#include "resource/pack.h"
#include "runtime/interpreter.h"
#include "runtime/script.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// Starts the game of the current folder headless and runs its script from the first line once
// per benchmark iteration; false (the benchmark skipped) when start-up fails.
bool runFromTheTopRepeatedly(benchmark::State &state)
{
    PlatformConfig config;
    config.headless = true;
    platformInit(config);
    reportSetShowBoxes(false);
    if (!interpreterStartUp()) {
        state.SkipWithError("start-up failed");
        return false;
    }
    for (auto _ : state) {
        g_interp.currentLine = 0;
        g_interp.currentToken = 0;
        g_interp.endRequested = false;
        interpreterRunLoop();
    }
    interpreterTearDown();
    return true;
}

void BM_DispatchStraightLine(benchmark::State &state)
{
    // Each line holds four cheap commands; the script runs off its end.
    const int lines = 50000;
    std::string script;
    for (int i = 0; i < lines; ++i)
        script += "cal %1 = 1 : cal %2 = %1 : if (%2 == 1) cal %3 += 1 : int n\n";
    BenchGame game(script);
    if (!runFromTheTopRepeatedly(state))
        return;
    state.SetItemsProcessed(state.iterations() * lines * 5); // if + its cal count as two
    state.counters["commands/s"] =
        benchmark::Counter(double(state.iterations()) * lines * 5, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DispatchStraightLine)
    ->Name("runtime/dispatch_straight_line")
    ->Unit(benchmark::kMillisecond);

// The for/cal/if loop of the forloop workload, run inside one process: what one iteration of a
// small script loop costs once its lines have run before.
void BM_ForLoop(benchmark::State &state)
{
    const int iterations = 100000;
    BenchGame game("for %0, 1, " + std::to_string(iterations) +
                   "\ncal %1 += 3\nif (%1 > 100) cal %1 -= 100 : cal %2 += 1\nnext\nend\n");
    if (!runFromTheTopRepeatedly(state))
        return;
    state.SetItemsProcessed(state.iterations() * iterations);
}
BENCHMARK(BM_ForLoop)->Name("runtime/for_loop")->Unit(benchmark::kMillisecond);

// The start-up workload's scenario: bench/workloads.py writes it (Shift_JIS, `end` first) and
// names it in TSZ_STARTUP_SCENARIO, so these kernels read exactly the bytes the whole-process
// figure loads. Empty when the variable is unset or the file cannot be read.
std::string startupScenarioSjis()
{
    const char *path = std::getenv("TSZ_STARTUP_SCENARIO");
    if (!path)
        return {};
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

constexpr char kNoScenario[] =
    "set TSZ_STARTUP_SCENARIO to a Shift_JIS scenario file (bench/workloads.py startup does)";

// zlib inflating the start-up workload's script payload: the same 0.txt packed as tsuzuri-pack
// packs it, taken out of script.dat and unscrambled, so the bytes are exactly those start-up
// inflates. It is the part of start-up no implementation can avoid.
void BM_Inflate20MB(benchmark::State &state)
{
    std::string text = startupScenarioSjis();
    if (text.empty()) {
        state.SkipWithError(kNoScenario);
        return;
    }
    ScriptKey key = nameHash64("script/0.txt");
    std::string dat = packScriptDat({{"script/0.txt", text}});
    const auto *bytes = reinterpret_cast<const uint8_t *>(dat.data());
    IndexHeader header;
    std::vector<IndexEntry> entries;
    if (indexParseHeader(bytes, dat.size(), dat.size(), header) != IndexError::None ||
        indexParseEntries(header, bytes + header.headerSize, dat.size(), entries) !=
            IndexError::None ||
        entries.size() != 1 || entries[0].hash != key) {
        state.SkipWithError("packed script.dat unreadable");
        return;
    }
    const IndexEntry &e = entries[0];
    std::string packed = dat.substr(e.offset, e.stored);
    indexXorWords(reinterpret_cast<uint8_t *>(packed.data()), packed.size(),
                  static_cast<uint32_t>(key) ^ scriptBuildKey());
    std::string out(e.unpacked, '\0');
    for (auto _ : state) {
        uLongf n = out.size();
        if (uncompress(reinterpret_cast<Bytef *>(out.data()), &n,
                       reinterpret_cast<const Bytef *>(packed.data()), packed.size()) != Z_OK ||
            n != text.size()) {
            state.SkipWithError("inflate failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["packed_bytes"] = double(packed.size());
    state.counters["unpacked_bytes"] = double(text.size());
}
BENCHMARK(BM_Inflate20MB)->Name("runtime/zlib_inflate_20mb")->Unit(benchmark::kMillisecond);

// The script part of start-up on the same scenario: reading script.dat, inflating, tokenising
// and the label scan, with 0.txt's lines kept as start-up keeps them for slot 0.
void BM_LoadScripts20MB(benchmark::State &state)
{
    std::string text = startupScenarioSjis();
    if (text.empty()) {
        state.SkipWithError(kNoScenario);
        return;
    }
    BenchGame game(text);
    reportSetShowBoxes(false);
    ScriptKey key = nameHash64("script/0.txt");
    for (auto _ : state) {
        ScriptFile slot0;
        if (!loadAllScripts({{key, &slot0}})) {
            state.SkipWithError("loading failed");
            break;
        }
        benchmark::DoNotOptimize(slot0.lineCount());
        state.PauseTiming();
        scriptTablesClear();
        scriptIndexClear();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
// Real time: a helper thread inflates while the caller tokenises.
BENCHMARK(BM_LoadScripts20MB)
    ->Name("runtime/load_scripts_20mb")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
