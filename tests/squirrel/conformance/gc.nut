// The collector frees unreachable cycles and keeps everything reachable.
function p(x) { print(x + "\n"); }
local w;
{
    local a = {};
    local b = { other = a };
    a.other <- b;
    w = a.weakref();
}
collectgarbage();
p(w.ref());
class Node { next = null; }
local wi;
{
    local n1 = Node();
    local n2 = Node();
    n1.next = n2;
    n2.next = n1;
    wi = n1.weakref();
}
collectgarbage();
p(wi.ref());
local wc;
{
    local holder = {};
    holder.fn <- function() { return holder; };
    wc = holder.weakref();
}
collectgarbage();
p(wc.ref());
for (local i = 0; i < 100; i++) {
    local x = {};
    x.self <- x;
}
local freed = collectgarbage();
p(freed >= 100);
local keep = { data = [1, 2, 3] };
collectgarbage();
p(keep.data[2]);
for (local i = 0; i < 200000; i++) {
    local t = { v = i };
    t.me <- t;
}
p("done");
local survivors = [];
for (local i = 0; i < 50000; i++) survivors.append({ n = i });
collectgarbage();
local sum = 0;
foreach (s in survivors) sum += s.n;
p(sum);
