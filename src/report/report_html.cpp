/*
 * Writes the results as one HTML page with its own style sheet and no script. The page goes out
 * section by section: an optional round in progress, summary, leaderboard, awards, rivalries, head
 * to head, player cards, rounds or sessions, and a footer. write_html first works out the rank
 * order (page.order) and which names need their raw bytes (page.with_raw), and reads the periods
 * once into a period_list; every section then reads those shared results. All text is added
 * through put, which gathers it in page_writer.pending and writes it to the stream one block at a
 * time. put also has an overload for std::string, so the name-chip helpers can build a chip into a
 * separate string for append_name_html.
 */
#include "report/report_html.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>
#include <span>
#include <vector>

#include "count/game_limits.h"
#include "report/report.h"
#include "report/report_rows.h"
#include "version.h"

namespace {

// Everything loads from the page itself or not at all: no script, no outside resource, no
// form or base address a crafted name could aim elsewhere.
constexpr std::string_view content_policy =
    "default-src 'none'; style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'";

// Names sit on a dark chip in both colour schemes, so the game's bright colours stay legible;
// black gets a light outline. Heat levels 1 to 8 shade a cell by its share of the largest.
constexpr std::string_view style_sheet = R"css(
:root{color-scheme:light dark;--bg:#eef1f5;--fg:#1d232b;--mute:#5f6b7a;--card:#fff;--line:#d9dee6;--head:#f3f5f8;--k:#2f8f46;--d:#d04437;--heat:#e0532f;--acc:#3a5bd9;--chip:#242933}
@media (prefers-color-scheme:dark){:root{--bg:#101318;--fg:#e4e8ee;--mute:#98a3b1;--card:#191d24;--line:#2c323c;--head:#20252d;--k:#5cc46f;--d:#ff6b5e;--heat:#ff7a4d;--acc:#8aa2ff;--chip:#303642}}
*{box-sizing:border-box}
html{-webkit-text-size-adjust:100%;text-size-adjust:100%}
body{margin:0;background:var(--bg);color:var(--fg);font:15px/1.45 system-ui,-apple-system,"Segoe UI",Roboto,"Noto Sans",sans-serif}
header{background:linear-gradient(135deg,#1d2a48,#42203f);color:#fff;padding:22px max(16px,calc((100% - 1200px)/2))}
header h1{margin:0;font-size:26px;letter-spacing:.02em}
header p{margin:4px 0 0;opacity:.85;overflow-wrap:anywhere}
nav{display:flex;flex-wrap:wrap;gap:4px 18px;margin-top:12px}
nav a{color:#fff}
main{max-width:1200px;margin:0 auto;padding:4px 16px 24px}
section{margin-top:30px}
h2{font-size:20px;margin:0 0 10px;padding-bottom:4px;border-bottom:2px solid var(--line)}
.note{margin:-4px 0 10px;color:var(--mute);font-size:13px}
.hint{margin:-4px 0 6px;color:var(--mute);font-size:13px}.hint::after{content:" \2192"}
.facts{display:grid;grid-template-columns:repeat(4,minmax(0,1fr));gap:8px 14px;margin:0;background:var(--card);border:1px solid var(--line);border-radius:8px;padding:10px 14px}
.facts dl{margin:0;min-width:0}.facts dl:first-child,.facts dl.wide{grid-column:1/-1}
.facts dt{font-size:12px;color:var(--mute);text-transform:uppercase;letter-spacing:.04em}
.facts dd{margin:0;font-size:18px;font-weight:600;overflow-wrap:anywhere}
.facts dd small{font-size:13px;font-weight:400;color:var(--mute)}
.facts dl:first-child dd{font-size:15px}
.box{overflow:auto;border:1px solid var(--line);border-radius:8px;background:linear-gradient(to right,var(--card) 30%,transparent) left/28px 100% no-repeat local,linear-gradient(to left,var(--card) 30%,transparent) right/28px 100% no-repeat local,radial-gradient(farthest-side at 0 50%,color-mix(in srgb,var(--fg) 30%,transparent),transparent) left/12px 100% no-repeat scroll,radial-gradient(farthest-side at 100% 50%,color-mix(in srgb,var(--fg) 30%,transparent),transparent) right/12px 100% no-repeat scroll,var(--card)}
.tall{max-height:min(80vh,900px)}
a{color:var(--acc)}
td a,li a{text-decoration:none}
a .n{box-shadow:inset 0 -2px 0 var(--acc)}
a:hover .n,a:focus .n{outline:2px solid var(--acc)}
.raw{font:12px ui-monospace,monospace;color:#c9d1dc;margin-left:4px}
.sc{font-weight:700}
.aw,.rv{margin:0;padding:10px 14px 10px 34px;background:var(--card);border:1px solid var(--line);border-radius:8px;display:grid;grid-template-columns:repeat(auto-fill,minmax(min(360px,100%),1fr));gap:6px 18px}
.aw{list-style:none;padding-left:14px}
.aw li,.rv li{min-width:0;overflow-wrap:anywhere}
.at{display:block;font-size:12px;color:var(--mute);text-transform:uppercase;letter-spacing:.04em}
.aw small,.facts small,.card small{color:var(--mute)}
.x2{font-weight:700;margin:0 4px;font-variant-numeric:tabular-nums}
details{margin:6px 0;background:var(--card);border:1px solid var(--line);border-radius:8px;padding:6px 10px}
details>.box{margin-top:6px}
.boards{display:grid;grid-template-columns:repeat(auto-fill,minmax(190px,1fr));gap:6px}
.boards details{margin:0;min-width:0}.boards details[open]{grid-column:1/-1}
summary{cursor:pointer;font-weight:600}
q.line{font:13px ui-monospace,monospace;quotes:"\201C" "\201D"}
.quiet{margin:0;padding:8px 14px;list-style:none;background:var(--card);border:1px solid var(--line);border-radius:8px;display:grid;grid-template-columns:repeat(auto-fill,minmax(min(300px,100%),1fr));gap:4px 16px;color:var(--mute)}
.quiet li{min-width:0;overflow-wrap:anywhere}
table{border-collapse:collapse;font-variant-numeric:tabular-nums}
th,td{padding:5px 9px;text-align:right;white-space:nowrap;border-bottom:1px solid var(--line)}
th{background:var(--head);font-weight:600}
.l{text-align:left}
tbody tr:last-child>*{border-bottom:0}
.box>table{min-width:100%}
.rk{color:var(--mute)}
.lb tbody tr:nth-child(-n+3) .rk{color:var(--heat);font-weight:700}
.x::before{content:"\D7"}
.x{color:var(--mute);margin-left:3px}
.ip{color:var(--heat);font-weight:700}
.now{margin-top:16px}
.nw{white-space:nowrap}
.kd{color:var(--mute);margin-left:3px;font-variant-numeric:tabular-nums}
.pt{color:var(--mute);margin-left:3px;font-size:13px}
.n{display:inline-block;background:var(--chip);color:#f2f2f2;padding:0 6px;border-radius:4px;font-weight:600;white-space:pre;line-height:1.5}
.c0{color:#000;text-shadow:0 0 1px #fff,0 0 2px #fff,0 0 2px #fff}
.c1{color:#ff4b45}.c2{color:#3fdc5c}.c3{color:#ffe74c}.c4{color:#6f8cff}.c5{color:#3fe3ec}.c6{color:#ff5cf0}
.e{font-style:italic;font-weight:400;opacity:.75}
.m th.v{writing-mode:vertical-rl;transform:rotate(180deg);text-align:left;padding:8px 3px}
.m td{min-width:34px;text-align:center;color:color-mix(in srgb,var(--mute) 55%,transparent)}
.m td.s{background-image:repeating-linear-gradient(45deg,transparent 0 5px,var(--line) 5px 6px)}
.m thead th,.r thead th{position:sticky;top:0;z-index:2}
.m th.l,.r th.l{position:sticky;left:0;z-index:1}
.m thead th.l,.r thead th.l{z-index:3}
.h1,.h2,.h3,.h4,.h5{color:var(--fg)!important}.h6,.h7,.h8{color:#fff!important;font-weight:600}
.h1{background:color-mix(in srgb,var(--heat) 10%,transparent)}.h2{background:color-mix(in srgb,var(--heat) 20%,transparent)}
.h3{background:color-mix(in srgb,var(--heat) 30%,transparent)}.h4{background:color-mix(in srgb,var(--heat) 40%,transparent)}
.h5{background:color-mix(in srgb,var(--heat) 52%,transparent)}.h6{background:color-mix(in srgb,var(--heat) 66%,#000 4%)}
.h7{background:color-mix(in srgb,var(--heat) 80%,#000 8%)}.h8{background:color-mix(in srgb,var(--heat) 88%,#000 12%)}
.r td{min-width:30px}
.cards{display:grid;grid-template-columns:repeat(auto-fill,minmax(min(340px,100%),1fr));gap:14px}
.card{background:var(--card);border:1px solid var(--line);border-radius:10px;padding:12px 14px;min-width:0}
.card h3{margin:0 0 4px;font-size:17px}
.folds{grid-template-columns:repeat(auto-fill,minmax(min(170px,100%),1fr));gap:6px}
.fold{padding:4px 8px;border-radius:8px}.fold:has(details[open]){grid-column:1/-1;padding:8px 12px}
.fold details{margin:0;padding:0;border:0;background:none}
.fold h3{display:inline;font-size:15px;margin:0 6px 0 0}.fold details{display:inline}.fold details[open]{display:block}
.fold summary{display:inline;font-weight:400;font-size:13px;color:var(--acc)}.fold details p:first-of-type{margin-top:6px}
.card .n,.quiet .n,.aw .n,.rv .n{white-space:pre-wrap;overflow-wrap:anywhere}
.card p{margin:0 0 8px;color:var(--mute)}
.w{width:100%;table-layout:fixed}
.w th:first-child{width:38%}.w thead th:nth-child(2),.w thead th:nth-child(3){width:16%}
.card th,.card td{padding:3px 6px}.card th.l{white-space:normal}
td.bar{padding-left:8px}
.su{list-style:none;display:flex;flex-wrap:wrap;gap:4px 14px;margin:10px 0 0;padding:0;color:var(--mute)}
.su b{color:var(--fg)}.su li:first-child{color:var(--fg);font-weight:600}
td.bar svg{display:block;width:100%;height:14px}
.k{fill:var(--k)}.d{fill:var(--d)}
.lk::before,.ld::before{content:"";display:inline-block;width:9px;height:9px;border-radius:2px;margin:0 4px 0 6px;background:var(--k)}
.ld::before{background:var(--d)}
td.sp svg{display:block;width:130px;height:22px}
td.sp polygon{fill:color-mix(in srgb,var(--acc) 25%,transparent);stroke:var(--acc);stroke-width:1.5px;vector-effect:non-scaling-stroke}
.left{background:var(--card);border:1px solid var(--line);border-left:4px solid var(--heat);border-radius:8px;padding:8px 14px;margin:0 0 12px}
.left p,.left ul{margin:2px 0}.left ul{padding-left:20px}
footer{max-width:1200px;margin:0 auto;padding:12px 16px 28px;color:var(--mute);font-size:13px}
@media (max-width:600px){body{font-size:14px}header h1{font-size:22px}th,td{padding:4px 6px}.lb .o{display:none}.facts{grid-template-columns:repeat(2,minmax(0,1fr));gap:6px 10px;padding:8px 10px}.facts dd{font-size:16px}.facts dt{font-size:11px}.rt .ln{display:none}.rt td.eb,.rt td.win{white-space:normal;overflow-wrap:anywhere;min-width:4em}.rt .n{white-space:pre-wrap;overflow-wrap:anywhere}}
@page{margin:12mm}
@media print{*{print-color-adjust:exact;-webkit-print-color-adjust:exact}body{background:#fff;color:#000;font-size:8pt}th,td{white-space:normal;padding:2px 4px}.m td,.r td{min-width:0}header{background:none;color:#000;padding:0 0 8px}nav,.hint{display:none}main{max-width:none;padding:0}.box,.tall{overflow:visible;max-height:none;border:0;background:none}.m thead th,.r thead th,.m th.l,.r th.l{position:static}.card,tr,li{break-inside:avoid}section{break-before:auto}a{color:inherit}}
)css";

// The page goes to its stream as it is made: a page of 100 players over 50 rounds can take
// 1.7 MB, and a string grown to hold it whole about twice that at its peak. Pieces gather in a
// small buffer, so that the stream sees a few large writes.
struct page_writer {
    // The stream the page goes to. Nothing is written to it until pending reaches page_block, or
    // write_html calls write_pending at the end.
    std::FILE* out;
    const run_results& results;
    std::string pending;           // made, not yet written
    bool written = true;           // every write so far took all its bytes
    // Slot indexes into results.players, set by ranking() in write_html before any section is
    // written. Every section that lists players walks this order, so all sections rank players the
    // same way.
    std::vector<int> order{};      // the players by rank
    // Set from drawn_alike() and indexed by slot; nonzero makes put_player add the raw bytes after
    // the chip.
    std::vector<char> with_raw{};  // by player: the name draws like another's
};

// put writes pending out once it holds this many bytes. write_html reserves twice this size, so
// pending seldom has to grow when one more piece pushes it past the block.
constexpr std::size_t page_block = std::size_t{16} * 1024;

void write_pending(page_writer& page) {
    page.written =
        std::fwrite(page.pending.data(), 1, page.pending.size(), page.out) == page.pending.size() &&
        page.written;
    page.pending.clear();
}

// Appends a piece and writes out the whole of pending once it reaches a block, so the order of
// pieces on the stream is the order of the calls. A single large piece, such as the style sheet,
// goes out together with whatever was pending before it.
void put(page_writer& page, std::string_view text) {
    page.pending += text;
    if (page.pending.size() >= page_block) {
        write_pending(page);
    }
}

// A name chip is made both into the page and into a string of its own (append_name_html), so
// the helpers it needs take either.
void put(std::string& page, std::string_view text) {
    page += text;
}

// 24 characters hold any int64 in decimal; the longest, the negative minimum, takes 20. So
// to_chars cannot run out of room, and for example -42 becomes "-42".
template <typename Page>
void put_number(Page& page, std::int64_t value) {
    std::array<char, 24> digits{};
    auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    put(page, {digits.data(), static_cast<std::size_t>(end - digits.data())});
}

// Encodes one code point of at most U+FFFF as one to three UTF-8 bytes; every caller passes a
// value below that. For example, 0x2400 becomes E2 90 80, and Latin-1 byte 0xE9 becomes C3 A9.
template <typename Page>
void put_utf8(Page& page, char32_t c) {
    std::array<char, 3> bytes{};
    std::size_t length = 0;
    if (c < 0x80) {
        bytes[length++] = static_cast<char>(c);
    } else if (c < 0x800) {
        bytes[length++] = static_cast<char>(0xC0 | (c >> 6));
        bytes[length++] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        bytes[length++] = static_cast<char>(0xE0 | (c >> 12));
        bytes[length++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        bytes[length++] = static_cast<char>(0x80 | (c & 0x3F));
    }
    put(page, {bytes.data(), length});
}

// One byte of a name as page text, usable in an attribute too. Control characters are not
// allowed in HTML, so they show as symbols: C0 controls and DEL as their control pictures,
// C1 controls as the replacement character.
template <typename Page>
void put_name_byte(Page& page, unsigned char byte) {
    // The five characters that are special in HTML are escaped. That lets the same output go into
    // a quoted title attribute and into element text.
    switch (byte) {
        case '&':
            put(page, "&amp;");
            return;
        case '<':
            put(page, "&lt;");
            return;
        case '>':
            put(page, "&gt;");
            return;
        case '"':
            put(page, "&quot;");
            return;
        case '\'':
            put(page, "&#39;");
            return;
        default:
            break;
    }
    // C0 controls map to their control picture by offset: tab (0x09) becomes U+2409.
    if (byte < 0x20) {
        put_utf8(page, char32_t{0x2400} + byte);
    } else if (byte == 0x7F) {
        put_utf8(page, 0x2421);
    } else if (byte >= 0x80 && byte < 0xA0) {
        put_utf8(page, 0xFFFD);
    } else {
        // Any other byte is read as Latin-1 and re-encoded as UTF-8. So 0xA0 to 0xFF become two
        // bytes each.
        put_utf8(page, byte);
    }
}

template <typename Page>
void put_name_text(Page& page, std::string_view raw) {
    // Byte by byte, so names that are not UTF-8 still come out as valid UTF-8 text.
    for (char c : raw) {
        put_name_byte(page, static_cast<unsigned char>(c));
    }
}

// What a name draws: each shown byte with its colour, so that two names drawing alike compare
// equal. A name that draws nothing but blanks is drawn as its raw bytes, so it is its own form.
std::string drawn_form(std::string_view raw) {
    std::string form;
    // Drawing starts in white (7). A '^' followed by any byte sets the colour to that byte modulo
    // 8: "^1" gives 49 % 8 = 1, and "^a" gives 97 % 8 = 1 as well.
    int colour = 7;
    bool blank = true;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // A '^' that is the last byte has no code after it, so it is drawn as a visible byte.
        if (raw[i] == '^' && i + 1 < raw.size()) {
            colour = static_cast<unsigned char>(raw[++i]) % 8;
            continue;
        }
        // Each visible byte is stored as a colour digit followed by the byte. "^1Bob" gives
        // "1B1o1b", and "^7Bob" gives the same form as plain "Bob".
        form += static_cast<char>('0' + colour);
        form += raw[i];
        blank = blank && raw[i] == ' ';
    }
    // An empty or all-space name falls back to "raw:" plus its bytes. Every other form starts with
    // a digit, so the two kinds of form can never be equal.
    return blank ? "raw:" + std::string(raw) : form;
}

// The raw bytes of a name as visible text: blanks as the symbol for a space.
template <typename Page>
void put_raw_name(Page& page, std::string_view raw) {
    // Colour codes are kept as plain text here. Spaces become U+2420, so a name made of blanks
    // still shows how many it has.
    for (char c : raw) {
        if (c == ' ') {
            put_utf8(page, 0x2420);
        } else {
            put_name_byte(page, static_cast<unsigned char>(c));
        }
    }
}

// A name as a chip in the game's colours. A name that would draw empty or as blanks shows its
// raw bytes instead, and with_raw adds them after one that draws like another player's.
template <typename Page>
void put_name(Page& page, std::string_view raw, bool with_raw = false) {
    // The title attribute carries the exact raw bytes, escaped, whatever the chip draws.
    put(page, "<span class=\"n\" title=\"");
    put_name_text(page, raw);
    put(page, "\">");
    // Names that draw nothing visible (empty or only spaces) show their raw bytes in the italic
    // "e" style. An empty name shows the words "empty name" instead.
    if (drawn_form(raw).starts_with("raw:")) {
        put(page, "<span class=\"e\">");
        put_raw_name(page, raw);
        put(page, raw.empty() ? "empty name</span></span>" : "</span></span>");
        return;
    }
    // White is the chip's own colour, so only other colours need a span of their own.
    constexpr int white = 7;
    int colour = white;
    int open = white;
    // A colour code that has no visible byte after it writes nothing. A span opens only when a
    // drawn byte's colour differs from the one already open. For "^1A^1B^7C", A and B share one c1
    // span, which closes before the white C.
    for (std::size_t i = 0; i < raw.size(); ++i) {
        auto byte = static_cast<unsigned char>(raw[i]);
        if (byte == '^' && i + 1 < raw.size()) {
            colour = static_cast<unsigned char>(raw[++i]) % 8;
            continue;
        }
        if (colour != open) {
            // Closes the previous span only when one is open, meaning the open colour is not
            // white.
            put(page, open != white ? "</span>" : "");
            // A switch back to white opens no span, because the chip's own colour is white.
            if (colour != white) {
                put(page, "<span class=\"c");
                put_number(page, colour);
                put(page, "\">");
            }
            open = colour;
        }
        put_name_byte(page, byte);
    }
    // Closes a span still open after the last drawn byte.
    put(page, open != white ? "</span>" : "");
    // Added for names that draw the same as another player's, so readers can tell them apart by
    // their bytes.
    if (with_raw) {
        put(page, " <span class=\"raw\">");
        put_raw_name(page, raw);
        put(page, "</span>");
    }
    put(page, "</span>");
}

// Length of the UTF-8 sequence at the start of text, or 0 when it is not well-formed.
std::size_t utf8_sequence(std::string_view text) {
    // The caller must pass non-empty text, because the lead byte is read without a check.
    // Continuation bytes (0x80 to 0xBF), 0xC0, 0xC1 and 0xF5 and above can never start a sequence,
    // so they give 0.
    auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = lead < 0x80                   ? 1
                         : lead >= 0xC2 && lead < 0xE0 ? 2
                         : lead >= 0xE0 && lead < 0xF0 ? 3
                         : lead >= 0xF0 && lead < 0xF5 ? 4
                                                       : 0;
    // A sequence cut off by the end of the text is not well-formed.
    if (length == 0 || length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            return 0;
        }
    }
    // Overlong forms, surrogates and code points past U+10FFFF.
    auto second = static_cast<unsigned char>(text.size() > 1 ? text[1] : 0);
    // For example, E0 80 80 is an overlong form, ED A0 80 encodes a surrogate, and F4 90 80 80 is
    // past U+10FFFF. All of them give 0.
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) ||
        (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90)) {
        return 0;
    }
    return length;
}

// The log's path as the user gave it: UTF-8 when it is well-formed, else read as Latin-1
// like the names.
void put_path(page_writer& page, std::string_view path) {
    // Two passes. The first decides for the whole path whether it is UTF-8, so one bad sequence
    // makes the second pass read every byte as Latin-1.
    bool utf8 = true;
    // The loop ends at the first sequence of length 0, which would otherwise never advance i.
    for (std::size_t i = 0; i < path.size() && utf8;) {
        std::size_t length = utf8_sequence(path.substr(i));
        utf8 = length != 0;
        i += length;
    }
    for (std::size_t i = 0; i < path.size();) {
        std::size_t length = utf8 ? utf8_sequence(path.substr(i)) : 1;
        auto byte = static_cast<unsigned char>(path[i]);
        // One-byte pieces, meaning ASCII in UTF-8 mode or any byte in Latin-1 mode, go through
        // put_name_byte for escaping and control pictures.
        if (length == 1) {
            put_name_byte(page, byte);
        } else if (byte == 0xC2 && static_cast<unsigned char>(path[i + 1]) < 0xA0) {
            put_utf8(page, 0xFFFD);  // a C1 control, which HTML does not allow
        } else {
            // Other well-formed sequences are copied unchanged: a UTF-8 "café" stays as it is,
            // while Latin-1 "caf\xE9" has its last byte re-encoded as C3 A9.
            put(page, path.substr(i, length));
        }
        i += length;
    }
}

// As an int, to match the int slot indexes that page.order and the loops use.
int player_count_of(const run_results& results) {
    return static_cast<int>(results.players.size());
}

// p must be a valid slot of results.players. The figure is the player's total for the whole run.
std::int32_t count_of(const run_results& results, int p, counter c) {
    return results.players[static_cast<std::size_t>(p)].counters[static_cast<std::size_t>(c)];
}

// The head-to-head matrix, with the killer as the row and the victim as the column.
// killed(results, a, a) is a player's kills of himself.
std::int32_t killed(const run_results& results, int killer, int victim) {
    return results.head_to_head.killed(static_cast<std::size_t>(killer),
                                       static_cast<std::size_t>(victim));
}

// The deaths without a killer among the counters, by the rule set's causes.
std::int32_t suicides_in(const counter_values& counters, rule_set rules) {
    // What counts as a suicide is the list of causes of the rule set, summed here; no separate
    // counter is read. The total therefore changes with results.rules.
    std::int32_t total = 0;
    for (const auto& cause : rows_of_rules(rules).causes) {
        total += counters[static_cast<std::size_t>(cause.count)];
    }
    return total;
}

std::int32_t suicides_of(const run_results& results, int p) {
    return suicides_in(results.players[static_cast<std::size_t>(p)].counters, results.rules);
}

// The score as the game's scoreboard counts frags: a kill scores one, a death by one's own
// hand or the world takes one away.
std::int64_t score_of(const counter_values& counters, rule_set rules) {
    // Computed in int64, so a large kill count minus suicides cannot overflow. For example, 12
    // kills and 3 suicides give a score of 9.
    return std::int64_t{counters[kills]} - suicides_in(counters, rules);
}

std::int64_t score_of(const run_results& results, int p) {
    return score_of(results.players[static_cast<std::size_t>(p)].counters, results.rules);
}

// Needs with_raw, so it may only run after write_html has set it from drawn_alike.
void put_player(page_writer& page, int p) {
    put_name(page, page.results.players[static_cast<std::size_t>(p)].name,
             page.with_raw[static_cast<std::size_t>(p)] != 0);
}

// A player's name linked to the player's card or line.
void put_player_link(page_writer& page, int p) {
    // The target "#p<slot>" is the id of the player's card, or of the player's line in the list of
    // players without a kill. put_players gives each player exactly one of the two.
    put(page, "<a href=\"#p");
    put_number(page, p);
    put(page, "\">");
    put_player(page, p);
    put(page, "</a>");
}

// Heat level 1 to 8 of a count against the largest one, 0 for none.
int heat(std::int64_t value, std::int64_t largest) {
    // Rounds up, so any positive count gets at least level 1 and only the largest reaches 8. With
    // a largest of 20: a value of 1 gives (8 + 19) / 20 = 1, 10 gives 4, and 20 gives 8.
    return value <= 0 || largest <= 0 ? 0 : static_cast<int>((value * 8 + largest - 1) / largest);
}

void put_heat_cell(page_writer& page, std::int32_t value, std::int64_t largest, bool self) {
    int level = heat(value, largest);
    put(page, "<td");
    // "s" marks a player against himself, drawn striped. It combines with a heat level as "s h3",
    // and a cell that is zero and not on the diagonal gets no class at all.
    if (level > 0 || self) {
        put(page, " class=\"");
        put(page, self ? "s" : "");
        put(page, self && level > 0 ? " " : "");
        if (level > 0) {
            put(page, "h");
            put_number(page, level);
        }
        put(page, "\"");
    }
    put(page, ">");
    put_number(page, value);
    put(page, "</td>");
}

void put_ratio(page_writer& page, std::int32_t numerator, std::int32_t denominator) {
    // 0/0 shows an en dash and kills without a death show infinity, so no division by zero is
    // tried.
    if (denominator == 0) {
        put(page, numerator == 0 ? "\xE2\x80\x93" : "\xE2\x88\x9E");  // en dash, infinity
        return;
    }
    std::array<char, 32> text{};
    // Two decimals, for example 7/2 gives "3.50". The quotient of two int32 values fits the
    // 32-byte buffer.
    int length = std::snprintf(text.data(), text.size(), "%.2f",
                               static_cast<double>(numerator) / static_cast<double>(denominator));
    put(page, {text.data(), static_cast<std::size_t>(length)});
}

// The one rule that orders players, on the leaderboard and in every round: the higher score,
// then more kills, then fewer deaths; players equal in all three share a rank.
struct standing {
    std::int64_t score;
    std::int64_t kills;
    std::int64_t deaths;

    bool operator==(const standing&) const = default;
    // A strict order: equal standings are not ahead of each other. The stable sorts that use it
    // therefore keep slot order among ties, and operator== tells when a rank is shared.
    bool ahead_of(const standing& other) const {
        if (score != other.score) {
            return score > other.score;
        }
        if (kills != other.kills) {
            return kills > other.kills;
        }
        return deaths < other.deaths;
    }
};

standing standing_of(const run_results& results, int p) {
    // From the whole run's totals. Within one period, period_player::standing_in gives the same
    // comparison.
    return {score_of(results, p), count_of(results, p, kills), count_of(results, p, deaths)};
}

// The tie rule as the page states it wherever ranks are equal.
constexpr std::string_view tie_rule =
    "Ranked by score; among equal scores more kills, then fewer deaths, come first; players "
    "equal in all three share a rank.";

// Players by the tie rule, then in slot order.
std::vector<int> ranking(const run_results& results) {
    std::vector<int> order(results.players.size());
    std::iota(order.begin(), order.end(), 0);
    // A stable sort, so players with equal standings keep their slot order. This order becomes
    // page.order for every section.
    std::stable_sort(order.begin(), order.end(), [&results](int a, int b) {
        return standing_of(results, a).ahead_of(standing_of(results, b));
    });
    return order;
}

// Which players draw exactly like another one, so that their raw bytes must tell them apart.
std::vector<char> drawn_alike(const run_results& results) {
    std::vector<std::pair<std::string, int>> forms;
    forms.reserve(results.players.size());
    for (int p = 0; p < player_count_of(results); ++p) {
        forms.emplace_back(drawn_form(results.players[static_cast<std::size_t>(p)].name), p);
    }
    // Sorting by form, then by slot, puts equal forms next to each other. Comparing neighbours
    // therefore flags every member of a group of any size.
    std::sort(forms.begin(), forms.end());
    std::vector<char> alike(results.players.size(), 0);
    for (std::size_t i = 1; i < forms.size(); ++i) {
        // For example, "Bob" and "^7Bob" both give "7B7o7b" and are both flagged, while "^1Bob" is
        // not.
        if (forms[i].first == forms[i - 1].first) {
            alike[static_cast<std::size_t>(forms[i].second)] = 1;
            alike[static_cast<std::size_t>(forms[i - 1].second)] = 1;
        }
    }
    return alike;
}

// One period (a round, or a session of a history) as the page draws it: its lines, who ended
// it and each player's share. The parts take a list of these, read once from the periods.
struct period_player {
    int player;
    std::int32_t kills;
    std::int32_t deaths;
    std::int32_t suicides;

    // Suicides count against the score here as in score_of, while deaths do not.
    std::int64_t score() const { return std::int64_t{kills} - suicides; }
    standing standing_in() const { return {score(), kills, deaths}; }
};

struct period_view {
    // The period's first and last lines, both included, as the rounds table shows them.
    std::uint64_t first_line = 0;
    std::uint64_t last_line = 0;
    bool ended = false;
    bool in_progress = false;  // the round being played, on a page written while following
    // Used only for an ended round of a log; a history's sessions keep the default.
    round_end_kind ended_kind = round_end_kind::line;
    std::string ended_by;
    std::optional<session_facts> session;  // a history's session: where and when it was played
    std::vector<period_player> players;    // the players it counts, in slot order
    // The sum of kills over the players the period counts.
    std::int32_t kills = 0;
};

struct period_list {
    std::vector<period_view> periods;
    // Filled only when periods_of drops a trailing open period that counted nothing.
    std::uint64_t lines_after = 0;  // lines after the last period, which counted nothing
};

// Reads the periods once, in order; a last period that is open and counts nothing (chat after
// the last round end) is not a period of play, only lines after it.
template <typename Periods>
period_list periods_of(const run_results& results, const Periods& periods) {
    period_list list;
    for (const auto& period : periods) {
        period_view view;
        view.first_line = period.first_line();
        view.last_line = period.last_line();
        view.ended = period.ended();
        view.session = period.session();
        // Sessions have no round end, so ended_by is read only for the rounds of a log.
        if (view.ended && !view.session) {
            round_end end = period.ended_by();
            view.ended_kind = end.kind;
            // Copied into the view's own string.
            view.ended_by = std::string(end.who);
        }
        for (int p = 0; p < player_count_of(results); ++p) {
            // Players the period does not count get no entry. They have no row in its scoreboard
            // and an empty cell in the kills-by-period table.
            if (period.counts(static_cast<std::size_t>(p))) {
                // Only the figures the page shows: a page of many rounds keeps little.
                const counter_values counters = period.counters_of(static_cast<std::size_t>(p));
                view.players.push_back(
                    {p, counters[kills], counters[deaths], suicides_in(counters, results.rules)});
                view.kills += counters[kills];
            }
        }
        list.periods.push_back(std::move(view));
    }
    if (!list.periods.empty() && !list.periods.back().ended && !list.periods.back().session &&
        list.periods.back().players.empty()) {
        list.lines_after = list.periods.back().last_line - list.periods.back().first_line + 1;
        list.periods.pop_back();
    }
    // Only a live page marks a round in progress, and only the log's last open round, never a
    // session.
    if (results.live && !list.periods.empty() && !list.periods.back().ended &&
        !list.periods.back().session) {
        list.periods.back().in_progress = true;
    }
    return list;
}

bool plays_in(const period_view& period, int p) {
    return std::any_of(period.players.begin(), period.players.end(),
                       [p](const period_player& entry) { return entry.player == p; });
}

// Returns 0 both for no kills and for not counted. put_rounds checks plays_in first to tell the
// two apart.
std::int32_t kills_in(const period_view& period, int p) {
    for (const period_player& entry : period.players) {
        if (entry.player == p) {
            return entry.kills;
        }
    }
    return 0;
}

void put_head(page_writer& page, std::string_view log_path, std::string_view period_noun) {
    put(page,
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"");
    // The policy meta comes right after the charset, ahead of anything else in the head.
    put(page, content_policy);
    put(page, "\">\n");
    const std::optional<live_facts>& live = page.results.live;
    if (live) {
        // A reload the browser does by itself: the policy still forbids every script.
        put(page, "<meta http-equiv=\"refresh\" content=\"");
        put_number(page, live->refresh_seconds);
        put(page, "\">\n");
    }
    put(page,
        "<meta name=\"referrer\" content=\"no-referrer\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<meta name=\"color-scheme\" content=\"light dark\">\n<title>fragtally: ");
    // The path is also the page's title, escaped the same way as in the header.
    put_path(page, log_path);
    put(page, "</title>\n<style>");
    put(page, style_sheet);
    put(page, "</style>\n</head>\n<body>\n<header>\n<h1>fragtally</h1>\n<p>Statistics of ");
    put_path(page, log_path);
    if (live) {
        put(page, "</p>\n<p>Live: the log is being followed. Written at <span class=\"nw\">");
        put(page, live->written_at);
        put(page, "</span>; this page reloads itself every ");
        put_number(page, live->refresh_seconds);
        put(page, " seconds.");
    }
    // Every section writes its id even when it has nothing to show, so each of these links always
    // finds its target.
    put(page,
        "</p>\n<nav><a href=\"#summary\">Summary</a><a href=\"#leaderboard\">Leaderboard</a>"
        "<a href=\"#awards\">Awards</a><a href=\"#rivalries\">Rivalries</a>"
        "<a href=\"#head-to-head\">Head to head</a><a href=\"#players\">Players</a>"
        "<a href=\"#rounds\">");
    // With "s" appended this gives "Rounds" or "Sessions".
    put(page, period_noun);
    put(page, "s</a></nav>\n</header>\n<main>\n");
}

// A period's noun inside a sentence.
std::string lowered(std::string_view noun) {
    std::string text(noun);
    for (char& c : text) {
        // ASCII only, which is enough for the two nouns that write_html passes in.
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return text;
}

void put_fact(page_writer& page, std::string_view label, std::int64_t value) {
    put(page, "<dl><dt>");
    put(page, label);
    put(page, "</dt><dd>");
    put_number(page, value);
    put(page, "</dd></dl>\n");
}

// What the classic rules leave out, first on the page: a reader of the figures below must
// know what they miss before trusting them.
void put_left_out(page_writer& page) {
    const run_results& results = page.results;
    put(page,
        "<div class=\"left\" id=\"left-out\"><p><b>Counted by the classic rules</b>: thirteen "
        "kinds of obituary, names cut as they always were. They leave out:</p>\n<ul>\n");
    // Listed only when some name was cut, with the count in singular or plural.
    if (std::uint64_t cut = names_cut_in_colour_codes(results); cut > 0) {
        put(page, "<li>");
        put_number(page, static_cast<std::int64_t>(cut));
        put(page, cut == 1 ? " player name was" : " player names were");
        put(page,
            " cut inside colour codes (they keep 19 bytes of a name): one player may show as "
            "several, or a piece of the line as a player;</li>\n");
    }
    // Obituaries past max_players, listed only when there were any.
    if (results.uncounted_obituaries > 0) {
        put(page, "<li>");
        put_number(page, static_cast<std::int64_t>(results.uncounted_obituaries));
        put(page, results.uncounted_obituaries == 1 ? " obituary" : " obituaries");
        put(page, " naming a player past the first ");
        put_number(page, max_players);
        put(page, ";</li>\n");
    }
    put(page,
        "<li>the game's other obituaries: grenades, BFG, telefrags, falls and \xE2\x80\x9C"
        "died\xE2\x80\x9D "
        "are not counted.</li>\n</ul>\n<p>The option <code>--rules full</code> counts every "
        "obituary the game prints, with names exactly as it writes them.</p></div>\n");
}

void put_summary(page_writer& page, const period_list& periods, std::string_view period_noun) {
    const run_results& results = page.results;
    // Each kill and each suicide is one obituary, so their sum over all players is the number of
    // obituaries counted.
    std::int64_t counted = 0;
    for (int p = 0; p < player_count_of(results); ++p) {
        counted += count_of(results, p, kills) + suicides_of(results, p);
    }
    put(page, "<section id=\"summary\">\n<h2>Summary</h2>\n");
    if (results.rules == rule_set::classic) {
        put_left_out(page);
    }
    put(page, "<div class=\"facts\">\n<dl><dt>");
    put(page, page.results.history ? "History" : "Log");
    put(page, "</dt><dd>");
    put_path(page, results.log);
    put(page, "</dd></dl>\n");
    if (const auto& history = results.history) {
        put(page, "<dl class=\"wide\"><dt>Period</dt><dd>");
        put(page, covered_days(*history));
        put(page, " <small>(asked: <span class=\"nw\">");
        // Each option stays on one line with its date.
        std::string asked = asked_period(*history);
        // Turns each space before " --" into a span boundary, so the line can break only between
        // options and never inside one. The replacement text is 25 bytes long, so the next search
        // starts at the "--" that was kept.
        for (std::size_t at = asked.find(" --"); at != std::string::npos;
             at = asked.find(" --", at)) {
            asked.replace(at, 1, "</span> <span class=\"nw\">");
            at += 25;
        }
        put(page, asked);
        put(page, "</span>)</small></dd></dl>\n");
    }
    put(page, "<dl><dt>");
    put(page, period_noun);
    put(page, "s</dt><dd>");
    // Counts periods after periods_of has dropped a trailing empty one.
    put_number(page, static_cast<std::int64_t>(periods.periods.size()));
    if (periods.lines_after > 0) {
        put(page, " <small>and ");
        put_number(page, static_cast<std::int64_t>(periods.lines_after));
        put(page, periods.lines_after == 1 ? " line after the last " : " lines after the last ");
        put(page, lowered(period_noun));
        put(page, "</small>");
    }
    if (!periods.periods.empty() && periods.periods.back().in_progress) {
        put(page, " <small>the last <b class=\"ip\">in progress</b></small>");
    }
    put(page, "</dd></dl>\n");
    put_fact(page, "Players", player_count_of(results));
    put_fact(page, "Lines read", static_cast<std::int64_t>(results.lines));
    put_fact(page, "Round ends", results.round_ends);
    put_fact(page, "Obituaries counted", counted);
    put_fact(page, "Not counted: past 100 players",
             static_cast<std::int64_t>(results.uncounted_obituaries));
    // The full rules have no round limit.
    if (results.rules == rule_set::classic) {
        put(page, "<dl><dt>Round limit</dt><dd>");
        put(page, results.stopped_at_round_limit ? "stopped the run" : "not reached");
        put(page, "</dd></dl>\n");
    }
    put(page, "<dl><dt>Rules</dt><dd>");
    put(page, results.rules == rule_set::full ? "full" : "classic");
    put(page, "</dd></dl>\n</div>\n");
    if (results.stopped_at_round_limit) {
        put(page, "<p class=\"note\">The run stopped at round end ");
        // The note numbers the round end at which the run stopped as round_limit + 1.
        put_number(page, round_limit + 1);
        put(page, "; the log's later lines were not read.</p>\n");
    }
    put(page, "</section>\n");
}

// The opponent that row or column p of the kill matrix holds most of, by slot order among
// equals, or -1 when it is all zero.
int most_of(const run_results& results, int p, bool as_killer) {
    // best_count starts at 0, so a row or column of zeros gives -1. The strict comparison keeps
    // the first slot among equal counts.
    int best = -1;
    std::int32_t best_count = 0;
    for (int q = 0; q < player_count_of(results); ++q) {
        // As a killer, the row is read (whom p killed most); otherwise the column (who killed p
        // most).
        std::int32_t count = as_killer ? killed(results, p, q) : killed(results, q, p);
        if (count > best_count) {
            best = q;
            best_count = count;
        }
    }
    return best;
}

void put_count_mark(page_writer& page, std::int64_t count) {
    // CSS draws a multiplication sign before the number.
    put(page, " <span class=\"x\">");
    put_number(page, count);
    put(page, "</span>");
}

std::int64_t family_kills(const counter_values& counters, const family_row& family) {
    std::int64_t total = 0;
    // A family groups `parts` weapons that players call by one name, and its kills are the sum of
    // their kills_for counters.
    for (std::size_t i = 0; i < family.parts; ++i) {
        total += counters[static_cast<std::size_t>(family.kills_for[i])];
    }
    return total;
}

// The weapon, as players name it, the player killed most with; the first in the table among
// equals, nullptr for none.
const family_row* favourite_of(const counter_values& counters, rule_set rules) {
    const family_row* favourite = nullptr;
    for (const auto& family : rows_of_rules(rules).families) {
        // Strictly greater, so the earlier family in the table wins a tie and a family with no
        // kills is never chosen.
        if (family_kills(counters, family) >
            (favourite == nullptr ? 0 : family_kills(counters, *favourite))) {
            favourite = &family;
        }
    }
    return favourite;
}

void put_favourite(page_writer& page, int p, bool split) {
    const counter_values& counters = page.results.players[static_cast<std::size_t>(p)].counters;
    const family_row* favourite = favourite_of(counters, page.results.rules);
    if (favourite == nullptr) {
        put(page, "\xE2\x80\x93");
        return;
    }
    put(page, favourite->name);
    put_count_mark(page, family_kills(counters, *favourite));
    // The split by weapon appears only on cards (the leaderboard passes false), and only for
    // families of two or more weapons.
    if (!split || favourite->parts < 2) {
        return;
    }
    put(page, " <small>(");
    for (std::size_t i = 0; i < favourite->parts; ++i) {
        // Finds each part's weapon row to take its caption and count.
        for (const auto& weapon : rows_of_rules(page.results.rules).weapons) {
            if (weapon.kills_for == favourite->kills_for[i]) {
                put(page, i == 0 ? "" : ", ");
                put(page, weapon.caption);
                put(page, " ");
                put_number(page, counters[static_cast<std::size_t>(weapon.kills_for)]);
            }
        }
    }
    put(page, ")</small>");
}

void put_rival(page_writer& page, int p, bool as_killer) {
    const run_results& results = page.results;
    int q = most_of(results, p, as_killer);
    // -1 from most_of means nobody was killed, or nobody killed p.
    if (q < 0) {
        put(page, "\xE2\x80\x93");
        return;
    }
    put_player(page, q);
    put_count_mark(page, as_killer ? killed(results, p, q) : killed(results, q, p));
}

void put_leaderboard(page_writer& page) {
    const run_results& results = page.results;
    put(page, "<section id=\"leaderboard\">\n<h2>Leaderboard</h2>\n");
    if (results.players.empty()) {
        put(page, "<p class=\"note\">No player was counted.</p>\n</section>\n");
        return;
    }
    put(page,
        "<p class=\"note\">Score: kills minus suicides, as the game's scoreboard counts frags. ");
    put(page, tie_rule);
    put(page,
        " Deaths are deaths at another player's hand: suicides (one's own weapon, a fall, the "
        "world) are counted apart, not in deaths. K/D is kills divided by deaths (\xE2\x88\x9E "
        "for kills without a death). A name leads to the player's card.</p>\n"
        "<div class=\"box\"><table class=\"lb\">\n"
        "<thead><tr><th>#</th><th class=\"l\">Player</th><th>Score</th><th>Kills</th>"
        "<th>Deaths</th><th>K/D</th><th class=\"o\">Suicides</th><th class=\"l o\">Favourite "
        "weapon</th><th class=\"l o\">Killed most</th><th class=\"l o\">Killed most by</th>"
        "</tr></thead>\n<tbody>\n");
    // Ranks leave gaps after ties: standings of 10, 10 and 8 get ranks 1, 1 and 3. place counts
    // rows, and rank stays the same while the standing equals the previous one.
    int rank = 0;
    int place = 0;
    std::optional<standing> previous;
    // page.order is sorted by the same standing, so equal standings sit next to each other.
    // Comparing each row with the one before is enough.
    for (int p : page.order) {
        ++place;
        standing now = standing_of(results, p);
        rank = previous && *previous == now ? rank : place;
        previous = now;
        put(page, "<tr><td class=\"rk\">");
        put_number(page, rank);
        put(page, "</td><td class=\"l\">");
        put_player_link(page, p);
        put(page, "</td><td class=\"sc\">");
        put_number(page, score_of(results, p));
        put(page, "</td><td>");
        put_number(page, count_of(results, p, kills));
        put(page, "</td><td>");
        put_number(page, count_of(results, p, deaths));
        put(page, "</td><td>");
        put_ratio(page, count_of(results, p, kills), count_of(results, p, deaths));
        // Columns of class "o" are hidden on narrow screens by the style sheet.
        put(page, "</td><td class=\"o\">");
        put_number(page, suicides_of(results, p));
        put(page, "</td><td class=\"l o\">");
        put_favourite(page, p, false);
        for (bool as_killer : {true, false}) {
            put(page, "</td><td class=\"l o\">");
            put_rival(page, p, as_killer);
        }
        put(page, "</td></tr>\n");
    }
    put(page, "</tbody></table></div>\n</section>\n");
}

// Players need this many kills before their kills per death compete for an award.
constexpr std::int32_t kills_for_ratio_award = 10;

// The players with the largest positive value of figure, in rank order; none when it is 0 for
// everyone, as the log then decides nothing.
template <typename Figure>
std::vector<int> leaders(const page_writer& page, Figure figure) {
    std::vector<int> best;
    // top starts at 0, so only positive values can lead. Walking page.order keeps tied winners in
    // rank order: kills of 5, 7 and 7 give the two players with 7.
    double top = 0;
    for (int p : page.order) {
        double value = figure(p);
        if (value > top) {
            top = value;
            best.assign(1, p);
        } else if (value == top && value > 0) {
            best.push_back(p);
        }
    }
    return best;
}

// Winners an award names before it counts the rest: a tie of dozens decides little.
constexpr std::size_t award_names_shown = 3;

// The winners, all of them or the first `most`, then how many more.
void put_award_names(page_writer& page, const std::vector<int>& winners,
                     std::size_t most = std::numeric_limits<std::size_t>::max()) {
    // most defaults to no limit. With five winners and most = 3, three links are shown and then
    // "and 2 more".
    std::size_t shown = 0;
    for (int p : winners) {
        if (shown == most) {
            put(page, " <small>and ");
            put_number(page, static_cast<std::int64_t>(winners.size() - most));
            put(page, " more</small>");
            break;
        }
        put(page, shown == 0 ? "" : " ");
        put_player_link(page, p);
        ++shown;
    }
}

void put_award(page_writer& page, std::string_view title, std::string_view detail,
               const std::vector<int>& winners, std::int64_t figure) {
    // An award with no winner writes nothing at all.
    if (winners.empty()) {
        return;
    }
    put(page, "<li><span class=\"at\">");
    put(page, title);
    put(page, "</span> ");
    put_award_names(page, winners, award_names_shown);
    // The winners are tied, so the first winner's figure stands for all of them.
    put_count_mark(page, figure);
    put(page, detail.empty() ? "" : " <small>");
    put(page, detail);
    put(page, detail.empty() ? "</li>\n" : "</small></li>\n");
}

void put_awards(page_writer& page) {
    const run_results& results = page.results;
    put(page, "<section id=\"awards\">\n<h2>Awards</h2>\n");
    auto figure_of = [&results](int p, counter c) {
        return static_cast<double>(count_of(results, p, c));
    };
    std::vector<int> most_kills = leaders(page, [&](int p) { return figure_of(p, kills); });
    // No player with a kill means no kill-based award could have a winner, so the whole list is
    // left out.
    if (most_kills.empty()) {
        put(page, "<p class=\"note\">No kill was counted, so there is nothing to award.</p>\n");
        put(page, "</section>\n");
        return;
    }
    put(page, "<ul class=\"aw\">\n");
    put_award(page, "Most kills", "", most_kills, count_of(results, most_kills[0], kills));
    std::vector<int> best_ratio = leaders(page, [&](int p) {
        std::int32_t k = count_of(results, p, kills);
        // Deaths are at least 1 when comparing, so 12 kills and no death compete as 12 and lose to
        // 30 kills over 2 deaths (15). The displayed K/D still shows infinity for them.
        std::int32_t d = std::max(count_of(results, p, deaths), 1);
        // Players under kills_for_ratio_award kills score 0 and so can never lead.
        return k >= kills_for_ratio_award ? static_cast<double>(k) / d : 0.0;
    });
    if (!best_ratio.empty()) {
        put(page, "<li><span class=\"at\">Best K/D</span> ");
        put_award_names(page, best_ratio, award_names_shown);
        put(page, " <span class=\"kd\">K/D ");
        put_ratio(page, count_of(results, best_ratio[0], kills),
                  count_of(results, best_ratio[0], deaths));
        put(page, "</span> <small>at least ");
        put_number(page, kills_for_ratio_award);
        put(page, " kills</small></li>\n");
    }
    // One award for each weapon family of the rule set, given only when somebody killed with it.
    for (const auto& family : rows_of_rules(results.rules).families) {
        const auto& players = results.players;
        std::vector<int> best = leaders(page, [&](int p) {
            return static_cast<double>(
                family_kills(players[static_cast<std::size_t>(p)].counters, family));
        });
        if (!best.empty()) {
            std::string title = "Most kills with ";
            title += family.name;
            put_award(page, title, "", best,
                      family_kills(players[static_cast<std::size_t>(best[0])].counters, family));
        }
    }
    std::vector<int> most_suicides =
        leaders(page, [&](int p) { return static_cast<double>(suicides_of(results, p)); });
    if (!most_suicides.empty()) {
        put_award(page, "Most suicides", "", most_suicides, suicides_of(results, most_suicides[0]));
    }
    // The pair whose kills of each other differ the most.
    int winner = -1;
    int loser = -1;
    std::int32_t margin = 0;
    // Over every ordered pair in rank order. A pair's lead is positive in only one direction, and
    // the strict comparison keeps the first pair found among equal margins.
    for (int a : page.order) {
        for (int b : page.order) {
            std::int32_t lead = a == b ? 0 : killed(results, a, b) - killed(results, b, a);
            if (lead > margin) {
                margin = lead;
                winner = a;
                loser = b;
            }
        }
    }
    // margin starts at 0, so no pair with a positive lead means no award.
    if (winner >= 0) {
        put(page, "<li><span class=\"at\">Most one-sided rivalry</span> ");
        put_player_link(page, winner);
        put(page, " <span class=\"x2\">");
        put_number(page, killed(results, winner, loser));
        put(page, " : ");
        put_number(page, killed(results, loser, winner));
        put(page, "</span> ");
        put_player_link(page, loser);
        put(page, "</li>\n");
    }
    put(page, "</ul>\n</section>\n");
}

// Rivalries shown: the pairs with the most kills of each other.
constexpr std::size_t rivalries_shown = 10;

void put_rivalries(page_writer& page) {
    const run_results& results = page.results;
    struct rivalry {
        int a;
        int b;
        std::int64_t total;
    };
    std::vector<rivalry> pairs;
    for (int a = 0; a < player_count_of(results); ++a) {
        // Each unordered pair once (a < b), and only pairs with at least one kill between them.
        for (int b = a + 1; b < player_count_of(results); ++b) {
            std::int64_t total = std::int64_t{killed(results, a, b)} + killed(results, b, a);
            if (total > 0) {
                // The one with more kills of the other first.
                bool swap = killed(results, b, a) > killed(results, a, b);
                pairs.push_back({swap ? b : a, swap ? a : b, total});
            }
        }
    }
    // A stable sort by total, descending; pairs with equal totals stay in slot order of their
    // first player.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const rivalry& x, const rivalry& y) { return x.total > y.total; });
    put(page, "<section id=\"rivalries\">\n<h2>Top rivalries</h2>\n");
    if (pairs.empty()) {
        put(page, "<p class=\"note\">No player killed another.</p>\n</section>\n");
        return;
    }
    put(page,
        "<p class=\"note\">The pairs with the most kills between them: how often each killed the "
        "other.</p>\n<ol class=\"rv\">\n");
    // At most rivalries_shown pairs, the ones with the largest totals.
    for (const rivalry& pair : std::span(pairs).first(std::min(pairs.size(), rivalries_shown))) {
        put(page, "<li>");
        put_player_link(page, pair.a);
        put(page, " <span class=\"x2\">");
        put_number(page, killed(results, pair.a, pair.b));
        put(page, " : ");
        put_number(page, killed(results, pair.b, pair.a));
        put(page, "</span> ");
        put_player_link(page, pair.b);
        put(page, "</li>\n");
    }
    put(page, "</ol>\n</section>\n");
}

// Players the head-to-head shows first; the rest are folded away below it.
constexpr std::size_t matrix_players_shown = 20;

// shown sets both the rows and the columns, so the diagonal falls on the self cells. largest
// covers the whole matrix, so a cell is coloured the same in the short table and in the full one.
void put_matrix_table(page_writer& page, std::span<const int> shown, std::int64_t largest) {
    const run_results& results = page.results;
    put(page,
        "<div class=\"box tall\"><table class=\"m\">\n<thead><tr><th class=\"l\">Killer \\ "
        "victim</th>");
    for (int victim : shown) {
        put(page, "<th class=\"v\">");
        put_player(page, victim);
        put(page, "</th>");
    }
    put(page, "</tr></thead>\n<tbody>\n");
    for (int killer : shown) {
        put(page, "<tr><th class=\"l\">");
        put_player(page, killer);
        put(page, "</th>");
        for (int victim : shown) {
            put_heat_cell(page, killed(results, killer, victim), largest, killer == victim);
        }
        put(page, "</tr>\n");
    }
    put(page, "</tbody></table></div>\n");
}

void put_matrix(page_writer& page) {
    const run_results& results = page.results;
    put(page, "<section id=\"head-to-head\">\n<h2>Head to head</h2>\n");
    if (results.players.empty()) {
        put(page, "<p class=\"note\">No player was counted.</p>\n</section>\n");
        return;
    }
    std::int64_t largest = 0;
    for (int a = 0; a < player_count_of(results); ++a) {
        for (int b = 0; b < player_count_of(results); ++b) {
            largest = std::max<std::int64_t>(largest, killed(results, a, b));
        }
    }
    // The most involved first: the most kills and deaths, then by rank.
    std::vector<int> involved = page.order;
    // Most involved first, by kills plus deaths. The sort is stable and starts from rank order, so
    // rank decides among equal totals.
    std::stable_sort(involved.begin(), involved.end(), [&results](int a, int b) {
        return std::int64_t{count_of(results, a, kills)} + count_of(results, a, deaths) >
               std::int64_t{count_of(results, b, kills)} + count_of(results, b, deaths);
    });
    std::size_t shown = std::min(involved.size(), matrix_players_shown);
    put(page,
        "<p class=\"note\">Each row is a killer, each column a victim: the cell counts how often "
        "the row's player killed the column's.");
    if (shown < involved.size()) {
        put(page, " The ");
        put_number(page, static_cast<std::int64_t>(shown));
        put(page, " players most involved in kills and deaths:");
    }
    put(page, "</p>\n");
    put_matrix_table(page, std::span<const int>(involved).first(shown), largest);
    // With 25 players, the short table shows 20 and the folded one all 25, labelled "5 more".
    if (shown < involved.size()) {
        put(page, "<details class=\"more\"><summary>All ");
        put_number(page, static_cast<std::int64_t>(involved.size()));
        put(page, " players (");
        put_number(page, static_cast<std::int64_t>(involved.size() - shown));
        put(page, " more)</summary>\n");
        put_matrix_table(page, involved, largest);
        put(page, "</details>\n");
    }
    put(page, "</section>\n");
}

// A bar of the chart beside the weapon table, on the scale shared by every card.
void put_bar(page_writer& page, std::string_view kind, std::string_view y, std::int32_t value,
             std::int32_t largest) {
    // A zero count draws no bar.
    if (value <= 0 || largest <= 0) {
        return;
    }
    put(page, "<rect class=\"");
    put(page, kind);
    put(page, "\" y=\"");
    put(page, y);
    put(page, "\" width=\"");
    // The SVG is 100 units wide, so the width is a percentage of the largest count, and at least 1
    // so a small count still shows. For example, 3 against a largest of 40 gives 300 / 40 = 7.
    put_number(page, std::max<std::int64_t>(1, std::int64_t{value} * 100 / largest));
    put(page, "\" height=\"4\"/>");
}

void put_plural(page_writer& page, std::int64_t count, std::string_view one,
                std::string_view many) {
    put_number(page, count);
    put(page, count == 1 ? one : many);
}

// Cards shown whole; the players after them by rank get cards folded to their names, which open
// to the whole card, so that a page of many players stays a page to scroll through.
constexpr std::size_t cards_shown_whole = 6;

void put_player_card(page_writer& page, int p, std::int32_t largest, bool folded) {
    const run_results& results = page.results;
    const counter_values& counters = results.players[static_cast<std::size_t>(p)].counters;
    // The id "p<slot>" is the target of put_player_link.
    put(page, folded ? "<article class=\"card fold\" id=\"p" : "<article class=\"card\" id=\"p");
    put_number(page, p);
    put(page, "\"><h3>");
    put_player(page, p);
    put(page,
        folded ? "</h3>\n<details><summary>card</summary>\n<p>Score <b>" : "</h3>\n<p>Score <b>");
    put_number(page, score_of(counters, results.rules));
    put(page, "</b> \xC2\xB7 ");
    put_plural(page, counters[kills], " kill", " kills");
    put(page, " \xC2\xB7 ");
    put_plural(page, counters[deaths], " death", " deaths");
    put(page, " \xC2\xB7 K/D ");
    put_ratio(page, counters[kills], counters[deaths]);
    put(page, " \xC2\xB7 ");
    put_plural(page, suicides_in(counters, results.rules), " suicide", " suicides");
    put(page, "</p>\n<p>Favourite weapon: ");
    put_favourite(page, p, true);
    put(page, "<br>Killed most: ");
    put_rival(page, p, true);
    put(page, "<br>Killed most by: ");
    put_rival(page, p, false);
    put(page,
        "</p>\n<table class=\"w\"><thead><tr><th class=\"l\">Weapon</th><th>Kills</th>"
        "<th>Deaths</th><th></th></tr></thead><tbody>\n");
    for (const auto& weapon : rows_of_rules(results.rules).weapons) {
        std::int32_t got = counters[static_cast<std::size_t>(weapon.kills_for)];
        std::int32_t lost = counters[static_cast<std::size_t>(weapon.kills_against)];
        // Weapons the player neither killed with nor died by are left out.
        if (got == 0 && lost == 0) {
            continue;
        }
        put(page, "<tr><th class=\"l\">");
        put(page, weapon.caption);
        put(page, "</th><td>");
        put_number(page, got);
        put(page, "</td><td>");
        put_number(page, lost);
        put(page,
            "</td><td class=\"bar\"><svg viewBox=\"0 0 100 10\" preserveAspectRatio=\"none\" "
            "aria-hidden=\"true\">");
        // Kills at y 0.5 and deaths at y 5.5, each 4 high, stack the two bars in the 10-unit-high
        // box.
        put_bar(page, "k", "0.5", got, largest);
        put_bar(page, "d", "5.5", lost, largest);
        put(page, "</svg></td></tr>\n");
    }
    put(page, "</tbody></table>\n");
    bool any = false;
    for (const auto& cause : rows_of_rules(results.rules).causes) {
        std::int32_t count = counters[static_cast<std::size_t>(cause.count)];
        if (count > 0) {
            // The list and its label open before the first cause with a count. A player with no
            // suicide gets no list.
            put(page, any ? "" : "<ul class=\"su\"><li>Suicides:</li>");
            put(page, "<li>");
            put(page, cause.caption);
            put(page, " <b>");
            put_number(page, count);
            put(page, "</b></li>");
            any = true;
        }
    }
    put(page, any ? "</ul>\n" : "");
    put(page, folded ? "</details>\n</article>\n" : "</article>\n");
}

void put_players(page_writer& page) {
    const run_results& results = page.results;
    put(page, "<section id=\"players\">\n<h2>Players</h2>\n");
    if (results.players.empty()) {
        put(page, "<p class=\"note\">No player was counted.</p>\n</section>\n");
        return;
    }
    // One scale for every card, so that equal counts draw equal bars.
    std::int32_t largest = 0;
    bool quiet = false;
    for (int p : page.order) {
        for (const auto& weapon : rows_of_rules(results.rules).weapons) {
            largest = std::max({largest, count_of(results, p, weapon.kills_for),
                                count_of(results, p, weapon.kills_against)});
        }
        quiet = quiet || count_of(results, p, kills) == 0;
    }
    put(page,
        "<p class=\"note\">Kills and deaths per weapon (bars: <span class=\"lk\">kills</span>"
        "<span class=\"ld\">deaths</span>, every card on one scale), and deaths without a "
        "killer by cause.</p>\n<div class=\"cards\">\n");
    std::size_t cards = 0;
    for (int p : page.order) {
        if (count_of(results, p, kills) > 0) {
            // True once, at the seventh card: the first grid closes and a grid of folded cards
            // opens. Nine players with a kill give six whole cards and three folded.
            if (cards == cards_shown_whole) {
                put(page,
                    "</div>\n<h3>More players with a kill</h3>\n<p class=\"note\">In the "
                    "leaderboard's order; each name opens to the player's card.</p>\n"
                    "<div class=\"cards folds\">\n");
            }
            put_player_card(page, p, largest, cards >= cards_shown_whole);
            ++cards;
        }
    }
    put(page, "</div>\n");
    // Players without a kill get a line instead of a card. The line carries the "p<slot>" id, so
    // links to them still resolve.
    if (quiet) {
        put(page, "<h3>Players without a kill</h3>\n<ul class=\"quiet\">\n");
        for (int p : page.order) {
            if (count_of(results, p, kills) == 0) {
                put(page, "<li id=\"p");
                put_number(page, p);
                put(page, "\">");
                put_player(page, p);
                put(page, " ");
                put_plural(page, count_of(results, p, deaths), " death", " deaths");
                put(page, ", ");
                put_plural(page, suicides_of(results, p), " suicide", " suicides");
                put(page, ", score ");
                put_number(page, score_of(results, p));
                put(page, "</li>\n");
            }
        }
        put(page, "</ul>\n");
    }
    put(page, "</section>\n");
}

// A player's kills per period as a filled step line, on the scale of the largest count.
void put_trend(page_writer& page, int p, const period_list& list, std::int64_t largest) {
    // The SVG is one unit wide per period and largest units high. Its y axis points down, so a
    // height is written as largest minus kills.
    put(page, "<td class=\"sp\"><svg viewBox=\"0 0 ");
    put_number(page, static_cast<std::int64_t>(list.periods.size()));
    put(page, " ");
    put_number(page, largest);
    put(page, "\" preserveAspectRatio=\"none\" aria-hidden=\"true\"><polygon points=\"0,");
    put_number(page, largest);
    std::int64_t x = 0;
    for (const period_view& period : list.periods) {
        std::int64_t y = largest - kills_in(period, p);
        // Two points per period, at x and x + 1, make flat steps. With kills of 3 and 0 and a
        // largest of 5, the points are "0,5 0,2 1,2 1,5 2,5 2,5", closed along the baseline.
        for (std::int64_t at : {x, x + 1}) {
            put(page, " ");
            put_number(page, at);
            put(page, ",");
            put_number(page, y);
        }
        ++x;
    }
    put(page, " ");
    put_number(page, x);
    put(page, ",");
    put_number(page, largest);
    put(page, "\"/></svg></td>");
}

void put_ended_by(page_writer& page, const period_view& period, bool at_limit) {
    // A session shows when it began, or when it was recorded, and the path of its log.
    if (const auto& session = period.session) {
        // Without a start in its log, the time it was recorded, marked so.
        put(page, session->started.empty() ? session->recorded + " (recorded)" : session->started);
        put(page, " \xC2\xB7 ");
        put_path(page, session->log);
        return;
    }
    if (period.in_progress) {
        put(page, "<b class=\"ip\">in progress</b>");
        return;
    }
    // An open last round that is not in progress ran to the end of the log.
    if (!period.ended) {
        put(page, "the end of the log");
        return;
    }
    switch (period.ended_kind) {
        case round_end_kind::player:
            // A player who ended the round is drawn as a name chip, in colour.
            put_name(page, period.ended_by);
            break;
        case round_end_kind::team:
        case round_end_kind::time:
            put(page, period.ended_by);
            break;
        case round_end_kind::line:
            put(page, "<q class=\"line\">");
            // A whole line that ended the round is quoted with its bytes escaped.
            put_name_text(page, period.ended_by);
            put(page, "</q>");
            break;
    }
    put(page, at_limit ? " <small>(the round limit)</small>" : "");
}

// The players first in a period by the tie rule, in rank order; none when nobody scored.
std::vector<int> winners_of(const page_writer& page, const period_view& period) {
    // The first entry with the best standing, in slot order. Any entry with an equal standing also
    // wins.
    const period_player* best = nullptr;
    for (const period_player& entry : period.players) {
        if (best == nullptr || entry.standing_in().ahead_of(best->standing_in())) {
            best = &entry;
        }
    }
    std::vector<int> winners;
    // A best score of zero or less means nobody won the period.
    if (best == nullptr || best->score() <= 0) {
        return winners;
    }
    // Walking page.order gives the winners in rank order. Scores of 3, 3 and 1 with equal kills
    // and deaths make the first two share the win.
    for (int p : page.order) {
        for (const period_player& entry : period.players) {
            if (entry.player == p && entry.standing_in() == best->standing_in()) {
                winners.push_back(p);
            }
        }
    }
    return winners;
}

void put_winners(page_writer& page, const period_view& period) {
    std::vector<int> winners = winners_of(page, period);
    if (winners.empty()) {
        put(page, "\xE2\x80\x93");
        return;
    }
    put_award_names(page, winners);
    put(page, period.in_progress ? " <small>(leading)</small>" : "");
    // Winners share one score, so the first winner's entry gives it.
    for (const period_player& entry : period.players) {
        if (entry.player == winners[0]) {
            put(page, " <span class=\"pt\">score ");
            put_number(page, entry.score());
            put(page, "</span>");
        }
    }
}

// A period's players by the tie rule, the first `most` of them.
void put_scoreboard(page_writer& page, const period_view& period,
                    std::size_t most = std::numeric_limits<std::size_t>::max()) {
    // Pointers into the const period's players. A stable sort keeps slot order among equal
    // standings, and the list is then cut to `most` rows.
    std::vector<const period_player*> rows;
    for (const period_player& entry : period.players) {
        rows.push_back(&entry);
    }
    std::stable_sort(rows.begin(), rows.end(), [](const period_player* a, const period_player* b) {
        return a->standing_in().ahead_of(b->standing_in());
    });
    rows.resize(std::min(rows.size(), most));
    put(page,
        "<div class=\"box\"><table class=\"sb\">\n<thead><tr><th class=\"l\">Player</th>"
        "<th>Score</th><th>Kills</th><th>Deaths</th><th>Suicides</th></tr></thead>\n<tbody>\n");
    for (const period_player* entry : rows) {
        put(page, "<tr><td class=\"l\">");
        put_player_link(page, entry->player);
        put(page, "</td><td class=\"sc\">");
        put_number(page, entry->score());
        put(page, "</td><td>");
        put_number(page, entry->kills);
        put(page, "</td><td>");
        put_number(page, entry->deaths);
        put(page, "</td><td>");
        put_number(page, entry->suicides);
        put(page, "</td></tr>\n");
    }
    put(page, "</tbody></table></div>\n");
}

void put_rounds(page_writer& page, const period_list& list, std::string_view noun) {
    const run_results& results = page.results;
    put(page, "<section id=\"rounds\">\n<h2>");
    put(page, noun);
    put(page, "s</h2>\n");
    if (list.periods.empty()) {
        put(page, "<p class=\"note\">No obituary was counted.</p>\n</section>\n");
        return;
    }
    // Starts at 1, so a period list with no kills still gets a trend box at least one unit high.
    std::int64_t largest = 1;
    for (const period_view& period : list.periods) {
        for (const period_player& entry : period.players) {
            largest = std::max<std::int64_t>(largest, entry.kills);
        }
    }
    put(page,
        results.history
            ? "<p class=\"note\">The sessions in the order they began. Each session's winner is "
              "the player first in it by score, as on the leaderboard: "
            : "<p class=\"note\">A round runs to the next line that ends one. Each round's "
              "winner is the player first in it by score, as on the leaderboard: ");
    put(page, tie_rule);
    put(page, " Those equal in all three share the win.</p>\n");
    put(page, "<div class=\"box\"><table class=\"rt\">\n<thead><tr><th>");
    put(page, noun);
    put(page, results.history ? "</th><th class=\"ln\">Lines</th><th class=\"l\">Began</th>"
                              : "</th><th class=\"ln\">Lines</th><th class=\"l\">Ended by</th>");
    put(page, "<th>Kills</th><th class=\"l\">Winner</th></tr></thead>\n<tbody>\n");
    std::int64_t number = 0;
    for (const period_view& period : list.periods) {
        ++number;
        put(page, "<tr><td>");
        put_number(page, number);
        put(page, "</td><td class=\"ln\">");
        put_number(page, static_cast<std::int64_t>(period.first_line));
        put(page, "\xE2\x80\x93");
        put_number(page, static_cast<std::int64_t>(period.last_line));
        put(page, "</td><td class=\"l eb\">");
        // Only the last row can be the one the round limit ended.
        bool at_limit = results.stopped_at_round_limit &&
                        static_cast<std::size_t>(number) == list.periods.size();
        put_ended_by(page, period, at_limit);
        put(page, "</td><td>");
        put_number(page, period.kills);
        put(page, "</td><td class=\"l win\">");
        put_winners(page, period);
        put(page, "</td></tr>\n");
    }
    put(page, "</tbody></table></div>\n<h3>Scoreboards</h3>\n<div class=\"boards\">\n");
    number = 0;
    for (const period_view& period : list.periods) {
        put(page, "<details class=\"rs\"><summary>");
        put(page, noun);
        put(page, " ");
        put_number(page, ++number);
        put(page, period.in_progress ? " \xC2\xB7 <b class=\"ip\">in progress</b>" : "");
        put(page, " \xC2\xB7 ");
        put_plural(page, static_cast<std::int64_t>(period.players.size()), " player", " players");
        put(page, "</summary>\n");
        if (period.players.empty()) {
            put(page, "<p class=\"note\">Nobody was counted in it.</p>\n");
        } else {
            put_scoreboard(page, period);
        }
        put(page, "</details>\n");
    }
    put(page, "</div>\n");
    // No players means there are no rows, so the kills-by-period table is left out.
    if (results.players.empty()) {
        put(page, "</section>\n");
        return;
    }
    put(page, "<h3>Kills by ");
    put(page, lowered(noun));
    put(page, "</h3>\n");
    if (list.periods.size() > 10) {
        put(page, "<p class=\"hint\">The table scrolls sideways.</p>\n");
    }
    put(page,
        "<div class=\"box tall\"><table class=\"r\">\n<thead><tr><th class=\"l\">Player</th><th "
        "class=\"l\">Trend</th><th>Total</th>");
    // number now equals the count of periods, so there is one column for each.
    for (std::int64_t r = 1; r <= number; ++r) {
        bool playing = list.periods[static_cast<std::size_t>(r - 1)].in_progress;
        put(page, playing ? "<th class=\"ip\" title=\"in progress\">" : "<th>");
        put_number(page, r);
        put(page, playing ? "\xE2\x80\xA6</th>" : "</th>");
    }
    put(page, "</tr></thead>\n<tbody>\n");
    for (int p : page.order) {
        put(page, "<tr><th class=\"l\">");
        put_player(page, p);
        put(page, "</th>");
        put_trend(page, p, list, largest);
        put(page, "<td>");
        put_number(page, count_of(results, p, kills));
        put(page, "</td>");
        // A player not counted in a period gets an empty cell; a counted player with no kill gets
        // 0, unshaded.
        for (const period_view& period : list.periods) {
            if (plays_in(period, p)) {
                put_heat_cell(page, kills_in(period, p), largest, false);
            } else {
                put(page, "<td></td>");
            }
        }
        put(page, "</tr>\n");
    }
    put(page, "</tbody></table></div>\n</section>\n");
}

// Players the round in progress shows at the top of a live page.
constexpr std::size_t live_scoreboard_rows = 10;

// The round being played, first on a live page: its number, the scores so far and who leads.
void put_round_in_progress(page_writer& page, const period_list& list) {
    // The caller must make sure the last period is in progress, which write_html checks.
    const period_view& round = list.periods.back();
    put(page, "<section id=\"now\" class=\"now\">\n<h2>Round ");
    // The number of periods so far, counting this one, is the round's number.
    put_number(page, static_cast<std::int64_t>(list.periods.size()));
    put(page, " <b class=\"ip\">in progress</b></h2>\n<p class=\"note\">Since line ");
    put_number(page, static_cast<std::int64_t>(round.first_line));
    put(page, ": ");
    put_plural(page, round.kills, " kill", " kills");
    put(page, " so far. Leading: ");
    std::vector<int> leaders = winners_of(page, round);
    if (leaders.empty()) {
        put(page, "nobody yet");
    } else {
        put_award_names(page, leaders);
    }
    put(page, ".</p>\n");
    // The top of the round's scoreboard; the whole of it is with the rounds.
    put_scoreboard(page, round, live_scoreboard_rows);
    // Above live_scoreboard_rows players, the scoreboard here is cut short, and the rounds section
    // holds the full one.
    if (round.players.size() > live_scoreboard_rows) {
        put(page, "<p class=\"note\"><a href=\"#rounds\">All ");
        put_number(page, static_cast<std::int64_t>(round.players.size()));
        put(page, " players of the round</a> are with the rounds.</p>\n");
    }
    put(page, "</section>\n");
}

void put_foot(page_writer& page) {
    put(page, "</main>\n<footer>Made by fragtally ");
    put(page, program_version);
    put(page, ".</footer>\n</body>\n</html>\n");
}

}  // namespace

void append_name_html(std::string& page, std::string_view raw) {
    // The same chip as on the page, built in the string overload of put and without the raw bytes.
    put_name(page, raw);
}

bool write_html(std::FILE* out, const run_results& results) {
    page_writer page{out, results, {}};
    page.pending.reserve(2 * page_block);
    // Both page.order and page.with_raw must be set before any section runs, because every section
    // reads them.
    page.order = ranking(results);
    page.with_raw = drawn_alike(results);
    // The periods are read once here and shared by the live section, the summary and the rounds.
    const period_list periods = periods_of(results, results.rounds);
    // A history's periods are its sessions.
    const std::string_view noun = results.history ? "Session" : "Round";
    put_head(page, results.log, noun);
    // The round in progress comes first, right after the header, ahead of the summary.
    if (!periods.periods.empty() && periods.periods.back().in_progress) {
        put_round_in_progress(page, periods);
    }
    put_summary(page, periods, noun);
    put_leaderboard(page);
    put_awards(page);
    put_rivalries(page);
    put_matrix(page);
    put_players(page);
    put_rounds(page, periods, noun);
    put_foot(page);
    // Writes the last partial block, which put holds back until a block is full.
    write_pending(page);
    // The page counts as written only if every block was written and the stream flushed without
    // error.
    return page.written && std::fflush(out) == 0 && std::ferror(out) == 0;
}
