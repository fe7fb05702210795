// A weak reference becomes null as soon as the last strong reference goes; a table slot that
// holds a weak reference reads as its target.
function show(label, w) { print(label + ": " + (w.ref() == null ? "gone" : typeof w.ref()) + "\n"); }
local box = {};
function fill(b) { b.v <- {a = 1}; return b.v.weakref(); }
function drop(b) { b.v = null; }
local w = fill(box);
show("held by a slot", w);
drop(box);
show("slot overwritten", w);

function fillArr(b) { b.arr <- [[1], [2]]; return b.arr[1].weakref(); }
function popArr(b) { b.arr.pop(); }
w = fillArr(box);
show("in an array", w);
popArr(box);
show("popped", w);

function nest(b) { b.outer <- {inner = {}}; return b.outer.inner.weakref(); }
function dropOuter(b) { delete b.outer; }
w = nest(box);
show("nested", w);
dropOuter(box);
show("container deleted", w);

function viaSlot(b) { b.t <- {}; b.ws <- b.t.weakref(); }
function dropT(b) { b.t = null; }
viaSlot(box);
function slotType(b) { return typeof b.ws; }
print("slot reads the target: " + slotType(box) + "\n");
dropT(box);
print("slot reads null afterwards: " + slotType(box) + "\n");

class Node { next = null; }
function ring(b) { local a = Node(); local c = Node(); a.next = c; c.next = a; b.r <- a; return a.weakref(); }
function cut(b) { b.r = null; }
w = ring(box);
cut(box);
show("cycle before collection", w);
print("collected: " + (collectgarbage() > 0) + "\n");
show("cycle after collection", w);

function localOnly() { local t = {}; return t.weakref(); }
w = localOnly();
show("local of a returned function", w);

function capture(b) { local t = []; b.f <- function() { return t; }; return t.weakref(); }
function dropClosure(b) { b.f = null; }
w = capture(box);
show("captured", w);
dropClosure(box);
show("closure dropped", w);
local q = {};
print("same weak reference: " + (q.weakref() == q.weakref()) + "\n");
