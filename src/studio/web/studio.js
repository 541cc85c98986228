// The studio page: the case form, a run on the server at every change, the
// charts, figures and health of the last good run, the kept reference run,
// opening and saving case files, the report.
"use strict";

const studio = {
  token: document.querySelector('meta[name="queima-token"]').content,
  base: "",            // the file in casos/ the case came from ("" new)
  files: null,         // /api/files
  last: null,          // last good run
  ref: null,           // kept run, drawn in grey
  chartState: null,
  seq: 0,              // number of the latest request sent
  controller: null,    // aborts the request in flight
  editAt: 0,           // performance.now() of the edit being answered
  running: false,
  pending: false,
};

// The token stays out of the address bar once the cookie holds it.
if (location.search) history.replaceState(null, "", "/");

const GRAOS = ["", "1 cilíndrico, queima cigarro", "2 tubular, queima interna", "3 tubular, toda a superfície",
  "4 taxa de ativação constante", "5 cilíndrico, externa + coroas", "6 tubular, coroas desinibidas",
  "7 tubular, uma coroa desinibida", "8 tronco de cone, coroas inibidas", "9 tronco de cone, coroas desinibidas",
  "10 tronco de cone + parte cilíndrica", "11 tubular com faces planas"];
const PROPS = ["0 KNSu 65/35", "1 Pólvora Bandeirante (150/50/20)", "2 KNSu 60/40", "3 KNSu 70/30"];

function opts(list, from) { return list.map(function (t, i) { return [String(i + (from || 0)), t]; }).filter(function (o) { return o[1]; }); }

// The five groups of the form. kind: real (a field and a slider), int,
// select (value sent as a number unless `words`), check.
const GROUPS = [
  ["Bocal", [
    { name: "Dt", kind: "real", unit: "m" },
    { name: "Cd", kind: "real", unit: "" },
    { name: "expansion", kind: "select", options: [["0", "0 até a garganta"], ["1", "1 ótima"], ["2", "2 até diâmetro conhecido"]] },
    { name: "Ds", kind: "real", unit: "m", used: function (c) { return c.expansion === 2; } },
  ]],
  ["Grão", [
    { name: "grao", kind: "select", options: opts(GRAOS) },
    { name: "De", kind: "real", unit: "m" },
    { name: "Di", kind: "real", unit: "m", used: function (c) { return c.grao !== 1 && c.grao !== 5; } },
    { name: "L", kind: "real", unit: "m" },
    { name: "D1", kind: "real", unit: "m", used: function (c) { return c.grao >= 8 && c.grao <= 10; } },
    { name: "D2", kind: "real", unit: "m", used: function (c) { return c.grao >= 8 && c.grao <= 10; } },
    { name: "Lc", kind: "real", unit: "m", used: function (c) { return c.grao === 10; } },
    { name: "freq", kind: "int", unit: "passos", used: function (c) { return c.grao === 4; } },
    { name: "v_ativ", kind: "real", unit: "m/s", used: function (c) { return c.grao === 4; } },
    { name: "segments", label: "+segments", kind: "int", unit: "", used: segmentable },
    { name: "segment_gap", label: "gap", kind: "real", unit: "m", used: segmentable },
  ]],
  ["Propelente", [
    { name: "prop", kind: "select", options: opts(PROPS), used: function (c) { return !c.propellant; } },
    { name: "propellant", label: "+propellant", kind: "select", words: true, options: [["", "(nenhum: prop)"]] },
    { name: "rho", kind: "real", unit: "kg/m3" },
    { name: "Et", kind: "real", unit: "" },
    { name: "condensed", label: "+condensed", kind: "select", words: true, options: [["inert", "inert"], ["flowing", "flowing"]] },
  ]],
  ["Taxa de queima", [
    { name: "a", kind: "real", unit: "m/s/Pa^n", used: function (c) { return c.tab_pq !== 1; } },
    { name: "n", kind: "real", unit: "", used: function (c) { return c.tab_pq !== 1; } },
    { name: "tab_pq", kind: "select", options: [["0", "0 lei única"], ["1", "1 tabela_pq.txt"]] },
  ]],
  ["Ajustes numéricos", [
    { name: "Patm", kind: "real", unit: "Pa" },
    { name: "dt", kind: "real", unit: "s" },
    { name: "max_passos", kind: "int", unit: "" },
    { name: "max_iter", kind: "int", unit: "" },
    { name: "tol", kind: "real", unit: "" },
    { name: "relax", kind: "real", unit: "" },
    { name: "ho", kind: "real", unit: "Pa" },
    { name: "solver", label: "+solver", kind: "select", words: true, options: [["relaxed", "relaxed"], ["bracketed", "bracketed"]] },
    { name: "strict", label: "+strict", kind: "check" },
  ]],
];

function segmentable(c) { return [3, 5, 6, 7, 9].includes(c.grao); }

const FIELDS = {};
const REAL = /^[+-]?(\d+\.?\d*|\.\d+)([eEdD][+-]?\d+)?$/;
const INT = /^[+-]?\d+$/;

function buildForm() {
  const form = document.getElementById("form");
  const title = qm.el("div", { class: "field" });
  title.appendChild(qm.el("label", { for: "f_titulo" }, "titulo"));
  const ti = qm.el("input", { type: "text", id: "f_titulo", style: "grid-column: 2 / 4" });
  title.appendChild(ti);
  title.appendChild(qm.el("div", { class: "msg", id: "m_titulo" }));
  form.appendChild(title);
  FIELDS.titulo = { name: "titulo", kind: "text", input: ti, box: title };
  ti.addEventListener("input", edited);
  for (const [legend, fields] of GROUPS) {
    const fs = qm.el("fieldset");
    fs.appendChild(qm.el("legend", {}, legend));
    for (const f of fields) {
      const box = qm.el("div", { class: "field", id: "b_" + f.name });
      box.appendChild(qm.el("label", { for: "f_" + f.name }, f.label || f.name));
      let input;
      if (f.kind === "select") {
        input = qm.el("select", { id: "f_" + f.name, style: "grid-column: 2 / 4" });
        for (const [v, t] of f.options) input.appendChild(qm.el("option", { value: v }, t));
        input.addEventListener("change", edited);
      } else if (f.kind === "check") {
        input = qm.el("input", { type: "checkbox", id: "f_" + f.name });
        input.addEventListener("change", edited);
      } else {
        input = qm.el("input", { type: "text", id: "f_" + f.name, inputmode: "decimal" });
        input.addEventListener("input", function () { f.centred = false; edited(); });
        input.addEventListener("change", function () { centre(f); });
      }
      box.appendChild(input);
      if (f.kind === "real" || f.kind === "int") box.appendChild(qm.el("span", { class: "unit" }, f.unit || ""));
      if (f.kind === "real") {
        f.slider = qm.el("input", { type: "range", id: "s_" + f.name, min: "0", max: "1000", value: "500" });
        f.slider.addEventListener("input", function () { slid(f); });
        box.appendChild(f.slider);
      }
      box.appendChild(qm.el("div", { class: "msg", id: "m_" + f.name }));
      fs.appendChild(box);
      f.input = input;
      f.box = box;
      FIELDS[f.name] = f;
    }
    form.appendChild(fs);
  }
}

// The slider spans half to one and a half times the value (0 to 1 around 0).
function centre(f) {
  if (!f.slider) return;
  const v = Number(f.input.value);
  if (!isFinite(v)) return;
  f.lo = v === 0 ? 0 : Math.min(v * 0.5, v * 1.5);
  f.hi = v === 0 ? 1 : Math.max(v * 0.5, v * 1.5);
  f.slider.value = v === 0 ? "0" : "500";
  f.centred = true;
}

function slid(f) {
  const v = f.lo + (f.hi - f.lo) * Number(f.slider.value) / 1000;
  f.input.value = String(Number(v.toPrecision(4)));
  edited();
}

function setForm(c) {
  FIELDS.titulo.input.value = c.titulo;
  for (const name in FIELDS) {
    const f = FIELDS[name];
    if (name === "titulo" || !(name in c)) continue;
    const v = c[name];
    if (f.kind === "check") f.input.checked = !!v;
    else if (f.kind === "select") {
      const s = String(v);
      if (![...f.input.options].some(function (o) { return o.value === s; })) f.input.appendChild(qm.el("option", { value: s }, s));
      f.input.value = s;
    } else f.input.value = typeof v === "number" ? String(v) : v;
    centre(f);
  }
  greyUnused();
}

// The case object of the form, and the texts typed that are not numbers of
// the case syntax: the server puts those into the file as typed, and the
// reader answers them.
function formCase() {
  const c = { titulo: FIELDS.titulo.input.value }, tokens = {}, bad = {};
  for (const name in FIELDS) {
    const f = FIELDS[name];
    if (name === "titulo") continue;
    const t = f.input.value.trim();
    if (f.kind === "check") c[name] = f.input.checked;
    else if (f.kind === "select") c[name] = f.words ? f.input.value : Number(f.input.value);
    else if (f.kind === "real" && REAL.test(t)) c[name] = Number(t.replace(/[dD]/, "e"));
    else if (f.kind === "int" && INT.test(t) && Math.abs(Number(t)) <= 2147483647) c[name] = Number(t);
    else if (name === "segment_gap" || name === "segments") bad[name] = "'" + t + "' is not " + (name === "segments" ? "a whole number" : "a real number");
    else tokens[name] = t;
  }
  return { c: c, tokens: tokens, bad: bad };
}

function greyUnused() {
  const c = formCase().c;
  for (const name in FIELDS) {
    const f = FIELDS[name];
    if (f.used) f.box.classList.toggle("unused", !f.used(c));
  }
}

function clearMessages() {
  for (const m of document.querySelectorAll(".field .msg")) { m.textContent = ""; m.className = "msg"; }
}

function message(field, text, warn) {
  const m = document.getElementById("m_" + (field || "titulo"));
  if (!m) { setStatus(text); return; }
  m.textContent = (m.textContent ? m.textContent + "\n" : "") + text;
  if (warn) m.className = "msg warn";
}

function setStatus(t) { document.getElementById("status").textContent = t; }

function api(path, body) {
  const init = { method: body ? "POST" : "GET", headers: { "X-Queima-Token": studio.token } };
  if (body) { init.body = JSON.stringify(body); init.headers["Content-Type"] = "application/json"; }
  return fetch(path, init).then(function (r) { return r.json().then(function (j) { return { status: r.status, j: j }; }); });
}

function request() {
  const f = formCase();
  return { case: f.c, tokens: f.tokens, base: studio.base };
}

// A run for the page: only the series it draws.
function runRequest() {
  const r = request();
  r.series = qm.firstKeys;
  return r;
}

function edited() {
  studio.editAt = performance.now();
  greyUnused();
  run();
}

// One run at a time from this page: a newer edit aborts the request in
// flight, and the server stops that run.
function run() {
  if (studio.controller) studio.controller.abort();
  // The settings are not value tokens of the file: a bad one is refused here.
  const bad = formCase().bad;
  if (Object.keys(bad).length) {
    clearMessages();
    for (const name in bad) message(name, bad[name], false);
    stale(Object.values(bad)[0]);
    return;
  }
  const seq = ++studio.seq;
  const started = studio.editAt || performance.now();
  const controller = new AbortController();
  studio.controller = controller;
  setStatus("calculando…");
  fetch("/api/run", {
    method: "POST", signal: controller.signal,
    headers: { "X-Queima-Token": studio.token, "Content-Type": "application/json" },
    body: JSON.stringify(runRequest()),
  }).then(function (r) { return r.json(); }).then(function (j) {
    if (seq !== studio.seq) return;
    studio.controller = null;
    clearMessages();
    if (j.error && j.ok === undefined) { stale(j.error); return; }
    for (const w of j.warnings || []) message(w.field, w.text, true);
    if (!j.ok) {
      for (const e of j.errors || [{ field: j.field, text: j.error }]) message(e.field, e.text, false);
      stale(j.error);
      return;
    }
    if (j.run.stop === "cancelled") return;
    draw(j.run);
    const ms = performance.now() - started;
    window.qmLastRedrawMs = ms;
    window.qmRuns = (window.qmRuns || 0) + 1;
    setStatus((j.run.finished ? "" : j.run.stop_text + " · ") + "redesenhado em " + ms.toFixed(0) + " ms");
  }).catch(function (e) { if (e.name !== "AbortError") stale(String(e)); });
}

function stale(why) {
  const s = document.getElementById("stale");
  s.className = "stale";
  s.textContent = studio.last ? "Resultado desatualizado: o último cálculo válido continua abaixo. " + why : why;
  setStatus("erro");
}

function draw(d) {
  studio.last = d;
  const s = document.getElementById("stale");
  s.className = d.finished ? "" : "stale";
  s.textContent = d.finished ? "" : d.stop_text;
  document.getElementById("title").textContent = d.stem;
  qm.health(document.getElementById("health"), d);
  qm.figures(document.getElementById("figures"), document.getElementById("design"), d);
  studio.chartState = qm.charts(document.getElementById("charts"), d, studio.ref, studio.chartState, qm.firstKeys);
  document.body.setAttribute("data-runs", String(window.qmRuns || 0));
}

function showTable() {
  const box = document.getElementById("tablebox");
  box.textContent = "";
  const t = studio.files.table;
  box.appendChild(qm.el("h2", {}, "tabela_pq.txt"));
  if (!t.present) { box.appendChild(qm.el("p", {}, "não há tabela_pq.txt no diretório de trabalho")); return; }
  if (t.error) box.appendChild(qm.el("p", { class: "stale" }, t.error));
  const tab = qm.el("table", { class: "figs" });
  const head = qm.el("tr");
  for (const h of ["p_lim (Pa)", "n", "a"]) head.appendChild(qm.el("th", {}, h));
  tab.appendChild(head);
  for (const row of t.rows) {
    const tr = qm.el("tr");
    for (const v of row) tr.appendChild(qm.el("td", { class: "num" }, qm.show(v)));
    tab.appendChild(tr);
  }
  box.appendChild(tab);
}

function loadFiles() {
  return api("/api/files").then(function (a) {
    studio.files = a.j;
    const open = document.getElementById("open");
    for (const n of a.j.cases) open.appendChild(qm.el("option", { value: n }, n));
    const p = FIELDS.propellant.input;
    for (const n of a.j.propellants) p.appendChild(qm.el("option", { value: "propellants/" + n }, n));
    showTable();
  });
}

function openCase(name) {
  if (!name) {
    studio.base = "";
    setForm(studio.files.example);
    document.getElementById("savename").value = "";
    edited();
    return Promise.resolve();
  }
  return api("/api/open?name=" + encodeURIComponent(name)).then(function (a) {
    if (!a.j.ok) { stale(a.j.error); return; }
    studio.base = a.j.name;
    setForm(a.j.case);
    document.getElementById("savename").value = a.j.name;
    edited();
  });
}

function save(overwrite) {
  const body = request();
  body.name = document.getElementById("savename").value || FIELDS.titulo.input.value;
  body.overwrite = !!overwrite;
  return api("/api/save", body).then(function (a) {
    if (a.status === 409 && a.j.exists) {
      if (window.confirm(a.j.name + " já existe em casos/. Substituir?")) return save(true);
      return;
    }
    if (!a.j.ok) { setStatus(a.j.error || "não salvo"); if (a.j.field) message(a.j.field, a.j.error); return; }
    setStatus("salvo em " + a.j.path);
    window.qmSaved = a.j.path;
  });
}

buildForm();
document.getElementById("open").addEventListener("change", function (e) { openCase(e.target.value); });
document.getElementById("save").addEventListener("click", function () { save(false); });
document.getElementById("keep").addEventListener("click", function () { if (studio.last) { studio.ref = studio.last; draw(studio.last); } });
document.getElementById("unkeep").addEventListener("click", function () { studio.ref = null; if (studio.last) draw(studio.last); });
document.getElementById("report").addEventListener("click", function () {
  api("/api/report", request()).then(function (a) {
    setStatus(a.j.ok ? "relatório em " + a.j.path : a.j.error);
    if (a.j.ok) window.qmReport = a.j.path;
  });
});
loadFiles().then(function () {
  const first = studio.files.cases.includes("motor_exemplo.txt") ? "motor_exemplo.txt" : "";
  document.getElementById("open").value = first;
  return openCase(first);
});
