// What a reader of an input file returns: ok, or its one error line, and the
// warnings about what it read. Every reader of input/ (the case, the table,
// the propellant file) and of the tools' own inputs returns one.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

// Outcome of reading: ok, or one line naming the file, the kind of failure and,
// where one applies, the line number.
struct read_result {
    bool ok = true;
    std::string error;
    // Lines "FILE: line N: ..." about values that are read as written but
    // look wrong; they never change what is read.
    std::vector<std::string> warnings;
    // The case-file lines of the warnings about values (a decimal comma, a
    // value out of range or in the wrong unit), in file order: a run that
    // goes wrong after them points to them first.
    std::vector<std::size_t> value_warning_lines;
    // How many of the warnings are about values that are possible but almost
    // never meant, most often a slip of the unit (case_warnings.h): a run
    // on such a case is not to be trusted until the value is checked.
    std::size_t implausible = 0;
    // parse_case and the read_case calls: the file line of each value line
    // (index 1 the title, 26 the expansion line), for the checks after a run
    // (peak_pressure_warning, case_warnings.h).
    std::array<std::size_t, 27> value_lines{};
    // read_case only: the case file's text and its name as the messages
    // give it, for checks made after reading (strict_check.h).
    std::string case_text;
    std::string case_name;
};
