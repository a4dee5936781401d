#include "app/history_run.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/exit_status.h"
#include "app/messages.h"
#include "history/history.h"
#include "report/report_formats.h"
#include "scan/files.h"

void hash_for_history(const run_options& options) {
    if (!options.history.empty()) {
        hash_scan_at(recorded_lengths(options.history, options.rules));
    }
}

namespace {

// The one line that says what recording did, on standard error with the program's other
// messages: standard output holds the progress lines, or a report under -o -.
void say_what_was_recorded(const std::string& history, const recording& done) {
    std::string where = "the history " + printable(history);
    std::string session = "session " + std::to_string(done.session);
    switch (done.what) {
        case recorded_as::new_session:
            report_problem("recorded in " + where + " as a new session (" + session + ")");
            break;
        case recorded_as::already_recorded:
            report_problem(where + " holds this log already (" + session + "): nothing recorded");
            break;
        case recorded_as::grown:
            report_problem("recorded in " + where + " in place of the session of the log's " +
                           "beginning, which it has grown from (now " + session + ")");
            break;
        case recorded_as::beginning:
            report_problem(where + " holds a longer log that this one is the beginning of (" +
                           session + "): nothing recorded");
            break;
    }
}

}  // namespace

bool record_run(const run_options& options, const run_results& results,
                const std::vector<log_digest>& digests) {
    if (options.history.empty()) {
        return true;
    }
    std::optional<recording> done = record_session(options.history, results, digests);
    if (!done) {
        return false;
    }
    bool added = done->what == recorded_as::new_session || done->what == recorded_as::grown;
    // Said once: under --follow the session is recorded again at every round end.
    static bool start_said = false;
    if (!options.quiet && added && done->start_unreadable && !start_said) {
        start_said = true;
        report_problem(
            "the log's first line gives a date that does not exist: the session is "
            "recorded without a start, and counts by the day it was recorded");
    }
    if (!options.quiet && !options.follow) {
        say_what_was_recorded(options.history, *done);
    }
    return true;
}

int report_from_history(const run_options& options) {
    // SQLite's own word for a missing file, "unable to open database file", tells a new user
    // neither what is wrong nor how to make one.
    if (std::FILE* file = open_for_reading(options.history)) {
        std::fclose(file);
    } else if (errno == ENOENT) {
        report_problem("there is no history " + printable(options.history) +
                       " yet: record sessions into it first with --history " +
                       printable(options.history) + " LOG");
        return exit_failure;
    }
    // The reports' files are made first, as for a log, so that a folder that cannot be written
    // shows before the history is read.
    std::vector<pending_report> reports(options.outputs.size());
    bool started = true;
    for (std::size_t i = 0; i < reports.size(); ++i) {
        reports[i].format = options.outputs[i].format;
        reports[i].path = options.outputs[i].path;
        started = start_report(reports[i]) && started;
    }
    std::optional<run_results> results;
    std::uint64_t other_rules_in_period = 0;
    if (started) {
        std::optional<rule_set> rules;
        if (options.rules_named) {
            rules = options.rules;
        }
        results = results_from_history(options.history, {rules, options.since, options.until},
                                       &other_rules_in_period);
    }
    if (!results) {
        for (pending_report& report : reports) {
            drop_report(report);
        }
        return exit_failure;
    }
    bool written = true;
    for (pending_report& report : reports) {
        written = finish_report(report, *results) && written;
    }
    std::string counted(rule_set_name(results->rules));
    if (!options.rules_named && other_rules_in_period > 0) {
        // Without --rules the sessions' own rules count; a period of both takes the classic.
        std::string other(
            rule_set_name(results->rules == rule_set::full ? rule_set::classic : rule_set::full));
        std::uint64_t others = other_rules_in_period;
        std::uint64_t these = results->history->sessions;
        report_problem("the history " + printable(options.history) + " holds sessions of both " +
                       "rule sets from the dates asked for: the reports count the " +
                       std::to_string(these) + " of the " + counted + " rules; --rules " + other +
                       " counts the " + std::to_string(others) + " of the " + other + " rules");
    } else if (std::uint64_t left_out = results->history->other_rules_left_out; left_out > 0) {
        report_problem(std::to_string(left_out) + (left_out == 1 ? " session" : " sessions") +
                       " recorded under other rules than " + counted + " left out");
    }
    return written ? exit_normal : exit_failure;
}
