// Drawing a run of queima: the charts against time (uPlot), the summary and
// design figures, the run health. Shared by the studio page and the report.
// Numbers arrive as JSON numbers, or as the strings "NaN", "Infinity" and
// "-Infinity", which are shown as such and left out of the charts.
"use strict";

const qm = {};

// The chart order: pressure, thrust, Kn, mass flow, the port, then the rest.
qm.firstKeys = ["p", "Fd", "K", "fmt", "G", "A_port"];

qm.plotValue = function (v) { return typeof v === "number" ? v : null; };

// A number for reading: six significant digits, or the special value's name.
qm.show = function (v) {
  if (typeof v === "string") return v;
  if (typeof v !== "number") return "";
  if (v === 0) return "0";
  const a = Math.abs(v);
  if (a >= 1e6 || a < 1e-3) return v.toExponential(4);
  return String(Number(v.toPrecision(6)));
};

qm.el = function (tag, attrs, text) {
  const e = document.createElement(tag);
  for (const k in attrs || {}) e.setAttribute(k, attrs[k]);
  if (text !== undefined) e.textContent = text;
  return e;
};

qm.chartKeys = function (d) {
  const keys = [];
  for (const k of qm.firstKeys) if (d.series[k]) keys.push(k);
  for (const k in d.series) if (k !== "t" && !keys.includes(k)) keys.push(k);
  return keys;
};

// Tables of {label, value, text}: the summary figures as the summary report
// writes them, the design figures.
qm.figureTable = function (el, title, list, extra) {
  el.textContent = "";
  el.appendChild(qm.el("h2", {}, title));
  const t = qm.el("table", { class: "figs" });
  for (const f of list) {
    const tr = qm.el("tr", { "data-key": f.key });
    tr.appendChild(qm.el("th", {}, f.label));
    tr.appendChild(qm.el("td", { class: "num" }, f.text !== undefined ? f.text : qm.show(f.value)));
    t.appendChild(tr);
  }
  if (extra) {
    const tr = qm.el("tr", { "data-key": extra.key });
    tr.appendChild(qm.el("th", {}, extra.label));
    tr.appendChild(qm.el("td", { class: "num" }, extra.text));
    t.appendChild(tr);
  }
  el.appendChild(t);
};

qm.health = function (el, d) {
  el.textContent = "";
  el.className = d.clean ? "health clean" : "health dirty";
  const h = qm.el("h2", {}, d.clean ? "Saúde do cálculo: limpa" : "Saúde do cálculo: NÃO LIMPA");
  el.appendChild(h);
  if (d.stop_text) el.appendChild(qm.el("p", { class: "stop" }, d.stop_text));
  const ul = qm.el("ul");
  for (const w of d.health) ul.appendChild(qm.el("li", { "data-code": w.code }, w.text));
  if (d.health.length) el.appendChild(ul);
};

qm.figures = function (figEl, designEl, d) {
  qm.figureTable(figEl, "Resultados", d.figures, d.classe ? { key: "classe", label: "Classe", text: d.classe } : null);
  qm.figureTable(designEl, "Projeto", d.design);
};

// The charts in `el`, one per series: the run in colour and, when `ref` is
// given, a kept run in grey on the same axes. `state` (from an earlier call)
// lets the charts be updated in place; `only` (optional) lists the series
// to draw. Returns the new state.
qm.charts = function (el, d, ref, state, only) {
  const keys = qm.chartKeys(d).filter(function (k) { return !only || only.includes(k); });
  const sig = keys.join(",") + (ref ? "|ref" : "");
  const width = Math.max(320, Math.min(560, Math.floor((el.clientWidth || 1100) / 2) - 16));
  if (!state || state.sig !== sig) {
    if (state) for (const p of state.plots) p.destroy();
    el.textContent = "";
    state = { sig: sig, plots: [], keys: keys };
  }
  const t = d.series.t.map(qm.plotValue);
  keys.forEach(function (k, i) {
    const y = d.series[k].map(qm.plotValue);
    let data = [t, y];
    if (ref) {
      const rt = ref.series.t.map(qm.plotValue);
      const ry = (ref.series[k] || []).map(qm.plotValue);
      data = uPlot.join([[t, y], [rt, ry.length ? ry : rt.map(function () { return null; })]]);
    }
    if (state.plots[i]) {
      state.plots[i].setData(data);
      return;
    }
    const series = [{ label: "tempo (s)" }, { label: d.labels[k] || k, stroke: "#c0392b", width: 1.5, spanGaps: !!ref }];
    if (ref) series.push({ label: "guardado", stroke: "#9a9a9a", width: 1.5, spanGaps: true });
    const box = qm.el("div", { class: "chart", "data-key": k });
    el.appendChild(box);
    const opts = {
      title: d.labels[k] || k,
      width: width,
      height: 220,
      scales: { x: { time: false } },
      series: series,
      cursor: { drag: { x: true, y: false } },
      axes: [{ label: "tempo (s)" }, {}],
    };
    state.plots.push(new uPlot(opts, data, box));
  });
  window.qmPlots = state.plots;
  return state;
};

// The case's values as a table.
qm.caseTable = function (el, values) {
  el.textContent = "";
  const t = qm.el("table", { class: "figs" });
  for (const v of values) {
    const tr = qm.el("tr");
    tr.appendChild(qm.el("th", {}, v.name));
    const shown = Array.isArray(v.value) ? v.value.map(qm.show).join("  ") : qm.show(v.value);
    tr.appendChild(qm.el("td", { class: "num" }, shown));
    tr.appendChild(qm.el("td", {}, v.unit));
    t.appendChild(tr);
  }
  el.appendChild(t);
};
