/*
 * Keeps each round's counts and kills as sparse vectors sorted by key, so lookups binary-search
 * them, and moves whole rounds to and from a binary stream as fixed fields followed by
 * length-prefixed text and arrays. Once spill_to is called, round_list::push_back appends rounds
 * to the stream and records each one's offset. operator[] then reads spilled rounds back into a
 * single cached round. The free functions word a history's facts for the report and count names
 * that classic rules cut inside colour codes.
 */
#include "report/results.h"

#include "count/game_limits.h"

#include <algorithm>
#include <cassert>
#include <utility>

void kill_matrix::add(std::uint32_t killer, std::uint32_t victim, std::int32_t count) {
    assert(count != 0);
    // The strict (killer, victim) order is what lets killed() binary-search; adding (2,5) after
    // (2,7), or (2,7) twice, trips this assertion.
    assert(cells_.empty() || cells_.back().killer < killer ||
           (cells_.back().killer == killer && cells_.back().victim < victim));
    cells_.push_back({killer, victim, count});
}

std::int32_t kill_matrix::killed(std::size_t killer, std::size_t victim) const {
    // Cells are sorted lexicographically by (killer, victim), so lower_bound finds the first cell
    // not below the pair; if that cell holds a different pair, no count was stored and the result
    // is 0.
    auto cell =
        std::lower_bound(cells_.begin(), cells_.end(), std::pair(killer, victim),
                         [](const kill_count& a, std::pair<std::size_t, std::size_t> b) {
                             return std::pair<std::size_t, std::size_t>(a.killer, a.victim) < b;
                         });
    return cell != cells_.end() && cell->killer == killer && cell->victim == victim ? cell->count
                                                                                    : 0;
}

round_result::round_result(std::uint64_t first_line, std::uint64_t last_line, bool ended,
                           std::string end_text)
    : first_line_(first_line),
      last_line_(last_line),
      ended_(ended),
      end_text_(std::move(end_text)) {}

void round_result::add_count(std::uint32_t player, counter which, std::int32_t count) {
    assert(count != 0);
    // Same rule as kill_matrix::add, by player then counter, so one binary search finds all of a
    // player's entries.
    assert(counts_.empty() || counts_.back().player < player ||
           (counts_.back().player == player && counts_.back().which < which));
    counts_.push_back({player, which, count});
}

namespace {

bool before_player(const counter_entry& entry, std::size_t player) {
    return entry.player < player;
}

}  // namespace

counter_values round_result::counters_of(std::size_t player) const {
    // Value-initialised, so counters without an entry read as 0.
    counter_values values{};
    // Searching by player alone lands on the player's first entry, then the loop walks the
    // adjacent ones; with entries for players 1,3,3,4, player 3 visits the middle two.
    for (auto entry = std::lower_bound(counts_.begin(), counts_.end(), player, before_player);
         entry != counts_.end() && entry->player == player; ++entry) {
        values[static_cast<std::size_t>(entry->which)] = entry->count;
    }
    return values;
}

bool round_result::counts(std::size_t player) const {
    auto entry = std::lower_bound(counts_.begin(), counts_.end(), player, before_player);
    // Only non-zero counts are stored, so any entry for the player means some counter is non-zero.
    return entry != counts_.end() && entry->player == player;
}

namespace {

template <typename T>
bool put_value(std::FILE* out, const T& value) {
    // Writes the object's bytes as they lie in memory, so reading them back needs the same layout
    // and byte order.
    return std::fwrite(&value, sizeof value, 1, out) == 1;
}

template <typename T>
bool get_value(std::FILE* in, T& value) {
    return std::fread(&value, sizeof value, 1, in) == 1;
}

template <typename T>
bool put_items(std::FILE* out, const std::vector<T>& items) {
    // The item count goes first as 64 bits whatever size_t is, so the reader knows how much
    // follows.
    std::uint64_t size = items.size();
    return put_value(out, size) &&
           (items.empty() ||
            std::fwrite(items.data(), sizeof(T), items.size(), out) == items.size());
}

template <typename T>
bool get_items(std::FILE* in, std::vector<T>& items) {
    std::uint64_t size = 0;
    // A count above 2^32 is taken as a broken stream and refused before resize would try to
    // allocate it.
    if (!get_value(in, size) || size > (std::uint64_t{1} << 32)) {
        return false;
    }
    items.resize(static_cast<std::size_t>(size));
    return items.empty() || std::fread(items.data(), sizeof(T), items.size(), in) == items.size();
}

bool put_text(std::FILE* out, const std::string& text) {
    std::uint64_t size = text.size();
    return put_value(out, size) &&
           (text.empty() || std::fwrite(text.data(), 1, text.size(), out) == text.size());
}

bool get_text(std::FILE* in, std::string& text) {
    std::uint64_t size = 0;
    // End text is never longer than round_end_text_size, which bounds the allocation the same way.
    if (!get_value(in, size) || size > round_end_text_size) {
        return false;
    }
    text.resize(static_cast<std::size_t>(size));
    return text.empty() || std::fread(text.data(), 1, text.size(), in) == text.size();
}

}  // namespace

bool round_result::write_to(std::FILE* out) const {
    std::uint8_t closed = ended_ ? 1 : 0;
    return put_value(out, first_line_) && put_value(out, last_line_) && put_value(out, closed) &&
           put_text(out, end_text_) && put_items(out, counts_) && put_items(out, kills_.cells_);
}

bool round_result::read_from(std::FILE* in, round_result& round) {
    std::uint8_t closed = 0;
    // Fields are read in write_to's order; the && chain stops at the first failure, leaving the
    // rest as they were.
    bool read = get_value(in, round.first_line_) && get_value(in, round.last_line_) &&
                get_value(in, closed) && get_text(in, round.end_text_) &&
                get_items(in, round.counts_) && get_items(in, round.kills_.cells_);
    round.ended_ = closed != 0;
    return read;
}

void round_list::spill_to(std::FILE* stream) {
    // Spilled rounds are numbered before held ones, so held_ must be empty when spilling starts.
    assert(held_.empty());
    // The fclose deleter closes the file when the last list sharing it goes.
    stream_.reset(stream, std::fclose);
    places_ = std::make_shared<std::vector<std::uint64_t>>();
    spilled_ = true;
}

round_list round_list::shared_copy() const {
    round_list copy;
    // Held rounds are copied, while the stream and places are shared; spilled_rounds_ fixes how
    // many places the copy reads.
    copy.held_ = held_;
    copy.stream_ = stream_;
    copy.spilled_ = spilled_;
    copy.written_ = written_;
    copy.places_ = places_;
    copy.spilled_rounds_ = spilled_rounds_;
    return copy;
}

round_result& round_list::emplace_back(std::uint64_t first_line, std::uint64_t last_line,
                                       bool ended, std::string end_text) {
    // A round sent to the stream cannot be handed back by reference for filling, so this is only
    // for unspilled lists.
    assert(!spilled_);
    return held_.emplace_back(first_line, last_line, ended, std::move(end_text));
}

void round_list::push_back(round_result round) {
    if (spilled_ && written_) {
        // The places are shared with copies, which are behind the list they were made from.
        assert(places_->size() == spilled_rounds_);
        // Writes are appended; a read in between moved the stream, so each write seeks to the
        // end. Each round is flushed, so that a write that fails fails for this round alone and
        // the rounds before it stay readable.
        long place = std::fseek(stream_.get(), 0, SEEK_END) == 0 ? std::ftell(stream_.get()) : -1;
        // The place is recorded only after write and flush succeed; otherwise written_ turns false
        // and this and every later round stay in held_, after the spilled ones.
        if (place >= 0 && round.write_to(stream_.get()) && std::fflush(stream_.get()) == 0) {
            places_->push_back(static_cast<std::uint64_t>(place));
            ++spilled_rounds_;
            return;
        }
        written_ = false;
    }
    held_.push_back(std::move(round));
}

const round_result& round_list::operator[](std::size_t r) const {
    // With 3 rounds spilled, round 4 is held_[1].
    if (r >= spilled_rounds_) {
        return held_[r - spilled_rounds_];
    }
    // read_at_ starts at the largest size_t, so the first spilled read always goes to the stream;
    // rereading the same round does no I/O.
    if (read_at_ != r) {
        // A round that cannot be read back (something else changed the temporary file) reads
        // as empty.
        bool read = std::fseek(stream_.get(), static_cast<long>((*places_)[r]), SEEK_SET) == 0 &&
                    round_result::read_from(stream_.get(), read_);
        if (!read) {
            // Replaces a partly read round with an empty one.
            read_ = round_result(0, 0, false);
        }
        read_at_ = r;
    }
    return read_;
}

std::uint64_t names_cut_in_colour_codes(const run_results& results) {
    if (results.rules != rule_set::classic) {
        return 0;
    }
    std::uint64_t cut = 0;
    for (const player_result& player : results.players) {
        std::string_view name = player.name;
        bool coloured = name.find('^') != std::string_view::npos;
        // "^1Bob^7" is whole; "^1Bob" and "^1A^7 B^7" count as cut.
        if (coloured && (!name.ends_with("^7") || name.find("^7 ") != std::string_view::npos)) {
            ++cut;
        }
    }
    return cut;
}

std::string covered_days(const history_facts& facts) {
    if (facts.first_session.empty()) {
        return "no session";
    }
    // One day when first and last match, else "first to last".
    return facts.first_session == facts.last_session
               ? facts.first_session
               : facts.first_session + " to " + facts.last_session;
}

std::string asked_period(const history_facts& facts) {
    std::string asked;
    if (!facts.since.empty()) {
        asked = "--since " + facts.since;
    }
    if (!facts.until.empty()) {
        // The space goes in only when --since already wrote text.
        asked += (asked.empty() ? "--until " : " --until ") + facts.until;
    }
    return asked.empty() ? "every session" : asked;
}
