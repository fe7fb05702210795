// Functions of the root table and the default delegates of numbers and bools.
function p(x) { print(x + "\n"); }
p(type(1) + " " + type("s") + " " + type(null) + " " + type([]) + " " + type({}) + " " + type(p) + " " + type(1.5) + " " + type(true));
p(typeof getroottable());
p(getroottable().p == p);
local f = compilestring("return 6 * 7;");
p(f());
local g = compilestring("local a = vargv[0]; return a + 1;");
p(g(41));
try { compilestring("local = ;"); } catch (e) { p("compile error"); }
p(_versionnumber_ > 300);
p(_intsize_ + " " + _floatsize_ + " " + _charsize_);
local info = getstackinfos(1);
p(info.func + " " + info.src);
function where() { return getstackinfos(1).func; }
p(where());
function locals(a, b) { local c = a + b; return getstackinfos(1).locals; }
local l = locals(1, 2);
p(l.a + " " + l.b + " " + l.c);
p(array(3, 0).len());
assert(true);
p("assert ok");
local old = getroottable();
local nt = { print = print };
setroottable(nt);
::x <- 5;
local seen = ("x" in nt);
setroottable(old);
p(seen + " " + ("x" in getroottable()));
error("to stderr\n");
p(5.tofloat() / 2);
p(3.9.tointeger());
p(true.tointeger());
p(false.tofloat());
p(65.tochar());
p(1.5.tostring() + "!");
p((-7).tostring().len());
local gen = (function() { yield 1; })();
p(gen.getstatus() + " " + typeof gen.weakref());
p(typeof {}.weakref() + " " + typeof [].tostring());
