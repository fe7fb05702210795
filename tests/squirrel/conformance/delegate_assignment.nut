// assignment to a slot that lives in the delegate chain
local proto = { shared = 1 };
local obj = {}.setdelegate(proto);
obj.shared = 2;
print(obj.rawin("shared") + " " + proto.shared + " " + obj.shared + "\n");
local p2 = { deep = 1 };
local o2 = {}.setdelegate({}.setdelegate(p2));
o2.deep = 3;
print(p2.deep + " " + o2.deep + "\n");
local o3 = {}.setdelegate({ _set = function(k, v) { ::print("set3 " + k + "=" + v + "\n"); } });
o3.missing = 1;
print(o3.rawin("missing") + "\n");
try { ({}.setdelegate({})).nothere = 1; } catch (e) { print(e + "\n"); }
// a slot in the delegate wins over the delegate's _set
local o4 = {}.setdelegate({ there = 0, _set = function(k, v) { ::print("set4 " + k + "\n"); } });
o4.there = 5;
o4.other = 6;
print(o4.getdelegate().there + "\n");
// the inner delegate's _set runs with the delegate as this
local inner = { _set = function(k, v) { ::print("inner set " + k + " " + this.rawin("marker") + "\n"); } };
local mid = { marker = 1 }.setdelegate(inner);
local o5 = {}.setdelegate(mid);
o5.z = 1;
// throw null in _set means "no such slot"
local o6 = {}.setdelegate({ _set = function(k, v) { throw null; } });
try { o6.q = 1; } catch (e) { print(e + "\n"); }
class K { function _set(k, v) { throw null; } }
try { K().q = 1; } catch (e) { print(e + "\n"); }
