// A case as the JSON object the page edits: every value of the case file
// under its own name ("titulo", "Dt", ... "expansion", "Ds") and the settings
// ("solver", "segments", "segment_gap", "condensed", "propellant", "strict").
// Reals are JSON numbers, or the strings "NaN", "Infinity", "-Infinity";
// a round trip keeps every value bit for bit. The title is UTF-8 in JSON,
// ISO-8859-1 in the case.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "model/case_input.h"

nlohmann::json case_to_json(const case_input& c);

// Sets the fields the object holds; the others keep their values. False, with
// a message naming the field, for anything but an object, an unknown field or
// a value of the wrong kind or range.
bool case_from_json(const nlohmann::json& j, case_input& c, std::string& error);

// The case vocabulary (model/case_vocabulary.h) for the page's form: the
// sections in order, each value and setting with its unit, label, section,
// the grain types that use it (a list of numbers, or "all"), when it is read
// (condition) and its choices or words. The page is built from it.
nlohmann::json vocabulary_json();

// A number of the results: NaN and the infinities as their strings.
nlohmann::json json_number(double v);
