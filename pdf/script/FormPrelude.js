// Form functions that the field actions of common authoring tools call by name.
var color = {
  transparent: ["T"], black: ["G", 0], white: ["G", 1],
  red: ["RGB", 1, 0, 0], green: ["RGB", 0, 1, 0], blue: ["RGB", 0, 0, 1],
  cyan: ["CMYK", 1, 0, 0, 0], magenta: ["CMYK", 0, 1, 0, 0], yellow: ["CMYK", 0, 0, 1, 0],
  dkGray: ["G", 0.25], gray: ["G", 0.5], ltGray: ["G", 0.75]
};
var display = { visible: 0, hidden: 1, noPrint: 2, noView: 3 };
var border = { s: "solid", b: "beveled", d: "dashed", i: "inset", u: "underline" };

function AFMakeNumber(s) {
  if (typeof s == "number") return s;
  if (s === null || s === undefined) return null;
  var t = String(s).replace(/^\s+|\s+$/g, "");
  if (t == "") return null;
  var neg = false;
  if (t.length > 1 && t.charAt(0) == "(" && t.charAt(t.length - 1) == ")") {
    neg = true;
    t = t.substring(1, t.length - 1);
  }
  t = t.replace(/[^0-9.,+\-eE]/g, "");
  var comma = t.lastIndexOf(","), point = t.lastIndexOf(".");
  if (comma >= 0 && comma > point) t = t.replace(/\./g, "").replace(",", ".");
  else t = t.replace(/,/g, "");
  if (t == "" || t == "-" || t == "+") return null;
  var n = Number(t);
  if (isNaN(n)) return null;
  return neg ? -n : n;
}

function AFFormatNumber(n, nDec, sepStyle) {
  var neg = n < 0;
  var parts = Math.abs(n).toFixed(nDec).split(".");
  var whole = parts[0], dec = parts.length > 1 ? parts[1] : "";
  var seps = [[",", "."], ["", "."], [".", ","], ["", ","], ["'", "."]];
  var sep = seps[sepStyle] || ["", "."];
  if (sep[0] != "") {
    var g = "";
    while (whole.length > 3) {
      g = sep[0] + whole.substring(whole.length - 3) + g;
      whole = whole.substring(0, whole.length - 3);
    }
    whole = whole + g;
  }
  return (neg ? "-" : "") + whole + (nDec > 0 ? sep[1] + dec : "");
}

function AFNumber_Format(nDec, sepStyle, negStyle, currStyle, strCurrency, bCurrencyPrepend) {
  var v = AFMakeNumber(event.value);
  if (v === null) { event.value = ""; return; }
  var s = AFFormatNumber(Math.abs(v), nDec, sepStyle);
  if (typeof strCurrency == "string" && strCurrency != "")
    s = bCurrencyPrepend ? strCurrency + s : s + strCurrency;
  if (v < 0) s = (negStyle == 2 || negStyle == 3) ? "(" + s + ")" : "-" + s;
  if (event.target && (negStyle == 1 || negStyle == 3))
    event.target.textColor = v < 0 ? color.red : color.black;
  event.value = s;
}

function AFNumber_Keystroke(nDec, sepStyle) {
  if (!event.willCommit || event.value === "") return;
  var v = AFMakeNumber(event.value);
  if (v === null) {
    app.alert("Der eingegebene Wert entspricht nicht dem Format des Feldes [" + event.targetName + "].");
    event.rc = false;
    return;
  }
  event.value = String(v);
}

function AFPercent_Format(nDec, sepStyle, bPercentPrepend) {
  var v = AFMakeNumber(event.value);
  if (v === null) { event.value = ""; return; }
  var s = AFFormatNumber(v * 100, nDec, sepStyle);
  event.value = bPercentPrepend ? "%" + s : s + "%";
}

function AFPercent_Keystroke(nDec, sepStyle) { AFNumber_Keystroke(nDec, sepStyle); }

function AFParseDate(s, fmt) {
  if (s === null || s === undefined || s === "") return null;
  var d = util.scand(fmt, String(s));
  if (d) return d;
  var runs = String(s).match(/[0-9]+/g);
  if (!runs || runs.length < 2) return null;
  var order = [], f = String(fmt).toLowerCase();
  for (var i = 0; i < f.length; i++) {
    var c = f.charAt(i);
    if ((c == "d" || c == "m" || c == "y") && order.indexOf(c) < 0) order.push(c);
  }
  var year = new Date().getFullYear(), month = 1, day = 1, four = -1;
  for (i = 0; i < runs.length; i++)
    if (runs[i].length == 4) { year = Number(runs[i]); four = i; }
  if (four >= 0) {
    runs.splice(four, 1);
    var y = order.indexOf("y");
    if (y >= 0) order.splice(y, 1); else order.pop();
    if (four == 0 && order.length == 2 && order[0] == "d" && order[1] == "m") order = ["m", "d"];
  }
  for (i = 0; i < runs.length && i < order.length; i++) {
    var n = Number(runs[i]);
    if (order[i] == "d") day = n;
    else if (order[i] == "m") month = n;
    else year = n < 100 ? n + (n < 50 ? 2000 : 1900) : n;
  }
  if (month < 1 || month > 12 || day < 1 || day > 31) return null;
  return new Date(year, month - 1, day);
}

function AFDate_FormatEx(cFormat) {
  var d = AFParseDate(event.value, cFormat);
  if (d) event.value = util.printd(cFormat, d);
}

function AFDate_KeystrokeEx(cFormat) {
  if (event.willCommit && event.value !== "" && AFParseDate(event.value, cFormat) === null) {
    app.alert("Ungültiges Datum/Uhrzeit: Bitte das Format " + cFormat + " verwenden (Feld [" + event.targetName + "]).");
    event.rc = false;
  }
}

var AFDateFormats = ["m/d", "m/d/yy", "mm/dd/yy", "mm/yy", "d-mmm", "d-mmm-yy", "dd-mmm-yy", "yy-mm-dd",
  "mmm-yy", "mmmm-yy", "mmm d, yyyy", "mmmm d, yyyy", "m/d/yy h:MM tt", "m/d/yy HH:MM"];
function AFDate_Format(i) { AFDate_FormatEx(AFDateFormats[i]); }
function AFDate_Keystroke(i) { AFDate_KeystrokeEx(AFDateFormats[i]); }

var AFTimeFormats = ["HH:MM", "h:MM tt", "HH:MM:ss", "h:MM:ss tt"];
function AFTime_FormatEx(cFormat) {
  var s = String(event.value);
  var runs = s.match(/[0-9]+/g);
  if (s == "" || !runs) return;
  var h = parseInt(runs[0], 10), m = runs.length > 1 ? parseInt(runs[1], 10) : 0;
  var sec = runs.length > 2 ? parseInt(runs[2], 10) : 0;
  var low = s.toLowerCase();
  if (low.indexOf("pm") >= 0 && h < 12) h += 12;
  else if (low.indexOf("am") >= 0 && h == 12) h = 0;
  event.value = util.printd(cFormat, new Date(2000, 0, 1, h, m, sec));
}
function AFTime_Format(i) { AFTime_FormatEx(AFTimeFormats[i]); }
function AFTime_Keystroke(i) {}
function AFTime_KeystrokeEx(f) {}

var AFSpecialMasks = ["99999", "99999-9999", "(999) 999-9999", "999-99-9999"];
function AFSpecial_Format(psf) {
  var d = String(event.value).replace(/[^0-9]/g, "");
  if (psf == 2 && d.length == 7) event.value = util.printx("999-9999", d);
  else event.value = util.printx(AFSpecialMasks[psf], d);
}

function AFSpecial_Keystroke(psf) {
  if (!event.willCommit || event.value === "") return;
  var n = String(event.value).replace(/[^0-9]/g, "").length;
  var need = [5, 9, 10, 9][psf];
  if (psf < 0 || psf > 3 || psf != Math.floor(psf) || (n != need && !(psf == 2 && n == 7))) {
    app.alert("Ungültiger Wert für das Feld [" + event.targetName + "].");
    event.rc = false;
  }
}

function AFSpecial_KeystrokeEx(mask) {
  if (!event.willCommit || event.value === "") return;
  var need = String(mask).replace(/[^9AXO]/g, "").length;
  var have = String(event.value).replace(/[^A-Za-z0-9]/g, "").length;
  if (need > 0 && have != need) {
    app.alert("Ungültiger Wert für das Feld [" + event.targetName + "].");
    event.rc = false;
  } else if (need > 0) {
    event.value = util.printx(mask, event.value);
  }
}

function AFSimple_Calculate(op, fields) {
  var names = typeof fields == "string" ? fields.split(",") : fields;
  var res = op == "PRD" ? 1 : 0, count = 0;
  for (var i = 0; i < names.length; i++) {
    var f = getField(String(names[i]).replace(/^\s+|\s+$/g, ""));
    if (f === null) continue;
    var all = f.getArray();
    for (var j = 0; j < all.length; j++) {
      var v = AFMakeNumber(all[j].value);
      if (v === null) v = 0;
      if (op == "SUM" || op == "AVG") res += v;
      else if (op == "PRD") res *= v;
      else if (op == "MIN") res = count == 0 ? v : Math.min(res, v);
      else if (op == "MAX") res = count == 0 ? v : Math.max(res, v);
      count++;
    }
  }
  if (op == "AVG") res = count == 0 ? 0 : res / count;
  else if (op != "SUM" && op != "PRD" && op != "MIN" && op != "MAX") res = 0;
  event.value = res;
}

function AFRange_Validate(bGreaterThan, nGreaterThan, bLessThan, nLessThan) {
  if (event.value === "") return;
  var v = AFMakeNumber(event.value);
  if (v === null) return;
  if ((bGreaterThan && v < nGreaterThan) || (bLessThan && v > nLessThan)) {
    var m;
    if (bGreaterThan && bLessThan) m = "größer oder gleich " + nGreaterThan + " und kleiner oder gleich " + nLessThan;
    else if (bGreaterThan) m = "größer oder gleich " + nGreaterThan;
    else m = "kleiner oder gleich " + nLessThan;
    app.alert("Der Wert muss " + m + " sein (Feld [" + event.targetName + "]).");
    event.rc = false;
  }
}

function AFMergeChange(e) { return e.value; }
