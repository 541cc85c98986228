// Number-to-text forms of the outputs. Each appends to `out`, right-aligned in
// its width; NaN is "NaN", infinities "Infinity" / "-Infinity".
#pragma once

#include <cstdint>
#include <string>

// Scientific form w.d: one nonzero digit before the point (0 for zero), d
// decimals, "E", sign and two exponent digits; an exponent of 100 to 999 as
// sign and three digits without the "E" (1.0000+100). E 15.4 in the results
// table, E 10.3 and E 22.15 in the summary report.
void put_e_form(std::string& out, double v, int w, int d);
// The same text written over the w characters at `at` (w > 0), for a line
// whose length is known and set once; returns at + w.
char* write_e_form(char* at, double v, int w, int d);

// Short scientific form of 8 characters, d.dddE±d; 8 asterisks when the
// exponent needs two digits or the value is negative.
void put_short_e(std::string& out, double v);

// Fixed form w.d; w asterisks when too wide.
void put_fixed(std::string& out, double v, int w, int d);

// Integer form w; w asterisks when too wide.
void put_integer(std::string& out, int64_t v, int w);
// The same over the w characters at `at` (w > 0); returns at + w.
char* write_integer(char* at, int64_t v, int w);

// Free numeric form: the shortest text that reads back to the same double.
void put_free(std::string& out, double v);
void put_free(std::string& out, int64_t v);

// Value-returning conveniences.
std::string e_form(double v, int w, int d);
std::string fixed_form(double v, int w, int d);
std::string integer_form(int64_t v, int w);
std::string free_form(double v);
