#include "app/progress.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace {

constexpr std::string_view progress_suffix = " lines parsed.\n";

// The text is written out in blocks of this size but for the last write: as large as a pipe
// holds, and of whole pages, which is what a pipe fills without waking its reader more often
// than needed.
constexpr std::size_t block_size = std::size_t{64} * 1024;

// The longest line: the 20 digits of the largest 64-bit count and the suffix.
constexpr std::size_t longest_line = 20 + progress_suffix.size();

struct progress_output {
    std::FILE* out = nullptr;  // nullptr discards the text
    std::uint64_t lines = 0;   // progress lines counted so far
    // The count's digits, kept as text and counted up in place: cheaper than converting each
    // count anew. The last digits_size bytes hold them.
    std::array<char, 20> digits{};
    std::size_t digits_size = 0;
    // A block, and room for the line that fills it.
    std::array<char, block_size + longest_line> text{};
    std::size_t text_size = 0;
    bool failed = false;  // a write failed; no more progress is written
    // One line rewritten in place (a terminal): the count is only kept, and shown at most once
    // per redraw_interval.
    bool rewrite = false;
    std::chrono::steady_clock::time_point drawn_at{};
    std::uint64_t drawn_lines = 0;
};

// A terminal redraws its one progress line no more often than this.
constexpr std::chrono::milliseconds redraw_interval{100};

// One standard output.
progress_output progress;

void write_text(std::size_t size) {
    if (std::fwrite(progress.text.data(), 1, size, progress.out) != size ||
        std::fflush(progress.out) != 0) {
        progress.failed = true;
    }
    progress.text_size -= size;
    std::memmove(progress.text.data(), progress.text.data() + size, progress.text_size);
}

void count_up() {
    char* first = progress.digits.data() + progress.digits.size() - progress.digits_size;
    char* digit = progress.digits.data() + progress.digits.size();
    while (digit != first && *(digit - 1) == '9') {
        *--digit = '0';
    }
    if (digit == first) {
        *--first = '1';
        ++progress.digits_size;
    } else {
        ++*(digit - 1);
    }
}

// Shows the count on the terminal's one progress line, ending the line when asked.
void draw_count(bool end_line) {
    std::array<char, longest_line + 2> line{};
    int size = std::snprintf(
        line.data(), line.size(), "\r%llu%.*s", static_cast<unsigned long long>(progress.lines),
        static_cast<int>(progress_suffix.size() - (end_line ? 0 : 1)), progress_suffix.data());
    if (std::fwrite(line.data(), 1, static_cast<std::size_t>(size), progress.out) !=
            static_cast<std::size_t>(size) ||
        std::fflush(progress.out) != 0) {
        progress.failed = true;
    }
    progress.drawn_lines = progress.lines;
    progress.drawn_at = std::chrono::steady_clock::now();
}

}  // namespace

void start_progress(std::FILE* out, bool rewrite) {
    progress.out = out;
    progress.lines = 0;
    progress.digits_size = 0;
    progress.text_size = 0;
    progress.failed = out == nullptr;
    progress.rewrite = rewrite;
    progress.drawn_at = std::chrono::steady_clock::now();
    progress.drawn_lines = 0;
}

void add_progress_lines(std::uint64_t count) {
    if (progress.rewrite) {
        // The pass adds thousands of lines at a time, so the clock is read seldom.
        progress.lines += count;
        if (!progress.failed &&
            std::chrono::steady_clock::now() - progress.drawn_at >= redraw_interval) {
            draw_count(false);
        }
        return;
    }
    if (progress.failed) {
        progress.lines += count;  // counted, not written, once the output has failed
        return;
    }
    for (; count > 0; --count) {
        ++progress.lines;
        count_up();
        char* at = progress.text.data() + progress.text_size;
        at = std::copy_n(progress.digits.end() - progress.digits_size, progress.digits_size, at);
        at = std::copy(progress_suffix.begin(), progress_suffix.end(), at);
        progress.text_size = static_cast<std::size_t>(at - progress.text.data());
        if (progress.text_size >= block_size) {
            write_text(block_size);
            if (progress.failed) {
                progress.lines += count - 1;
                return;
            }
        }
    }
}

void flush_progress() {
    if (progress.rewrite) {
        if (!progress.failed && progress.lines > 0) {
            draw_count(true);
        }
        return;
    }
    if (!progress.failed && progress.text_size > 0) {
        write_text(progress.text_size);
    }
}

std::uint64_t progress_lines_counted() {
    return progress.lines;
}
