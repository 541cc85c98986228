// The studio's requests, answered without any HTTP library: the access rules
// (access.h), the page, and the API the page calls.
//   GET  /                 the page (sets the token cookie)
//   GET  /api/files        the case files of casos/, the propellant files of
//                          propellants/, tabela_pq.txt, the example case
//   GET  /api/open?name=N  casos/N as a case object
//   POST /api/run          {"case", "tokens", "base", "series"}: the run, as results_json
//                          (only the series named, when "series" is given)
//   POST /api/save         {"case", "tokens", "base", "name", "overwrite"}: casos/<name>
//   POST /api/report       {"case", "tokens", "base"}: ./output/<stem>.html
//   POST /api/design       {"case", "tokens", "base", "target", "vary"}: the
//                          case designed to the target as queima-design
//                          designs it ("case", "summary", "clean", "notes"),
//                          or {"ok": false, "error"} with the reachable range
// "case" holds the values as case_json.h reads them; "tokens" value texts
// that are not numbers, put into the case file as typed so that the reader
// answers them with its own message; "base" the file in casos/ the case was
// opened from ("" for a new case, which takes the example's comments).
// Bodies above 1 MiB get 413; bad JSON and unknown fields 400 with a message.
// Only casos/, output/, propellants/ and tabela_pq.txt of the working
// directory are read or written.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "studio/access.h"
#include "studio/studio_run.h"

inline constexpr std::size_t max_body_bytes = std::size_t(1) << 20;

struct studio_request {
    std::string method;   // "GET", "POST", ...
    std::string path;     // without the query
    std::map<std::string, std::string> query;
    std::string host, cookie, header_token;
    bool has_origin = false;
    std::string origin;
    std::string body;
};

struct studio_response {
    int status = 200;
    std::string content_type = "application/json; charset=utf-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

struct studio_server {
    access_rules rules;
    studio_limits limits;   // of the live runs
    // One run at a time: a new run sets the flag of the run in flight, then
    // waits for its turn.
    std::mutex run_turn;
    std::mutex flag_lock;
    std::shared_ptr<std::atomic<int>> in_flight;
    // Set when the server stops: a report in progress ends at its next step.
    std::atomic<int> stop_all{0};
};

// The caps of a live run: 2 s of wall time, 10^7 activation cells, 10^5
// passes of the pressure iteration a step.
studio_limits live_limits();

studio_response handle_request(studio_server& s, const studio_request& r);
