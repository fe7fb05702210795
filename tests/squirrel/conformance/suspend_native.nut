// A thread suspends from script code or from a native called by it, and resumes with the value
// passed to wakeup; a native frame in between cannot be left and resumed: an error.
function a() { local x = suspend(1); print("woke " + x + "\n"); return 7; }
local t = newthread(a);
print("got " + t.call() + "\n");
print("ret " + t.wakeup(5) + "\n");
function b() { local r = [1].map(function(v) { return suspend(v + 10); }); print("b " + r[0] + "\n"); }
local t2 = newthread(b);
try { print("got2 " + t2.call() + "\n"); print("ret2 " + t2.wakeup(9) + "\n"); } catch (e) { print("err2 " + e + "\n"); }
print(t2.getstatus() + "\n");
function c() { local s = suspend; local r = s.call(this, 3); print("c " + r + "\n"); return 1; }
local t3 = newthread(c);
try { print("got3 " + t3.call() + "\n"); print("ret3 " + t3.wakeup(4) + "\n"); } catch (e) { print("err3 " + e + "\n"); }
function d() { local r = suspend.acall([this, 8]); print("d " + r + "\n"); }
local t4 = newthread(d);
try { print("got4 " + t4.call() + "\n"); print("ret4 " + t4.wakeup(2) + "\n"); } catch (e) { print("err4 " + e + "\n"); }
