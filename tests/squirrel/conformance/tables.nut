// Tables: literals, slots, raw access, iteration, deletion.
function p(x) { print(x + "\n"); }
local t = { a = 1, b = "two", ["c"] = 3, "d": 4 };
p(t.a + t.c + t.d);
p(t.len());
t.e <- 5;
p(t.e);
p("e" in t);
p("z" in t);
p(delete t.e);
p("e" in t);
try { t.zz = 1; } catch (e) { p(e); }
try { p(t.nokey); } catch (e) { p(e); }
t[1] <- "int key";
t[1.5] <- "float key";
p(t[1] + "," + t[1.5]);
p(t.rawget("a"));
t.rawset("f", 6);
p(t.f);
p(t.rawin("f"));
p(t.rawdelete("f"));
p(t.rawin("f"));
local keys = [];
foreach (k, v in {x = 1}) keys.append(k + "=" + v);
p(keys[0]);
local sum = 0;
foreach (v in {p = 1, q = 2, r = 3}) sum += v;
p(sum);
local nested = { inner = { deep = [10, 20] } };
p(nested.inner.deep[1]);
nested.inner.deep[1] = 21;
p(nested["inner"]["deep"][1]);
t.clear();
p(t.len());
local big = {};
for (local i = 0; i < 1000; i++) big[i] <- i * 2;
local total = 0;
foreach (k, v in big) total += v;
p(big.len() + " " + total);
for (local i = 0; i < 1000; i += 2) delete big[i];
p(big.len() + " " + big[999]);
local tf = { function hello() { return "hi " + this.name; }, name = "tab" };
p(tf.hello());
try { local n = {}; n[null] <- 1; } catch (e) { p(e); }
local c = clone tf;
c.name = "copy";
p(tf.hello() + " " + c.hello());
local mix = {};
for (local i = 9; i >= 0; i--) mix[i] <- i;
mix[10] <- 10;
delete mix[0];
mix[-1] <- -1;
local ms = 0, mc = 0;
foreach (k, v in mix) { ms += k * 100 + v; mc++; }
p(mc + " " + ms + " " + mix.len() + " " + (0 in mix) + " " + mix[5]);
local seq = {};
for (local i = 0; i < 5; i++) seq[i] <- i * i;
delete seq[2];
p((2 in seq) + " " + seq.len());
seq[2] <- "back";
delete seq[4];
seq[4] <- 16;
seq[5] <- 25;
local s = "";
for (local i = 0; i < 6; i++) s += seq[i] + " ";
p(s + seq.len());
