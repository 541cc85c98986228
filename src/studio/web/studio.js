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

// The form is built from the case vocabulary, which the server puts into
// the page (QUEIMA_VOCABULARY: every value and setting with its unit, label,
// section, the grain types that use it and its choices).
const V = QUEIMA_VOCABULARY;

// Whether the run of case c reads a row: its grain type uses it and nothing
// replaces it (the burn-rate table, a propellant file, a mode other than 2).
function usedBy(row) {
  return function (c) {
    if (row.grains !== "all" && !row.grains.includes(c.grao)) return false;
    if (row.condition === "no_burn_rate_table") return c.tab_pq !== 1;
    if (row.condition === "no_propellant_file") return !c.propellant;
    if (row.condition === "expansion_2") return c.expansion === 2;
    return true;
  };
}

// The sections of the form, each with its fields. kind: real (a field and a
// slider), int, select (value sent as a number unless `words`), check.
function formGroups() {
  return V.sections.map(function (sec) {
    const fields = [];
    for (const v of V.values) {
      if (v.section !== sec.key || v.type === "text") continue;
      const f = { name: v.name, title: v.label + (v.si_unit && v.si_unit !== v.unit ? " (" + v.si_unit + ")" : ""), unit: v.unit };
      if (v.choices) { f.kind = "select"; f.options = v.choices.map(function (o) { return [String(o[0]), o[1]]; }); }
      else f.kind = v.type === "real" ? "real" : "int";
      if (v.grains !== "all" || v.condition !== "always") f.used = usedBy(v);
      fields.push(f);
    }
    for (const st of V.settings) {
      if (st.section !== sec.key) continue;
      st.parts.forEach(function (p, k) {
        const f = { name: p.key, label: k === 0 ? "+" + st.name : p.key, title: p.label, unit: p.unit };
        if (p.kind === "word") { f.kind = "select"; f.words = true; f.options = p.words.map(function (w) { return [w, w]; }); }
        else if (p.kind === "text") { f.kind = "select"; f.words = true; f.options = [["", "(nenhum: prop)"]]; }
        else if (p.kind === "flag") f.kind = "check";
        else f.kind = p.kind === "real" ? "real" : "int";
        if (st.grains !== "all") f.used = usedBy(st);
        fields.push(f);
      });
    }
    return [sec.label, fields];
  });
}

const GROUPS = formGroups();

// The parts of the settings that are numbers: a bad one is refused on the
// page, since it is not a value token of the file.
const SETTING_NUMBERS = {};
for (const st of V.settings) for (const p of st.parts) if (p.kind === "integer" || p.kind === "real") SETTING_NUMBERS[p.key] = p.kind;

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
      box.appendChild(qm.el("label", { for: "f_" + f.name, title: f.title || "" }, f.label || f.name));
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
    else if (name in SETTING_NUMBERS) bad[name] = "'" + t + "' is not " + (SETTING_NUMBERS[name] === "integer" ? "a whole number" : "a real number");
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
// The design fields: the case designed to the target goes into the form, and runs.
document.getElementById("designbtn").addEventListener("click", function () {
  const body = request();
  body.target = document.getElementById("target").value;
  body.vary = document.getElementById("vary").value;
  setStatus("projetando…");
  api("/api/design", body).then(function (a) {
    document.getElementById("designed").textContent = "";
    if (!a.j.ok) { stale(a.j.error); return; }
    setForm(a.j.case);
    edited();
    document.getElementById("designed").textContent = a.j.summary + (a.j.notes.length ? " · " + a.j.notes.join(" · ") : "");
  });
});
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
