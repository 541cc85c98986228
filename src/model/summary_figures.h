// The figures of a finished run's totals and averages, as the summary report
// shows them and every tool compares them.
#pragma once

struct summary_figures {
    double tempo = 0;        // s, the whole run ("Tempo de queima total")
    double t_depress = 0;    // s, tempo - t_burn_end
    double Fd_medio = 0;     // N
    double m_ejetada = 0;    // kg
    double m_prop = 0;       // kg, the embarked propellant mass (propellant_mass)
    double p_medio = 0;      // bar
    double p_max = 0;        // bar
    double Ve_med = 0, Is_med = 0;     // m/s, s: from the ejected mass
    double Ve_real = 0, Is_real = 0;   // m/s, s: from the embarked mass
};
