// STUB
#include "report/number_text.h"
void put_e_form(std::string& out, double, int w, int) { out.append(w, '?'); }
void put_short_e(std::string& out, double) { out.append(8, '?'); }
void put_fixed(std::string& out, double, int w, int) { out.append(w, '?'); }
void put_integer(std::string& out, int64_t, int w) { out.append(w, '?'); }
void put_free(std::string& out, double) { out += "?"; }
void put_free(std::string& out, int64_t) { out += "?"; }
std::string e_form(double v, int w, int d) { std::string s; put_e_form(s, v, w, d); return s; }
std::string fixed_form(double v, int w, int d) { std::string s; put_fixed(s, v, w, d); return s; }
std::string integer_form(int64_t v, int w) { std::string s; put_integer(s, v, w); return s; }
std::string free_form(double v) { std::string s; put_free(s, v); return s; }
