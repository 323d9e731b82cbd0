(function () {
  // Sorts a report table by the column of a header cell clicked: numbers
  // as numbers, before texts in the browser's order of words; a second
  // click on the same cell reverses. Each row's key is made once a sort,
  // and a prefix that every text of the column shares is left out of the
  // comparison, so long cells that differ only at their end sort quickly.
  // Tables of more than 20000 rows are left unsorted: past that a click
  // would hold the page for seconds.
  // A table of more than 20 rows below its header gets a filter box:
  // typing hides the rows whose text does not hold what was typed, case
  // ignored.
  var sortLimit = 20000, filterFrom = 20;
  var number = /^[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?$/;
  var collator = new Intl.Collator();
  function cellText(row, column) {
    for (var i = 0, at = 0; i < row.cells.length; i++) {
      at += row.cells[i].colSpan;
      if (at > column) return row.cells[i].textContent.trim();
    }
    return null;
  }
  // The length of the prefix that all texts share, less a margin, so that
  // no letter that combines with the next is cut from it, and never inside
  // a surrogate pair.
  function sharedPrefix(texts) {
    if (texts.length < 2) return 0;
    var first = texts[0], length = first.length;
    for (var i = 1; i < texts.length && length > 0; i++) {
      var text = texts[i], n = Math.min(length, text.length), k = 0;
      if (text.slice(0, n) === first.slice(0, n)) k = n;
      else while (k < n && text.charCodeAt(k) === first.charCodeAt(k)) k++;
      length = k;
    }
    length = Math.max(0, length - 8);
    var code = first.charCodeAt(length);
    if (length > 0 && code >= 0xdc00 && code <= 0xdfff) length--;
    return length;
  }
  function compare(a, b) {
    if (a[0] !== b[0]) return a[0] - b[0];
    if (a[0] === 0 && a[1] !== b[1]) return a[1] - b[1];
    return a[2] === b[2] ? 0 : collator.compare(a[2], b[2]);
  }
  function sort(table, cell, column, header) {
    var descending = cell.getAttribute("aria-sort") === "ascending";
    var cells = table.querySelectorAll("th[aria-sort]");
    for (var i = 0; i < cells.length; i++) cells[i].removeAttribute("aria-sort");
    cell.setAttribute("aria-sort", descending ? "descending" : "ascending");
    var rows = Array.prototype.slice.call(table.rows, header);
    if (!rows.length) return;
    var texts = rows.map(function (row) { return cellText(row, column); });
    var cut = sharedPrefix(texts.filter(function (text) { return text !== null; }));
    var keyed = rows.map(function (row, i) {
      var text = texts[i];
      if (text === null) return [[2, 0, ""], i, row];
      return [number.test(text) ? [0, parseFloat(text), text.slice(cut)] : [1, 0, text.slice(cut)], i, row];
    });
    keyed.sort(function (a, b) {
      var order = compare(a[0], b[0]);
      return (descending ? -order : order) || a[1] - b[1];
    });
    var body = rows[0].parentNode;
    keyed.forEach(function (entry) { body.appendChild(entry[2]); });
  }
  function addFilter(table, header) {
    var label = document.createElement("label");
    label.className = "filter";
    label.appendChild(document.createTextNode("Filter rows: "));
    var box = document.createElement("input");
    box.type = "search";
    box.autocomplete = "off";
    label.appendChild(box);
    table.parentNode.insertBefore(label, table);
    // Each row's text is made once, when the box is first used.
    var rows = null, texts = null;
    function prepare() {
      if (rows !== null) return;
      rows = Array.prototype.slice.call(table.rows, header);
      // Cell by cell, so that no match spans two cells.
      texts = rows.map(function (row) {
        var parts = [];
        for (var i = 0; i < row.cells.length; i++) parts.push(row.cells[i].textContent);
        return parts.join("\t").toLowerCase();
      });
    }
    box.addEventListener("focus", prepare);
    box.addEventListener("input", function () {
      prepare();
      var wanted = box.value.trim().toLowerCase().replace(/\t/g, " ");
      for (var i = 0; i < rows.length; i++) {
        var hide = wanted !== "" && texts[i].indexOf(wanted) < 0;
        if (rows[i].hidden !== hide) rows[i].hidden = hide;
      }
    });
  }
  var tables = document.getElementsByTagName("table");
  for (var t = 0; t < tables.length; t++) {
    var table = tables[t];
    if (table.closest("form")) continue;
    var header = 0;
    while (header < table.rows.length && table.rows[header].getElementsByTagName("td").length === 0) header++;
    if (header === 0 || header === table.rows.length) continue;
    if (table.rows.length - header > filterFrom) addFilter(table, header);
    if (table.rows.length > sortLimit) continue;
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
