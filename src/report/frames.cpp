/*
 * Builds the texts of the activation-front grain and opens no file itself. start_error turns a
 * failed setup into one of two messages, which share the case name and the values behind the cell
 * count. Frame contents come from append_frame_text, and frame_path gives the names that the
 * animation script also uses.
 */
#include "report/frames.h"

#include <algorithm>
#include <cstdio>

#include "report/number_text.h"

namespace {

std::string case_file_name(const case_input& c) {
    std::string name = c.arquivo_caso;
    const std::size_t end = name.find_last_not_of(' ');
    // Cuts trailing blanks only; a name of nothing but blanks becomes empty.
    name.erase(end == std::string::npos ? 0 : end + 1);
    return name;
}

std::string case_values_text(const case_input& c) {
    return "(L = " + free_form(c.L) + ", v_ativ = " + free_form(c.v_ativ) + ", dt = " + free_form(c.dt) + ")";
}

}  // namespace

std::string front_delta_line(const grain_geometry& g) {
    std::string line = "delta_grao = ";
    put_free(line, g.delta_grao);
    return line;
}

std::string front_cells_line(const grain_geometry& g) {
    std::string line = "ativacao = ";
    put_free(line, static_cast<int64_t>(g.N_ativ));
    return line;
}

std::string front_count_error(const case_input& c, double q) {
    return case_file_name(c) + ": grain type 4: (L / v_ativ) / dt = " + free_form(q)
           + " gives no positive 32-bit number of activation cells " + case_values_text(c);
}

std::string front_memory_error(const case_input& c, int32_t N) {
    return case_file_name(c) + ": grain type 4: cannot allocate " + std::to_string(N) + " activation cells "
           + case_values_text(c);
}

std::string start_error(const case_input& c, const geometry_result& g) {
    switch (g.error) {
    case geometry_error::none: break;
    case geometry_error::cell_count: return front_count_error(c, g.q);
    case geometry_error::cell_memory: return front_memory_error(c, g.N);
    }
    return {};
}

void append_frame_text(std::string& out, const grain_geometry& g) {
    const int32_t N = g.N_ativ;
    const double* rf = g.rf.data();
    // Radius k + 1 belongs to the left edge of cell k, and rf[0] is not written. With N = 3 the
    // radii are rf[1], rf[2], rf[3] and, at the far end, rf[3] again, so rf needs at least N + 1
    // values.
    for (int32_t k = 0; k < N; ++k) {
        put_free(out, static_cast<double>(k) * g.delta_grao);
        out += ' ';
        put_free(out, rf[k + 1]);
        out += '\n';
    }
    put_free(out, static_cast<double>(N) * g.delta_grao);
    out += ' ';
    put_free(out, rf[N]);
    out += '\n';
}

std::string frame_path(int32_t n) {
    // Five digits: from frame 100000 on the last name is written again.
    const int32_t shown = std::clamp(n, 0, 99999);
    // The clamp keeps the name at five digits, which fit the buffer with their terminator.
    char digits[8];
    std::snprintf(digits, sizeof digits, "%05d", static_cast<int>(shown));
    return std::string("./temp/") + digits + ".txt";
}

std::string frame_text(const grain_geometry& g) {
    std::string out;
    append_frame_text(out, g);
    return out;
}
