(function () {
  // Sorts a report table by the column of a header cell clicked: numbers
  // as numbers, before texts in the browser's order of words; a second
  // click on the same cell reverses.
  // Tables of more than 5000 rows are left as they are.
  var number = /^[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?$/;
  function key(row, column) {
    for (var i = 0, at = 0; i < row.cells.length; i++) {
      at += row.cells[i].colSpan;
      if (at > column) {
        var text = row.cells[i].textContent.trim();
        return number.test(text) ? [0, parseFloat(text), text] : [1, 0, text];
      }
    }
    return [2, 0, ""];
  }
  function compare(a, b) {
    if (a[0] !== b[0]) return a[0] - b[0];
    if (a[0] === 0 && a[1] !== b[1]) return a[1] - b[1];
    return a[2].localeCompare(b[2]);
  }
  function sort(table, cell, column, header) {
    var descending = cell.getAttribute("aria-sort") === "ascending";
    var cells = table.querySelectorAll("th[aria-sort]");
    for (var i = 0; i < cells.length; i++) cells[i].removeAttribute("aria-sort");
    cell.setAttribute("aria-sort", descending ? "descending" : "ascending");
    var rows = Array.prototype.slice.call(table.rows, header);
    var keyed = rows.map(function (row, i) { return [key(row, column), i, row]; });
    keyed.sort(function (a, b) {
      var order = compare(a[0], b[0]);
      return (descending ? -order : order) || a[1] - b[1];
    });
    var body = rows.length ? rows[0].parentNode : null;
    keyed.forEach(function (entry) { body.appendChild(entry[2]); });
  }
  var tables = document.getElementsByTagName("table");
  for (var t = 0; t < tables.length; t++) {
    var table = tables[t];
    if (table.closest("form") || table.rows.length > 5000) continue;
    var header = 0;
    while (header < table.rows.length && table.rows[header].getElementsByTagName("td").length === 0) header++;
    if (header === 0 || header === table.rows.length) continue;
    table.className = "sortable";
    var last = table.rows[header - 1];
    for (var c = 0, column = 0; c < last.cells.length; c++) {
      (function (table, cell, column, header) {
        cell.addEventListener("click", function () { sort(table, cell, column, header); });
      })(table, last.cells[c], column, header);
      column += last.cells[c].colSpan;
    }
  }
})();
