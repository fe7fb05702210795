// Generators: yield, resume, foreach, status.
function p(x) { print(x + "\n"); }
function count(n) {
    for (local i = 1; i <= n; i++) yield i;
    return "done";
}
local g = count(3);
p(typeof g);
p(g.getstatus());
p(resume g);
p(resume g);
p(resume g);
p(resume g);
p(g.getstatus());
try { resume g; } catch (e) { p(e); }
local s = "";
foreach (i, v in count(4)) s += i + ":" + v + " ";
p(s);
function fibgen() {
    local a = 0, b = 1;
    while (true) {
        yield a;
        local t = a + b;
        a = b;
        b = t;
    }
}
local fg = fibgen();
local out = [];
for (local i = 0; i < 10; i++) out.append(resume fg);
p(out.reduce(function(a, b) { return a + "," + b; }));
function safe() {
    try {
        yield 1;
        throw "oops";
    } catch (e) {
        yield "caught " + e;
    }
    yield 3;
}
local sg = safe();
p(resume sg);
p(resume sg);
p(resume sg);
class Bag {
    items = null;
    constructor() { items = [5, 6]; }
    function each() { foreach (x in items) yield x * 2; }
}
local r = "";
foreach (v in Bag().each()) r += v + " ";
p(r);
function rng(a, b = 3) { for (local i = a; i < b; i++) yield i; }
local rr = "";
foreach (v in rng(0)) rr += v;
p(rr);
function failing() { yield 1; throw "gen error"; }
local fgen = failing();
resume fgen;
try { resume fgen; } catch (e) { p(e + " " + fgen.getstatus()); }
function nested() { foreach (a in count(2)) foreach (b in count(2)) yield a * 10 + b; }
local ns = "";
foreach (v in nested()) ns += v + " ";
p(ns);
