// Differential tests: expressions and small programs run by our engine, by node and by mujs
// (each oracle started once for the whole table), and number conversions against node.
#include "pdf/script/tests/ScriptTestUtil.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <vector>

namespace {

// Dates are compared in one zone with both daylight-saving changes, for us and for node.
const bool kBerlin = qputenv("TZ", "Europe/Berlin");

constexpr bool kNodeOnly = true;

// An aggregate with a default for its second member, so most rows can be written as a code text in
// braces and are then compared with both oracles.
struct TRow {
  // UTF-8 script text whose last statement value, or thrown error, is the outcome. Line breaks are
  // allowed and needed by the Asi rows, because the rows reach the oracles as JSON strings and not
  // line by line.
  const char* Code;
  bool NodeOnly = false;  // later language forms, or where mujs itself is wrong
};

// A group of rows on one subject. The grouping exists for the test names and for the common flag;
// the oracles see one flat list.
struct TTopic {
  // Forms the test name together with the row's number, so it has to be letters and digits, and no
  // two topics may share it: the test finds its row again by that name.
  const char* Name;
  // The position in the list is part of the name. A row inserted in the middle renumbers the ones
  // behind it, while one added at the end leaves the existing names alone.
  std::vector<TRow> Rows;
  bool NodeOnly = false;  // the library: compared with node only
};

// Holds the table in a function-local static, which is built at the first call. It is therefore
// ready whenever OracleCases asks for it, independent of the order in which the file's globals are
// initialised.
const std::vector<TTopic>& Topics()
{
  // No row states an expected result; the oracles supply it, so rows with errors are as useful as
  // others: "1 2" has to be a SyntaxError everywhere. The date rows depend on the Berlin zone:
  // 2:30 on 31 March 2024 falls into the hour skipped in spring, and 27 October 2024 has an hour
  // twice. Rows with a random or current value reduce it to something stable, such as typeof
  // Date.now() or a range check on Math.random().
  static const std::vector<TTopic> topics = {
      {"Conversion",
       {{"'' + 1"}, {"'' + -0"}, {"'' + 0.1"}, {"'' + 1 / 3"}, {"'' + 1e21"}, {"'' + 1e-7"},
        {"'' + 123.456"}, {"'' + 2 ** 69", kNodeOnly}, {"'' + 100"}, {"'' + 1.5e-7"}, {"'' + 0.000001"},
        {"'' + -2.5"}, {"'' + 1e300 * 10"}, {"'' + 0 / 0"}, {"'' + 4.35"}, {"'' + 123456789012345680000", kNodeOnly},
        {"'' + 0.000001234"}, {"'' + 1.7976931348623157e308", kNodeOnly}, {"'' + 5e-324", kNodeOnly},
        {"'' + 2e-323", kNodeOnly}, {"'' + 9007199254740993"}, {"'' + 1e20"}, {"'' + -123456789"},
        {"+''"}, {"+'  42  '"}, {"+'0x1F'"}, {"+'0x'"}, {"+'1,5'"}, {"+'12px'"}, {"+'-Infinity'"},
        {"+'infinity'"}, {"+'1e3'"}, {"+'.5'"}, {"+'5.'"}, {"+'+.5e-2'"}, {"+'- 1'"}, {"+'1e'", kNodeOnly},
        {"+'.'"}, {"+'\\n 7 \\t'"}, {"+[]"}, {"+[7]"}, {"+['7']"}, {"+[1, 2]"}, {"+[[]]"}, {"+[null]"},
        {"+[undefined]"}, {"+[true]"}, {"+null"}, {"+undefined"}, {"+true"}, {"+false"}, {"+{}"},
        {"'' + [1, [2, 3]]"}, {"'' + [undefined, 1, null]"}, {"'' + []"}, {"'' + {}"}, {"!!''"},
        {"!!'0'"}, {"!!0"}, {"!!(0 / 0)"}, {"!!{}"}, {"!![]"}, {"!!-0"}, {"!!null"}, {"1 + '2'"},
        {"1 + 2 + '3'"}, {"[1, 2] + 1"}, {"true + 1"}, {"null + 1"}, {"undefined + 1"}, {"'a' + null"},
        {"({}) + 1"}, {"typeof null"}, {"typeof undefined"}, {"typeof function () {}"}, {"typeof []"},
        {"typeof 'x'"}, {"typeof 1"}, {"typeof true"}, {"typeof {}"}, {"typeof typeof 1"},
        {"'12' * '3'"}, {"'a' * 1"}, {"'10' / '4'"}, {"1 - '1'"}, {"'3' - - '3'"}, {"+'3' + +'3'"},
        {"0x10"}, {"0xff + 1"}, {"1.5e3"}, {".5"}, {"5."}, {"1e400"}, {"-1e400"}, {"9007199254740992 + 1"}}},
      {"Equality",
       {{"null == undefined"}, {"null == 0"}, {"null === null"}, {"undefined == 0"}, {"'1' == 1"},
        {"true == 1"}, {"true == '1'"}, {"[1] == 1"}, {"[1] == '1'"}, {"[] == false"}, {"[] == ''"},
        {"[0] == false"}, {"0 == ''"}, {"'0' == false"}, {"(0 / 0) == (0 / 0)"}, {"var n = 0 / 0; n != n"},
        {"'abc' == 'abc'"}, {"({}) == '[object Object]'"}, {"var a = {}; a == a"}, {"({}) == ({})"},
        {"-0 === 0"}, {"'1' === 1"}, {"null === undefined"}, {"[1, 2] == '1,2'"}, {"'' == 0"},
        {"' \\t' == 0"}, {"'1e3' == 1000"}, {"'0x10' == 16"}, {"false == 'false'"}, {"undefined == ''"},
        {"var o = {toString: function () { return '7' }}; o == 7"}, {"1 != '1'"}, {"1 !== '1'"},
        {"null == false"}, {"undefined == undefined"}, {"[null] == ''"}, {"[[]] == 0"}, {"'a' == 'A'"},
        {"var a = [1]; a == a"}, {"[1] === [1]"}}},
      {"Relational",
       {{"'10' < '9'"}, {"'10' < 9"}, {"null >= 0"}, {"undefined < 1"}, {"'a' < 'b'"}, {"'B' < 'a'"},
        {"'abc' < 'abd'"}, {"'ab' < 'abc'"}, {"[2] > 1"}, {"'' < 1"}, {"(0 / 0) <= 1"}, {"null <= undefined"},
        {"1 < 2 < 3"}, {"3 > 2 > 1"}, {"'\\u00e4' > 'z'"}, {"[10] < [9]"}, {"true > false"}, {"'2' > '12'"},
        {"null < 1"}, {"'a' >= 'a'"}, {"[1, 2] < [1, 3]"}, {"({}) < ({})"}, {"'x' < 1"}, {"-0 < 0"},
        {"-1e400 < 1"}}},
      {"Operators",
       {{"2 ** 10", kNodeOnly}, {"2 ** -1", kNodeOnly}, {"(-8) ** (1 / 3)", kNodeOnly}, {"2 * 3 ** 2", kNodeOnly},
        {"(-2) ** 2", kNodeOnly}, {"2 ** 3 ** 2", kNodeOnly}, {"7 / 2"}, {"-7 / 2"}, {"1 / 0"}, {"-1 / 0"},
        {"0 / 0"}, {"1 / -0"}, {"5 % 0"}, {"-5 % 3"}, {"7 % -3"}, {"5.5 % 2"}, {"'' + (-0 % 5)"},
        {"1e17 % 3"}, {"5 % (1 / 0)"}, {"(1 / 0) % 5"}, {"0.1 + 0.2", kNodeOnly}, {"0.1 * 3", kNodeOnly}, {"~~3.7"}, {"~~-3.7"},
        {"4294967296 | 0"}, {"2147483648 | 0"}, {"-1 >>> 0"}, {"1 << 31"}, {"1 << 32"}, {"-8 >> 1"},
        {"-8 >>> 28"}, {"5 & 3"}, {"5 | 3"}, {"5 ^ 3"}, {"~5"}, {"1e21 | 0"}, {"(0 / 0) | 0"},
        {"3000000000 >> 0"}, {"-3000000000 >>> 0"}, {"1 << -1"}, {"var x = 5; x += 2; x *= 3; x"},
        {"var x = 10; x -= 3; x /= 2; x"}, {"var x = 7; x %= 4; x <<= 3; x"},
        {"var x = -16; x >>= 2; x >>>= 28; x"}, {"var x = 5; x &= 3; x |= 8; x ^= 1; x"},
        {"var x = 2; x **= 10; x", kNodeOnly}, {"var s = 'a'; s += 1; s += null; s"}, {"var i = 5; i++ + ++i"},
        {"var i = 5; i-- - --i"}, {"var o = {a: 1}; o.a++; o.a"}, {"var a = [1]; a[0] += 2; a[0]"},
        {"var x; x++"}, {"var x = '5'; x++; x"}, {"var x = '5'; x += 1; x"}, {"!0"}, {"!'a'"}, {"-'5'"},
        {"-(-5)"}, {"void 0"}, {"typeof void 0"}, {"1, 2, 3"}, {"true ? 'y' : 'n'"}, {"0 ? 1 : 2"},
        {"null || 'd'"}, {"0 && 1"}, {"1 && 2"}, {"'' || 0 || 'x'"}, {"null ?? 5", kNodeOnly},
        {"0 ?? 5", kNodeOnly}, {"undefined ?? null ?? 3", kNodeOnly}, {"var a = {b: {c: 1}}; 'c' in a.b"},
        {"'length' in []"}, {"'0' in [5]"}, {"1 in [5]"}, {"delete ({}).x"}, {"var o = {x: 1}; delete o.x; 'x' in o"},
        {"var o = {x: 1}; delete o.x; o.x"}, {"var c = 0; var r = false && c++; c"},
        {"var c = 0; var r = true || c++; c"}, {"var a = 1; var b = a++ + a; b"}, {"var x = 1; x = x++ + 1; x"},
        {"function F() {} var o = new F(); o instanceof F"}, {"function F() {} ({}) instanceof F"},
        {"var x = 1; var y = (x = 5) + x; y"}, {"var a, b; a = b = 3; a + b"}, {"1 + - + + + - + 1"},
        {"'3' * '4' + '5'"}, {"true & 3"}, {"null | 8"}}},
      {"Asi",
       {{"var a = 1\nvar b = 2\na + b"}, {"var x = 1\nx\n++x\nx"}, {"function f() { return\n42 }\ntypeof f()"},
        {"var a = 5\nvar b = a\n(function () { return 1 })"}, {"var s = 'a'\n+ 'b'\ns"},
        {"var a = 1; var b = 2\n-1\nb"}, {"do ; while (false) 3", kNodeOnly}, {"var x = 1 /*\n*/ var y = 2; x + y", kNodeOnly},
        {"var x = 1 /* */ var y = 2"}, {"var a = [1, 2,\n3]; a.length"}, {"{ 1\n2 } 3"}, {"if (1) 5; else 6"},
        {"var f = function () { return 1 }\n(f); f"}, {"var i = 0\ni++\ni"}, {"var a = 1, b = 1\na\n--b\nb"},
        {"var x = 1\n\n\nx"}, {"var o = {a: 1}\no.a"}, {"var r = 0\nfor (var i = 0; i < 3; i++) r += i\nr"},
        {"var a = 1 b = 2"}, {"1 2"}, {"function f() { return /* c */ 7 } f()"},
        {"function f() { return /*\n*/ 7 } typeof f()", kNodeOnly}, {"var i = 2\nvar j = i\n++i\nj + i"}}},
      {"Hoisting",
       {{"typeof f; function f() {}"}, {"var r = typeof f; function f() {} r"}, {"x; var x = 1"},
        {"var r = typeof x; var x = 1; r"}, {"var r = f(); function f() { return 2 } r"},
        {"function f() { return g(); function g() { return 3 } } f()"}, {"function f() { x = 5; var x; return x } f()"},
        {"var x = 1; function f() { var r = x; var x = 2; return r } typeof f()"},
        {"function f() { return typeof inner; var inner = function () {} } f()"},
        {"function f() { return 1 } function f() { return 2 } f()"}, {"var f = 1; function f() {} typeof f"},
        {"function f(a) { var a; return a } f(3)"}, {"function f(a) { var a = 4; return a } f(3)"},
        {"function f() { return v; var v = 1 } typeof f()"}, {"var v = 'g'; function f() { if (false) { var v } return v } typeof f()"},
        {"function f() { return typeof g; function g() {} } f()"}, {"var n = 1; function f() { n = 2; return n; var n } f() + n"},
        {"function f(x) { function x() {} return typeof x } f(1)"}, {"function f(a, a) { return a } f(1, 2)"},
        {"var a = 1; var a; a"}}},
      {"Closures",
       {{"function mk() { var n = 0; return function () { return ++n } } var c = mk(); c(); c(); c()"},
        {"var fs = []; for (var i = 0; i < 3; i++) fs[i] = function () { return i }; fs[0]() + fs[2]()"},
        {"var fs = []; for (var i = 0; i < 3; i++) (function (j) { fs[j] = function () { return j } })(i); fs[0]() + fs[2]()"},
        {"function add(a) { return function (b) { return a + b } } add(2)(3)"},
        {"var o = {n: 1, inc: function () { this.n++; return this }}; o.inc().inc().n"},
        {"function f() { return this } typeof f()"}, {"var o = {f: function () { return this.v }, v: 7}; o.f()"},
        {"var o = {f: function () { return this.v }, v: 7}; var g = o.f; typeof g()"},
        {"function F(x) { this.x = x } F.prototype.get = function () { return this.x }; new F(4).get()"},
        {"function F() {} F.prototype.k = 1; var o = new F(); o.k"}, {"function F() {} var o = new F(); o.constructor === F"},
        {"function f(a, b) { return arguments.length } f(1, 2, 3)"}, {"function f() { return arguments[1] } f(1, 2)"},
        {"function f(a) { return a } typeof f()"}, {"var x = 1; function f() { var x = 2; return function () { return x } } f()()"},
        {"function counter() { var c = 0; return {inc: function () { return ++c }, get: function () { return c }} } var k = counter(); k.inc(); k.inc(); k.get()"},
        {"(function f(n) { return n ? n * f(n - 1) : 1 })(10)"}, {"function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2) } fib(15)"},
        {"var f = function () { return typeof f }; f()"}, {"function outer() { var a = 1; function inner() { return a } a = 5; return inner() } outer()"},
        {"var x = 'g'; function f() { return x } function g() { var x = 'l'; return f() } g()"},
        {"(x => x * 2)(21)", kNodeOnly}, {"var f = x => { return x + 1 }; f(1)", kNodeOnly},
        {"var add = a => b => a + b; add(1)(2)", kNodeOnly}, {"function f(a, b) {} f.length"}, {"function f() {} f.name", kNodeOnly},
        {"(function () {}).name", kNodeOnly}, {"function F() { this.a = 1; return {a: 2} } new F().a"},
        {"function F() { this.a = 1; return 5 } new F().a"}, {"function F() {} F.prototype = 3; typeof new F()"},
        {"var self = function (n) { return n ? self(n - 1) + 1 : 0 }; self(50)"},
        {"function a() { return b() } function b() { return 'b' } a()"}, {"var o = {}; o.m = function () { return this === o }; o.m()"},
        {"function f() { return typeof arguments } f()"},        {"var n = 0; function inc() { n++ } inc(); inc(); n"}, {"function g() { leak = 3 } g(); leak"},
        {"function F(v) { this.v = v } var a = new F(1), b = new F(2); a.v + b.v"},
        {"function Base() {} Base.prototype.hi = function () { return 'hi' }; function D() {} D.prototype = new Base(); new D().hi()"},
        {"function f() { var v = 1; { var v = 2 } return v } f()"}}},
      {"Exceptions",
       {{"try { throw 1 } catch (e) { e + 1 }"}, {"try { x.y } catch (e) { e.name }"}, {"try { null.x } catch (e) { e.name }"},
        {"try { undefined() } catch (e) { e.name }"}, {"try { throw {a: 5} } catch (e) { e.a }"},
        {"var r = ''; try { r += 'a'; throw 'x' } catch (e) { r += e } finally { r += 'f' } r"},
        {"function f() { try { return 'try' } finally { } } f()"},
        {"function f() { for (var i = 0; i < 5; i++) { try { if (i == 2) break } finally { } } return i } f()"},
        {"function f() { try { throw 1 } catch (e) { return 'c' + e } finally { } } f()"},
        {"var n = 0; function f() { try { return n } finally { n = 5 } } f() + n"},
        {"try { throw 1 } catch (e) { try { throw 2 } catch (e) { } e }"}, {"var e = 'outer'; try { throw 'inner' } catch (e) { } e"},
        {"try { 1 } finally { 2 }", kNodeOnly}, {"function f() { throw 'boom' } try { f() } catch (e) { 'caught ' + e }"},
        {"try { throw undefined } catch (e) { typeof e }"}, {"var o = {}; try { o.a.b } catch (e) { e.name }"},
        {"try { nosuch } catch (e) { e.name }"}, {"try { var x = 1 +; } catch (e) { e.name }"}, {"throw 5"}, {"throw 'msg'"},
        {"throw {name: 'Custom'}"}, {"throw null"}, {"try { throw 1 } catch { 2 }", kNodeOnly},
        {"function f() { try { return 1 } finally { return 2 } } f()"}, {"function f() { try { throw 1 } finally { return 2 } } f()"},
        {"var r = ''; for (var i = 0; i < 3; i++) { try { if (i == 1) continue; r += i } finally { r += 'f' } } r"},
        {"function f() { try { return 'a' } catch (e) { return 'b' } } f()"}, {"try { (void 0).x } catch (e) { e.name }"},
        {"try { 1 in 2 } catch (e) { e.name }"}, {"try { new 1 } catch (e) { e.name }"}, {"try { 'a'() } catch (e) { e.name }"},
        {"var f = 5; try { f() } catch (e) { e.name }"}, {"nosuch = 1; nosuch"}, {"var r = 0; try { r = 1 } catch (e) { r = 2 } r"},
        {"function thrower() { throw {code: 7} } function mid() { return thrower() } try { mid() } catch (e) { e.code }"},
        {"var t = 0; try { try { throw 'a' } finally { t++ } } catch (e) { t += e } t", kNodeOnly},
        {"try { throw [1, 2] } catch (e) { e.length }"}, {"var x; try { x = 1; throw 0; x = 2 } catch (e) { } x"}}},
      {"Loops",
       {{"var r = ''; for (var k in {a: 1, b: 2}) r += k; r"}, {"var r = 0; for (var k in [5, 6, 7]) r += +k; r"},
        {"var r = ''; for (var k in 'ab') r += k; r"}, {"var n = 0; for (var k in null) n++; n"}, {"var n = 0; for (var k in 5) n++; n"},
        {"var r = ''; var o = {x: 1}; for (var k in o) { o.y = 2; r += k } r"}, {"var a = [1, 2, 3]; var s = 0; for (var v of a) s += v; s", kNodeOnly},
        {"var r = ''; for (var c of 'hey') r += c + '.'; r", kNodeOnly},
        {"var a = [1, 2]; var r = ''; for (var v of a) { if (v == 1) a[1] = 9; r += v } r", kNodeOnly},
        {"var k; for (k in {p: 1}); k"}, {"var o = {}; for (o.k in {z: 1}); o.k"},
        {"var r = ''; for (var i = 0; i < 5; i++) { if (i == 1) continue; if (i == 3) break; r += i } r"},
        {"var i = 0; while (i < 10) i += 3; i"}, {"var i = 0; do { i++ } while (i < 5); i"}, {"var i = 10; do i++; while (false); i"},
        {"var r = ''; for (var k in {a: 1, b: 2, c: 3}) { if (k == 'b') continue; r += k } r"}, {"var n = 0; for (var k in []) n++; n"},
        {"for (var i = 0, j = 10; i < j; i += 3, j -= 3); i + ',' + j"}, {"var r = ''; for (var k in {b: 1, a: 2}) r += k; r", kNodeOnly},
        {"var s = 0; for (var i = 0; i < 100; i++) s += i; s"}, {"var n = 0; while (true) { if (++n > 4) break } n"},
        {"var i = 0; for (;;) { if (i++ > 3) break } i"}, {"var r = []; for (var i = 0; i < 3; i++) r[i] = i * i; '' + r"},
        {"var c = 0; for (var i = 0; i < 3; i++) for (var j = 0; j < 3; j++) { if (j == 1) break; c++ } c"},
        {"var c = 0; for (var i = 0; i < 3; i++) for (var j = 0; j < 3; j++) { if (j == 1) continue; c++ } c"},
        {"var t = 0; for (var k in {a: 1}) for (var m in [1, 2]) t++; t"}, {"for (var i = 0; i < 3; i++) i"},
        {"var i = 0; while (i < 3) { i++; i * 10 }"}, {"var x = 0; do x += 2; while (x < 7) x", kNodeOnly},
                      {"function f() { for (var i = 0; i < 10; i++) if (i == 4) return i } f()"},
        {"function f() { var i = 0; while (true) { if (i == 3) return 'r' + i; i++ } } f()"}}},
      {"Switch",
       {{"switch (2) { case 1: 'a'; break; case 2: 'b'; break; default: 'c' }"},
        {"var r = ''; switch ('x') { case 'y': r = 'y'; break; default: r = 'd' } r"},
        {"var r = ''; switch (1) { case 1: r += 1; case 2: r += 2; break; case 3: r += 3 } r"},
        {"var r = ''; switch (5) { default: r += 'd'; case 1: r += 1 } r"},
        {"var r = ''; switch (1) { case '1': r = 's'; break; default: r = 'd' } r"},
        {"function f(x) { switch (x) { case 1: return 'one'; default: return 'other' } } f(1) + f(2)"},
        {"var c = 0; function t() { c++; return 2 } switch (1) { case 1: break; case t(): } c"},
        {"var c = 0; function t() { c++; return 2 } switch (3) { case t(): break; case 3: } c"},
        {"var r = 0; for (var i = 0; i < 4; i++) { switch (i) { case 1: continue; case 2: break } r += i } r"},
        {"var r = ''; switch (null) { case undefined: r = 'u'; break; case null: r = 'n' } r"},
        {"var x = 0 / 0; var r = 'none'; switch (x) { case x: r = 'same' } r"}, {"switch (1) {}"},
        {"var r = ''; switch ('b') { case 'a': r += 'a'; default: r += 'd'; case 'c': r += 'c' } r"}}},
      {"Strings",
       {{"'abc'.length"}, {"'abc'[1]"}, {"typeof 'abc'[5]"}, {"'a\\nb'.length"}, {"'\\x41\\u0042'"}, {"'it\\'s'"},
        {"\"q\\\"\""}, {"'\\t'.length"}, {"'tab\\\\'"}, {"'\\u00e4' == '\xc3\xa4'"}, {"'a' + 'b' + 1 + 2"}, {"1 + 2 + 'a' + 1 + 2"},
        {"'\\0'.length"}, {"'line\\\ncont'"}, {"'x'.length + ''.length"}, {"'\xf0\x9f\x98\x80'.length", kNodeOnly}, {"'\\q'"},
        {"'a\\\r\nb'"}, {"'\\b\\f\\v'.length"}, {"'abc'['length']"}, {"var s = 'hi'; s.x = 1; typeof s.x"},
        {"var s = ''; for (var i = 0; i < 5; i++) s += i; s"}, {"'\\u0041\\u00DF'"}, {"'A' < 'a'"}, {"'\\x7a'"},
        {"'\"' + \"'\""}, {"'abc'[0] + 'abc'[2]"}, {"'\xc3\xa4\xc3\xb6\xc3\xbc'.length"}}},
      {"Objects",
       {{"var o = {a: 1, 'b c': 2, 3: 'x'}; o['b c'] + o[3]"}, {"var o = {}; o.x = 1; o['y'] = 2; o.x + o.y"},
        {"var a = [1, 2, 3]; a.length"}, {"var a = [1, , 3]; a.length + ':' + a"}, {"var a = [1, 2,]; a.length"},
        {"var a = []; a[2] = 'c'; a.length"}, {"var a = [1, 2, 3]; a.length = 1; '' + a"}, {"var a = [[1, 2], [3]]; a[0][1] + a[1][0]"},
        {"var o = {a: {b: {c: 'deep'}}}; o.a.b.c"}, {"var o = {x: 1}; o.x = undefined; 'x' in o"},
        {"var k = 'dyn'; var o = {}; o[k + 1] = 5; o.dyn1"}, {"var o = {if: 1, var: 2}; o.if + o.var"},
        {"var x = 3; var o = {x}; o.x", kNodeOnly}, {"[1, 2] + [3]"}, {"typeof ({}).x"}, {"var a = [3]; a['0']"},
        {"var o = {1.5: 'a'}; o['1.5']"}, {"var o = {0x10: 'h'}; o[16]"}, {"({a: 1}).a"}, {"var o = {a: 1, a: 2}; o.a"},
        {"[] + []"}, {"[1] + [2]"}, {"var a = [1, 2]; a[5] = 6; a.length + ':' + a"}, {"var a = [1, 2, 3]; a.length = 0; a.length + ':' + a"},
        {"var o = {}; o[1] = 'one'; o['1']"}, {"var o = {}; o[{}] = 'obj'; o['[object Object]']"},
        {"var a = []; a['2'] = 1; a.length"}, {"var a = [1, 2]; a.length = 4; a.length + ':' + a"},
        {"var o = {toString: function () { return 'T' }}; o + '!'"}, {"var o = {toString: function () { return 'k' }}; var m = {}; m[o] = 1; m.k"},
        {"var o = {n: 1}; var p = o; p.n = 2; o.n"}, {"var a = [1, [2, [3, [4]]]]; '' + a"}, {"var a = [1, 2, 3]; a[1] = undefined; '' + a"},
        {"var o = {a: 1}; 'toString' in o === ('toString' in {})"}, {"var a = [0]; a[a.length] = 1; a[a.length] = 2; '' + a"},
        {"var o = {}; o.o = o; o.o.o.o === o"}, {"var a = ['x']; a.foo = 'bar'; a.length + a.foo"},
        {"var o = {'': 'empty'}; o['']"}, {"var o = {length: 3}; o.length"}, {"var a = [1, 2, 3]; delete a.length; a.length"}}},

      {"LibObject",
       {{"Object.keys({a: 1, b: 2}).join()"}, {"Object.keys([5, 6]).join()"}, {"({}).hasOwnProperty('x')"}, {"({x: 1}).hasOwnProperty('x')"}, {"[1].hasOwnProperty('0')"},
        {"[1].hasOwnProperty('length')"}, {"Object.prototype.toString.call([])"}, {"var o = {}; Object(o) === o"},
        {"typeof Object()"}, {"({a: 1}).valueOf().a"}, {"({}).toString()"}, {"({}).hasOwnProperty('toString')"},
        {"function F() {} var o = new F(); o.hasOwnProperty('constructor')"}},
       true},
      {"LibFunction",
       {{"function f(a, b) { return this.x + a + b } f.call({x: 1}, 2, 3)"},
        {"function f(a, b) { return this.x + a + b } f.apply({x: 1}, [2, 3])"}, {"Math.max.apply(null, [1, 5, 3])"},
        {"function f() { return arguments.length } f.apply(null)"}, {"try { (5).call() } catch (e) { e.name }"}},
       true},
      {"LibArray",
       {{"[3, 20, 100].sort().join()"}, {"[3, 20, 100].sort(function (a, b) { return a - b }).join()"},
        {"var a = [2, 1, 2, 1]; var tag = [{v: 2, t: 'a'}, {v: 1, t: 'b'}, {v: 2, t: 'c'}, {v: 1, t: 'd'}]; tag.sort(function (x, y) { return x.v - y.v }).map(function (x) { return x.t }).join('')"},
        {"[1, null, undefined, 2].join()"}, {"[1, null, undefined, 2].join(undefined)"}, {"[1, 2].join(null)"},
        {"Array(3).length"}, {"Array('3').join()"}, {"Array(1, 2).join()"}, {"new Array(0).length"}, {"Array().length"},
        {"[1, 2, 3].slice(-2).join()"}, {"[1, 2, 3].slice(2, 1).length"}, {"var a = [1, 2, 3]; var r = a.splice(1); r.join() + '|' + a.join()"},
        {"var a = [1, 2, 3]; var r = a.splice(0, 1, 'a', 'b'); r.join() + '|' + a.join()"},
        {"var a = [1, 2, 3]; var r = a.splice(-1, 5); r.join() + '|' + a.join()"}, {"var a = [1, 2]; a.unshift(8, 9) + '|' + a.join()"}, {"[0 / 0].indexOf(0 / 0)"}, {"[1, '1'].indexOf('1')"},
        {"[1, 2].indexOf(1, 5)"}, {"[1, 2, 1].indexOf(1, -1)"}, {"[1, 2, 1].indexOf(1, -9)"},
        {"try { [].reduce(function (a, b) { return a + b }) } catch (e) { e.name }"}, {"[].reduce(function () { return 9 }, 0)"},
        {"[1, 2, 3].reduce(function (a, b) { return a + b })"}, {"[1, 2, 3].reduce(function (a, b) { return a + b }, 10)"},
        {"[1, 2, 3].reduce(function (a, b, i) { return a + i }, '')"}, {"[1, 2, 3].map(function (x) { return x * 2 }).join()"},
        {"[1, 2, 3, 4].filter(function (x) { return x % 2 }).join()"}, {"var s = 0; [1, 2, 3].forEach(function (x, i) { s += x * i }); s"},
        {"var o = {k: 3}; var s = 0; [1, 2].forEach(function (x) { s += x * this.k }, o); s"}, {"var a = [1, 2]; a.push(3, 4) + ':' + a.join()"},
        {"var a = [1, 2]; a.pop() + ':' + a.length"}, {"typeof [].pop()"}, {"var a = [1, 2]; a.shift() + ':' + a.join()"},
        {"typeof [].shift()"}, {"[1, [2, 3]].concat(4, [5, [6]]).length"}, {"[1, 2, 3].reverse().join()"}, {"Array.isArray([])"},
        {"Array.isArray({})"}, {"[1, 2, 3].toString()"}, {"['b', 'a', 'C'].sort().join()"}, {"[10, 9, 1].sort().join()"},
        {"[1, 2, 3].map(function (x, i, arr) { return arr.length }).join()"}, {"[3, 1, 2].sort(function (a, b) { return b - a }).join()"},
        {"var a = [1, 2, 3]; a.slice().join()"}, {"[1, 2, 3].slice(1).join()"}, {"[1, 2, 3].slice(-5, 2).join()"},
        {"var a = [1, 2, 3]; a.reverse() === a"}, {"var a = [2, 1]; a.sort() === a"}, {"[[1, 2], [3]].join(';')"},
        {"var calls = 0; [5, 1, 4].sort(function (a, b) { calls++; return a - b }); calls > 0"},
        {"[1, 2, 3].filter(function () { return false }).length"}, {"[].concat().length"}, {"['x'].concat([]).join()"}},
       true},
      {"LibNumber",
       {{"(1.005).toFixed(2)"}, {"(0.125).toFixed(2)"}, {"(2.5).toFixed(0)"}, {"(-2.5).toFixed(0)"}, {"(1234.5678).toFixed(2)"}, {"(1).toFixed(20)"}, {"(1e21).toFixed(2)"}, {"(0).toFixed(2)"}, {"(-1.5).toFixed(0)"},
        {"(0.5).toFixed(0)"}, {"(1.45).toFixed(1)"}, {"(8.345).toFixed(2)"}, {"(123.456).toFixed(10)"}, {"(1e-10).toFixed(5)"},
        {"(999.995).toFixed(2)"}, {"(0.000001).toFixed(7)"}, {"(5e-324).toFixed(2)"}, {"(1.7976931348623157e308).toFixed(1)"},
        {"(123456789.987654321).toFixed(3)"}, {"(-0).toFixed(1)"}, {"(0.045).toFixed(2)"}, {"(10.235).toFixed(2)"},
        {"(255).toString(16)"}, {"(-255).toString(16)"}, {"(0).toString(2)"}, {"(35).toString(36)"}, {"(12345678).toString(36)"},
        {"(255).toString()"}, {"(255).toString(10)"}, {"(0 / 0).toString(2)"}, {"try { (5).toString(1) } catch (e) { e.name }"},
        {"try { (5).toString(0) } catch (e) { e.name }"}, {"try { (5).toString(37) } catch (e) { e.name }"}, {"(1.5).valueOf()"},
        {"(9007199254740991).toString(2)"}, {"Number()"}, {"Number('  12 ')"}, {"Number('x')"}, {"Number(null)"}, {"Number([5])"},
        {"new Number(5) + 1"}, {"Number.MAX_VALUE"}, {"Number.MIN_VALUE"}, {"Number.NaN"}, {"Number.POSITIVE_INFINITY"},
        {"Number.NEGATIVE_INFINITY"}, {"Boolean('false')"}, {"Boolean(0)"}, {"Boolean()"}, {"Boolean({})"}, {"(true).toString()"},
        {"(false).toString()"}, {"(3.5).toFixed()"}},
       true},
      {"LibGlobals",
       {{"parseInt(' -0x1A')"}, {"parseInt('0x')"}, {"parseInt('12abc')"}, {"parseInt('ff', 16)"}, {"parseInt('1e3')"},
        {"parseInt('')"}, {"parseInt('08')"}, {"parseInt('z', 36)"}, {"parseInt('10', 2)"}, {"parseInt('  +42  ')"},
        {"parseInt('-0')"}, {"parseInt('123', 5)"}, {"parseInt('9', 8)"}, {"parseInt('0x10', 10)"}, {"parseInt('11', 37)"},
        {"parseInt('11', 1)"}, {"parseInt('0x1f', 16)"}, {"parseInt(12.9)"}, {"parseInt('-')"}, {"parseInt(null, 36)"},
        {"parseFloat(' 3.5kg')"}, {"parseFloat('.5')"}, {"parseFloat('1e3x')"}, {"parseFloat('Infinity')"}, {"parseFloat('-.5e-1')"},
        {"parseFloat('abc')"}, {"parseFloat('1.2.3')"}, {"parseFloat('1e')"}, {"parseFloat('-0')"}, {"parseFloat('5.')"},
        {"parseFloat('+1.5e+2')"}, {"parseFloat('.')"}, {"parseFloat('1e400')"}, {"isNaN('abc')"}, {"isNaN('12')"},
        {"isNaN()"}, {"isFinite()"}, {"isFinite('12')"}, {"isFinite(1 / 0)"}, {"escape('a b')"}, {"escape('\\u00e4')"},
        {"escape('\\u20ac')"}, {"escape('@*_+-./')"}, {"escape('~!?=&')"}, {"escape('\\n')"}, {"NaN"}, {"Infinity"},
        {"typeof undefined"}, {"-Infinity"}},
       true},
      {"LibMath",
       {{"Math.round(-2.5)"}, {"Math.round(2.5)"}, {"Math.round(-0.6)"}, {"Math.round(1 / 0)"}, {"Math.floor(3000000000.7)"},
        {"Math.floor(-3000000000.5)"}, {"Math.ceil(-0.5)"}, {"Math.ceil(1.2)"}, {"Math.floor(-0.5)"}, {"Math.min()"},
        {"Math.max()"}, {"Math.max(1, 'x')"}, {"Math.pow(0, -1)"}, {"Math.pow(-8, 1 / 3)"}, {"Math.log(0)"}, {"Math.log(-1)"},
        {"Math.log(Math.E)"}, {"Math.abs(-3)"}, {"Math.abs('x')"}, {"Math.sqrt(-1)"}, {"Math.sqrt(16)"}, {"Math.sqrt(2)"},
        {"Math.exp(0)"}, {"Math.exp(1)"}, {"Math.sin(0)"}, {"Math.cos(0)"}, {"Math.atan(1) * 4"}, {"Math.PI"}, {"Math.E"},
        {"Math.LN2"}, {"Math.LN10"}, {"Math.SQRT2"}, {"Math.pow(2, 10)"}, {"Math.pow(2, 0.5)"}, {"Math.pow(2, -2)"},
        {"Math.pow(0 / 0, 0)"}, {"Math.pow(1, 1 / 0)"}, {"Math.pow(-2, 3)"}, {"Math.pow(10, 21)"}, {"Math.pow(2, 2147483647)"},
        {"Math.pow(0.5, 2147483647)"}, {"Math.min(1, -0)"}, {"Math.max(3, 1, 2)"}, {"Math.min(3, 1, 2)"},
        {"var r = Math.random(); r >= 0 && r < 1"}, {"Math.tan(0)"}, {"Math.max(-0, 0)"}, {"2 ** 0.5 === Math.pow(2, 0.5)"},
        {"Math.floor('7.9')"}},
       true},
      {"LibErrors",
       {{"'' + new TypeError('x')"}, {"new RangeError('r').name"}, {"new SyntaxError('s').name"},
        {"new ReferenceError('f').name"}, {"Error('m').message"}, {"(new Error('e')).toString()"},
        {"try { throw new Error('boom') } catch (e) { e.message }"}, {"var e = new TypeError('t'); e.name + ':' + e.message"},
        {"try { null.x } catch (e) { e.name + ',' + typeof e.message }"},
        {"Error.prototype.name"}, {"new Error('x') instanceof Error"}, {"typeof Error"}, {"throw new RangeError('r')"}},
       true},
      {"LibJson",
       {{"JSON.stringify([1, 'x', null, true])"}, {"JSON.stringify({a: [1, {b: 2}], c: 'x'})"}, {"JSON.stringify('q\"\\\\')"},
        {"JSON.stringify([])"}, {"JSON.stringify({})"}, {"JSON.stringify(-0)"}, {"JSON.stringify(1e21)"},
        {"JSON.stringify([undefined])"}, {"JSON.stringify({k: null})"}, {"JSON.stringify('a\\nb\\rc')"}, {"JSON.stringify(true)"},
        {"JSON.stringify({'a b': 1})"}, {"JSON.stringify([[[]]])"}, {"JSON.stringify([0.1, -5])"}},
       true},

      {"LibDate",
       {{"var d = new Date(2024, 1, 30); d.getMonth() + '/' + d.getDate()"}, {"new Date(2024, 12, 1).getFullYear()"},
        {"new Date(2024, 0, 0).getDate()"}, {"new Date(2024, 0, 7).getDay()"}, {"new Date(2024, 5, 1).getYear()"},
        {"new Date(2024, 11, 24).getMonth()"}, {"new Date(2024, 0, 15).getTimezoneOffset()"},
        {"new Date(2024, 6, 15).getTimezoneOffset()"}, {"new Date('01/05/2024').getTime()"}, {"new Date('1/5/2024 14:03').getHours()"},
        {"new Date('01/05/2024 2:03:09 PM').getHours()"}, {"new Date('12/31/2024 12:00 AM').getHours()"},
        {"new Date(0).getHours()"}, {"new Date(0).getTime()"}, {"new Date(-1500).getSeconds()"}, {"new Date(-1500).getMilliseconds()"},
        {"new Date(2024, 2, 31, 2, 30).getHours()"}, {"var d = new Date(2024, 2, 30, 12); d.setDate(31); d.getHours()"},
        {"var d = new Date(2024, 2, 31, 1, 30); d.setHours(2); d.getHours()"},
        {"var d = new Date(2024, 9, 27, 12); d.setDate(28); d.getHours() + ':' + d.getTimezoneOffset()"},
        {"var d = new Date(2024, 2, 30, 12); d.setDate(31); d.getTimezoneOffset()"},
        {"var d = new Date(2024, 2, 15); d.setDate(0); d.getDate()"}, {"var d = new Date(2024, 2, 15); d.setDate(32); d.getMonth() + '/' + d.getDate()"},
        {"var d = new Date(2024, 0, 1, 10, 30, 15); d.setHours(25); d.getDate() + ' ' + d.getHours() + ':' + d.getMinutes() + ':' + d.getSeconds()"},
        {"var d = new Date(2024, 0, 1, 10, 30, 15); d.setMinutes(-1); d.getHours() + ':' + d.getMinutes() + ':' + d.getSeconds()"},
        {"var d = new Date(2024, 0, 1, 10, 30); d.setHours(8, 5); d.getHours() + ':' + d.getMinutes()"},
        {"var d = new Date(2024, 0, 1); d.setFullYear(2030); d.getFullYear() + '-' + d.getMonth()"},
        {"var d = new Date(2024, 4, 10); d.setMonth(10); d.getMonth() + '/' + d.getDate()"},
        {"var d = new Date(0); d.setTime(86400000); d.getDate()"}, {"var d = new Date(0); d.setTime(5) + d.getTime()"},
        {"new Date(1 / 0).getTime()"}, {"isNaN(new Date('x').getTime())"}, {"new Date(new Date(5)).getTime()"},
        {"typeof Date()"}, {"typeof new Date()"}, {"try { Date.prototype.getTime.call({}) } catch (e) { e.name }"},
        {"new Date(2024, 0, 1) - new Date(2023, 0, 1)"}, {"new Date(2024, 0, 1) < new Date(2024, 0, 2)"},
        {"new Date(2024, 5, 15, 13, 45).getMinutes()"},
        {"var d = new Date(2024, 9, 27, 1, 0); d.setHours(3); (d.getTime() - new Date(2024, 9, 27, 1, 0).getTime()) / 3600000"},
        {"new Date(2024, 13, 45, 30, 70, 80).getTime()"}, {"new Date(2024, -1, 1).getMonth()"}, {"new Date(2024, 0, 1).valueOf()"},
        {"var d = new Date(2024, 2, 31, 3, 0); d.getTimezoneOffset()"}, {"var d = new Date(2024, 9, 27, 3, 0); d.getTimezoneOffset()"},
        {"typeof Date.now()"}, {"new Date(2024, 0, 1) == new Date(2024, 0, 1).getTime()"}, {"new Date(2024, 0, 1) + 0 === new Date(2024, 0, 1).toString() + 0"},
        {"var d = new Date(0 / 0); d.getFullYear()"}, {"var d = new Date(0 / 0); d.setHours(1)"}},
       true},

      {"LibString",
       {{"String()"}, {"String(12)"}, {"String(null)"}, {"String.fromCharCode(65, 65601)"}, {"String.fromCharCode()"},
        {"'abc'.charAt(1)"}, {"'abc'.charAt(5)"}, {"'abc'.charAt(-1)"}, {"'abc'.charCodeAt(0)"}, {"'abc'.charCodeAt(9)"},
        {"'abcb'.indexOf('b')"}, {"'abcb'.indexOf('b', 2)"}, {"'abc'.indexOf('x')"}, {"'abc'.indexOf('c', 3)"},
        {"'abcabc'.lastIndexOf('bc')"}, {"'abc'.lastIndexOf('')"}, {"'abc'.lastIndexOf('abcd')"}, {"'abcdef'.substr(-2)"},
        {"'abcdef'.substr(1, 3)"}, {"'abcdef'.substr(9)"}, {"'abcdef'.substr(2, -1)"}, {"'abcdef'.substring(4, 1)"},
        {"'abcdef'.substring(-3, 2)"}, {"'abcdef'.slice(-3, -1)"}, {"'abcdef'.slice(2)"}, {"'abcdef'.slice(4, 2)"},
        {"'stra\\u00dfe'.toUpperCase()"}, {"'\\u00c4\\u00d6\\u00dc'.toLowerCase()"}, {"'  x\\t\\n '.trim()"},
        {"'a'.concat(1, null, [2, 3])"}, {"'a,b,,c,'.split(',').join('|')"}, {"'a,b,,c,'.split(',').length"},
        {"''.split().length"}, {"'abc'.split('').join('|')"}, {"'a1b2c'.split(/(\\d)/).join('|')"}, {"'a b  c'.split(' ').length"},
        {"'abcb'.replace('b', '[$&]')"}, {"'abc'.replace('b', '$1')"}, {"'a1b2'.replace(/(\\w)(\\d)/g, '$2$1')"},
        {"'a1b2'.replace(/(\\w)(\\d)/, '$2$1')"}, {"'abc'.search('')"}, {"'aXa'.match(/a/g).length"}, {"'abc'.match(/z/g)"},
        {"'x12y'.match(/(\\d)(\\d)/).join('|')"}, {"'x12y'.match(/(\\d)(\\d)/).index"}, {"'x12y'.match(/\\d/).input"},
        {"'abc'.search(/c/)"}, {"'abc'.search('z')"}, {"'Hello'.replace(/l/g, function (m, i) { return i })"},
        {"'a-b'.replace(/(\\w)-(\\w)/, function (m, a, b, i, s) { return b + a + i + s })"}, {"'aaa'.replace(/a/g, '$$')"},
        {"'abc'.replace(/b/, \"$`|$'\")"}, {"'abc'.replace(/x*/g, '-')"}, {"'John Smith'.replace(/(\\w+)\\s(\\w+)/, '$2, $1')"},
        {"'aBc'.replace(/b/i, 'X')"}, {"'a\\nb'.replace(/^b/m, 'X')"}, {"'abc'.replace(/B/, 'X')"}, {"'a.b.c'.split('.').length"},
        {"'1,2;3'.split(/[,;]/).join('+')"},
        {"var r = /a/g; var s = 'aXa'; var a = r.exec(s); var b = r.exec(s); var c = r.exec(s); a.index + ',' + b.index + ',' + c + ',' + r.lastIndex"},
        {"/(a)|(b)/.exec('b').join('|')"}, {"/\\d+/.test('ab12')"}, {"/^\\d+$/.test('ab12')"}, {"new RegExp('a+', 'g').source"},
        {"new RegExp('a+', 'g').global"}, {"new RegExp('a+', 'gi').test('xAA')"}, {"/a/.exec('b')"}, {"'\\u00df'.toUpperCase()"},
        {"'Mo 01.02.2024'.match(/(\\d\\d)\\.(\\d\\d)\\.(\\d{4})/).slice(1).join('-')"},
        {"'a b'.replace(/\\s/g, '_')"}, {"'12.50 EUR'.replace(/[^0-9.]/g, '')"}, {"'x'.replace(/x/, 'a$&b')"},
        {"String(new Date(0).getTime())"}, {"'abc'.toString()"},
        {"'%' + 'abc'.valueOf()"}, {"'a'.concat()"}, {"'abc'.substring()"}, {"'abc'.slice()"}, {"'abc'.substr()"}},
       true},
  };
  // A reference to the static table, valid until the program ends, so callers may keep pointers
  // into it.
  return topics;
}

// One row of the flattened table, as the parameter of one test. It owns its texts, so it does not
// depend on the table it was made from.
struct TOracleCase {
  // The topic and a three-digit number, such as Conversion001.
  std::string Name;
  QString Code;
  // The flag of the row or of its topic, whichever is set.
  bool NodeOnly;
};

// Flattens the topics in table order. The list is rebuilt for the test parameters, for each oracle
// run and inside each test, and these agree only because the order is the same every time: the
// position of a case here is the position of its outcome in the oracle's output.
std::vector<TOracleCase> OracleCases()
{
  std::vector<TOracleCase> cases;
  for (const TTopic& topic : Topics()) {
    // Counts within the topic, so that a new row in one topic leaves the names in the others
    // unchanged.
    int n = 0;
    for (const TRow& row : topic.Rows) {
      char name[64];
      // The number is raised before it is printed, so names start at 001, and the zeros keep them
      // in table order when sorted. snprintf cuts a name that would exceed the buffer instead of
      // writing past it.
      std::snprintf(name, sizeof name, "%s%03d", topic.Name, ++n);
      // Either flag is enough: a library topic takes all its rows away from mujs, while a single
      // row can opt out within a topic that is otherwise compared with both.
      cases.push_back({name, QString::fromUtf8(row.Code), row.NodeOnly || topic.NodeOnly});
    }
  }
  return cases;
}

// One program for both oracles: each row evaluated in its own function scope, the outcome
// printed as a JSON string line in the form FvScriptOutcome uses.
QByteArray OracleProgram(const QStringList& ARows)
{
  // Goes through QJsonArray for the escaping: quotes, backslashes and line breaks in a row come
  // out as a valid JavaScript string literal without any quoting rules here.
  QJsonArray rows;
  for (const QString& r : ARows) rows.append(r);
  // JSON text is used directly as the initialiser of a script array, so neither oracle has to read
  // a second file or parse anything.
  QByteArray js = "var fvRows = " + QJsonDocument(rows).toJson(QJsonDocument::Compact) + ";\n";
  // mujs offers print, node console.log. A direct eval inside a function gives the value of the
  // last statement and keeps a row's var and function declarations local. An assignment to an
  // undeclared name still makes a global that later rows see, so the row that expects nosuch to be
  // unknown must stand before the one that assigns it. String() stands inside the try, so a
  // failing conversion is an outcome too. Errors are reduced to their name, as messages differ
  // between engines. JSON output keeps each outcome on one line.
  js += R"(var fvPrint = typeof print === 'function' ? print : console.log;
for (var fvI = 0; fvI < fvRows.length; fvI++) {
  var fvOut;
  try {
    var fvV = (function (fvSrc) { return eval(fvSrc); })(fvRows[fvI]);
    fvOut = typeof fvV + ':' + String(fvV);
  } catch (e) {
    fvOut = 'throw:' + (e !== null && typeof e === 'object' && e.name !== undefined ? e.name : String(e));
  }
  fvPrint(JSON.stringify(fvOut));
}
)";
  // The program prints exactly one line per row, also for rows that throw or do not parse, because
  // eval reports a syntax error as an exception. The callers rely on that count.
  return js;
}

// The outcomes of the rows by one oracle, run once per test program; empty when the tool is
// missing or failed (the message says why).
const QStringList& OracleOutcomes(const char* ATool, QString& AWhy)
{
  // One entry per tool, holding its outcomes and the reason for a failure. A std::map does not
  // move its entries when others are added, so the references returned below remain valid while
  // the second oracle is run.
  static std::map<std::string, std::pair<QStringList, QString>> cache;
  auto it = cache.find(ATool);
  // A failure is stored like a success. Without that, each of the many tests would start a broken
  // or absent tool again.
  if (it == cache.end()) {
    QStringList codes;
    // All rows go to both tools, the node-only ones included. mujs may fail on those, but each
    // still takes up a line, so one index serves for both lists.
    for (const TOracleCase& c : OracleCases()) codes.append(c.Code);
    QStringList outcomes;
    QString why;
    if (!FvTestToolOnPath(QString::fromLatin1(ATool))) {
      // A fixed word, not a message: the test compares with it to tell an absent tool from one
      // that ran and failed.
      why = QStringLiteral("missing");
    } else {
      const QString file = FvTestTempDir() + QStringLiteral("/oracle-rows.js");
      // Both tools use the same file name. The second writes the same program again, so it makes
      // no difference which comes first.
      FvTestWriteFile(file, OracleProgram(codes));
      const TFvToolResult r = FvTestRunTool(QString::fromLatin1(ATool), {file});
      // Standard output is read in either case; whether it is complete is decided by the number of
      // lines below and not by the exit code.
      for (const QByteArray& line : r.Stdout.split('\n')) {
        // Drops the piece after the last line break. A real outcome cannot be lost this way, since
        // as JSON it has at least its two quotes.
        if (line.isEmpty()) continue;
        // QJsonDocument takes an array or an object at the top level, so the single string is
        // wrapped in brackets and taken out again. A line that is not JSON yields an empty text
        // and still holds its place.
        outcomes.append(QJsonDocument::fromJson("[" + line + "]").array().at(0).toString());
      }
      // One line too few or too many would pair every later row with the wrong outcome, so a
      // different count discards the run as a whole. The message has the exit code and the first
      // 400 bytes of the error output, enough to show where the tool stopped.
      if (outcomes.size() != codes.size())
        why = QStringLiteral("ran with exit code %1: %2").arg(r.ExitCode).arg(QString::fromUtf8(r.Stderr.left(400)));
    }
    // emplace returns the iterator of the new entry first, so the lines below work the same for a
    // fresh and for a cached result.
    it = cache.emplace(ATool, std::make_pair(outcomes, why)).first;
  }
  // Empty after a good run. It has to be looked at before the list is used, as the list may be
  // short or empty.
  AWhy = it->second.second;
  return it->second.first;
}

// An empty fixture: what the tests share is the cache in OracleOutcomes.
class ScriptOracleTest : public testing::TestWithParam<TOracleCase> {};

// Evaluates one row with our engine and compares it with the stored outcomes of the oracles. The
// first test to ask for a tool pays for its run over the whole table; the others in the same
// process read from the cache.
TEST_P(ScriptOracleTest, SameAsNodeAndMujs)
{
  const std::vector<TOracleCase> all = OracleCases();
  // Looks up the row's position by name, as the parameter does not carry it. With two equal names
  // the first would win, and the second test would be compared with the wrong line. The name is
  // sure to be found, since the parameters come from the same function.
  size_t index = 0;
  while (index < all.size() && all[index].Name != GetParam().Name) ++index;
  // Type and text, with an error reduced to its name, the same form the oracle program prints: ''
  // + 1 gives "string:1".
  const QString ours = FvScriptOutcome(GetParam().Code);
  // node comes first, so a difference from it is reported even when mujs is not installed.
  for (const char* tool : {"node", "mujs"}) {
    // Skipped before OracleOutcomes is called, so a run restricted to node-only rows never starts
    // mujs.
    if (GetParam().NodeOnly && std::strcmp(tool, "mujs") == 0) continue;
    QString why;
    const QStringList& outcomes = OracleOutcomes(tool, why);
    if (why == QLatin1String("missing")) FV_TEST_MISSING(tool << " missing");
    // Ends the test, since indexing into the list of an incomplete run could go past its end.
    ASSERT_TRUE(why.isEmpty()) << tool << " " << why.toStdString();
    // EXPECT, not ASSERT: after a difference from node the row is still compared with mujs, which
    // tells whether the oracles themselves agree.
    EXPECT_EQ(ours.toStdString(), outcomes.at(qsizetype(index)).toStdString())
        << tool << " on: " << GetParam().Code.toStdString();
  }
}

// Names each test after topic and number. The script itself could not serve as a name because of
// its punctuation and is shown in the failure message instead.
INSTANTIATE_TEST_SUITE_P(Script, ScriptOracleTest, testing::ValuesIn(OracleCases()),
                         [](const auto& I) { return I.param.Name; });

// Where the interpreter departs from the language on purpose: our outcome and node's differ.
struct TDeviationCase {
  // Serves as test name and as part of a file name, which is one more reason to keep to letters
  // and digits.
  const char* Name;
  // Runs as the only row of its program, so unlike the rows above it cannot meet globals left
  // behind by others.
  const char* Code;
  // In the form of FvScriptOutcome without the message: "throw:SyntaxError", not the German text.
  const char* Ours;
  // Written down and checked against the installed node, so that a row shows both sides of the
  // difference and fails when either of them moves.
  const char* Node;
};

// Some rows need their numbers worked out. Setting the month of 31 January 2024 to February gives
// us the 29th, while node carries over to 2 March. -2 ** 2 is 4 because the minus is taken with
// the base. For 29 February in 2023 node moves on to 1 March, and 1677625200000 is that midnight
// in Berlin, so this row depends on the time zone as DateTextWithoutZone does. "object:" without a
// text is an array whose only element is empty, whereas "object:null" is no match at all.
const TDeviationCase kDeviations[] = {
    {"LetFunctionScoped", "let x = 1; { let x = 2; } x", "number:2", "number:1"},
    {"ConstWritable", "const c = 1; c = 2; c", "number:2", "throw:TypeError"},
    {"NoLabels", "outer: for (;;) break outer", "throw:SyntaxError", "undefined:undefined"},
    {"OptionalChainAsDot", "var o = null; o?.x", "throw:TypeError", "undefined:undefined"},
    {"BackQuotePlain", "`a${1}b`", "string:a${1}b", "string:a1b"},
    {"NoLegacyOctal", "010", "number:10", "number:8"},
    {"ThrowBeforeNewline", "throw\n1", "throw:1", "throw:SyntaxError"},
    {"BadEscapeQuestionMark", "'\\u00G1'", "string:?", "throw:SyntaxError"},
    {"KeysInInsertionOrder", "var o = {b: 1, 2: 1, a: 1, 1: 1}; var r = ''; for (var k in o) r += k; r", "string:b2a1", "string:12ba"},
    {"MinusBelongsToBase", "-2 ** 2", "number:4", "throw:SyntaxError"},
    {"ForOfPlainObjectEmpty", "var n = 0; for (var v of {a: 1}) n++; n", "number:0", "throw:TypeError"},
    {"FunctionTextHidden", "'' + function () { return 1 }", "string:function () { [native code] }", "string:function () { return 1 }"},
    {"ArgumentsIsArray", "function f() { return arguments } '' + f(1, 2)", "string:1,2", "string:[object Arguments]"},
    {"DeleteKeepsElements", "var a = [1, 2]; delete a[0]; '' + a", "string:1,2", "string:,2"},
    {"StringIndexLeadingZero", "'abc'['01']", "string:b", "undefined:undefined"},
    {"OneParameterArrowsOnly", "var f = (a, b) => a", "throw:SyntaxError", "undefined:undefined"},
    {"NoValueOf", "var o = {valueOf: function () { return 5 }}; o + 1", "string:[object Object]1", "number:6"},
    {"IndexesBelow2Pow31", "var a = []; a[4294967294] = 1; a.length", "number:0", "number:4294967295"},
    {"ElementCap", "var a = []; a[2000000000] = 1; a.length", "throw:RangeError", "number:2000000001"},
    {"ArgumentsNotMapped", "function f(a) { a = 9; return arguments[0] } f(1)", "number:1", "number:9"},
    {"ArraysHaveNoHoles", "var s = ''; for (var i in [, 'b']) s += i; s", "string:01", "string:1"},
    {"KeyListFixedBeforeLoop", "var a = [1, 2, 3]; for (var i in a) a.length = 1; i", "string:2", "string:0"},
    {"NoNameInference", "var f = function () {}; f.name", "string:", "string:f"},
    {"InstanceofNonFunction", "1 instanceof 2", "boolean:false", "throw:TypeError"},
    {"TrimsControlCharactersOnly", "+'\\u00a05'", "number:NaN", "number:5"},
    {"NoBinaryLiteralText", "+'0b101'", "number:NaN", "number:5"},
    {"HexTextUpTo64Bits", "+'0x10000000000000000'", "number:NaN", "number:18446744073709552000"},
    {"ObjectKeysOfStringEmpty", "Object.keys('ab').length", "number:0", "number:2"},
    {"PrimitiveThisStaysPrimitive", "function g() { return typeof this } g.call(7)", "string:number", "string:object"},
    {"SpliceWithoutArgumentsEmpties", "var a = [1, 2, 3]; a.splice().length + '|' + a.length", "string:3|0", "string:0|3"},
    {"ToFixedNoMinusForZero", "(-0.004).toFixed(2)", "string:0.00", "string:-0.00"},
    {"JsonErrorOwnProperties", "JSON.stringify(new Error('x'))", "string:{\"message\":\"x\",\"name\":\"Error\"}", "string:{}"},
    {"DateTextWithoutZone", "'' + new Date(2024, 2, 5, 14, 3, 9)", "string:Tue Mar 05 2024 14:03:09", "string:Tue Mar 05 2024 14:03:09 GMT+0100 (Central European Standard Time)"},
    {"DateSeventhArgumentUnused", "new Date(2024, 0, 1, 0, 0, 0, 500).getMilliseconds()", "number:0", "number:500"},
    {"SetMonthClampsDay", "var d = new Date(2024, 0, 31); d.setMonth(1); d.getDate()", "number:29", "number:2"},
    {"TwoDigitYearsAsWritten", "new Date(99, 0, 1).getFullYear()", "number:99", "number:1999"},
    {"SetFullYearToMissingDay", "new Date(2024, 1, 29).setFullYear(2023)", "throw:Error", "number:1677625200000"},
    {"DateToStringOnAnyObject", "Date.prototype.toString.call({})", "string:[object Object]", "throw:TypeError"},
    {"NewStringIsPrimitive", "typeof new String('a')", "string:string", "string:object"},
    {"IndexOfNegativeStart", "'abc'.indexOf('c', -1)", "number:-1", "number:2"},
    {"IndexOfEmptyText", "'abc'.indexOf('')", "number:-1", "number:0"},
    {"TrimControlCharactersOnly", "'\\u00a0x'.trim().length", "number:2", "number:1"},
    {"SplitEmptyTextEmptyArray", "''.split(',').length", "number:0", "number:1"},
    {"SplitLimitIgnored", "'abc'.split('b', 0).length", "number:2", "number:0"},
    {"ReplaceEmptyTextUnchanged", "'abc'.replace('', 'x')", "string:abc", "string:xabc"},
    {"MatchNeverEmpty", "'abc'.match('')", "object:null", "object:"},
    {"ExecOmitsTrailingGroups", "/(a)|(b)/.exec('a').length", "number:2", "number:3"},
    {"RegExpFlagsNotCopied", "new RegExp(/x/gi).global", "boolean:false", "boolean:true"},
    {"RegExpWithoutSource", "new RegExp().source", "string:undefined", "string:(?:)"},
    {"RegExpCompiledAtFirstUse", "var r = new RegExp('('); typeof r", "string:object", "throw:SyntaxError"},
    {"SplitKeepsOnlyLastGroup", "'a1xb'.split(/(\\d)(x)/).join('|')", "string:a|x|b", "string:a|1|x|b"},
    {"TemplateGroupZeroAndMissing", "'ab'.replace(/(a)(b)/, '$3|$0')", "string:|ab", "string:$3|$0"},
    {"TestLeavesLastIndex", "var r = /o/g; r.test('foo') + ',' + r.lastIndex", "string:true,0", "string:true,2"},
    {"PcreSyntax", "/\\Qa.b\\E/.test('a.b')", "boolean:true", "boolean:false"},
    {"NoFunctionConstructor", "typeof Function('return 1')", "throw:TypeError", "string:function"},
    {"ArrayLengthTruncated", "Array(2.7).length", "number:2", "throw:RangeError"},
    {"SortTextOrderForUndefined", "[undefined, 'z', null].sort().join()", "string:,,z", "string:,z,"},
    {"ArrayMethodsNeedArrays", "[].push.call({})", "throw:TypeError", "number:0"},
    {"ToFixedNegativeDigits", "(3).toFixed(-1)", "string:3", "throw:RangeError"},
    {"RadixForWholeNumbersOnly", "(2.5).toString(2)", "string:2.5", "string:10.1"},
    {"NewBooleanIsPrimitive", "typeof new Boolean(false)", "string:boolean", "string:object"},
    {"ParseFloatNoMinusInfinity", "parseFloat('-Infinity')", "number:NaN", "number:-Infinity"},
    {"RoundAddsHalf", "Math.round(0.49999999999999994)", "number:1", "number:0"},
    {"ErrorWithoutMessage", "'' + new Error()", "string:Error: undefined", "string:Error"},
    {"ErrorTypesShareOnePrototype", "try { null.x } catch (e) { e instanceof TypeError }", "boolean:false", "boolean:true"},
    {"JsonNullForUndefined", "JSON.stringify(undefined)", "string:null", "undefined:undefined"},
    {"JsonKeepsUndefinedEntries", "JSON.stringify({a: 1, b: undefined})", "string:{\"a\":1,\"b\":null}", "string:{\"a\":1}"},
    {"JsonRawControlCharacters", "JSON.stringify('a\\tb')", "string:\"a\tb\"", "string:\"a\\tb\""},
    {"JsonNaNAsText", "JSON.stringify(0 / 0)", "string:NaN", "string:null"},
    {"JsonFunctionNull", "JSON.stringify(function () {})", "string:null", "undefined:undefined"},
};

// Separate from the oracle fixture because these rows carry their expected texts and share no run.
class ScriptDeviationTest : public testing::TestWithParam<TDeviationCase> {};

// Two independent checks for each row. That the two texts differ is a property of the table and is
// not tested itself.
TEST_P(ScriptDeviationTest, OursAndNodeDiffer)
{
  // Stands before the check for node, so our half of the row is verified on machines without it
  // too.
  EXPECT_EQ(FvScriptOutcome(QString::fromUtf8(GetParam().Code)).toStdString(), GetParam().Ours);
  FV_REQUIRE_TOOL("node");
  // A file per case: tests running at the same time in a shared folder do not overwrite each
  // other's program.
  const QString file = FvTestTempDir() + QStringLiteral("/deviation-") + QString::fromLatin1(GetParam().Name) + QStringLiteral(".js");
  // The same program text as for the big table, with a list of one row, so both suites judge
  // node's result by the same rules.
  FvTestWriteFile(file, OracleProgram({QString::fromUtf8(GetParam().Code)}));
  const TFvToolResult r = FvTestRunTool(QStringLiteral("node"), {file});
  // The output is a single line, trimmed of its line break and wrapped in brackets for the JSON
  // reader. The exit code needs no check of its own: if node printed nothing, the brackets stay
  // empty, the text is empty too, and no row expects that.
  EXPECT_EQ(QJsonDocument::fromJson("[" + r.Stdout.trimmed() + "]").array().at(0).toString().toStdString(),
            GetParam().Node);
}

// The row's name completes the test name, for example
// Script/ScriptDeviationTest.OursAndNodeDiffer/NoLabels.
INSTANTIATE_TEST_SUITE_P(Script, ScriptDeviationTest, testing::ValuesIn(kDeviations),
                         [](const auto& I) { return std::string(I.param.Name); });

// NumberToText against node's String(x) on random bit patterns of every exponent, subnormal
// numbers included; one node run reads them all.
TEST(ScriptNumbers, NumberToTextMatchesNodeOnRandomDoubles)
{
  // Asked first, so that a million values are not prepared for nothing.
  FV_REQUIRE_TOOL("node");
  // The number of values and of lines expected back. At 17 bytes a line the input file comes to 17
  // million bytes.
  constexpr int kCount = 1000000;
  // A fixed seed: the standard defines the sequence of this generator, so a failure comes back
  // with the same values on each run and platform.
  std::mt19937_64 rng(20261217);
  std::vector<double> values;
  values.reserve(kCount);
  QByteArray hex;
  // Sixteen hexadecimal digits and a line break for each value. This fixed width is also what lets
  // the failure message find a value's digits again.
  hex.reserve(kCount * 17);
  for (int i = 0; i < kCount; ++i) {
    uint64_t bits = rng();
    // Three of every eight patterns are shaped to reach ranges that plain random bits rarely hit;
    // the other five are left as drawn.
    switch (i % 8) {
      // The mask clears the eleven exponent bits and keeps the sign and the 52 fraction bits.
      // Plain random bits would give such an exponent about once in 2048 draws.
      case 0: bits &= 0x800FFFFFFFFFFFFFull; break;                        // subnormal
      // Replaces the exponent with one from 1023 to 1092, which gives magnitudes from 1 to just
      // below 2^70; from 2^52 on they are whole numbers. 2^70 is about 1.18e21, so the range also
      // crosses 1e21, where JavaScript changes to exponent notation. It draws a second random
      // number, so the sequence behind it depends on this case.
      case 1: bits = (bits & 0x800FFFFFFFFFFFFFull) | (uint64_t(1023 + int(rng() % 70)) << 52); break;  // integers
      // Clears the lowest 20 of the 52 fraction bits, leaving values with 32 significant fraction
      // bits at most.
      case 2: bits &= 0xFFFFFFFFFFF00000ull; break;                        // short significands
      // Bits as drawn, with exponents spread over the whole range. Now and then this is an
      // infinity or a NaN, which both sides have to print by name.
      default: break;
    }
    double d;
    // Copies the bit pattern instead of converting the number; a cast from bits to double would
    // give its numeric value.
    std::memcpy(&d, &bits, 8);
    values.push_back(d);
    // Room for 16 digits, the line break and the closing zero, 18 bytes in all.
    char buf[20];
    // The cast matches the format's %llx, since uint64_t is plain unsigned long on some platforms.
    // The values are passed as bits because a decimal text would bring node's own number parser
    // into a test of printing.
    std::snprintf(buf, sizeof buf, "%016llx\n", static_cast<unsigned long long>(bits));
    hex += buf;
  }
  const QString input = FvTestTempDir() + QStringLiteral("/bits.txt");
  FvTestWriteFile(input, hex);
  // setBigUint64 and getFloat64 both use big-endian order by default, so the bits come back as the
  // same double on any machine. The texts are collected and written in one piece, as a million
  // single writes would be slow. The order of the lines is kept, which is the only link back to
  // the values.
  const QByteArray js = R"(
const lines = require('fs').readFileSync(process.argv[2], 'latin1').split('\n');
const dv = new DataView(new ArrayBuffer(8));
const out = [];
for (const l of lines) {
  if (!l) continue;
  dv.setBigUint64(0, BigInt('0x' + l));
  out.push(String(dv.getFloat64(0)));
}
process.stdout.write(out.join('\n') + '\n');
)";
  const QString script = FvTestTempDir() + QStringLiteral("/bits.js");
  FvTestWriteFile(script, js);
  // The path of the input file arrives in the script as process.argv[2], behind node itself and
  // the script.
  const TFvToolResult r = FvTestRunTool(QStringLiteral("node"), {script, input});
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  const QList<QByteArray> lines = r.Stdout.split('\n');
  // The line break at the end yields one extra, empty element, hence not an exact count. A shorter
  // output ends the test before the loop reads past the list.
  ASSERT_GE(lines.size(), kCount);
  int mismatches = 0;
  // Stops after ten differences: one mistake in the conversion can affect a large share of the
  // values, and a million messages would help nobody.
  for (int i = 0; i < kCount && mismatches < 10; ++i) {
    // Our conversion works on the double kept in memory, not on the text in the file, so a slip in
    // writing the digits would show up as a difference.
    const QString ours = NumberToText(values[size_t(i)]);
    // Number texts are plain ASCII, so node's bytes can be compared as Latin-1 without being
    // decoded first.
    if (ours != QLatin1String(lines[i])) {
      ++mismatches;
      // Value i starts at byte i * 17 of the list, the third one at 34 for example; 16 characters
      // leave out the line break. The bits name the value exactly, which the two disputed texts
      // may not.
      ADD_FAILURE() << "bits " << hex.mid(i * 17, 16).toStdString() << ": ours " << ours.toStdString()
                    << ", node " << lines[i].toStdString();
    }
  }
}

// TextToNumber against node's Number(s).
TEST(ScriptNumbers, TextToNumberMatchesNode)
{
  // Needed for all rows: the test has no expected numbers of its own.
  FV_REQUIRE_TOOL("node");
  // The texts sit on edges of the grammar and of the range. An empty or blank text is 0, and a
  // lone sign or a sign followed by a space is NaN. 1.7976931348623159e308 is just past the
  // largest double and becomes Infinity. 9007199254740993 lies halfway between two doubles and
  // rounds to ...992. 0xFFFFFFFFFFFFFFFF is the largest hexadecimal text that fits 64 bits; a
  // longer one is among the deviations above.
  const QStringList texts = {
      QStringLiteral(" 42 "), QString(), QStringLiteral("   "), QStringLiteral("0x1F"), QStringLiteral("0X1f"),
      QStringLiteral("0x"), QStringLiteral("1,5"), QStringLiteral("12px"), QStringLiteral("-Infinity"),
      QStringLiteral("+Infinity"), QStringLiteral("Infinity"), QStringLiteral("infinity"), QStringLiteral("1e3"),
      QStringLiteral("1E-3"), QStringLiteral(".5"), QStringLiteral("5."), QStringLiteral("+.5e-2"),
      QStringLiteral("- 1"), QStringLiteral("1e"), QStringLiteral("."), QStringLiteral("+"), QStringLiteral("-"),
      QStringLiteral("e5"), QStringLiteral("1e400"), QStringLiteral("-1e400"), QStringLiteral("1e-400"),
      QStringLiteral("-0"), QStringLiteral("0.1"), QStringLiteral("00012"), QStringLiteral("1.2.3"),
      QStringLiteral("1..2"), QStringLiteral("++1"), QStringLiteral("1e+"), QStringLiteral("\t\n 7\r"),
      QStringLiteral("123456789012345678901234567890"), QStringLiteral("2.2250738585072011e-308"),
      QStringLiteral("4.9406564584124654e-324"), QStringLiteral("1.7976931348623157e308"),
      QStringLiteral("1.7976931348623159e308"), QStringLiteral("0.000000000000000000000000000001"),
      QStringLiteral("0x7FFFFFFFFFFFFFFF"), QStringLiteral("0xFFFFFFFFFFFFFFFF"), QStringLiteral("0xG"),
      QStringLiteral("-0x10"), QStringLiteral("1_000"), QStringLiteral("9007199254740993"),
      QStringLiteral("0.1e1"), QStringLiteral("1e0000000000000000000001"), QStringLiteral("1e-0000000000000000000001"),
      QStringLiteral("abc"), QStringLiteral("3 4"), QStringLiteral("12e3e4")};
  QJsonArray rows;
  // The JSON escaping carries tabs and line breaks into the script unchanged, so node sees the
  // same characters as TextToNumber.
  for (const QString& t : texts) rows.append(t);
  // One console.log per text. The text of a number has no line break, so line i belongs to text i
  // without further marking.
  const QByteArray js = "var t = " + QJsonDocument(rows).toJson(QJsonDocument::Compact) +
                        "; for (var i = 0; i < t.length; i++) console.log(String(Number(t[i])));\n";
  const QString script = FvTestTempDir() + QStringLiteral("/numbers.js");
  FvTestWriteFile(script, js);
  const TFvToolResult r = FvTestRunTool(QStringLiteral("node"), {script});
  ASSERT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
  const QList<QByteArray> lines = r.Stdout.split('\n');
  // Guards the indexing below; the empty piece after the last line break makes the list one longer
  // than the texts.
  ASSERT_GE(lines.size(), texts.size());
  // Both numbers are compared as texts, where NaN equals NaN, as it would not when compared as a
  // double. This makes the test rely on NumberToText, which the test above compares on its own.
  // Zero and minus zero print alike, so the sign of a zero is not told apart here.
  for (qsizetype i = 0; i < texts.size(); ++i)
    EXPECT_EQ(NumberToText(TextToNumber(texts[i])).toStdString(), lines[i].toStdString())
        << "text \"" << texts[i].toStdString() << "\"";
}

}  // namespace
