// A case file with some of its values replaced and every other byte kept:
// the comments, the blank lines, the line ends, the settings after the
// values, a byte-order mark. Each value is found as the reader finds it (the
// first token of the next non-blank line, ended by a blank, comma, slash or
// the line end), and only that token's bytes change.
//
//     std::string out, error;
//     if (!replace_value_tokens(text, {{"a", "1.2e-05"}, {"Cd", "0.93"}}, out, error)) ...
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Names: the numeric values of lines 2 to 26 under their case_input names
// (Dt, De, Di, L, grao, freq, v_ativ, D1, D2, Lc, rho, a, n, Patm, dt,
// max_passos, max_iter, tol, relax, ho, Cd, Et, tab_pq, prop, expansion) and
// Ds, the exit diameter after the mode on line 26. The new tokens are written
// as given. False, with `error`, for an unknown name or a file that ends
// before the value.
bool replace_value_tokens(std::string_view text, const std::vector<std::pair<std::string, std::string>>& replacements,
                          std::string& out, std::string& error);
