/*
 * Names, hashes, writes and reads back what one shard of a sweep leaves in ./output/. On the
 * writing side, inputs_hash fingerprints the case and its tables, and shard_record_text puts that
 * and the hashes of the output files into a small text of fixed line order. On the reading side,
 * read_shard_record takes that text apart by line position, and read_table_rows puts the rows of a
 * shard's table back at their variant indices. Writer and reader share the layout by convention
 * alone, so a line added or moved in one must change in the other too.
 */
#include "sweep/shards.h"

#include <istream>

#include <charconv>
#include <initializer_list>
#include <cstdio>
#include <cmath>
#include <system_error>

#include "input/text_lines.h"
#include "report/number_text.h"
#include "sweep/sweep_report.h"

namespace {

// from_chars stops at the first character it cannot use, so the end pointer is compared as well:
// "12" passes, while "12x" and the empty text fail. On "12x" v has already become 12, so a caller
// must not use v after false.
bool whole(const std::string& t, int64_t& v) {
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    return !t.empty() && r.ec == std::errc() && r.ptr == t.data() + t.size();
}

bool real(const std::string& t, double& v) {
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    return !t.empty() && r.ec == std::errc() && r.ptr == t.data() + t.size();
}

// Fields of a table line, as csv_text quotes them.
std::vector<std::string> fields_of(std::string_view line) {
    // Starts with one empty field and adds one at each comma outside quotes, so an empty line
    // gives one field and "a," gives two, the last empty.
    std::vector<std::string> out(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char ch = line[i];
        if (quoted) {
            // Within quotes a doubled quote stands for one quote character, and it must be tested
            // before the closing quote: "a""b" in the table reads as a"b.
            if (ch == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                out.back() += '"';
                ++i;
            } else if (ch == '"') {
                quoted = false;
            } else {
                out.back() += ch;
            }
        } else if (ch == '"') {
            quoted = true;
        } else if (ch == ',') {
            out.emplace_back();
        } else {
            out.back() += ch;
        }
    }
    return out;
}

// A number of the table: the shortest form, NaN, Infinity or -Infinity.
bool table_number(const std::string& t, double& v) {
    if (t == "NaN") v = std::nan("");
    else if (t == "Infinity") v = HUGE_VAL;
    else if (t == "-Infinity") v = -HUGE_VAL;
    else return real(t, v);
    return true;
}

}  // namespace

std::string shard_csv_path(const std::string& out_stem, int64_t k, int64_t n) {
    return "./output/" + out_stem + "_sweep_shard-" + std::to_string(k) + "-of-" + std::to_string(n) + ".csv";
}

std::string shard_curves_path(const std::string& out_stem, int64_t k, int64_t n) {
    return "./output/" + out_stem + "_sweep_shard-" + std::to_string(k) + "-of-" + std::to_string(n) + "_curvas.bin";
}

uint64_t fnv1a64(const std::string& bytes) { return fnv1a64_more(fnv1a64_start, bytes.data(), bytes.size()); }

// The state goes in and comes out, so hashing a file block by block gives the same result as
// hashing it in one piece, wherever the blocks are cut.
uint64_t fnv1a64_more(uint64_t h, const char* bytes, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        // Without the unsigned cast a byte of 0x80 or more could be sign-extended and would flip
        // the upper 56 bits of the state too.
        h ^= static_cast<unsigned char>(bytes[i]);
        h *= 1099511628211ULL;
    }
    return h;
}

// The stream's state is cleared before the seek, because seekg does nothing on a stream whose fail
// bit is set. The last block comes back short with both eof and fail set, and gcount says how much
// of it to hash. Success means the loop ended at the end of the data and not on a read error. The
// closing clear leaves the stream usable, though positioned at its end.
bool fnv1a64_of_stream(std::istream& in, uint64_t& h) {
    h = fnv1a64_start;
    in.clear();
    in.seekg(0);
    std::vector<char> buf(std::size_t{1} << 20);
    while (in) {
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        h = fnv1a64_more(h, buf.data(), static_cast<std::size_t>(in.gcount()));
    }
    const bool ok = in.eof() && !in.bad();
    in.clear();
    return ok;
}

bool own_math_build() { return QUEIMA_OWN_MATH != 0; }

namespace {

void hash_bytes(uint64_t& h, const void* data, std::size_t size) {
    const unsigned char* b = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        h ^= b[i];
        h *= 1099511628211ULL;
    }
}

// A column of numbers: its length, then its doubles' bytes.
void hash_column(uint64_t& h, const std::vector<double>& v) {
    // With the length in front, columns {1, 2} and {3} hash differently from {1} and {2, 3}, whose
    // values alone would form the same bytes.
    const uint64_t n = v.size();
    hash_bytes(h, &n, sizeof n);
    if (!v.empty()) hash_bytes(h, v.data(), v.size() * sizeof(double));
}

}  // namespace

uint64_t inputs_hash(const std::string& case_text, const sweep_base& b) {
    uint64_t h = fnv1a64(case_text);
    const propellant_table& t = b.c.propellant;
    // The order of the columns is part of the fingerprint: reordering, adding or dropping one
    // changes the value for the same inputs, which then no longer equals the one in records
    // already written.
    for (const std::vector<double>* v : {&t.p, &t.k, &t.Rg, &t.T0, &t.Xc, &b.p_lim, &b.n_tab, &b.a_tab}) hash_column(h, *v);
    return h;
}

std::string shard_record_text(const shard_record& r) {
    // Sixteen hex digits and the terminating NUL. The zero padding matters, because the reader
    // requires exactly 16 digits.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(r.table_hash));
    std::string s = "queima-sweep shard\n";
    s += "shard: " + std::to_string(r.k) + " of " + std::to_string(r.n) + "\n";
    s += "version: " + r.version + "\n";
    s += std::string("own math: ") + (r.own_math ? "yes" : "no") + "\n";
    s += "variants: " + std::to_string(r.variants) + "\n";
    s += "ran: " + std::to_string(r.ran) + "\n";
    s += std::string("table: ") + hex + " " + std::to_string(r.table_bytes) + "\n";
    if (r.has_curves)
    {
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(r.curve_hash));
        s += "curves: " + std::to_string(r.points) + " " + free_form(r.until) + " " + std::to_string(r.curve_bytes) + " " + hex + "\n";
    }
    else s += "curves: none\n";
    s += std::string("state: ") + (r.complete ? "complete" : "interrupted") + "\n";
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(r.inputs));
    s += std::string("inputs: ") + hex + "\n";
    // The plan goes last because it may run over several lines; the reader takes whatever follows
    // the ten fixed lines as the plan.
    s += r.plan;
    return s;
}

// Each line is looked up by its index, so the order is as binding as the keys. r is filled while
// reading and may hold part of a record when the result is false.
bool read_shard_record(const std::string& text, shard_record& r, std::string& error) {
    const std::vector<std::string_view> lines = text_lines(text);
    // Gives the text after "key: " on line i, or false when the line is not there or starts
    // otherwise. rfind with position 0 tests the start of the line alone.
    auto value = [&](std::size_t i, const char* key, std::string& out) {
        const std::string k = std::string(key) + ": ";
        if (i >= lines.size() || lines[i].rfind(k, 0) != 0) return false;
        out = lines[i].substr(k.size());
        return true;
    };
    // Set ahead of the checks so that each early return below carries it; it is cleared once the
    // whole record has been read.
    error = "not the record of a queima-sweep shard";
    if (lines.size() < 10 || lines[0] != "queima-sweep shard") return false;
    std::string v;
    if (!value(1, "shard", v)) return false;
    // For "2 of 4" the separator is found at 1, so K is the text before it and N starts at 1 + 4 =
    // 5.
    const std::size_t of = v.find(" of ");
    if (of == std::string::npos || !whole(v.substr(0, of), r.k) || !whole(v.substr(of + 4), r.n) || r.n < 1 || r.k < 1 || r.k > r.n)
        return false;
    if (!value(2, "version", r.version)) return false;
    if (!value(3, "own math", v) || (v != "yes" && v != "no")) return false;
    r.own_math = v == "yes";
    if (!value(4, "variants", v) || !whole(v, r.variants)) return false;
    if (!value(5, "ran", v) || !whole(v, r.ran)) return false;
    // Sixteen digits, a space and at least one digit of the byte count make 18 characters.
    if (!value(6, "table", v) || v.size() < 18 || v[16] != ' ') return false;
    {
        const auto h = std::from_chars(v.data(), v.data() + 16, r.table_hash, 16);
        if (h.ec != std::errc() || h.ptr != v.data() + 16 || !whole(v.substr(17), r.table_bytes)) return false;
    }
    if (!value(7, "curves", v)) return false;
    r.has_curves = v != "none";
    if (r.has_curves) {
        // The spaces that part the values; a missing one makes those after it npos as well. In
        // "501 3.5 8024 HASH" they are at 3, 7 and 12, so the grid end is the 3 characters from 4
        // on.
        const std::size_t a = v.find(' '), b = a == std::string::npos ? a : v.find(' ', a + 1);
        const std::size_t c = b == std::string::npos ? b : v.find(' ', b + 1);
        int64_t points = 0;
        if (b == std::string::npos || !whole(v.substr(0, a), points) || !real(v.substr(a + 1, b - a - 1), r.until)
            || !whole(v.substr(b + 1, c == std::string::npos ? c : c - b - 1), r.curve_bytes))
            return false;
        // The curves' hash; a record of an earlier version has none (and is
        // refused for its version).
        r.curve_hash = 0;
        if (c != std::string::npos) {
            const std::string_view hv = std::string_view(v).substr(c + 1);
            const auto h = std::from_chars(hv.data(), hv.data() + hv.size(), r.curve_hash, 16);
            if (hv.size() != 16 || h.ec != std::errc() || h.ptr != hv.data() + hv.size()) return false;
        }
        r.points = static_cast<int>(points);
    }
    if (!value(8, "state", v) || (v != "complete" && v != "interrupted")) return false;
    r.complete = v == "complete";
    if (!value(9, "inputs", v) || v.size() != 16) return false;
    {
        const auto h = std::from_chars(v.data(), v.data() + 16, r.inputs, 16);
        if (h.ec != std::errc() || h.ptr != v.data() + 16) return false;
    }
    r.plan.clear();
    for (std::size_t i = 10; i < lines.size(); ++i) {
        r.plan += lines[i];
        r.plan += '\n';
    }
    error.clear();
    return true;
}

// Both rows and seen must already have one entry per variant of the plan, since the index of a
// line is checked against rows alone. seen is not reset here, so calls that share it also find a
// variant repeated between two tables. After an error the rows of the lines before it stay stored.
bool read_table_rows(const sweep_plan& p, const std::string& csv, std::vector<variant_row>& rows, std::vector<char>& seen,
                     std::string& error) {
    const std::vector<std::string> cols = csv_columns(p);
    const std::vector<std::string_view> lines = text_lines(csv);
    std::string header;
    for (std::size_t i = 0; i < cols.size(); ++i) header += (i > 0 ? "," : "") + cols[i];
    if (lines.empty() || lines[0] != header) {
        error = "line 1: not the header of this sweep's table";
        return false;
    }
    const std::size_t nv = varied_fields(p).size();
    // Field 0 is the variant's index and the varied values follow: with two varied fields they are
    // fields 1 and 2, and the figures start at 3.
    const std::size_t first_figure = 1 + nv;
    for (std::size_t li = 1; li < lines.size(); ++li) {
        const std::string at = "line " + std::to_string(li + 1) + ": ";
        const std::vector<std::string> f = fields_of(lines[li]);
        if (f.size() != cols.size()) {
            error = at + "expected " + std::to_string(cols.size()) + " fields";
            return false;
        }
        int64_t k = 0;
        if (!whole(f[0], k) || k < 0 || k >= static_cast<int64_t>(rows.size())) {
            error = at + "the index is not a variant of this sweep";
            return false;
        }
        if (seen[static_cast<std::size_t>(k)]) {
            error = at + "variant " + std::to_string(k) + " is there twice";
            return false;
        }
        seen[static_cast<std::size_t>(k)] = 1;
        variant_row r;
        r.ran = true;
        r.values.resize(nv);
        for (std::size_t i = 0; i < nv; ++i)
            if (!table_number(f[1 + i], r.values[i])) {
                error = at + "a varied value is not a number";
                return false;
            }
        // Health and note are the last two fields. The word "invalido" in the health field marks a
        // variant without a valid result, whose health text is then left empty.
        const std::string& health = f[f.size() - 2];
        r.valid = health != "invalido";
        r.health = r.valid ? health : std::string();
        r.note = f.back();
        std::size_t c = first_figure;
        for (int j = 0; j < figure_count; ++j) {
            // The class text stands among the numbers, just before the first design figure, so the
            // column counter c moves on by itself and not in step with j.
            if (j == first_design_figure) r.class_text = f[c++];
            const std::string& t = f[c++];
            // An empty field is a figure the variant does not have; it keeps the value of a fresh
            // variant_row.
            if (t.empty()) continue;
            double v = 0;
            if (!table_number(t, v)) {
                error = at + "a figure is not a number";
                return false;
            }
            set_raw_figure(r, j, v);
            // The table has no separate column for has_port: it is taken from the last figure
            // being filled in.
            if (j == figure_count - 1) r.has_port = true;
        }
        rows[static_cast<std::size_t>(k)] = std::move(r);
    }
    return true;
}
