// The debug hook sees calls ('c') and returns ('r') of script functions, and new lines ('l') in
// code compiled with debug info; natives and the hook itself go unreported.
local events = [];
function hook(type, src, line, fname) {
  events.append(type.tochar() + " " + src + " " + line + " " + fname);
}
function flush() {
  foreach (e in events) print(e + "\n");
  events.clear();
}
function add(a, b) {
  local c = a + b;
  return c;
}
function outer(x) {
  local y = add(x, 1);
  y = add(y, 2);
  return y;
}
class C { function m() { return 5; } }

setdebughook(hook);
local r = outer(3);
local o = C();
o.m();
[1, 2].map(function(v) { return v * 2; });
setdebughook(null);
print("r=" + r + "\n");
flush();

// Line events need code compiled with debug info.
local src = "function a(x) {\n  local y = x;\n}\n\n\nfunction b(x) { local y = x; } b(1);\n" +
            "function c(x) {\n  local y = x;\n  }\n  // comment\n\n  c(2)\na(1)\n" +
            "for (local i = 0; i < 2; i++)\n  a(i);\nreturn @(x) x + 1;\n";
local plain = compilestring(src, "plain");
enabledebuginfo(true);
local lined = compilestring(src, "lined");
enabledebuginfo(false);
setdebughook(hook);
plain();
local lambda = lined();
lambda(1);
setdebughook(null);
flush();

// Frames left by an error return; generators return at each yield.
function thrower(n) { if (n == 0) throw "x"; thrower(n - 1); }
function gen() { yield 1; yield 2; }
setdebughook(hook);
try { thrower(2); } catch (e) { events.append("caught " + e); }
local g = gen();
events.append("resumed " + resume g);
setdebughook(null);
flush();

// Errors in the hook are ignored; a hook can remove itself; threads inherit the hook.
local calls = 0;
function failing(type, src, line, fname) { calls++; throw "hook failure"; }
setdebughook(failing);
local sum = add(1, 2);
setdebughook(null);
print("sum=" + sum + " calls=" + calls + "\n");
function once(type, src, line, fname) {
  events.append("once " + type.tochar() + " " + fname);
  setdebughook(null);
}
setdebughook(once);
add(1, 1);
add(2, 2);
flush();
setdebughook(hook);
local t = newthread(add);
local tr = t.call(3, 4);
setdebughook(null);
events.append("thread " + tr);
flush();

// A hook that installs another: the new one already reports the running hook's return.
function second(type, src, line, fname) { events.append("second " + type.tochar() + " " + fname); }
function first(type, src, line, fname) {
  events.append("first " + type.tochar() + " " + fname);
  add(0, 0);
  setdebughook(second);
}
setdebughook(first);
add(5, 5);
setdebughook(null);
flush();
