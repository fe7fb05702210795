// Arrays and the array default delegate.
function p(x) { print(x + "\n"); }
function show(a) {
    local s = "";
    foreach (i, v in a) s += (i ? "," : "") + v;
    p("[" + s + "]");
}
local a = [3, 1, 2];
a.append(5);
a.push(4);
show(a);
p(a.len());
p(a.top());
p(a.pop());
a.insert(0, 9);
show(a);
p(a.remove(1));
show(a);
a.sort();
show(a);
a.sort(function(x, y) { return y <=> x; });
show(a);
a.reverse();
show(a);
show(a.slice(1, 3));
show(a.slice(-2));
show(a.map(function(x) { return x * 10; }));
show(a.filter(function(i, x) { return x % 2 == 1; }));
p(a.reduce(function(acc, x) { return acc + x; }));
p(a.find(5) + " " + a.find(7));
a.apply(function(x) { return x + 1; });
show(a);
a.extend([7, 8]);
show(a);
a.resize(8, 0);
show(a);
a.resize(2);
show(a);
show(array(3, "x"));
p(array(2)[0]);
try { a[5] = 1; } catch (e) { p(e); }
try { p(a[-1]); } catch (e) { p(e); }
try { [].pop(); } catch (e) { p(e); }
a.clear();
p(a.len());
local words = ["pear", "apple", "fig"];
words.sort();
show(words);
local m = [[1, 2], [3, 4]];
p(m[1][0]);
local cp = clone m;
cp[0] = 0;
p(m[0][0] + " " + cp[0]);
local recs = [[3, "c"], [1, "a"], [2, "b"]];
recs.sort(function(x, y) { return x[0] <=> y[0]; });
p(recs[0][1] + recs[1][1] + recs[2][1]);
