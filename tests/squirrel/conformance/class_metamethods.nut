// class-level metamethods
class Base {
  function _inherited(attributes) {
    print("inherited: " + (attributes == null ? "no attributes" : attributes.tag) + " base " + (this.getbase() == Base) + "\n");
  }
  function _newmember(index, value, attributes, isstatic) {
    print("newmember " + index + " " + typeof value + " static=" + isstatic + " attrs=" + (attributes == null ? "null" : attributes.k) + "\n");
    this.rawnewmember(index, value, attributes, isstatic);
  }
}
class Derived extends Base </ tag = "D" /> {
  x = 1
  </ k = 5 /> y = 2
  static s = 3
  function f() { return x + y; }
}
local d = Derived();
print(d.f() + " " + Derived.s + " " + Derived.getattributes("y").k + " " + Derived.getattributes(null).tag + "\n");
// newmember invokes _newmember, rawnewmember does not
Derived.newmember("g", function() { return 10; });
Derived.rawnewmember("h", function() { return 20; }, {k = 9}, true);
print(d.g() + " " + Derived.h() + " " + Derived.getattributes("h").k + "\n");
// a slot added with <- outside the body is not a declaration
class Late extends Base {}
Late.m <- function() { return "m"; };
print(Late().m() + "\n");
// _newmember that drops members
class Filter {
  function _newmember(i, v, a, s) { if (i != "skip") this.rawnewmember(i, v, a, s); }
}
class F2 extends Filter { keep = 1; skip = 2 }
print(("keep" in F2) + " " + ("skip" in F2) + "\n");
class Deep extends Derived { z = 4 }
print(Deep().z + "\n");
// _newslot on instances
class Slots { function _newslot(k, v) { print("newslot " + k + " = " + v + "\n"); } }
Slots().q <- 5;
try { Derived().q <- 5; } catch (e) { print(e + "\n"); }
