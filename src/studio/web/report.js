// The report file: draws QUEIMA_RUN and QUEIMA_CASE (set just before).
"use strict";
(function () {
  const d = QUEIMA_RUN;
  qm.health(document.getElementById("health"), d);
  qm.figures(document.getElementById("figures"), document.getElementById("design"), d);
  qm.charts(document.getElementById("charts"), d, null, null);
  qm.caseTable(document.getElementById("case"), QUEIMA_CASE);
  document.getElementById("summary_text").textContent = d.summary_text;
  document.getElementById("design_text").textContent = d.design_text;
  document.body.setAttribute("data-drawn", String(d.rows));
})();
