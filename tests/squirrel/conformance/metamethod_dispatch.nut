local log = [];
local d = { _newslot = function(k, v) { ::print("newslot " + k + "\n"); this.rawset(k, v * 10); },
            _get = function(k) { ::print("get " + k + "\n"); throw null; },
            _set = function(k, v) { ::print("set " + k + "\n"); throw null; },
            _delslot = function(k) { ::print("delslot " + k + "\n"); return "gone"; } };
local t = {}.setdelegate(d);
t.a <- 1;
print(t.a + "\n");
print(t.rawin("a") + " " + t.len() + "\n");
try { ::print(t.zz); } catch (e) { ::print("err " + e + "\n"); }
try { t.zz = 1; } catch (e) { ::print("err " + e + "\n"); }
print((delete t.a) + "\n");
print((delete t.nothere) + "\n");
// metamethods come from the direct delegate only
local t2 = {}.setdelegate({}.setdelegate({ _add = function(o) { return 42; } }));
try { ::print((t2 + 1) + "\n"); } catch (e) { ::print("err " + e + "\n"); }
class C { function _get(k) { ::print("C get " + k + "\n"); throw null; } }
local c = C();
print(typeof c.getclass + "\n");
try { c.nothing; } catch (e) { print("err " + e + "\n"); }
local ud = {}.setdelegate({ _get = function(k) { return "via get " + k; } });
print(ud.len() + " " + ud.foo + "\n");
// an error inside a metamethod reaches the caller's try
local bad = {}.setdelegate({ _get = function(k) { throw "bad " + k; } });
try { bad.x; } catch (e) { print("caught " + e + "\n"); }
// _delslot on an instance
class D { function _delslot(k) { return "deleted " + k; } }
print((delete D().anything) + "\n");
try { delete {}.nope; } catch (e) { print(e + "\n"); }
