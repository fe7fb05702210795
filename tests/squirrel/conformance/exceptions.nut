// try/catch/throw and runtime errors reported through the language.
function p(x) { print(x + "\n"); }
try { throw "simple"; } catch (e) { p(e); }
try { throw 42; } catch (e) { p(typeof e + " " + e); }
try { throw { code = 7 }; } catch (e) { p(e.code); }
function thrower(n) { if (n == 0) throw "deep"; thrower(n - 1); }
try { thrower(50); } catch (e) { p(e); }
try {
    try { throw "inner"; } catch (e) { throw e + "+outer"; }
} catch (e2) { p(e2); }
local r = "";
for (local i = 0; i < 3; i++) {
    try {
        if (i == 1) throw "skip";
        r += i;
    } catch (e) { r += "x"; }
}
p(r);
function inloop() {
    foreach (v in [1, 2, 3]) {
        try { if (v == 2) return "ret" + v; } catch (e) {}
    }
    return "none";
}
p(inloop());
try { throw "after return"; } catch (e) { p(e); }
local s = 0;
while (true) {
    try { s++; if (s > 2) break; } catch (e) {}
}
p(s);
try { throw "after break"; } catch (e) { p(e); }
try { local x = undefinedVariable; } catch (e) { p(e); }
try { local f = null; f(); } catch (e) { p(e); }
try { [].len(1); } catch (e) { p(e); }
try { "abc".slice("x"); } catch (e) { p(e); }
try { local a = 1 + {}; } catch (e) { p(e); }
try { local c = 1 < "a"; } catch (e) { p(e); }
try { assert(1 == 2); } catch (e) { p(e); }
try { [3, 1].sort(function(a, b) { throw "cmp error"; }); } catch (e) { p(e); }
function inf(n) { return inf(n + 1) + 1; }
try { inf(0); } catch (e) { p(e); }
class Recur { function _get(k) { return this[k]; } }
try { Recur().x; } catch (e) { p(e); }
try { array(-1); } catch (e) { p(e); }
try { array(1 << 30); } catch (e) { p(e); }
local str = "x";
try { for (local i = 0; i < 40; i++) str += str; } catch (e) { p(e + " " + str.len()); }
try { compilestring("local x = ;")(); } catch (e) { p("compile: " + e); }
p("after");
