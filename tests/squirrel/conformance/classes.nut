// Classes: constructors, fields, methods, static members, inheritance, base, attributes.
function p(x) { print(x + "\n"); }
class Animal {
    name = null;
    legs = 4;
    static count = [0];
    constructor(n) { name = n; Animal.count[0]++; }
    function speak() { return name + " makes a sound"; }
    function describe() { return name + " has " + legs + " legs"; }
}
class Dog extends Animal {
    constructor(n) { base.constructor(n); }
    function speak() { return name + " barks"; }
    function both() { return base.speak() + " / " + speak(); }
}
class Bird extends Animal {
    legs = 2;
    function speak() { return "tweet"; }
}
local a = Animal("Cat"), d = Dog("Rex"), b = Bird("Tweety");
p(a.speak());
p(d.speak());
p(d.both());
p(b.describe());
p(Animal.count[0]);
p(d instanceof Dog);
p(d instanceof Animal);
p(a instanceof Dog);
p(d.getclass() == Dog);
p(typeof d + " " + typeof Dog);
local d2 = Dog("Max");
d2.legs = 3;
p(d.legs + " " + d2.legs);
class Attr </ version = 2 /> {
    </ help = "the value" /> value = 1;
    </ help = "a method" /> function m() {}
}
p(Attr.getattributes(null).version);
p(Attr.getattributes("value").help);
p(Attr.getattributes("m").help);
Attr.setattributes("value", { help = "changed" });
p(Attr.getattributes("value").help);
class Late {}
Late.extra <- function() { return "extra"; };
p(Late().extra());
try { Late.more <- 1; } catch (e) { p(e); }
class Plain { x = 5; function get() { return x; } }
local pl = Plain();
p(pl.get());
class Pt {
    x = 0; y = 0;
    constructor(a = 1, b = 2) { x = a; y = b; }
    function sum() { return x + y; }
}
p(Pt().sum() + " " + Pt(10).sum() + " " + Pt(10, 20).sum());
local names = [];
foreach (k, v in Pt(5, 6))
    if (typeof v != "function") names.append(k + "=" + v);
names.sort();
p(names[0] + " " + names[1]);
local ns = {};
class ns.Inner { function id() { return "inner"; } }
p(ns.Inner().id());
p(pl.rawin("x") + " " + pl.rawin("nope"));
class Counter {
    n = 0;
    function inc() { n++; return this; }
    function get() { return n; }
}
p(Counter().inc().inc().inc().get());
try { pl.nosuch = 1; } catch (e) { p(e); }
local Anon = class { function hi() { return "anon"; } };
p(Anon().hi());
class Shape { function area() { return 0; } function label() { return "area " + area(); } }
class Sq extends Shape { side = 3; function area() { return side * side; } }
p(Sq().label());
p(Sq.rawin("area") + " " + Shape.rawin("side"));
try { class Bad extends 5 {} } catch (e) { p(e); }
local inst = Plain.instance();
p(inst.x);
