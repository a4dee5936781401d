#include "history/history.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include "app/messages.h"
#include "count/counters.h"
#include "report/report_json.h"
#include "scan/files.h"
#include "version.h"

namespace {

// What the game writes at the start of its log, before the date it opened it.
constexpr std::string_view opened_on = "logfile opened on ";

// A new file's tables, at this program's schema version. docs/history.md describes them;
// change the two together, and add a step below for the files of the version before.
constexpr std::string_view new_tables = R"sql(
CREATE TABLE sessions (
    id INTEGER PRIMARY KEY,
    log TEXT NOT NULL,
    started TEXT,
    recorded TEXT NOT NULL,
    program_version TEXT NOT NULL,
    rules TEXT NOT NULL,
    lines INTEGER NOT NULL,
    round_ends INTEGER NOT NULL,
    stopped_at_round_limit INTEGER NOT NULL,
    uncounted_obituaries INTEGER NOT NULL,
    log_bytes INTEGER NOT NULL,
    log_hash TEXT NOT NULL,
    log_checkpoints BLOB
);
CREATE TABLE players (
    id INTEGER PRIMARY KEY,
    name BLOB NOT NULL UNIQUE,
    name_text TEXT NOT NULL,
    plain_name TEXT NOT NULL
);
CREATE TABLE session_players (
    session INTEGER NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,
    slot INTEGER NOT NULL,
    player INTEGER NOT NULL REFERENCES players(id),
    counters TEXT NOT NULL DEFAULT '{}',
    kills TEXT NOT NULL DEFAULT '{}',
    PRIMARY KEY (session, slot)
) WITHOUT ROWID;
CREATE TABLE rounds (
    session INTEGER NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,
    round INTEGER NOT NULL,
    first_line INTEGER NOT NULL,
    last_line INTEGER NOT NULL,
    ended INTEGER NOT NULL,
    counters TEXT NOT NULL DEFAULT '{}',
    PRIMARY KEY (session, round)
) WITHOUT ROWID;
)sql";

// The views that give a session's counts as rows, made after the tables of a new file and
// after an upgrade.
constexpr std::string_view count_views = R"sql(
CREATE VIEW session_counters (session, player, counter, count) AS
    SELECT sp.session, sp.player, c.key, c.value
    FROM session_players sp, json_each(sp.counters) c;
CREATE VIEW head_to_head (session, killer, victim, count) AS
    SELECT sp.session, sp.player, CAST(k.key AS INTEGER), k.value
    FROM session_players sp, json_each(sp.kills) k;
CREATE VIEW round_counters (session, round, player, counter, count) AS
    SELECT r.session, r.round, CAST(p.key AS INTEGER), c.key, c.value
    FROM rounds r, json_each(r.counters) p, json_each(p.value) c;
)sql";

// The steps that bring an older file up to date: step v takes version v + 1 to v + 2, so a
// file runs those from its version on, in one transaction, and then makes the views. A new
// file is made at this version directly: replaying the steps cost a third of recording a
// small session.
constexpr auto upgrade_steps = std::to_array<std::string_view>({
    // Version 1 kept a row per counter and per head-to-head cell; a long session has tens of
    // thousands of them, and a row each made recording cost as much as the pass.
    R"sql(
ALTER TABLE session_players ADD COLUMN counters TEXT NOT NULL DEFAULT '{}';
ALTER TABLE session_players ADD COLUMN kills TEXT NOT NULL DEFAULT '{}';
ALTER TABLE rounds ADD COLUMN counters TEXT NOT NULL DEFAULT '{}';
UPDATE session_players SET
    counters = coalesce((SELECT json_group_object(c.counter, c.count) FROM session_counters c
                         WHERE c.session = session_players.session
                           AND c.player = session_players.player), '{}'),
    kills = coalesce((SELECT json_group_object(CAST(h.victim AS TEXT), h.count) FROM head_to_head h
                      WHERE h.session = session_players.session
                        AND h.killer = session_players.player), '{}');
UPDATE rounds SET counters = coalesce(
    (SELECT json_group_object(CAST(player AS TEXT), json(counts))
     FROM (SELECT rc.player, json_group_object(rc.counter, rc.count) AS counts
           FROM round_counters rc
           WHERE rc.session = rounds.session AND rc.round = rounds.round
           GROUP BY rc.player)), '{}');
DROP TABLE session_counters;
DROP TABLE head_to_head;
DROP TABLE round_counters;
)sql",
    // Version 2 knew a session only by its whole log, so an older, shorter copy of a recorded
    // log was taken for another session. Sessions recorded before keep no checkpoints.
    R"sql(
ALTER TABLE sessions ADD COLUMN log_checkpoints BLOB;
)sql",
});
static_assert(upgrade_steps.size() + 1 == history_schema_version, "one step per older version");

// The tables of a session's rows, which replacing a session empties, children first.
constexpr auto session_tables =
    std::to_array<std::string_view>({"rounds", "session_players", "sessions"});

// The rule set whose name the history stores for a run; the one place that reads it.
rule_set rules_of(const run_results& results) {
    return results.rules;
}

struct close_database {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using database = std::unique_ptr<sqlite3, close_database>;

struct finalize_statement {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

// A history operation's failure: SQLite's message, or one of the program's own.
struct history_error {
    std::string text;
};

[[noreturn]] void fail(sqlite3* db) {
    throw history_error{sqlite3_errmsg(db)};
}

void check(sqlite3* db, int result) {
    if (result != SQLITE_OK && result != SQLITE_DONE && result != SQLITE_ROW) {
        fail(db);
    }
}

void execute(sqlite3* db, std::string_view sql) {
    std::string text{sql};
    check(db, sqlite3_exec(db, text.c_str(), nullptr, nullptr, nullptr));
}

// One prepared statement, its parameters bound by position from 1.
class statement {
  public:
    statement(sqlite3* db, std::string_view sql) : db_(db) {
        sqlite3_stmt* made = nullptr;
        check(db, sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &made, nullptr));
        statement_.reset(made);
    }

    statement& bind(int at, std::int64_t value) {
        check(db_, sqlite3_bind_int64(statement_.get(), at, value));
        return *this;
    }
    statement& bind(int at, std::string_view text) {
        check(db_, sqlite3_bind_text(statement_.get(), at, text.data(),
                                     static_cast<int>(text.size()), SQLITE_TRANSIENT));
        return *this;
    }
    // Binds a text that must stay as it is until the statement has run: no copy is made.
    statement& bind_unchanged(int at, std::string_view text) {
        check(db_, sqlite3_bind_text(statement_.get(), at, text.data(),
                                     static_cast<int>(text.size()), SQLITE_STATIC));
        return *this;
    }
    statement& bind_blob(int at, std::string_view bytes) {
        check(db_, sqlite3_bind_blob(statement_.get(), at, bytes.data(),
                                     static_cast<int>(bytes.size()), SQLITE_TRANSIENT));
        return *this;
    }
    statement& bind_null(int at) {
        check(db_, sqlite3_bind_null(statement_.get(), at));
        return *this;
    }

    // Steps once; true while a row is there to read.
    bool step() {
        int result = sqlite3_step(statement_.get());
        check(db_, result);
        return result == SQLITE_ROW;
    }

    // Runs a statement that returns no rows and makes it ready to run again.
    void run() {
        step();
        check(db_, sqlite3_reset(statement_.get()));
    }

    std::int64_t number(int column) const { return sqlite3_column_int64(statement_.get(), column); }
    bool is_integer(int column) const {
        return sqlite3_column_type(statement_.get(), column) == SQLITE_INTEGER;
    }
    std::string text(int column) const {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement_.get(), column));
        auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement_.get(), column));
        return bytes == nullptr ? std::string() : std::string(bytes, size);
    }
    bool is_null(int column) const {
        return sqlite3_column_type(statement_.get(), column) == SQLITE_NULL;
    }

  private:
    sqlite3* db_;
    std::unique_ptr<sqlite3_stmt, finalize_statement> statement_;
};

// A table or view that a version of the schema has, with the columns a table must have.
struct schema_object {
    std::string_view type;
    std::string_view name;
    std::string_view columns;  // separated by blanks
};

constexpr std::string_view session_columns =
    "id log started recorded program_version rules lines round_ends stopped_at_round_limit "
    "uncounted_obituaries log_bytes log_hash";

// What each version of the schema has, from version 1: the objects the program reads or
// documents. A file may hold more (a user's own views or indexes).
const std::array<std::vector<schema_object>, history_schema_version> schema_objects = {{
    {{"table", "sessions", session_columns},
     {"table", "players", "id name name_text plain_name"},
     {"table", "session_players", "session slot player"},
     {"table", "rounds", "session round first_line last_line ended"},
     {"table", "session_counters", "session player counter count"},
     {"table", "head_to_head", "session killer victim count"},
     {"table", "round_counters", "session round player counter count"}},
    {{"table", "sessions", session_columns},
     {"table", "players", "id name name_text plain_name"},
     {"table", "session_players", "session slot player counters kills"},
     {"table", "rounds", "session round first_line last_line ended counters"},
     {"view", "session_counters", ""},
     {"view", "head_to_head", ""},
     {"view", "round_counters", ""}},
    {{"table", "sessions",
      "id log started recorded program_version rules lines round_ends "
      "stopped_at_round_limit uncounted_obituaries log_bytes log_hash "
      "log_checkpoints"},
     {"table", "players", "id name name_text plain_name"},
     {"table", "session_players", "session slot player counters kills"},
     {"table", "rounds", "session round first_line last_line ended counters"},
     {"view", "session_counters", ""},
     {"view", "head_to_head", ""},
     {"view", "round_counters", ""}},
}};

// What the file lacks of the given version's schema, in words, or nothing.
std::optional<std::string> lacking_of_version(sqlite3* db, std::int64_t version) {
    for (const schema_object& object : schema_objects.at(static_cast<std::size_t>(version - 1))) {
        statement kind(db, "SELECT type FROM sqlite_schema WHERE name = ?");
        kind.bind(1, object.name);
        if (!kind.step()) {
            return "lacks the " + std::string(object.type) + " " + std::string(object.name);
        }
        if (kind.text(0) != object.type) {
            return "holds " + std::string(object.name) + " as a " + kind.text(0) +
                   " where it keeps a " + std::string(object.type);
        }
        std::string_view columns = object.columns;
        while (!columns.empty()) {
            std::size_t end = std::min(columns.find(' '), columns.size());
            statement column(db, "SELECT 1 FROM pragma_table_info(?) WHERE name = ?");
            column.bind(1, object.name).bind(2, columns.substr(0, end));
            if (!column.step()) {
                return "lacks the column " + std::string(columns.substr(0, end)) +
                       " of the table " + std::string(object.name);
            }
            columns.remove_prefix(std::min(end + 1, columns.size()));
        }
    }
    return std::nullopt;
}

// Refuses a history whose tables are not those of the version it gives (PRAGMA user_version),
// saying which version they are of, if any: SQLite's messages when the upgrade or a query
// meets them say nothing of what is wrong with the file.
void check_schema_of_version(sqlite3* db, std::int64_t version) {
    {
        statement objects(db, "SELECT count(*) FROM sqlite_schema");
        objects.step();
        if (version == 0 && objects.number(0) == 0) {
            return;  // a new file
        }
    }
    // The newest version whose tables the file holds: a file of version 3 holds version 2's too.
    std::int64_t tables_of = history_schema_version;
    while (tables_of >= 1 && lacking_of_version(db, tables_of)) {
        --tables_of;
    }
    if (tables_of == version) {
        return;
    }
    if (tables_of >= 1) {
        throw history_error{
            "its tables are those of a history of schema version " + std::to_string(tables_of) +
            ", but the file gives version " + std::to_string(version) +
            " (PRAGMA user_version): give it back its version with the sqlite3 shell, "
            "PRAGMA user_version = " +
            std::to_string(tables_of)};
    }
    if (version == 0) {
        throw history_error{"it holds tables but is not a fragtally history"};
    }
    if (version < 0) {
        throw history_error{"its schema version is " + std::to_string(version) +
                            ", which no fragtally gives, and its tables are not a history's: "
                            "restore a copy of it, or give --history another file"};
    }
    throw history_error{"it is a history of schema version " + std::to_string(version) + " that " +
                        *lacking_of_version(db, version) +
                        ", which fragtally makes: the file was changed after it was made; "
                        "restore a copy of it, or give --history another file"};
}

// The schema's version of an opened history, refusing one newer than this program's and one
// whose tables are not of the version it gives.
std::int64_t schema_version_of(sqlite3* db) {
    std::int64_t version = 0;
    {
        statement query(db, "PRAGMA user_version");
        query.step();
        version = query.number(0);
    }
    if (version > history_schema_version) {
        throw history_error{"its schema is version " + std::to_string(version) +
                            ", newer than this fragtally's " +
                            std::to_string(history_schema_version) + ": use a newer fragtally"};
    }
    check_schema_of_version(db, version);
    return version;
}

// Brings the schema of an opened history from the given version up to date, inside the
// caller's write transaction, refusing a file of other tables.
void bring_up_to_date(sqlite3* db, std::int64_t version) {
    if (version == history_schema_version) {
        return;
    }
    if (version == 0) {
        statement tables(db, "SELECT count(*) FROM sqlite_schema");
        tables.step();
        if (tables.number(0) != 0) {
            throw history_error{"it holds tables but is not a fragtally history"};
        }
        execute(db, new_tables);
    } else {
        for (auto step = static_cast<std::size_t>(version) - 1; step < upgrade_steps.size();
             ++step) {
            execute(db, upgrade_steps[step]);
        }
        // Made again as this version makes them, whichever version's views the file held.
        execute(db,
                "DROP VIEW IF EXISTS session_counters; DROP VIEW IF EXISTS head_to_head; "
                "DROP VIEW IF EXISTS round_counters;");
    }
    execute(db, count_views);
    execute(db, "PRAGMA user_version = " + std::to_string(history_schema_version));
}

// An opened history and its schema's version, which may be older than this program's.
struct opened_history {
    database db;
    std::int64_t version = 0;
};

// Opens the history, refusing a file that is no SQLite database, a damaged one, or one of a
// newer schema; the caller brings an older schema up to date. Waits up to
// history_busy_wait_ms for another program's transaction.
opened_history open_database(const std::string& path, bool create) {
    sqlite3* opened = nullptr;
    int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    int result = sqlite3_open_v2(path.c_str(), &opened, flags, nullptr);
    database db(opened);
    if (result != SQLITE_OK) {
        throw history_error{db ? sqlite3_errmsg(db.get()) : "out of memory"};
    }
    sqlite3_extended_result_codes(db.get(), 0);
    sqlite3_busy_timeout(db.get(), history_busy_wait_ms);
    // The first read finds a file that is no database; the check finds damaged pages, which
    // would otherwise show only when a query reaches them.
    {
        // In a scope of its own: a statement left running would stop the upgrade's DROP TABLE.
        statement integrity(db.get(), "PRAGMA quick_check(1)");
        if (!integrity.step() || integrity.text(0) != "ok") {
            throw history_error{"the database is damaged"};
        }
    }
    std::int64_t version = schema_version_of(db.get());
    return {std::move(db), version};
}

// Opens the history for reading, as open_database does, with its schema brought up to date in
// a transaction of its own.
database open_history(const std::string& path) {
    opened_history opened = open_database(path, false);
    if (opened.version == history_schema_version) {
        return std::move(opened.db);
    }
    sqlite3* db = opened.db.get();
    execute(db, "BEGIN IMMEDIATE");
    try {
        bring_up_to_date(db, schema_version_of(db));
        execute(db, "COMMIT");
    } catch (const history_error&) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    return std::move(opened.db);
}

std::string utc_now() {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
#ifdef _WIN32
    gmtime_s(&parts, &now);
#else
    gmtime_r(&now, &parts);
#endif
    std::array<char, 32> text{};
    std::strftime(text.data(), text.size(), "%Y-%m-%d %H:%M:%S", &parts);
    return text.data();
}

struct recorded_session {
    std::int64_t id;
    std::uint64_t bytes;
    std::string hash;
    hash_kind kind;
    std::string checkpoints;  // the stored log_checkpoints, empty when NULL
};

// A kind of hash at a length of the log.
using hash_key = std::pair<hash_kind, std::uint64_t>;

// What the run knows of its log: its first line, and the hash of the first bytes up to each
// length the pass took one at, of the kind it took, and its stripe_hash up to the length the
// pass read.
struct log_identity {
    std::string first_line;
    std::map<hash_key, std::string> hash_at;  // the hash text of the bytes up to the length
    // The stripe_hash at every multiple of log_checkpoint_spacing, each 8 bytes little-endian,
    // as log_checkpoints stores them; under --follow, empty when the pass lacks one (then
    // nothing is stored).
    std::string checkpoints;
};

// Reads the log again from its start, at most `bytes` bytes: its first line, and the hash of
// each kind and length asked for, which are sorted by length; reading stops at the last.
void read_log_again(const std::string& log, std::uint64_t bytes,
                    const std::vector<hash_point>& points, log_identity& identity) {
    std::FILE* in = open_for_reading(log);
    if (in == nullptr) {
        throw history_error{"cannot read the log " + printable(log) +
                            " again: " + std::strerror(errno)};
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(in, std::fclose);
    // Rarely needed (a session recorded by another run during the pass), so on the portable
    // path, which gives the same value as the others.
    stripe_hash stripes;
    log_hash lanes;
    bool lanes_wanted = std::any_of(points.begin(), points.end(), [](const hash_point& point) {
        return point.kind == hash_kind::lanes;
    });
    // Small reads while the first line is all that is wanted, which is the usual case.
    std::vector<unsigned char> buffer(points.empty() ? std::size_t{4096} : std::size_t{1} << 20);
    std::uint64_t done = 0;
    bool first_line_done = false;
    auto point = points.begin();
    while (point != points.end() || (!first_line_done && done < bytes)) {
        std::uint64_t upto = point != points.end() ? point->length : bytes;
        if (done == upto) {
            identity.hash_at[{point->kind, point->length}] =
                point->kind == hash_kind::stripes ? stripes.digest() : lanes.digest();
            ++point;
            continue;
        }
        auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), upto - done));
        std::size_t got = std::fread(buffer.data(), 1, want, in);
        if (got == 0) {
            throw history_error{"the log " + printable(log) + " changed while it was read"};
        }
        if (!first_line_done) {
            const unsigned char* begin = buffer.data();
            const unsigned char* end = std::find(begin, begin + got, '\n');
            identity.first_line.append(reinterpret_cast<const char*>(begin),
                                       static_cast<std::size_t>(end - begin));
            first_line_done = end != begin + got;
        }
        stripes.add(buffer.data(), got);
        if (lanes_wanted) {
            lanes.add(buffer.data(), got);
        }
        done += got;
    }
}

// The checkpoints' values as log_checkpoints stores them: 8 bytes each, least significant first.
std::string stored_checkpoints(const std::vector<std::uint64_t>& values) {
    std::string stored(values.size() * 8, '\0');
    for (std::size_t k = 0; k < values.size(); ++k) {
        for (std::size_t b = 0; b < 8; ++b) {
            stored[k * 8 + b] = static_cast<char>((values[k] >> (8 * b)) & 0xFF);
        }
    }
    return stored;
}

// The log's identity from the pass's digests, reading the log again only for its first line
// and for recorded lengths the digests lack (a session recorded by another run meanwhile);
// never when the pass kept the first line.
log_identity identify_log(const run_results& results, const std::vector<log_digest>& digests,
                          const std::vector<hash_point>& recorded) {
    const std::string& log = results.log;
    std::uint64_t bytes = results.log_bytes;
    log_identity identity;
    // The checkpoints go straight into their stored form: a long log has tens of thousands,
    // and a text each in the map cost a fifth of recording.
    std::set<hash_key> wanted = {{hash_kind::stripes, bytes}};
    for (const hash_point& point : recorded) {
        wanted.insert({point.kind, point.length});
    }
    std::uint64_t checkpoints = bytes / log_checkpoint_spacing;
    std::vector<std::uint64_t> values(checkpoints);
    std::vector<bool> have(checkpoints);
    for (const log_digest& digest : digests) {
        if (digest.kind == hash_kind::stripes && digest.length % log_checkpoint_spacing == 0 &&
            digest.length != 0 && digest.length <= bytes) {
            values[digest.length / log_checkpoint_spacing - 1] = digest.hash;
            have[digest.length / log_checkpoint_spacing - 1] = true;
        }
        if (wanted.contains({digest.kind, digest.length})) {
            identity.hash_at[{digest.kind, digest.length}] = hash_text(digest.kind, digest.hash);
        }
    }
    bool all_checkpoints = std::all_of(have.begin(), have.end(), [](bool b) { return b; });
    if (all_checkpoints) {
        identity.checkpoints = stored_checkpoints(values);
    }
    if (results.log_first_line) {
        // A followed log: the game may have truncated or rewritten it since, so what the file
        // holds now is no longer this session's. A length the digests lack matches nothing.
        identity.first_line = *results.log_first_line;
        return identity;
    }
    std::vector<hash_point> missing;
    for (std::uint64_t k = 0; k < checkpoints; ++k) {
        if (!have[k]) {
            missing.push_back({(k + 1) * log_checkpoint_spacing, hash_kind::stripes});
        }
    }
    if (!identity.hash_at.contains({hash_kind::stripes, bytes})) {
        // A pass that did not hash: read it again.
        missing.push_back({bytes, hash_kind::stripes});
    }
    for (const hash_point& point : recorded) {
        if (point.length <= bytes && !identity.hash_at.contains({point.kind, point.length})) {
            missing.push_back(point);
        }
    }
    std::sort(missing.begin(), missing.end(), [](const hash_point& a, const hash_point& b) {
        return std::pair(a.length, a.kind) < std::pair(b.length, b.kind);
    });
    read_log_again(log, bytes, missing, identity);
    if (!all_checkpoints) {
        for (std::uint64_t k = 0; k < checkpoints; ++k) {
            if (!have[k]) {
                const std::string& text =
                    identity.hash_at.at({hash_kind::stripes, (k + 1) * log_checkpoint_spacing});
                std::from_chars(text.data() + text.size() - 16, text.data() + text.size(),
                                values[k], 16);
            }
        }
        identity.checkpoints = stored_checkpoints(values);
    }
    return identity;
}

// Whether a log of `bytes` bytes is the beginning of the recorded session: shorter, and the
// same at every checkpoint it reaches, of which there must be one. The bytes after its last
// checkpoint (fewer than log_checkpoint_spacing) are not compared: no length but the
// checkpoints' is kept of a session.
bool is_beginning_of(const recorded_session& session, std::uint64_t bytes,
                     std::string_view checkpoints) {
    return bytes < session.bytes && !checkpoints.empty() &&
           session.checkpoints.size() >= checkpoints.size() &&
           session.checkpoints.compare(0, checkpoints.size(), checkpoints) == 0;
}

// The most characters of a counter as a JSON member: a comma, the quoted name, a colon and a
// 32-bit number.
constexpr std::size_t counter_member_size =
    4 +
    std::max_element(counter_names.begin(), counter_names.end(),
                     [](auto a, auto b) { return a.size() < b.size(); }) -> size() +
    11;
// The most characters of the start of a member keyed by a player's id: a comma, the quoted
// 64-bit number and a colon.
constexpr std::size_t id_member_size = 4 + 20;

// Writes a member "key":, after a comma unless it is the object's first.
char* write_key(char* out, bool first, std::string_view key) {
    if (!first) {
        *out++ = ',';
    }
    *out++ = '"';
    out = std::copy(key.begin(), key.end(), out);
    *out++ = '"';
    *out++ = ':';
    return out;
}

// Writes a member "id": keyed by a player's id.
char* write_id_key(char* out, bool first, std::int64_t id) {
    std::array<char, 20> digits{};
    auto end = std::to_chars(digits.begin(), digits.end(), id).ptr;
    return write_key(out, first, {digits.data(), static_cast<std::size_t>(end - digits.data())});
}

char* write_number(char* out, std::int32_t value) {
    return std::to_chars(out, out + 11, value).ptr;
}

// The JSON texts of a session's rows, written into a buffer that only grows: a long session has
// a megabyte of them, and appending to strings cost as much as inserting the rows.
class json_writer {
  public:
    // Starts an object of at most `size` characters and returns where to write.
    char* start(std::size_t size) {
        if (buffer_.size() < size) {
            buffer_.resize(size);
        }
        return buffer_.data();
    }
    // The text written up to `end`.
    std::string_view text(const char* end) const {
        return {buffer_.data(), static_cast<std::size_t>(end - buffer_.data())};
    }

  private:
    std::vector<char> buffer_;
};

// Writes the counters other than 0 as a JSON object of counter names, in the table's order; the
// names need no escaping.
char* write_counters(char* out, const counter_values& values) {
    *out++ = '{';
    bool first = true;
    for (std::size_t c = 0; c < counter_names.size(); ++c) {
        if (values[c] != 0) {
            out = write_number(write_key(out, first, counter_names[c]), values[c]);
            first = false;
        }
    }
    *out++ = '}';
    return out;
}

std::int64_t player_id(sqlite3* db, statement& insert, statement& find, const std::string& name) {
    insert.bind_blob(1, name)
        .bind(2, text_of_bytes(name))
        .bind(3, text_of_bytes(plain_name_of(name)))
        .run();
    find.bind_blob(1, name);
    if (!find.step()) {
        fail(db);
    }
    std::int64_t id = find.number(0);
    find.run();
    return id;
}

// Inserts the session and returns its id.
std::int64_t insert_session(sqlite3* db, const run_results& results, const log_identity& identity) {
    statement session(db,
                      "INSERT INTO sessions (log, started, recorded, program_version, rules, "
                      "lines, round_ends, stopped_at_round_limit, uncounted_obituaries, "
                      "log_bytes, log_hash, log_checkpoints) "
                      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    session.bind(1, results.log);
    if (auto started = session_start_of(identity.first_line)) {
        session.bind(2, *started);
    } else {
        session.bind_null(2);
    }
    session.bind(3, utc_now())
        .bind(4, program_version)
        .bind(5, rule_set_name(rules_of(results)))
        .bind(6, static_cast<std::int64_t>(results.lines))
        .bind(7, results.round_ends)
        .bind(8, results.stopped_at_round_limit ? 1 : 0)
        .bind(9, static_cast<std::int64_t>(results.uncounted_obituaries))
        .bind(10, static_cast<std::int64_t>(results.log_bytes))
        .bind(11, identity.hash_at.at({hash_kind::stripes, results.log_bytes}));
    if (identity.checkpoints.empty()) {
        session.bind_null(12);
    } else {
        session.bind_blob(12, identity.checkpoints);
    }
    session.run();
    std::int64_t id = sqlite3_last_insert_rowid(db);

    statement insert_player(
        db, "INSERT OR IGNORE INTO players (name, name_text, plain_name) VALUES (?, ?, ?)");
    statement find_player(db, "SELECT id FROM players WHERE name = ?");
    std::vector<std::int64_t> ids;
    ids.reserve(results.players.size());
    for (const player_result& player : results.players) {
        ids.push_back(player_id(db, insert_player, find_player, player.name));
    }

    statement slot(db,
                   "INSERT INTO session_players (session, slot, player, counters, kills) "
                   "VALUES (?, ?, ?, ?, ?)");
    json_writer counters;
    json_writer kills;
    std::span<const kill_count> cells = results.head_to_head.cells();
    auto cell = cells.begin();
    for (std::size_t p = 0; p < results.players.size(); ++p) {
        char* counters_end = write_counters(counters.start(2 + counter_count * counter_member_size),
                                            results.players[p].counters);
        auto player_cells = static_cast<std::size_t>(
            std::find_if(cell, cells.end(), [p](const kill_count& c) { return c.killer != p; }) -
            cell);
        char* out = kills.start(2 + player_cells * (id_member_size + 11));
        *out++ = '{';
        for (bool first = true; cell != cells.end() && cell->killer == p; ++cell, first = false) {
            out = write_number(write_id_key(out, first, ids[cell->victim]), cell->count);
        }
        *out++ = '}';
        slot.bind(1, id)
            .bind(2, static_cast<std::int64_t>(p))
            .bind(3, ids[p])
            .bind_unchanged(4, counters.text(counters_end))
            .bind_unchanged(5, kills.text(out))
            .run();
    }

    statement rounds(db,
                     "INSERT INTO rounds (session, round, first_line, last_line, ended, counters) "
                     "VALUES (?, ?, ?, ?, ?, ?)");
    json_writer players;
    for (std::size_t r = 0; r < results.rounds.size(); ++r) {
        const round_result& round = results.rounds[r];
        std::span<const counter_entry> entries = round.entries();
        // An object by player of objects by counter, from the round's counts in that order.
        char* out = players.start(4 + results.players.size() * (id_member_size + 2) +
                                  entries.size() * counter_member_size);
        *out++ = '{';
        for (auto entry = entries.begin(); entry != entries.end();) {
            out = write_id_key(out, entry == entries.begin(), ids[entry->player]);
            *out++ = '{';
            std::uint32_t player = entry->player;
            for (bool first = true; entry != entries.end() && entry->player == player;
                 ++entry, first = false) {
                auto which = static_cast<std::size_t>(entry->which);
                out = write_number(write_key(out, first, counter_names[which]), entry->count);
            }
            *out++ = '}';
        }
        *out++ = '}';
        rounds.bind(1, id)
            .bind(2, static_cast<std::int64_t>(r) + 1)
            .bind(3, static_cast<std::int64_t>(round.first_line()))
            .bind(4, static_cast<std::int64_t>(round.last_line()))
            .bind(5, round.ended() ? 1 : 0)
            .bind_unchanged(6, players.text(out))
            .run();
    }
    return id;
}

recording record(const std::string& path, const run_results& results,
                 const std::vector<log_digest>& digests) {
    opened_history opened = open_database(path, true);
    database& db = opened.db;
    // Room for a large session's new pages, so that they are written once, at the commit.
    execute(db.get(), "PRAGMA cache_size = -8192");
    // For a new file only. A row of a table keyed as these are stays whole in its page up to
    // about a quarter of the page; past that, the rest goes to a page of its own, mostly empty.
    // A round of a typical session takes 2 to 3 KB: with pages of 16 KiB it fits, and a history
    // of such sessions is a third smaller than with SQLite's 4 KiB pages and 60% smaller than
    // with 8 KiB ones. A long session's rounds spill either way.
    execute(db.get(), "PRAGMA page_size = 16384");
    execute(db.get(), "BEGIN IMMEDIATE");
    try {
        // A new file's schema, or an older one's upgrade, commits with the session: one
        // transaction, one round of syncs, and a failure leaves the file as it was. The version
        // is read again inside it: another run may have made the schema meanwhile.
        bool upgraded = opened.version != history_schema_version;
        if (upgraded) {
            bring_up_to_date(db.get(), schema_version_of(db.get()));
        }
        std::vector<recorded_session> recorded;
        statement query(db.get(),
                        "SELECT id, log_bytes, log_hash, log_checkpoints FROM sessions "
                        "WHERE rules = ?");
        query.bind(1, rule_set_name(rules_of(results)));
        while (query.step()) {
            std::string hash = query.text(2);
            hash_kind kind = kind_of_hash_text(hash);
            recorded.push_back({query.number(0), static_cast<std::uint64_t>(query.number(1)),
                                std::move(hash), kind, query.text(3)});
        }
        std::vector<hash_point> points;
        points.reserve(recorded.size());
        for (const recorded_session& session : recorded) {
            points.push_back({session.bytes, session.kind});
        }
        log_identity identity = identify_log(results, digests, points);
        recording outcome;
        outcome.start_unreadable = !session_start_of(identity.first_line) &&
                                   identity.first_line.find(opened_on) != std::string::npos;
        std::vector<std::int64_t> replaced;
        for (const recorded_session& session : recorded) {
            auto hash = identity.hash_at.find({session.kind, session.bytes});
            bool same_start = hash != identity.hash_at.end() && hash->second == session.hash;
            bool beginning = is_beginning_of(session, results.log_bytes, identity.checkpoints);
            if (beginning || (same_start && session.bytes == results.log_bytes)) {
                // This very log, or its beginning, is recorded already; an older file keeps
                // its upgrade.
                execute(db.get(), upgraded ? "COMMIT" : "ROLLBACK");
                outcome.what = beginning ? recorded_as::beginning : recorded_as::already_recorded;
                outcome.session = session.id;
                return outcome;
            }
            if (same_start) {
                replaced.push_back(session.id);
            }
        }
        for (std::int64_t id : replaced) {
            for (std::string_view table : session_tables) {
                std::string sql = "DELETE FROM ";
                sql += table;
                sql += table == "sessions" ? " WHERE id = ?" : " WHERE session = ?";
                statement remove(db.get(), sql);
                remove.bind(1, id).run();
            }
        }
        outcome.session = insert_session(db.get(), results, identity);
        execute(db.get(), "COMMIT");
        outcome.what = replaced.empty() ? recorded_as::new_session : recorded_as::grown;
        outcome.replaced = replaced.size();
        return outcome;
    } catch (const history_error&) {
        sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// Refuses a history whose session holds what this program never writes there: the file was
// changed after it was recorded, and its sums would be wrong without a word.
[[noreturn]] void refuse_session(std::int64_t session, const std::string& what) {
    throw history_error{"session " + std::to_string(session) + " holds " + what +
                        ", which fragtally never writes: the file was changed after it was "
                        "recorded; restore a copy of it, or delete that session"};
}

// A stored number of a session: an integer from `least` to `most`, or the session is refused.
std::int64_t checked_number(const statement& row, int column, std::int64_t session,
                            std::string_view name, std::int64_t least, std::int64_t most) {
    std::int64_t value = row.number(column);
    if (!row.is_integer(column) || value < least || value > most) {
        refuse_session(session, std::string(name) + " = " + printable(row.text(column)));
    }
    return value;
}

// A count of a session's JSON object, as json_each gives it (its value and its type): a whole
// number from 1, as the program writes only counts other than 0, to the session's lines, as
// a line counts once at most, and to the largest a counter holds.
std::int32_t checked_count(const statement& row, int value, int type, std::int64_t session,
                           std::uint64_t lines, const std::string& where) {
    std::int64_t count = row.number(value);
    if (row.text(type) != "integer" || count < 1 || count > INT32_MAX ||
        static_cast<std::uint64_t>(count) > lines) {
        refuse_session(session, where + " = " + printable(row.text(value)));
    }
    return static_cast<std::int32_t>(count);
}

// Adds a count to a sum that stops at the largest value it holds rather than wrap around.
template <typename Sum>
void add_saturating(Sum& sum, std::int64_t count) {
    constexpr auto most = static_cast<std::uint64_t>(std::numeric_limits<Sum>::max());
    auto total = static_cast<std::uint64_t>(sum) + static_cast<std::uint64_t>(count);
    sum = static_cast<Sum>(std::min(total, most));
}

// The day a session counts by for --since and --until.
std::string day_of(const statement& row, int started, int recorded) {
    return (row.is_null(started) ? row.text(recorded) : row.text(started)).substr(0, 10);
}

// Whether a day is within the filter's dates.
bool in_period(const session_filter& filter, const std::string& day) {
    return (filter.since.empty() || day >= filter.since) &&
           (filter.until.empty() || day <= filter.until);
}

run_results load(const std::string& path, const session_filter& filter,
                 std::uint64_t& other_rules_in_period) {
    database db = open_history(path);
    sqlite3* handle = db.get();
    // One read transaction, so that a recording meanwhile does not show half.
    execute(handle, "BEGIN");
    run_results results;
    results.log = path;
    // The rules asked for, or those of the sessions of the period.
    std::map<std::string, std::uint64_t> in_period_by_rules;
    {
        statement sessions(handle, "SELECT rules, started, recorded FROM sessions");
        while (sessions.step()) {
            if (in_period(filter, day_of(sessions, 1, 2))) {
                ++in_period_by_rules[sessions.text(0)];
            }
        }
    }
    rule_set rules = rule_set::classic;
    if (filter.rules) {
        rules = *filter.rules;
    } else if (in_period_by_rules.contains(std::string(rule_set_name(rule_set::full))) &&
               !in_period_by_rules.contains(std::string(rule_set_name(rule_set::classic)))) {
        rules = rule_set::full;
    }
    rule_set other = rules == rule_set::full ? rule_set::classic : rule_set::full;
    other_rules_in_period = in_period_by_rules[std::string(rule_set_name(other))];
    results.rules = rules;
    history_facts facts;
    facts.since = filter.since;
    facts.until = filter.until;
    // The sessions are filled in place before they join the results, which only take whole ones.
    std::vector<round_result> periods;
    std::map<std::int64_t, std::size_t> period_of;  // session id -> index in periods
    std::vector<std::int64_t> session_of_period;
    statement sessions(handle,
                       "SELECT id, log, started, recorded, rules, lines, round_ends, "
                       "stopped_at_round_limit, uncounted_obituaries FROM sessions "
                       "ORDER BY coalesce(started, recorded), id");
    while (sessions.step()) {
        if (sessions.text(4) != rule_set_name(rules)) {
            ++facts.other_rules_left_out;
            continue;
        }
        std::string day = day_of(sessions, 2, 3);
        if (!in_period(filter, day)) {
            ++facts.out_of_range_left_out;
            continue;
        }
        // In time order: the first kept sets the period's start, each one its end.
        facts.first_session = facts.first_session.empty() ? day : facts.first_session;
        facts.last_session = day;
        std::int64_t id = sessions.number(0);
        constexpr std::int64_t any = std::numeric_limits<std::int64_t>::max();
        auto lines = static_cast<std::uint64_t>(checked_number(sessions, 5, id, "lines", 0, any));
        auto round_ends =
            static_cast<std::int32_t>(checked_number(sessions, 6, id, "round_ends", 0, INT32_MAX));
        bool stopped = checked_number(sessions, 7, id, "stopped_at_round_limit", 0, 1) != 0;
        std::int64_t uncounted = checked_number(sessions, 8, id, "uncounted_obituaries", 0, any);
        period_of[id] = periods.size();
        session_of_period.push_back(id);
        round_result& period = periods.emplace_back(1, lines, true);
        period.set_session({sessions.text(1), sessions.is_null(2) ? "" : sessions.text(2),
                            sessions.text(3), round_ends});
        add_saturating(results.lines, static_cast<std::int64_t>(lines));
        add_saturating(results.round_ends, round_ends);
        results.stopped_at_round_limit = results.stopped_at_round_limit || stopped;
        add_saturating(results.uncounted_obituaries, uncounted);
    }
    facts.sessions = periods.size();
    results.history = facts;
    if (periods.empty()) {
        execute(handle, "COMMIT");
        return results;
    }
    results.rounds.reserve(periods.size());

    // Players in order of first appearance: by session, then by slot within it.
    std::map<std::int64_t, std::uint32_t> index_of;  // player id -> index in results.players
    {
        statement players(
            handle,
            "SELECT session_players.session, players.id, players.name "
            "FROM session_players JOIN players ON players.id = session_players.player "
            "ORDER BY session_players.session, session_players.slot");
        std::vector<std::pair<std::size_t, std::pair<std::int64_t, std::string>>> seen;
        while (players.step()) {
            auto period = period_of.find(players.number(0));
            if (period != period_of.end()) {
                seen.push_back({period->second, {players.number(1), players.text(2)}});
            }
        }
        std::stable_sort(seen.begin(), seen.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& [period, player] : seen) {
            if (index_of.emplace(player.first, static_cast<std::uint32_t>(results.players.size()))
                    .second) {
                results.players.push_back({std::move(player.second), {}});
            }
        }
    }

    std::map<std::string_view, counter> counter_of;
    for (std::size_t c = 0; c < counter_names.size(); ++c) {
        counter_of[counter_names[c]] = static_cast<counter>(c);
    }
    // The JSON objects are read as they are stored, not through the views, so that a count
    // that is not a whole number or a key that is not a player's id shows.
    {
        statement malformed(handle,
                            "SELECT session, player FROM session_players "
                            "WHERE NOT json_valid(counters) OR json_type(counters) <> 'object' "
                            "OR NOT json_valid(kills) OR json_type(kills) <> 'object' LIMIT 1");
        if (malformed.step()) {
            refuse_session(malformed.number(0), "a row of player " +
                                                    std::to_string(malformed.number(1)) +
                                                    " that is not a JSON object");
        }
    }
    // Each period's counts, in order of player, then counter, as a round takes them.
    std::vector<std::vector<counter_entry>> counts(periods.size());
    {
        statement rows(handle,
                       "SELECT sp.session, sp.player, c.key, c.value, c.type "
                       "FROM session_players sp, json_each(sp.counters) c");
        while (rows.step()) {
            auto period = period_of.find(rows.number(0));
            if (period == period_of.end()) {
                continue;
            }
            std::int64_t session = rows.number(0);
            std::string where = "player " + std::to_string(rows.number(1)) + "'s counter \"" +
                                printable(rows.text(2)) + "\"";
            auto which = counter_of.find(rows.text(2));
            if (which == counter_of.end()) {
                refuse_session(session, "a counter fragtally does not know, " + where);
            }
            std::int32_t count =
                checked_count(rows, 3, 4, session, periods[period->second].last_line(), where);
            std::uint32_t p = index_of.at(rows.number(1));
            add_saturating(results.players[p].counters[static_cast<std::size_t>(which->second)],
                           count);
            counts[period->second].push_back({p, which->second, count});
        }
    }
    std::vector<std::vector<kill_count>> kills(periods.size());
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::int32_t> total_kills;
    {
        statement rows(handle,
                       "SELECT sp.session, sp.player, k.key, k.value, k.type "
                       "FROM session_players sp, json_each(sp.kills) k");
        while (rows.step()) {
            auto period = period_of.find(rows.number(0));
            if (period == period_of.end()) {
                continue;
            }
            std::int64_t session = rows.number(0);
            std::string key = rows.text(2);
            std::string where = "player " + std::to_string(rows.number(1)) + "'s kills of \"" +
                                printable(key) + "\"";
            std::int64_t victim_id = 0;
            auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), victim_id);
            auto victim_index = index_of.find(victim_id);
            if (error != std::errc() || end != key.data() + key.size() || key.empty() ||
                key.front() == '0' || victim_index == index_of.end()) {
                refuse_session(session, "a victim that is no player's id, " + where);
            }
            std::int32_t count =
                checked_count(rows, 3, 4, session, periods[period->second].last_line(), where);
            std::uint32_t killer = index_of.at(rows.number(1));
            std::uint32_t victim = victim_index->second;
            add_saturating(total_kills[{killer, victim}], count);
            kills[period->second].push_back({killer, victim, count});
        }
    }
    execute(handle, "COMMIT");
    for (std::size_t r = 0; r < periods.size(); ++r) {
        std::sort(counts[r].begin(), counts[r].end(), [](const auto& a, const auto& b) {
            return std::pair(a.player, a.which) < std::pair(b.player, b.which);
        });
        // A counter twice in one object would be added twice.
        auto twice = std::adjacent_find(counts[r].begin(), counts[r].end(),
                                        [](const auto& a, const auto& b) {
                                            return a.player == b.player && a.which == b.which;
                                        });
        if (twice != counts[r].end()) {
            refuse_session(session_of_period[r],
                           "a counter twice, \"" +
                               std::string(counter_names[static_cast<std::size_t>(twice->which)]) +
                               "\"");
        }
        periods[r].reserve(counts[r].size());
        for (const counter_entry& entry : counts[r]) {
            periods[r].add_count(entry.player, entry.which, entry.count);
        }
        std::sort(kills[r].begin(), kills[r].end(), [](const auto& a, const auto& b) {
            return std::pair(a.killer, a.victim) < std::pair(b.killer, b.victim);
        });
        if (std::adjacent_find(kills[r].begin(), kills[r].end(), [](const auto& a, const auto& b) {
                return a.killer == b.killer && a.victim == b.victim;
            }) != kills[r].end()) {
            refuse_session(session_of_period[r], "a victim twice in a player's kills");
        }
        periods[r].kills().reserve(kills[r].size());
        for (const kill_count& cell : kills[r]) {
            periods[r].kills().add(cell.killer, cell.victim, cell.count);
        }
    }
    for (round_result& period : periods) {
        results.rounds.push_back(std::move(period));
    }
    results.head_to_head.reserve(total_kills.size());
    for (const auto& [pair, count] : total_kills) {
        if (count != 0) {
            results.head_to_head.add(pair.first, pair.second, count);
        }
    }
    return results;
}

}  // namespace

std::optional<std::string> session_start_of(std::string_view first_line) {
    std::size_t at = first_line.find(opened_on);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    std::string date{first_line.substr(at + opened_on.size())};
    constexpr std::array<std::string_view, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::array<char, 4> weekday{};
    std::array<char, 4> month{};
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int year = 0;
    if (std::sscanf(date.c_str(), "%3s %3s %d %d:%d:%d %d", weekday.data(), month.data(), &day,
                    &hour, &minute, &second, &year) != 7) {
        return std::nullopt;
    }
    auto found = std::find(months.begin(), months.end(), std::string_view(month.data()));
    if (found == months.end() || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 60 || year < 1970 || year > 9999) {
        return std::nullopt;
    }
    auto month_index = static_cast<std::size_t>(found - months.begin());
    constexpr std::array<int, 12> days_in_month = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    int last_day = days_in_month[month_index] + (month_index == 1 && leap ? 1 : 0);
    if (day > last_day) {
        return std::nullopt;
    }
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%04d-%02d-%02d %02d:%02d:%02d", year,
                  static_cast<int>(month_index) + 1, day, hour, minute, second);
    return std::string(text.data());
}

std::vector<hash_point> recorded_lengths(const std::string& path, rule_set rules) {
    std::vector<hash_point> lengths;
    sqlite3* opened = nullptr;
    int result = sqlite3_open_v2(path.c_str(), &opened, SQLITE_OPEN_READONLY, nullptr);
    database db(opened);
    if (result != SQLITE_OK) {
        return lengths;
    }
    try {
        statement query(db.get(), "SELECT log_bytes, log_hash FROM sessions WHERE rules = ?");
        query.bind(1, rule_set_name(rules));
        while (query.step()) {
            lengths.push_back(
                {static_cast<std::uint64_t>(query.number(0)), kind_of_hash_text(query.text(1))});
        }
    } catch (const history_error&) {
        // What was read is still of use; the recording reads the log again for the rest.
    }
    return lengths;
}

std::optional<recording> record_session(const std::string& path, const run_results& results,
                                        const std::vector<log_digest>& digests) {
    try {
        return record(path, results, digests);
    } catch (const history_error& error) {
        report_problem("cannot record the session in the history " + printable(path) + ": " +
                       printable(error.text));
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        report_problem("cannot record the session in the history " + printable(path) +
                       ": out of memory");
        return std::nullopt;
    }
}

std::optional<run_results> results_from_history(const std::string& path,
                                                const session_filter& filter,
                                                std::uint64_t* other_rules_in_period) {
    try {
        std::uint64_t others = 0;
        run_results results = load(path, filter, others);
        if (other_rules_in_period != nullptr) {
            *other_rules_in_period = others;
        }
        if (results.rounds.empty()) {
            const history_facts& facts = *results.history;
            std::string text = "the history " + printable(path) + " holds no session";
            if (facts.other_rules_left_out + facts.out_of_range_left_out > 0) {
                text += " to report: " + std::to_string(facts.other_rules_left_out) +
                        " recorded under other rules than " +
                        std::string(rule_set_name(results.rules)) + ", " +
                        std::to_string(facts.out_of_range_left_out) +
                        " begun outside the dates asked for";
            }
            report_problem(text);
            return std::nullopt;
        }
        return results;
    } catch (const history_error& error) {
        report_problem("cannot read the history " + printable(path) + ": " + printable(error.text));
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        report_problem("cannot read the history " + printable(path) + ": out of memory");
        return std::nullopt;
    } catch (const std::out_of_range&) {
        // A row refers to a player the session does not list: the file was changed by hand.
        report_problem("cannot read the history " + printable(path) +
                       ": a row names a player its session does not list");
        return std::nullopt;
    }
}
