#include "app/run.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/console.h"
#include "app/exit_status.h"
#include "app/follow.h"
#include "app/history_run.h"
#include "app/messages.h"
#include "app/progress.h"
#include "count/classic_rules.h"
#include "count/full_rules.h"
#include "count/line_memo.h"
#include "count/pass.h"
#include "count/tables.h"
#include "report/report_formats.h"
#include "scan/files.h"
#include "scan/line_scanner.h"
#include "version.h"

namespace {

// The reports as the round-limit notice and the last line name them: "a.txt", "a.txt and b.html",
// "a.txt, b.json and standard output".
std::string names_of(const std::vector<std::string>& paths) {
    std::string names;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (i > 0) {
            names += i + 1 == paths.size() ? " and " : ", ";
        }
        const std::string& path = paths[i];
        names += path == standard_output ? "standard output" : printable(path);
    }
    return names;
}

// The last line of a run on a terminal: "Wrote a.txt and b.html; recorded the session in
// h.db." (nothing when nothing was written).
void say_what_was_written(const std::vector<std::string>& reports, const std::string& history) {
    if (reports.empty() && history.empty()) {
        return;
    }
    std::string text;
    if (!reports.empty()) {
        text = "Wrote " + names_of(reports);
    }
    if (!history.empty()) {
        text += text.empty() ? "Recorded" : "; recorded";
        text += " the session in " + printable(history);
    }
    std::printf("%s.\n", text.c_str());
    std::fflush(stdout);
}

// The message of a run that names no log and finds none in the current folder.
const char* const no_log_here =
    "no qconsole.log in this folder: give the log's path, or run fragtally in the game's "
    "folder; the game writes qconsole.log in baseq3 (or the mod's folder) while its console "
    "logging is on (\\logfile 2)";

}  // namespace

void tell_what_classic_rules_leave_out(const run_results& results) {
    if (std::uint64_t cut = names_cut_in_colour_codes(results); cut > 0) {
        std::array<char, 128> text{};
        std::snprintf(text.data(), text.size(),
                      "%llu player %s cut inside colour codes (the classic rules keep 19 bytes "
                      "of a name)",
                      static_cast<unsigned long long>(cut), cut == 1 ? "name was" : "names were");
        report_problem(text.data());
    }
    report_problem(
        "the classic rules do not count the game's other obituaries (grenades, BFG, "
        "telefrags, falls, \"died\"); --rules full counts them, with whole names");
}

// The classic notice clears a terminal, goes to standard output and waits for a key on a
// terminal. A run that asked for no progress or for other reports, or a scripted run given
// arguments, gets it on standard error and goes on: the key wait and the cleared screen would
// only be in its way. A run without arguments stays as it always was.
void notice_round_limit(const run_options& options, const std::vector<pending_report>& reports) {
    bool classic =
        !options.quiet && !options.output_named && (options.no_arguments || input_is_console());
    std::FILE* out = classic ? stdout : stderr;
    if (classic && output_is_console()) {
        clear_console();
    }
    std::vector<std::string> paths;
    paths.reserve(reports.size());
    for (const pending_report& report : reports) {
        paths.push_back(report.path);
    }
    std::string names = names_of(paths);
    std::fprintf(out,
                 "How much have you been playing? I never anticipated anyone playing more than\n");
    std::fprintf(out,
                 "%d rounds... You seem to have hit that limit. Writing out %s now and quitting.\n",
                 round_limit, names.c_str());
    std::fprintf(out, "Mail me at %s and I'll give you a version with even higher\n",
                 contact_email);
    std::fprintf(out, "rounds limit.\n");
    if (classic) {
        std::fprintf(out, "\nPress any key... ");
    }
    std::fflush(out);
    if (classic && input_is_console()) {
        wait_for_key();
    }
}

int run_log(const run_options& options, cpu_path path) {
    if (options.follow) {
        return follow_log(options, path);
    }
    std::FILE* in = open_for_reading(options.log);
    if (in == nullptr) {
        if (errno == ENOENT && !options.log_named) {
            report_problem(no_log_here);
        } else {
            report_failure("cannot open", options.log, errno);
        }
        return exit_failure;
    }
    // Every report's file is created before the log is read, so that a folder that is missing
    // or cannot be written to shows at once, not after a long pass.
    std::vector<pending_report> reports(options.outputs.size());
    bool started = true;
    bool report_on_stdout = false;
    for (std::size_t i = 0; i < reports.size(); ++i) {
        reports[i].format = options.outputs[i].format;
        reports[i].path = options.outputs[i].path;
        started = start_report(reports[i]) && started;
        report_on_stdout = report_on_stdout || reports[i].path == standard_output;
    }
    auto give_up = [&] {
        std::fclose(in);
        for (pending_report& report : reports) {
            drop_report(report);
        }
        return exit_failure;
    };
    if (!started) {
        return give_up();
    }
    // A run given arguments on a terminal shows one line counted up in place and then what it
    // wrote, rather than scrolling a line per log line past; anywhere else, and in the classic
    // run, the lines stay as they always were.
    bool on_terminal =
        !options.quiet && !report_on_stdout && !options.no_arguments && output_is_console();
    start_progress(options.quiet || report_on_stdout ? nullptr : stdout, on_terminal);

    // The one place that picks the rule set: the full rules count apart from the classic tables,
    // over every line of the log.
    std::unique_ptr<full_count> full;
    std::unique_ptr<classic_tables> tables;
    progress_output progress;
    pass_end end = pass_end::end_of_log;
    if (options.rules == rule_set::full) {
        start_scan(in, path);
        hash_for_history(options);
        full = std::make_unique<full_count>();
        end = run_full_pass(*full, progress) == scan_result::failed ? pass_end::read_failed
                                                                    : pass_end::end_of_log;
    } else {
        start_scan(in, path);
        tables = std::make_unique<classic_tables>();
        // The rounds go to a temporary file as they end, and the writers read them back one at
        // a time; without one they stay in memory.
        if (std::FILE* spill = std::tmpfile()) {
            tables->spill_rounds_to(spill);
        }
        hash_for_history(options);
        classic_rules rules(*tables, path);
        end = run_pass(rules, progress, path);
    }
    flush_progress();
    if (end == pass_end::read_failed) {
        report_failure("cannot read", options.log, scan_error());
        return give_up();
    }
    std::fclose(in);
    if (end == pass_end::round_limit_stop) {
        notice_round_limit(options, reports);
    }
    // Each report stands on its own: one that fails leaves the others to be written.
    bool written = true;
    run_results results = full ? full->finish(options.log) : results_of_pass(*tables, options.log);
    results.log_bytes = bytes_scanned();
    std::vector<std::string> done;
    for (pending_report& report : reports) {
        if (finish_report(report, results)) {
            done.push_back(report.path);
        } else {
            written = false;
        }
    }
    if (!options.history.empty()) {
        // The pass is over: the memos' memory is the history's, so that recording does not
        // add SQLite's pages on top of it. The results share the full rules' rounds file.
        give_back_lines();
        full.reset();
    }
    bool recorded = record_run(options, results, scan_digests());
    written = recorded && written;
    if (on_terminal) {
        say_what_was_written(done, recorded ? options.history : std::string());
    }
    if (results.uncounted_obituaries > 0) {
        std::array<char, 96> text{};
        std::snprintf(text.data(), text.size(), "more than %d players: %llu %s not counted",
                      max_players, static_cast<unsigned long long>(results.uncounted_obituaries),
                      results.uncounted_obituaries == 1 ? "obituary was" : "obituaries were");
        report_problem(text.data());
    }
    // A run whose reports failed says only that.
    if (written && results.rules == rule_set::classic && !options.no_arguments && !options.quiet) {
        tell_what_classic_rules_leave_out(results);
    }
    return written ? exit_normal : exit_failure;
}
