// The live studio's request handler, without a network: the access rules as
// a table of requests, the case <-> JSON conversion, the case files it writes
// (every byte kept but the changed value tokens), the name checks, and the
// API's answers to good and bad requests.
#include <gtest/gtest.h>

#include <thread>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "input/case_reader.h"
#include "studio/access.h"
#include "studio/case_json.h"
#include "studio/case_text.h"
#include "studio/server.h"
#include "support/test_support.h"

namespace {

// get, post and the StudioServer fixture share this token and port, so a request from either
// helper passes the access check until a test alters one of its fields. No socket is opened: the
// port matters only as text in Host and Origin.
const std::string token = "0123456789abcdef0123456789abcdef";
const int port = 40123;

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Parses the example text in memory, without a file. The check is EXPECT and not ASSERT because
// gtest's ASSERT macros return without a value, which a function returning case_input can't do.
case_input example_case() {
    case_input c;
    const read_result r = parse_case(example_case_text(), "example", c);
    EXPECT_TRUE(r.ok) << r.error;
    return c;
}

// Builds a GET that the access rules accept: a loopback Host with the right port, and the token in
// the cookie. No Origin is set. Tests that need a query or no cookie change the returned copy.
studio_request get(const std::string& path) {
    studio_request r;
    r.method = "GET";
    r.path = path;
    r.host = "127.0.0.1:" + std::to_string(port);
    r.cookie = std::string(token_cookie) + "=" + token;
    return r;
}

// Builds a POST that the access rules accept. The token goes in the request header, since a POST
// with it in the cookie alone is refused, and Origin must name a page on this same port.
studio_request post(const std::string& path, const std::string& body) {
    studio_request r;
    r.method = "POST";
    r.path = path;
    r.host = "localhost:" + std::to_string(port);
    r.header_token = token;
    r.has_origin = true;
    r.origin = "http://localhost:" + std::to_string(port);
    r.body = body;
    return r;
}

// Gives each test its own server state and a working directory holding the example case. Members
// are constructed in the order declared, so w exists before here takes its path, and here is
// destroyed before w. Keep that order when adding members.
struct StudioServer : ::testing::Test {
    studio_server s;
    workdir w{example_case_text()};
    in_dir here{w.path};
    StudioServer() {
        s.rules.token = token;
        s.rules.port = port;
        s.limits = live_limits();
    }
    // Sends one request straight to the handler and returns the parsed answer. A wrong status is
    // recorded with the start of the body but doesn't stop the test. The last argument of parse
    // turns exceptions off, so a body that isn't JSON comes back as a discarded value. The default
    // of 200 also covers cases that were refused with "ok": false.
    nlohmann::json call(const studio_request& r, int status = 200) {
        const studio_response a = handle_request(s, r);
        EXPECT_EQ(a.status, status) << r.path << ": " << a.body.substr(0, 300);
        return nlohmann::json::parse(a.body, nullptr, false);
    }
};

}  // namespace

TEST(StudioAccess, TableOfRequests) {
    const access_rules rules{token, port};
    const std::string p = std::to_string(port);
    const std::string good_cookie = std::string(token_cookie) + "=" + token;
    // The values of r are, in order: method, Host, whether an Origin was sent, Origin, the whole
    // cookie text, the token from the query and the token from the header. A status of 0 means the
    // request may go on; other values are the HTTP status to answer.
    struct row {
        const char* what;
        access_request r;
        int status;
    };
    // The refused rows keep the rest of the request valid where they can, so that one rule has to
    // do the refusing. The rebound GET, for example, carries the right token in both cookie and
    // query and fails on its Host alone. The wrong token, substr(1) + "0", keeps the full 32
    // characters, so length can't give it away; the next row tests the length.
    const row rows[] = {
        {"GET with the token in the query", {"GET", "127.0.0.1:" + p, false, "", "", token, ""}, 0},
        {"GET with the token in the cookie", {"GET", "localhost:" + p, false, "", "a=1; " + good_cookie + "; b=2", "", ""}, 0},
        {"GET without a token", {"GET", "127.0.0.1:" + p, false, "", "", "", ""}, 403},
        {"GET with a wrong token", {"GET", "127.0.0.1:" + p, false, "", "", token.substr(1) + "0", ""}, 403},
        {"GET with a token one character short", {"GET", "127.0.0.1:" + p, false, "", "", token.substr(1), ""}, 403},
        {"GET with the token only in the header", {"GET", "127.0.0.1:" + p, false, "", "", "", token}, 403},
        {"GET from a rebound DNS name", {"GET", "evil.example:" + p, false, "", good_cookie, token, ""}, 403},
        {"GET with another port in Host", {"GET", "127.0.0.1:1", false, "", good_cookie, token, ""}, 403},
        {"GET without a Host", {"GET", "", false, "", good_cookie, token, ""}, 403},
        {"POST with header and Origin", {"POST", "127.0.0.1:" + p, true, "http://127.0.0.1:" + p, "", "", token}, 0},
        {"POST from localhost", {"POST", "localhost:" + p, true, "http://localhost:" + p, "", "", token}, 0},
        {"POST with the token in the cookie only", {"POST", "127.0.0.1:" + p, true, "http://127.0.0.1:" + p, good_cookie, token, ""}, 403},
        {"POST from another Origin", {"POST", "127.0.0.1:" + p, true, "http://evil.example", "", "", token}, 403},
        {"POST from another port's page", {"POST", "127.0.0.1:" + p, true, "http://127.0.0.1:8080", "", "", token}, 403},
        {"POST from https", {"POST", "127.0.0.1:" + p, true, "https://127.0.0.1:" + p, "", "", token}, 403},
        {"POST without Origin", {"POST", "127.0.0.1:" + p, false, "", "", "", token}, 403},
        {"POST with Origin null", {"POST", "127.0.0.1:" + p, true, "null", "", "", token}, 403},
        {"POST from a rebound DNS name", {"POST", "evil.example", true, "http://127.0.0.1:" + p, "", "", token}, 403},
        {"PUT with everything", {"PUT", "127.0.0.1:" + p, true, "http://127.0.0.1:" + p, good_cookie, token, token}, 405},
    };
    for (const row& r : rows) EXPECT_EQ(access_status(r.r, rules), r.status) << r.what;
    // No token set: nothing is allowed.
    EXPECT_EQ(access_status(rows[0].r, access_rules{"", port}), 403);
}

// The name must match a whole cookie name: xqueima_token ends in the wanted name and still gives
// nothing. A cookie that is absent gives the empty string, not an error.
TEST(StudioAccess, CookieValues) {
    EXPECT_EQ(cookie_value("queima_token=abc", "queima_token"), "abc");
    EXPECT_EQ(cookie_value("x=1; queima_token=abc; y=2", "queima_token"), "abc");
    EXPECT_EQ(cookie_value("xqueima_token=abc", "queima_token"), "");
    EXPECT_EQ(cookie_value("", "queima_token"), "");
}

// Fills a case with values that are easily lost in a text format, sends it through case_to_json
// and case_from_json, and compares the result field by field. Fields left alone keep the example's
// values and are compared too.
TEST(StudioCaseJson, RoundTripKeepsEveryValueBitForBit) {
    case_input c = example_case();
    c.Dt = std::numeric_limits<double>::quiet_NaN();
    c.De = std::numeric_limits<double>::infinity();
    c.Di = -std::numeric_limits<double>::infinity();
    c.L = -0.0;
    c.a = 4.9406564584124654e-324;   // the smallest subnormal
    // The sum is 0.30000000000000004, which needs 17 significant digits to read back to the same
    // double. Rounding to 15 digits would give 0.3, with different bits.
    c.n = 0.1 + 0.2;
    c.Patm = std::numeric_limits<double>::max();
    c.Ds = 0.020000000000000004;
    c.grao = INT32_MIN;
    c.max_passos = INT32_MAX;
    c.solver = solver_kind::bracketed;
    c.condensed = condensed_mode::flowing;
    c.strict = true;
    c.segments = 3;
    c.segment_gap = 1e-3;
    c.titulo = "T\xEDtulo 'x'";
    // Titles are compared at their full width of 128 characters, blanks included. This one has 10
    // characters, so 118 blanks are added; without them the comparison with back.titulo further
    // down would fail.
    c.titulo += std::string(128 - c.titulo.size(), ' ');
    // Through the text of the JSON, as it travels.
    const std::string text = case_to_json(c).dump();
    EXPECT_NE(text.find("\"Dt\":\"NaN\""), std::string::npos);
    EXPECT_NE(text.find("\"De\":\"Infinity\""), std::string::npos);
    EXPECT_NE(text.find("\"Di\":\"-Infinity\""), std::string::npos);
    // nlohmann::json writes a NaN or an infinity held as a number as null, which would lose which
    // of them it was. Finding no null shows that the three special values went out as strings.
    EXPECT_EQ(text.find("null"), std::string::npos);
    case_input back;
    std::string error;
    ASSERT_TRUE(case_from_json(nlohmann::json::parse(text), back, error)) << error;
    // Pointers to members let one loop compare the real fields. The list is kept by hand: a real
    // field added to case_input is not covered until it is added here.
    const double case_input::*reals[] = {&case_input::Dt, &case_input::De, &case_input::Di, &case_input::L,
                                         &case_input::v_ativ, &case_input::D1, &case_input::D2, &case_input::Lc,
                                         &case_input::rho, &case_input::a, &case_input::n, &case_input::Patm,
                                         &case_input::dt, &case_input::tol, &case_input::relax, &case_input::ho,
                                         &case_input::Cd, &case_input::Et, &case_input::Ds, &case_input::segment_gap};
    for (const auto f : reals) EXPECT_TRUE(same_bits(back.*f, c.*f)) << back.*f << " vs " << c.*f;
    EXPECT_EQ(back.grao, INT32_MIN);
    EXPECT_EQ(back.max_passos, INT32_MAX);
    EXPECT_EQ(back.titulo, c.titulo);
    EXPECT_EQ(back.solver, c.solver);
    EXPECT_EQ(back.condensed, c.condensed);
    EXPECT_EQ(back.strict, true);
    EXPECT_EQ(back.segments, 3);
}

// Each row is valid JSON, so the refusal comes from case_from_json and not from the parser. The
// limits are close: 2147483648 is one more than an int32 holds, and "nan" is refused although the
// exact spelling "NaN" is accepted in the round trip above.
TEST(StudioCaseJson, RefusesUnknownFieldsAndWrongKinds) {
    struct row {
        const char* json;
        const char* error;
    };
    const row rows[] = {
        {R"({"Dtt": 1})", "unknown field 'Dtt'"},
        {R"({"Dt": null})", "'Dt' must be a number"},
        {R"({"Dt": "nan"})", "'Dt' must be a number"},
        {R"({"grao": 2.5})", "'grao' must be a whole number"},
        {R"({"grao": 2147483648})", "'grao' must be a whole number"},
        {R"({"solver": "fast"})", "'solver' must be"},
        {R"({"strict": 1})", "'strict' must be true or false"},
        {R"({"titulo": "\u20ac"})", "'titulo' must be a text of ISO-8859-1"},
        // The fault: a title holding line breaks became lines of the case
        // file; with 25 short numbers in it, the file read (and was saved)
        // with the page's values pushed down by one title's worth of lines.
        {R"({"titulo": "x'\n.008\n.038"})", "'titulo' must be one line"},
        {R"({"titulo": "x\r0.008"})", "'titulo' must be one line"},
        {R"([1, 2])", "must be a JSON object"},
    };
    // A new case and error text for each row, so a message left from one row can't satisfy the
    // next. The expected text need only occur in the message.
    for (const row& r : rows) {
        case_input c;
        std::string error;
        EXPECT_FALSE(case_from_json(nlohmann::json::parse(r.json), c, error)) << r.json;
        EXPECT_NE(error.find(r.error), std::string::npos) << r.json << " -> " << error;
    }
}

// Builds an awkward but readable base text, changes three values in the parsed case, and requires
// edited_case_text to replace just those three tokens. The expected text is made by splicing the
// same base, so any reformatting elsewhere shows up as a difference.
TEST(StudioCaseText, KeepsEveryByteButTheChangedTokens) {
    // A case with a CR LF line, comments, a blank line and an unusual layout.
    std::string base = example_case_text();
    // Puts a blank line after the first line. The CR LF replacement below acts on the first line's
    // own end, so the text then holds both kinds of line end: "\r\n" and, right after it, a lone
    // "\n".
    base.insert(base.find('\n') + 1, "\n");
    base.replace(base.find("0.008 ::"), 8, "  0.008\t::");
    base.replace(base.find("20000 ::"), 8, "20000,   ::");
    base.replace(base.find('\n'), 1, "\r\n");
    case_input e;
    ASSERT_TRUE(parse_case(base, "base", e).ok);
    e.Dt = 0.0085;
    e.max_passos = 500;
    e.titulo = "Novo 'teste'";
    e.titulo += std::string(128 - e.titulo.size(), ' ');
    std::string out, error;
    ASSERT_TRUE(edited_case_text(base, e, out, error)) << error;
    std::string expected = base;
    // The title stands between single quotes in the file, so a quote inside it is written twice.
    // The 20 characters replaced are the 18 of the old title and its two quotes; the blanks that
    // fill e.titulo to 128 are not written.
    expected.replace(expected.find("'Motor exemplo KNSu'"), 20, "'Novo ''teste'''");
    expected.replace(expected.find("  0.008\t"), 8, "  0.0085\t");
    // Replaces the five digits and leaves the comma after them, which belongs to the layout and
    // not to the value: "20000," becomes "500,".
    expected.replace(expected.find("20000,"), 5, "500");
    EXPECT_EQ(out, expected);
    case_input back;
    ASSERT_TRUE(parse_case(out, "out", back).ok);
    EXPECT_EQ(back.Dt, 0.0085);
    EXPECT_EQ(back.max_passos, 500);
    EXPECT_EQ(stem_of(back.titulo), "Novo 'teste'");

    // Nothing changed: the same bytes.
    case_input same;
    ASSERT_TRUE(parse_case(base, "base", same).ok);
    ASSERT_TRUE(edited_case_text(base, same, out, error));
    EXPECT_EQ(out, base);
}

// Covers values that change the shape of the text: a second number on the expansion line, and the
// lines starting with + that follow the numbered ones.
TEST(StudioCaseText, ExpansionModeTwoAndTheSettings) {
    const std::string base = example_case_text();
    case_input e;
    ASSERT_TRUE(parse_case(base, "base", e).ok);
    e.expansion = 2;
    e.Ds = 0.02;
    e.solver = solver_kind::relaxed;   // against the default, bracketed
    e.strict = true;
    std::string out, error;
    ASSERT_TRUE(edited_case_text(base, e, out, error));
    // Mode 2 needs Ds on the same line. The example has "1 :: expansion: 0:", and the "::" gives
    // way to the number: "2 0.02 expansion: 0:". The reader must find both values again, as the
    // checks on back confirm.
    EXPECT_NE(out.find("\n2 0.02 expansion: 0:"), std::string::npos) << out.substr(out.size() - 200);
    EXPECT_TRUE(out.ends_with("\n+solver relaxed\n+strict\n")) << out.substr(out.size() - 100);
    case_input back;
    ASSERT_TRUE(parse_case(out, "out", back).ok);
    EXPECT_EQ(back.expansion, 2);
    EXPECT_EQ(back.Ds, 0.02);
    EXPECT_EQ(back.solver, solver_kind::relaxed);

    // Back again: the solver's value replaced in its line, +strict removed.
    case_input again = back;
    again.solver = solver_kind::bracketed;
    again.strict = false;
    std::string out2;
    ASSERT_TRUE(edited_case_text(out, again, out2, error));
    // The solver line stays although bracketed is the default, because the text being edited
    // already had one. A default is left unwritten only where there was no line to begin with, as
    // the next test shows.
    EXPECT_TRUE(out2.ends_with("\n+solver bracketed\n")) << out2.substr(out2.size() - 100);
}

// A case without a +solver line is read with the bracketed solver, the
// default. A flowing case's text, saved unchanged, once gained a "+solver
// bracketed" line.
TEST(StudioCaseText, TheSolverOfTheCondensedModeWritesNoLine) {
    const std::string base = example_case_text() + "+condensed flowing\n";
    case_input e;
    ASSERT_TRUE(parse_case(base, "base", e).ok);
    ASSERT_EQ(e.solver, solver_kind::bracketed);
    std::string out, error;
    ASSERT_TRUE(edited_case_text(base, e, out, error)) << error;
    EXPECT_EQ(out, base);

    // Back to inert, the solver left as shown: no +solver line, the default.
    e.condensed = condensed_mode::inert;
    ASSERT_TRUE(edited_case_text(base, e, out, error)) << error;
    // The +condensed line follows the same rule: it was in the base text, so its value is replaced
    // and the line is not dropped.
    EXPECT_TRUE(out.ends_with("\n+condensed inert\n")) << out.substr(out.size() - 100);
    case_input back;
    ASSERT_TRUE(parse_case(out, "out", back).ok);
    EXPECT_EQ(back.solver, solver_kind::bracketed);

    // An inert case switched to flowing keeps the bracketed solver; a solver
    // chosen against the default is written.
    case_input f;
    ASSERT_TRUE(parse_case(example_case_text(), "base", f).ok);
    f.condensed = condensed_mode::flowing;
    ASSERT_TRUE(edited_case_text(example_case_text(), f, out, error)) << error;
    EXPECT_TRUE(out.ends_with("1 :: expansion: 0: At\xE9 a garganta, 1: \xD3tima, 2: At\xE9 di\xE2metro conhecido\n+condensed flowing\n"))
        << out.substr(out.size() - 100);
    ASSERT_TRUE(parse_case(out, "out", back).ok);
    EXPECT_EQ(back.solver, solver_kind::bracketed);
    // e still goes with base, whose last line is +condensed flowing. That line is unchanged now,
    // so the new +solver line comes after it, at the end of the text.
    e.solver = solver_kind::relaxed;
    e.condensed = condensed_mode::flowing;
    ASSERT_TRUE(edited_case_text(base, e, out, error)) << error;
    EXPECT_TRUE(out.ends_with("\n+condensed flowing\n+solver relaxed\n")) << out.substr(out.size() - 100);
}

// An empty answer means the name is accepted; otherwise it is the reason for refusal. The refused
// names cover path separators of both kinds, a leading point, control characters and a name with
// nothing before its extension.
TEST(StudioCaseText, NamesAreCheckedAsTitlesAre) {
    for (const char* good : {"motor.txt", "Motor exemplo KNSu.txt", "m\xE9todo_2.txt"})
        EXPECT_EQ(case_name_refusal(good), "") << good;
    for (const char* bad : {"", ".txt", "..", "../empuxo.in", "a/b.txt", "/etc/passwd", "a\\b.txt", ".hidden.txt", "a\nb.txt"})
        EXPECT_NE(case_name_refusal(bad), "") << bad;
    // The length of 7 is needed: built from the literal alone, the string would end at the zero
    // byte and the test would check just "a".
    EXPECT_NE(case_name_refusal(std::string("a\0b.txt", 7)), "");
    // One character more than the 128 a title is filled to in these tests.
    EXPECT_NE(case_name_refusal(std::string(129, 'a')), "");
}

// Runs an edited case through the API, saves it under a new name, then lets queima run the saved
// file. Equal figures show that the live run and the written file describe the same case.
TEST_F(StudioServer, RunGivesTheFiguresOfQueimaOnTheSavedFile) {
    // The example with Dt changed, saved, and run by queima.
    const std::string edit = R"({"case": {"Dt": 0.0085}, "base": "caso.txt")";
    const nlohmann::json run = call(post("/api/run", edit + "}"));
    ASSERT_EQ(run["ok"], true) << run.dump().substr(0, 300);
    ASSERT_EQ(run["run"]["finished"], true);
    const nlohmann::json saved = call(post("/api/save", edit + R"(, "name": "dt85"})"));
    EXPECT_EQ(saved["path"], "casos/dt85.txt");
    // Every byte of the opened file but the changed token.
    std::string expected = example_case_text();
    expected.replace(expected.find("0.008 ::"), 5, "0.0085");
    EXPECT_EQ(read_bytes(w.path / "casos" / "dt85.txt"), expected);

    // queima takes the case to run from empuxo.in, so it is pointed at the saved file. The output
    // name still comes from the title, which the edit left alone; that is why the summary below
    // has the example's name.
    write_text(w.path / "empuxo.in", "'casos/dt85.txt'\n");
    ASSERT_EQ(run_queima(w.path).status, 0);
    const std::string summary = read_text(w.path / "output" / "Motor exemplo KNSu_resultados.txt");
    int checked = 0;
    for (const auto& f : run["run"]["figures"]) {
        if (f["key"] != "I_total" && f["key"] != "p_max") continue;
        // The value as the summary report writes it: fixed 15.4 after "= ".
        const std::string text = f["text"].get<std::string>();
        // Rebuilds the 15-character field by padding on the left: a text of 8 characters gets 7
        // blanks. The line end is part of the search, so a figure with extra digits would not
        // match.
        EXPECT_NE(summary.find("= " + std::string(15 - text.size(), ' ') + text + "\n"), std::string::npos) << text;
        ++checked;
    }
    // Without this count the test would pass if neither key were among the figures, since the loop
    // would then compare nothing.
    EXPECT_EQ(checked, 2);
    // A second save of that name asks first.
    const nlohmann::json again = call(post("/api/save", edit + R"(, "name": "dt85.txt"})"), 409);
    EXPECT_EQ(again["exists"], true);
    call(post("/api/save", edit + R"(, "name": "dt85.txt", "overwrite": true})"));
}

// A value the reader rejects is a normal answer, status 200 with "ok": false and the field's name,
// so the page can mark it. Entries in "tokens" are raw text as typed, which lets the reader's own
// message quote 'abc'; those in "case" are already typed values.
TEST_F(StudioServer, BadValuesGetTheReadersOwnWordsBesideTheField) {
    const nlohmann::json bad = call(post("/api/run", R"({"base": "caso.txt", "tokens": {"De": "abc"}})"));
    EXPECT_EQ(bad["ok"], false);
    EXPECT_EQ(bad["field"], "De");
    EXPECT_EQ(bad["error"], "casos/caso.txt: line 3: 'abc' is not a real number (De)");
    const nlohmann::json comma = call(post("/api/run", R"({"base": "caso.txt", "tokens": {"Dt": "0,009"}})"));
    ASSERT_FALSE(comma["warnings"].empty());
    EXPECT_EQ(comma["warnings"][0]["field"], "Dt");
    EXPECT_NE(comma["warnings"][0]["text"].get<std::string>().find("the decimal separator is a point"), std::string::npos);
    const nlohmann::json nan = call(post("/api/run", R"({"case": {"Dt": "NaN"}})"));
    EXPECT_EQ(nan["ok"], false);
    EXPECT_EQ(nan["field"], "Dt");
}

// These requests are wrong in themselves, so they get an HTTP error, unlike a case with bad
// values, which gets 200 and "ok": false. They include broken JSON, unknown keys, paths that leave
// their folder, a missing base and a body one byte over the limit.
TEST_F(StudioServer, RefusalsOfTheApi) {
    struct row {
        const char* path;
        std::string body;
        int status;
    };
    const row rows[] = {
        {"/api/run", "{\"case\": ", 400},
        {"/api/run", "[]", 400},
        {"/api/run", R"({"cases": {}})", 400},
        {"/api/run", R"({"case": {"Dtt": 1}})", 400},
        {"/api/run", R"({"tokens": {"Dt": "1\n2"}})", 400},
        {"/api/run", R"({"tokens": {"titulo": "x"}})", 400},
        {"/api/run", R"({"base": "../empuxo.in"})", 400},
        {"/api/run", R"({"base": "nada.txt"})", 404},
        {"/api/run", R"({"case": {"propellant": "/etc/passwd"}})", 400},
        {"/api/save", R"({"name": "../output/x"})", 400},
        {"/api/save", R"({"name": "a/b"})", 400},
        {"/api/run", std::string(max_body_bytes + 1, ' '), 413},
        {"/api/nothing", "{}", 404},
    };
    for (const row& r : rows) {
        const studio_response a = handle_request(s, post(r.path, r.body));
        EXPECT_EQ(a.status, r.status) << r.path << " " << r.body.substr(0, 60) << ": " << a.body;
        if (r.status == 400) {
            EXPECT_NE(a.body.find("\"error\""), std::string::npos);
        }
    }
    // The refused save named ../output/x; this checks that nothing was written there before the
    // refusal.
    EXPECT_FALSE(fs::exists(w.path / "output" / "x.txt"));
}

// Follows a browser's first visit: the page is opened with the token in the query and answers with
// a cookie, and later GETs rely on that cookie.
TEST_F(StudioServer, PageFilesAndOpen) {
    studio_request first = get("/");
    first.cookie.clear();
    first.query["t"] = token;
    const studio_response page = handle_request(s, first);
    ASSERT_EQ(page.status, 200);
    // The header is compared whole, attributes included. HttpOnly keeps the cookie from the page's
    // scripts, and SameSite=Strict keeps browsers from sending it with requests that come from
    // other sites.
    bool cookie = false;
    for (const auto& [k, v] : page.headers)
        if (k == "Set-Cookie") cookie = v == "queima_token=" + token + "; Path=/; HttpOnly; SameSite=Strict";
    EXPECT_TRUE(cookie);
    EXPECT_EQ(handle_request(s, [] { studio_request r = get("/"); r.cookie.clear(); return r; }()).status, 403);

    const nlohmann::json files = call(get("/api/files"));
    EXPECT_EQ(files["cases"], nlohmann::json::array({"caso.txt"}));
    EXPECT_EQ(files["table"]["present"], false);
    // Written after the first call, so the second call must look at the directory again. The
    // heading line is not counted: two rows remain, and the first number of the second is 3.0e6.
    write_text(w.path / "tabela_pq.txt", "p_lim(Pa)   n      a\n1.0E6       0.62   1.05E-6\n3.0E6       0.35   4.06E-5\n");
    const nlohmann::json with_table = call(get("/api/files"));
    EXPECT_EQ(with_table["table"]["rows"].size(), 2u);
    EXPECT_EQ(with_table["table"]["rows"][1][0], 3.0e6);

    studio_request open = get("/api/open");
    open.query["name"] = "caso";
    const nlohmann::json opened = call(open);
    EXPECT_EQ(opened["case"]["Dt"], 0.008);
    EXPECT_EQ(opened["case"]["titulo"], "Motor exemplo KNSu");
}

TEST_F(StudioServer, StrictModeAndAPropellantFile) {
    // Strict mode collects the errors instead of stopping at the first: Dt and L are both
    // reported, in the order of their lines. The request has no base, so the messages name the
    // case casos/(novo).
    const nlohmann::json strict = call(post("/api/run", R"({"case": {"strict": true, "Dt": -0.008, "L": 0}})"));
    EXPECT_EQ(strict["ok"], false);
    ASSERT_EQ(strict["errors"].size(), 2u) << strict.dump();
    EXPECT_EQ(strict["errors"][0]["field"], "Dt");
    EXPECT_EQ(strict["errors"][1]["field"], "L");
    EXPECT_NE(strict["errors"][0]["text"].get<std::string>().find("casos/(novo): line 2:"), std::string::npos);

    fs::create_directory(w.path / "propellants");
    fs::copy_file(fs::path(QUEIMA_SOURCE_DIR) / "propellants" / "KNSB_65_35.txt", w.path / "propellants" / "KNSB_65_35.txt");
    const nlohmann::json files = call(get("/api/files"));
    EXPECT_EQ(files["propellants"], nlohmann::json::array({"KNSB_65_35.txt"}));
    const std::string body = R"({"case": {"propellant": "propellants/KNSB_65_35.txt"}, "base": "caso.txt")";
    const nlohmann::json run = call(post("/api/run", body + "}"));
    ASSERT_EQ(run["ok"], true) << run.dump().substr(0, 300);
    EXPECT_EQ(run["run"]["finished"], true);
    call(post("/api/save", body + R"(, "name": "knsb"})"));
    EXPECT_TRUE(read_text(w.path / "casos" / "knsb.txt").ends_with("\n+propellant propellants/KNSB_65_35.txt\n"));
    // The figures differ from those of prop 0.
    const nlohmann::json plain = call(post("/api/run", R"({"base": "caso.txt"})"));
    // Guards against a propellant setting that is accepted and then ignored: the first figure must
    // change when the file is used.
    EXPECT_NE(plain["run"]["figures"][0]["text"], run["run"]["figures"][0]["text"]);
}

TEST_F(StudioServer, ARunForThePageCarriesOnlyTheSeriesItDraws) {
    const nlohmann::json all = call(post("/api/run", R"({"base": "caso.txt"})"));
    EXPECT_EQ(all["run"]["series"].size(), 20u);   // t, the 17 other columns after i, G and A_port
    const nlohmann::json some = call(post("/api/run", R"({"base": "caso.txt", "series": ["p", "G"]})"));
    // Two series were asked for and three come back, because t is sent along as the axis the
    // others are drawn against.
    ASSERT_EQ(some["run"]["series"].size(), 3u);
    EXPECT_EQ(some["run"]["series"]["p"], all["run"]["series"]["p"]);
    EXPECT_EQ(some["run"]["series"]["t"].size(), some["run"]["rows"].get<std::size_t>());
    // A lone string is refused even when it names a real series; the request must hold a list.
    call(post("/api/run", R"({"series": "p"})"), 400);
}

// Neither message comes from a numbered line of the case, so these checks make sure the answer
// still names the field that the page should mark.
TEST_F(StudioServer, MessagesOfSettingsAndTablesNameTheirField) {
    // +segments on a grain type that cannot be segmented (the example's 2).
    const nlohmann::json seg = call(post("/api/run", R"({"case": {"segments": 3}})"));
    EXPECT_EQ(seg["ok"], false);
    EXPECT_EQ(seg["field"], "segments") << seg.dump();
    // tab_pq = 1 without tabela_pq.txt.
    const nlohmann::json table = call(post("/api/run", R"({"case": {"tab_pq": 1}})"));
    EXPECT_EQ(table["ok"], false);
    EXPECT_EQ(table["field"], "tab_pq") << table.dump();
    EXPECT_NE(table["error"].get<std::string>().find("tabela_pq.txt: cannot open"), std::string::npos);
}

// The page's design fields: the example designed to 60 bar by the throat and
// to the top of class H by the length, as queima-design designs them; an
// impossible target gets the reachable range.
TEST_F(StudioServer, DesignFieldsGiveTheDesignedCase) {
    const nlohmann::json bar = call(post("/api/design", R"({"base": "caso.txt", "target": "p_max_bar=60", "vary": "Dt"})"));
    ASSERT_EQ(bar["ok"], true) << bar.dump().substr(0, 300);
    EXPECT_NEAR(bar["case"]["Dt"].get<double>(), 0.008490542, 1e-12);   // queima-design's answer
    EXPECT_EQ(bar["clean"], true);
    // Sends the designed case back as the whole "case" object, as JSON text. This shows that what
    // the design returns can be run unchanged and reaches its target by the run's own figures,
    // here within 0.3 bar of 60.
    const nlohmann::json run = call(post("/api/run", R"({"base": "caso.txt", "case": )" + bar["case"].dump() + "}"));
    ASSERT_EQ(run["ok"], true);
    int checked = 0;
    for (const auto& f : run["run"]["figures"]) {
        if (f["key"] != "p_max") continue;
        EXPECT_NEAR(std::stod(f["text"].get<std::string>()), 60, 0.3) << f.dump();
        ++checked;
    }
    EXPECT_EQ(checked, 1);

    const nlohmann::json top = call(post("/api/design", R"({"base": "caso.txt", "target": "class=H", "vary": "L"})"));
    ASSERT_EQ(top["ok"], true) << top.dump().substr(0, 300);
    EXPECT_NE(top["summary"].get<std::string>().find("class=H: impulse 30"), std::string::npos) << top["summary"];

    // A target out of reach and an unknown target both come back with status 200 and "ok": false,
    // so the page can show the message beside the design fields.
    const nlohmann::json far = call(post("/api/design", R"({"base": "caso.txt", "target": "p_max_bar=5000", "vary": "Dt"})"));
    EXPECT_EQ(far["ok"], false);
    EXPECT_NE(far["error"].get<std::string>().find("peak pressure between "), std::string::npos) << far.dump();
    const nlohmann::json bad = call(post("/api/design", R"({"base": "caso.txt", "target": "thrust=5", "vary": "Dt"})"));
    EXPECT_EQ(bad["ok"], false);
    EXPECT_NE(bad["error"].get<std::string>().find("unknown target 'thrust'"), std::string::npos) << bad.dump();
}

// The fault: two saves of one case at the same moment could interleave in
// the case file. Now saves take turns and each replaces the file whole: after
// any number of racing saves the file is one of them, byte for byte.
TEST_F(StudioServer, RacingSavesOfOneCaseLeaveOneOfThemWhole) {
    // Both requests set overwrite, or the saves after the first would be answered with 409. They
    // differ in Dt alone, so a file mixed from both would match neither expected text.
    const std::string a = R"({"case": {"Dt": 0.0081}, "base": "caso.txt", "name": "corrida.txt", "overwrite": true})";
    const std::string b = R"({"case": {"Dt": 0.0092}, "base": "caso.txt", "name": "corrida.txt", "overwrite": true})";
    std::string text_a = example_case_text(), text_b = example_case_text();
    text_a.replace(text_a.find("0.008 ::"), 5, "0.0081");
    text_b.replace(text_b.find("0.008 ::"), 5, "0.0092");
    // Each round starts eight savers on the one server, four for each text: odd k sends a, even k
    // sends b. Repeating it 20 times gives an interleaving more chances to appear.
    for (int round = 0; round < 20; ++round) {
        std::vector<std::thread> savers;
        for (int k = 0; k < 8; ++k)
            savers.emplace_back([&, k] { EXPECT_EQ(handle_request(s, post("/api/save", k % 2 ? a : b)).status, 200); });
        // The joins must come before the file is read, so that no save is still running. They are
        // also needed before savers goes out of scope, since destroying a thread that was not
        // joined ends the program.
        for (std::thread& t : savers) t.join();
        const std::string saved = read_bytes(w.path / "casos" / "corrida.txt");
        EXPECT_TRUE(saved == text_a || saved == text_b) << saved.substr(0, 200);
    }
    // No temporary stays behind.
    for (const auto& e : fs::directory_iterator(w.path / "casos"))
        EXPECT_EQ(e.path().filename().string().find(".~"), std::string::npos) << e.path();
}
