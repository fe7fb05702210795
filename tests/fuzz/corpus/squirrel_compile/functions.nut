// Closures with free variables, default parameters, varargs and the function delegate.
function p(x) { print(x + "\n"); }
function makeCounter() {
    local n = 0;
    return function() { n++; return n; };
}
local c1 = makeCounter(), c2 = makeCounter();
c1();
c1();
p(c1() + " " + c2());
function pair() {
    local v = 1;
    local get = function() { return v; };
    local set = function(x) { v = x; };
    return [get, set];
}
local gs = pair();
gs[1](42);
p(gs[0]());
local fns = [];
for (local i = 0; i < 3; i++) {
    local j = i;
    fns.append(function() { return j; });
}
p(fns[0]() + "" + fns[1]() + fns[2]());
function greet(name, greeting = "Hello", punct = "!") { return greeting + ", " + name + punct; }
p(greet("Ann"));
p(greet("Bob", "Hi"));
p(greet("Cy", "Yo", "?"));
try { greet(); } catch (e) { p(e); }
try { greet(1, 2, 3, 4); } catch (e) { p(e); }
function count(first, ...) { return first + vargv.len(); }
p(count(10, "a", "b"));
function sumall(...) {
    local s = 0;
    foreach (v in vargv) s += v;
    return s;
}
p(sumall(1, 2, 3, 4));
p(sumall());
local function fact(n) { return n <= 1 ? 1 : n * fact(n - 1); }
p(fact(10));
local obj = { v = 7 };
function getv(add) { return this.v + add; }
p(getv.call(obj, 1));
p(getv.acall([obj, 2]));
local bound = getv.bindenv(obj);
p(bound(3));
try { getv.pcall({}, 1); } catch (e) { p("pcall raised"); }
local info = greet.getinfos();
p(info.name + " " + info.parameters.len() + " " + info.defparams.len());
p(typeof print + " " + print.getinfos().native);
function outer() {
    local a = 1;
    return function() { return function() { a += 1; return a; }; };
}
local f2 = outer()();
f2();
p(f2());
local tt = { name = "T", getName = function() { return name; } };
p(tt.getName());
::globalValue <- 99;
local tbl = { function f() { return globalValue; } };
p(tbl.f());
local defaultsAreEvaluatedOnce = 0;
function counterDefault() { defaultsAreEvaluatedOnce++; return defaultsAreEvaluatedOnce; }
local withDefault = function(x = counterDefault()) { return x; };
p(withDefault() + " " + withDefault() + " " + withDefault(10));
