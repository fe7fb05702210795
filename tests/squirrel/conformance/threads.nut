// Threads (coroutines): newthread, call, suspend, wakeup, getstatus.
function p(x) { print(x + "\n"); }
function worker(a, b) {
    p("start " + a + " " + b);
    local got = suspend(a + b);
    p("got " + got);
    local got2 = suspend("second");
    return "end " + got2;
}
local t = newthread(worker);
p(typeof t);
p(t.getstatus());
local r = t.call(1, 2);
p(r);
p(t.getstatus());
p(t.wakeup("x"));
p(t.wakeup("y"));
p(t.getstatus());
try { t.wakeup(1); } catch (e) { p(e); }
local bad = newthread(function() { throw "thread failed"; });
try { bad.call(); } catch (e) { p(e); }
function producer() {
    for (local i = 0; i < 3; i++) suspend(i * i);
    return null;
}
local prod = newthread(producer);
local vals = [];
local v = prod.call();
while (prod.getstatus() == "suspended") {
    vals.append(v);
    v = prod.wakeup();
}
p(vals.len() + " " + vals[2]);
local deep = newthread(function() {
    local inner = function() { return suspend("from inner"); };
    return "inner got " + inner();
});
p(deep.call());
p(deep.wakeup("w"));
