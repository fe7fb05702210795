// Weak references: ref(), containers returning the referenced object, clearing on collection.
function p(x) { print(x + "\n"); }
local t = { a = 1 };
local w = t.weakref();
p(typeof w);
p(w.ref().a);
local holder = { ref = w };
p(holder.ref.a);
p(typeof holder.ref);
t = null;
collectgarbage();
p(w.ref());
p(holder.ref);
p(5.weakref());
local arr = [1, 2];
local wa = arr.weakref();
p(wa.ref().len());
local list = [arr.weakref()];
p(list[0].len());
arr = null;
collectgarbage();
p(list[0]);
