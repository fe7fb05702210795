// callee, getinfos, split/strip and the blob functions as the reference interpreter has them.
function named(a, b = 2, c = 3) { return callee(); }
print((named(1) == named) + "\n");
local anon = function(x, ...) { return callee(); };
print((anon(1) == anon) + "\n");
function show(f) {
  local i = f.getinfos();
  local keys = [];
  foreach (k, v in i) keys.append(k);
  keys.sort();
  foreach (k in keys) {
    local v = i[k];
    if (typeof v == "array") { local s = "["; foreach (x in v) s += x + ","; v = s + "]"; }
    print(k + ": " + v + "\n");
  }
}
show(named);
show(anon);
show(print);
show(@(q) q);
local s = "a,,b,c,";
local parts = split(s, ",");
print(parts.len() + ":"); foreach (p in parts) print("[" + p + "]"); print("\n");
parts = split(",a;;b", ",;");
print(parts.len() + ":"); foreach (p in parts) print("[" + p + "]"); print("\n");
print("[" + strip("  \t x y \n ") + "][" + lstrip("  x  ") + "][" + rstrip("  x  ") + "]\n");
local b = blob(4);
print(b.len() + " ");
b.resize(10); print(b.len() + " ");
b.resize(2); print(b.len() + " " + b.tell() + "\n");
local r = b.writen(7, 'i'); print(typeof r + " ");
r = b.seek(0); print(typeof r + " " + r + " ");
r = b.swap2(); print(typeof r + " ");
r = b.swap4(); print(typeof r + " ");
r = b.writeblob(blob(1)); print(typeof r + "\n");
print(b.len() + " " + b.tell() + " " + b.eos() + "\n");
print(split("a  b ", " ", true).len() + " " + split("", ",").len() + "\n");
try { split("a", ""); } catch (e) { print(e + "\n"); }
local c = blob(3);
print(c.seek(5) + " " + c.seek(-1, 'e') + " " + c.tell() + " " + c.seek(0, 'c') + "\n");
try { c.seek(0, 'x'); } catch (e) { print(e + "\n"); }
c.seek(0, 'e'); c.writen(1, 'i'); print(c.len() + "\n");
