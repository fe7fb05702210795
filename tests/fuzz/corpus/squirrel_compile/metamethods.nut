// Metamethods of classes and of table delegates.
function p(x) { print(x + "\n"); }
class Vec {
    x = 0; y = 0;
    constructor(a, b) { x = a; y = b; }
    function _add(o) { return Vec(x + o.x, y + o.y); }
    function _sub(o) { return Vec(x - o.x, y - o.y); }
    function _mul(k) { return Vec(x * k, y * k); }
    function _div(k) { return Vec(x / k, y / k); }
    function _modulo(k) { return Vec(x % k, y % k); }
    function _unm() { return Vec(-x, -y); }
    function _tostring() { return "(" + x + "," + y + ")"; }
    function _typeof() { return "Vec"; }
    function _cmp(o) { return (x * x + y * y) <=> (o.x * o.x + o.y * o.y); }
    function _cloned(orig) { x = orig.x + 100; }
}
local v1 = Vec(1, 2), v2 = Vec(3, 4);
p(v1 + v2);
p(v2 - v1);
p(v1 * 3);
p(v2 / 2);
p(v2 % 2);
p(-v1);
p(typeof v1);
p(v1 < v2);
p(v2 > v1);
p(v1 <= v1);
p(v1 <=> v2);
p(v1 == Vec(1, 2));
local v3 = clone v1;
p(v3);
p(v1);
p(v1.tostring());
class Props {
    data = null;
    constructor() { data = {}; }
    function _get(k) { if (k in data) return data[k]; throw null; }
    function _set(k, val) { data[k] <- val; }
}
local pr = Props();
pr.color = "red";
p(pr.color);
try { p(pr.missing); } catch (e) { p(e); }
class Fn {
    k = 0;
    constructor(n) { k = n; }
    function _call(thisobj, a) { return a * k; }
}
local triple = Fn(3);
p(triple(5));
class Range {
    n = 0;
    constructor(c) { n = c; }
    function _nexti(prev) {
        if (prev == null) return 0;
        return prev + 1 < n ? prev + 1 : null;
    }
    function _get(i) { return i * i; }
}
local sq = "";
foreach (i, v in Range(4)) sq += v + " ";
p(sq);
class Base2 {
    static log = [];
    function _inherited(attr) { Base2.log.append("inherited " + attr.tag); }
}
class Derived2 extends Base2 </ tag = "d2" /> {}
p(Base2.log.len() + " " + Base2.log[0]);
::newmembers <- [];
class Meta { function _newmember(idx, val, attrs, isstatic) { ::newmembers.append(idx); } }
class UsesMeta extends Meta { a = 1; function b() {} }
p(::newmembers.len() + " " + ::newmembers[0] + " " + ::newmembers[1]);
p(UsesMeta.rawin("a"));
local log = [];
local d = {
    _newslot = function(k, v) { log.append("newslot " + k); },
    _get = function(k) { return "default_" + k; },
    _set = function(k, v) { log.append("set " + k + "=" + v); },
    _delslot = function(k) { log.append("del " + k); },
};
local t = {}.setdelegate(d);
p(t.anything);
t.x = 5;
t.y <- 6;
delete t.z;
p(log[0] + "|" + log[1] + "|" + log[2]);
local callable = {}.setdelegate({ _call = function(self, a, b) { return a + b; } });
p(callable(2, 3));
local addable = {}.setdelegate({ _add = function(o) { return "added " + o; }, _tostring = function() { return "T!"; } });
p(addable + 1);
p(addable.tostring());
