// Micro-benchmarks of the pass's hot paths: the phrase search of one line on every CPU path this
// machine has, the examination of one line, the progress output, the history's hash of the log
// read and the whole pass over an in-memory log. bench/run.sh times the real program on large logs.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/progress.h"
#include "count/classic_rules.h"
#include "count/pass.h"
#include "count/phrases.h"
#include "count/tables.h"
#include "scan/cpu.h"
#include "scan/line_scanner.h"
#include "scan/log_hash.h"

namespace {

#ifdef _WIN32
// Anything written here is thrown away, so the progress and pass benchmarks pay for formatting and
// writing their output but leave nothing behind.
constexpr const char* null_device = "NUL";
#else
constexpr const char* null_device = "/dev/null";
#endif

// One benchmark input: label becomes the last part of each registered benchmark's name, and text
// is the line itself, ending in a line feed as a log line does.
struct sample_line {
    const char* label;
    std::string text;
};

// Four shapes of line: a plain obituary, an obituary whose names carry colour codes, a chat line,
// and a chat line over 1000 bytes long. The registrations hold std::cref references to these
// elements, which works because the array lives at namespace scope for the whole run.
const std::array<sample_line, 4> sample_lines = {{
    {"obituary", "Cobra^7 was electrocuted by Hex^7\n"},
    {"rocket", "Knox^7 ate Big^1Bob^7's rocket\n"},
    {"chat", "Hex^7: nice one, rematch on this map?\n"},
    {"long", "Zap^7: " + std::string(1000, 'x') + " lol by the way\n"},
}};

// Times find_phrases on one line with the given CPU path forced. A path this processor lacks is
// reported as skipped, not run. Bytes processed are iterations times the line's length, so
// throughput can be compared across paths and lines.
void find_phrases_bench(benchmark::State& state, cpu_path path, const sample_line& line) {
    if (!cpu_has(path)) {
        state.SkipWithError("path not available on this CPU");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(find_phrases(line.text, path));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(line.text.size()));
}

// Mapping a whole buffer of lines, then finding each line's phrases from the map, as the pass
// does: the time is per line.
void mapped_bench(benchmark::State& state, cpu_path path, const sample_line& line) {
    using search = phrase_search<pass_phrases>;
    if (!cpu_has(path)) {
        state.SkipWithError("path not available on this CPU");
        return;
    }
    // This value is taken once, before timing starts, and is passed to both map and find_mapped
    // for this path.
    const auto on = search::sweep_for(path);
    std::string data;
    // Whole copies of the line are appended until the buffer holds at least 64 KiB. For the
    // 34-byte obituary, 1927 copies make 65518 bytes, which is still short, so a 1928th copy
    // brings it to 65552.
    while (data.size() < 64 * 1024) {
        data += line.text;
    }
    // This division is exact because the buffer holds only whole copies: 65552 / 34 gives 1928
    // lines.
    std::size_t lines = data.size() / line.text.size();
    std::size_t mapped = data.size();
    // The phrase_scan_overread spaces go after the mapped bytes and give map room to read past the
    // last real byte. mapped keeps the count of real bytes, which is the only size map is told.
    data.resize(mapped + phrase_scan_overread, ' ');
    // One 64-bit word per 64 bytes, rounded up: 65552 bytes need (65552 + 63) / 64 = 1025 words.
    std::vector<std::uint64_t> spots((mapped + 63) / 64);
    for (auto _ : state) {
        // Each iteration maps the whole buffer once and then looks up every line from that map.
        // The timed work therefore joins the per-buffer cost and the per-line cost, as a pass
        // incurs them.
        search::map(data.data(), mapped, spots.data(), on);
        for (std::size_t i = 0; i < lines; ++i) {
            // Each view starts at a whole multiple of the line's length, so the views cover
            // exactly the mapped bytes and never reach the padding.
            std::string_view text(data.data() + i * line.text.size(), line.text.size());
            benchmark::DoNotOptimize(search::find_mapped(text, data.data(), spots.data(), on));
        }
    }
    // Items are lines, so the report divides the time by the line count and shows a time per line.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(mapped));
}

// Registers two benchmarks for each pair of CPU path and sample line, named like
// find_phrases/<path name>/obituary. The index p is cast to cpu_path, which relies on
// cpu_path_names listing the paths in the enum's order.
void register_phrase_benchmarks() {
    for (std::size_t p = 0; p < cpu_path_names.size(); ++p) {
        for (const sample_line& line : sample_lines) {
            std::string name = std::string(cpu_path_names[p]) + "/" + line.label;
            benchmark::RegisterBenchmark(("find_phrases/" + name).c_str(), find_phrases_bench,
                                         static_cast<cpu_path>(p), std::cref(line));
            benchmark::RegisterBenchmark(("mapped_lines/" + name).c_str(), mapped_bench,
                                         static_cast<cpu_path>(p), std::cref(line));
        }
    }
}

// Runs the default find_phrases inside the loop, so each iteration times the phrase search as well
// as the examination. The tables are made once, outside the loop, and every iteration uses the
// same ones.
void examine_line_bench(benchmark::State& state, const sample_line& line) {
    auto tables = std::make_unique<classic_tables>();
    for (auto _ : state) {
        benchmark::DoNotOptimize(examine_line(*tables, line.text, find_phrases(line.text)));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(line.text.size()));
}

// One benchmark per sample line, named examine_line/<label>. There is no CPU path in the name,
// since examination uses the default path.
void register_examine_benchmarks() {
    for (const sample_line& line : sample_lines) {
        std::string name = std::string("examine_line/") + line.label;
        benchmark::RegisterBenchmark(name.c_str(), examine_line_bench, std::cref(line));
    }
}

// Times add_progress_lines with the progress output going to the null device, so the time covers
// counting and formatting only.
void progress_lines(benchmark::State& state) {
    std::FILE* out = std::fopen(null_device, "wb");
    if (out == nullptr) {
        state.SkipWithError("cannot open the null device");
        return;
    }
    // Lines are added in batches, as the pass adds them; counts start at several digits, as in a
    // long log.
    const auto batch = static_cast<std::uint64_t>(state.range(0));
    // Progress is started on out before any line is added, so every add writes there.
    start_progress(out);
    add_progress_lines(1000000);
    for (auto _ : state) {
        add_progress_lines(batch);
    }
    // Flushed while out is still open, before fclose closes it.
    flush_progress();
    std::fclose(out);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(batch));
}
// Two batch sizes: one line per call, which gives the most calls per line, and 4096 lines per
// call. Items are lines, so both report a time per line.
BENCHMARK(progress_lines)->Arg(1)->Arg(4096);

// A log of typical lines in a fixed shuffled order: chat, server lines and obituaries.
std::string sample_log(std::size_t size) {
    // Sixteen entries, one for each value of the four bits that pick them below.
    const std::array<std::string_view, 16> lines = {
        "Cobra^7 was railed by Hex^7\n",
        "Hex^7: wp\n",
        "Knox^7 picked up the Red Armor\n",
        "Zap^7 was machinegunned by Knox^7\n",
        "Big^1Bob^7 was melted by Hex^7's plasmagun\n",
        "Hex^7 tried to avoid Knox^7's grenade\n",
        "Knox^7 almost dodged Cobra^7's rocket\n",
        "Cobra^7: rematch?\n",
        "Zap^7 ate Big^1Bob^7's rocket\n",
        "Hunk_Clear: reset the hunk ok\n",
        "Hex^7 was gunned down by Zap^7\n",
        "Knox^7 entered the game\n",
        "Big^1Bob^7 blew himself up.\n",
        "Zap^7 was electrocuted by Cobra^7\n",
        "Cobra^7 cratered.\n",
        "Knox^7 is now spectating\n",
    };
    std::string log;
    // A fixed starting state makes each call with the same size return the same log, so results
    // can be compared from one run to the next.
    std::uint32_t state = 1;
    // The loop stops at the first line that reaches size. The log is never cut mid-line, so it can
    // exceed size by up to one line.
    while (log.size() < size) {
        // A linear congruential step. Unsigned 32-bit arithmetic wraps modulo 2^32, so overflow
        // here is defined.
        state = state * 1664525u + 1013904223u;
        // state >> 28 keeps only the top four bits, a value from 0 to 15, which indexes the
        // sixteen lines.
        log += lines[state >> 28];
    }
    return log;
}

// The hash that --history takes of each read of the scanner, 128 KiB of log at a time, from
// the given distance past a 64-byte boundary: the scanner reads after the unfinished line it
// keeps, so its reads start anywhere.
void stripe_hash_bench(benchmark::State& state, cpu_path path) {
    if (!cpu_has(path)) {
        state.SkipWithError("path not available on this CPU");
        return;
    }
    // 128 << 10 is 131072 bytes, or 128 KiB.
    constexpr std::size_t read_size = 128 << 10;
    const std::string log = sample_log(read_size);
    // The 128 spare bytes cover the step to the next 64-byte boundary (up to 64) plus the offset
    // (0 or 37, as registered), so the copy of read_size bytes always fits.
    std::vector<unsigned char> space(read_size + 128);
    // Moves to the next 64-byte boundary, moving a full 64 bytes when the address is already on
    // one, then on by range(0) bytes. With Arg(37), the read starts 37 bytes past a boundary.
    auto* bytes = space.data() + (64 - reinterpret_cast<std::uintptr_t>(space.data()) % 64) +
                  static_cast<std::size_t>(state.range(0));
    std::memcpy(bytes, log.data(), read_size);
    // Made once, so every iteration adds another 128 KiB to the same running hash.
    stripe_hash hash(path);
    for (auto _ : state) {
        hash.add(bytes, read_size);
        // ClobberMemory stops the compiler from dropping or merging the adds, since the hash's
        // value is read only after the loop.
        benchmark::ClobberMemory();
    }
    // The value is taken once, after timing, so finishing the hash is not part of the time
    // measured.
    benchmark::DoNotOptimize(hash.value());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(read_size));
}

void register_hash_benchmarks() {
    for (std::size_t p = 0; p < cpu_path_names.size(); ++p) {
        std::string name = std::string("stripe_hash/") + std::string(cpu_path_names[p]);
        // Arg 0 times reads that start on a 64-byte boundary, and Arg 37 times reads that start 37
        // bytes past one.
        benchmark::RegisterBenchmark(name.c_str(), stripe_hash_bench, static_cast<cpu_path>(p))
            ->Arg(0)
            ->Arg(37);
    }
}

// Times the whole pass over a log of 8 << 20 = 8388608 bytes or more, kept in a temporary file,
// with progress going to the null device.
void whole_pass(benchmark::State& state) {
    const std::string log = sample_log(8 << 20);
    std::FILE* in = std::tmpfile();
    std::FILE* out = std::fopen(null_device, "wb");
    if (in == nullptr || out == nullptr ||
        std::fwrite(log.data(), 1, log.size(), in) != log.size()) {
        state.SkipWithError("cannot set up the log");
        return;
    }
    for (auto _ : state) {
        // The file is rewound at each iteration, since the previous pass read it to the end.
        std::rewind(in);
        // New tables each iteration, so no pass adds its counts on top of the previous pass's
        // counts.
        auto tables = std::make_unique<classic_tables>();
        // The path is chosen inside the timed loop, so the cost of choosing it is counted too.
        const cpu_path path = cpu_path_of_environment();
        // Scanning and progress are started fresh for each pass, before the rules are made and
        // run_pass runs.
        start_scan(in, path);
        start_progress(out);
        classic_rules rules(*tables, path);
        progress_output progress;
        benchmark::DoNotOptimize(run_pass(rules, progress, path));
        flush_progress();
    }
    std::fclose(in);
    std::fclose(out);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(log.size()));
}
// Reported in milliseconds, since one pass over 8 MiB takes far longer than the microbenchmarks
// above.
BENCHMARK(whole_pass)->Unit(benchmark::kMillisecond);

}  // namespace

// The runtime registrations come first so that the library's filters can select them. An argument
// the library does not recognise ends the run with status 1 before any benchmark runs.
int main(int argc, char** argv) {
    register_phrase_benchmarks();
    register_examine_benchmarks();
    register_hash_benchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
