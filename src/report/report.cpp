#include "report/report.h"

#include <algorithm>
#include <array>

#include "report/report_rows.h"
#include "version.h"

namespace {

void write_header(std::FILE* out, const run_results& results) {
    std::fprintf(out, "%s\n", text_report_title);
    std::fprintf(out, "Written by the fragtally developers.\n");
    std::fprintf(out, "%s\n", licence_notice);
    std::fprintf(out, "\n");
    std::fprintf(out, "Webpage: %s\n", web_page);
    std::fprintf(out, "E-mail : %s\n", contact_email);
    std::fprintf(out, "\n");
    // A report made from a history says so, and which sessions it covers.
    if (const auto& history = results.history) {
        std::fprintf(out, "From the history %s\n", results.log.c_str());
        std::fprintf(out, "Sessions: %llu, begun %s\n",
                     static_cast<unsigned long long>(history->sessions),
                     covered_days(*history).c_str());
        std::fprintf(out, "Asked   : %s\n", asked_period(*history).c_str());
        std::fprintf(out, "\n");
    }
    std::fprintf(out, "\n");
    std::fprintf(out, "\n");
}

// The classic block's counts: the causes of suicide on one line, the weapons in a narrow column.
void write_classic_counts(std::FILE* out, const counter_values& row) {
    auto count = [&row](counter c) { return row[static_cast<std::size_t>(c)]; };
    std::fprintf(out, "Suicide by...\n");
    // The labels joined by slashes, then the counts in the same order.
    const char* separator = "";
    for (const auto& cause : suicide_rows) {
        if (cause.in_text_report) {
            std::fprintf(out, "%s%.*s", separator, static_cast<int>(cause.label.size()),
                         cause.label.data());
            separator = "/";
        }
    }
    separator = ": ";
    for (const auto& cause : suicide_rows) {
        if (cause.in_text_report) {
            std::fprintf(out, "%s%d", separator, count(cause.count));
            separator = "/";
        }
    }
    std::fprintf(out, "\n");
    std::fprintf(out, "\n");
    std::fprintf(out, "Weapon stats (kills for/kills against)\n");
    std::fprintf(out, "--------------------------------------\n");
    for (const auto& weapon : weapon_rows) {
        if (!weapon.in_text_report) {
            continue;
        }
        std::fprintf(out, "%-14.*s: %d/%d\n", static_cast<int>(weapon.label.size()),
                     weapon.label.data(), count(weapon.kills_for), count(weapon.kills_against));
    }
}

// The mission pack's weapons and causes, which most logs never show.
bool of_mission_pack(counter c) {
    return c == nailgun_kills || c == chaingun_kills || c == prox_mine_kills ||
           c == kamikaze_kills || c == juiced_kills || c == own_prox_suicides ||
           c == own_kamikaze_suicides;
}

// The full rules' rows the report lists.
struct full_rows {
    std::array<bool, full_weapon_rows.size()> weapons{};
    std::array<bool, full_suicide_rows.size()> causes{};
};

bool anyone_has(const run_results& results, counter c) {
    return std::any_of(results.players.begin(), results.players.end(),
                       [c](const player_result& player) {
                           return player.counters[static_cast<std::size_t>(c)] != 0;
                       });
}

// Which of the full rules' rows the report lists: every one of the base game, and those of the
// mission pack where some player has a count.
full_rows full_rows_shown(const run_results& results) {
    full_rows shown;
    for (std::size_t w = 0; w < full_weapon_rows.size(); ++w) {
        const auto& weapon = full_weapon_rows[w];
        shown.weapons[w] = !of_mission_pack(weapon.kills_for) ||
                           anyone_has(results, weapon.kills_for) ||
                           anyone_has(results, weapon.kills_against);
    }
    for (std::size_t c = 0; c < full_suicide_rows.size(); ++c) {
        const auto& cause = full_suicide_rows[c];
        shown.causes[c] = !of_mission_pack(cause.count) || anyone_has(results, cause.count);
    }
    return shown;
}

// The full rules' block: a row for every cause and every weapon of the base game, whatever the
// log holds, so that the layout is the same for every log of it; the mission pack's where
// they occur.
void write_full_counts(std::FILE* out, const counter_values& row, const full_rows& shown) {
    auto count = [&row](counter c) { return row[static_cast<std::size_t>(c)]; };
    std::fprintf(out, "Suicides                : %d\n", row[suicides]);
    std::fprintf(out, "Suicide by...\n");
    for (const auto& cause : full_suicide_rows) {
        if (!shown.causes[static_cast<std::size_t>(&cause - full_suicide_rows.data())]) {
            continue;
        }
        std::fprintf(out, "  %-22.*s: %d\n", static_cast<int>(cause.label.size()),
                     cause.label.data(), count(cause.count));
    }
    std::fprintf(out, "\n");
    std::fprintf(out, "Weapon stats (kills for/kills against)\n");
    std::fprintf(out, "--------------------------------------\n");
    for (std::size_t w = 0; w < full_weapon_rows.size(); ++w) {
        const auto& weapon = full_weapon_rows[w];
        if (!shown.weapons[w]) {
            continue;
        }
        std::fprintf(out, "%-24.*s: %d/%d\n", static_cast<int>(weapon.label.size()),
                     weapon.label.data(), count(weapon.kills_for), count(weapon.kills_against));
    }
}

void write_block(std::FILE* out, const run_results& results, std::size_t p,
                 const full_rows& full_shown) {
    const auto& row = results.players[p].counters;
    std::fprintf(out, "============================================\n");
    std::fprintf(out, "-----===> %s\n", results.players[p].name.c_str());
    std::fprintf(out, "============================================\n");
    std::fprintf(out, "Kills/Deaths            : %d/%d\n", row[kills], row[deaths]);
    if (results.rules == rule_set::full) {
        write_full_counts(out, row, full_shown);
    } else {
        write_classic_counts(out, row);
    }
    std::fprintf(out, "\n");
    std::fprintf(out, "Kills/Deaths by player:\n");
    // First everyone p killed, then everyone who killed p and whom p never killed; the tests
    // look at the counts only, so p himself may appear.
    const kill_matrix& killed = results.head_to_head;
    auto put_opponent = [&](std::size_t q) {
        std::fprintf(out, "   %s - %d/%d\n", results.players[q].name.c_str(), killed.killed(p, q),
                     killed.killed(q, p));
    };
    for (std::size_t q = 0; q < results.players.size(); ++q) {
        if (killed.killed(p, q) > 0) {
            put_opponent(q);
        }
    }
    for (std::size_t q = 0; q < results.players.size(); ++q) {
        if (killed.killed(q, p) > 0 && killed.killed(p, q) == 0) {
            put_opponent(q);
        }
    }
    std::fprintf(out, "\n\n\n");
}

}  // namespace

bool write_txt(std::FILE* out, const run_results& results) {
    write_header(out, results);
    const auto full_shown = full_rows_shown(results);
    for (std::size_t p = 0; p < results.players.size(); ++p) {
        write_block(out, results, p, full_shown);
    }
    return std::ferror(out) == 0;
}
