#include "launcher/launcher.h"

namespace {

std::string_view trimmed(std::string_view s) {
    const std::size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string_view::npos) return {};
    const std::size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

std::string_view unquoted(std::string_view s) {
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
    return s;
}

bool ends_in_exe(std::string_view s) {
    if (s.size() < 4) return false;
    std::string tail(s.substr(s.size() - 4));
    for (char& ch : tail)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return tail == ".exe";
}

}  // namespace

std::string adapted_script(std::string_view script) {
    static constexpr std::string_view old_line = " set time";
    std::string out;
    out.reserve(script.size() + 16);
    std::size_t start = 0;
    while (start < script.size()) {
        std::size_t end = script.find('\n', start);
        const bool has_end = end != std::string_view::npos;
        if (!has_end) end = script.size();
        std::string_view line = script.substr(start, end - start);
        const bool cr = !line.empty() && line.back() == '\r';
        if (cr) line.remove_suffix(1);
        out += line == old_line ? std::string_view(" set timestamp") : line;
        if (cr) out += '\r';
        if (has_end) out += '\n';
        start = end + 1;
    }
    return out;
}

std::vector<std::string> plotter_arguments() { return {"-e", "set encoding iso_8859_1", "-"}; }

std::string configured_path(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = trimmed(text.substr(start, end - start));
        if (!line.empty() && line.front() != '#') return std::string(trimmed(unquoted(line)));
        start = end + 1;
    }
    return {};
}

std::string joined(std::string_view dir, std::string_view name) {
    std::string out(dir);
    if (!out.empty() && out.back() != '\\' && out.back() != '/') out += '\\';
    out += name;
    return out;
}

std::string folder_of(std::string_view path) {
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string_view::npos ? std::string(".") : std::string(path.substr(0, slash));
}

std::vector<std::string> path_folders(std::string_view path_value) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= path_value.size()) {
        std::size_t end = path_value.find(';', start);
        if (end == std::string_view::npos) end = path_value.size();
        const std::string_view entry = trimmed(unquoted(trimmed(path_value.substr(start, end - start))));
        if (!entry.empty()) out.emplace_back(entry);
        start = end + 1;
    }
    return out;
}

std::vector<std::string> plotter_candidates(const std::string& configured, std::string_view path_value,
                                            const std::vector<std::string>& install_roots) {
    if (!configured.empty()) {
        if (ends_in_exe(configured)) return {configured};
        return {joined(configured, "gnuplot.exe"), joined(joined(configured, "bin"), "gnuplot.exe")};
    }
    std::vector<std::string> out;
    for (const auto& dir : path_folders(path_value)) out.push_back(joined(dir, "gnuplot.exe"));
    for (const auto& root : install_roots)
        if (!root.empty()) out.push_back(joined(root, "gnuplot\\bin\\gnuplot.exe"));
    return out;
}
