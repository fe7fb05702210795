// The blob library.
function p(x) { print(x + "\n"); }
local b = blob();
p(b.len());
b.writen(1, 'b');
b.writen(0x0203, 's');
b.writen(-1, 'i');
b.writen(1.5, 'f');
p(b.len());
b.seek(0);
p(b.readn('b') + " " + b.readn('s') + " " + b.readn('i') + " " + b.readn('f'));
p(b.eos());
b.seek(1);
p(b.tell() + " " + b[1] + " " + b[2]);
b[0] = 200;
p(b[0]);
local c = b.readblob(2);
p(c.len() + " " + c[0]);
b.resize(2);
p(b.len());
local sum = 0;
foreach (i, v in b) sum += v;
p(sum);
local d = clone b;
d[0] = 1;
p(b[0] + " " + d[0]);
p(typeof b);
p(castf2i(1.0) + " " + casti2f(castf2i(2.5)));
p(swap2(0x0102) + " " + swap4(0x01020304));
try { b.readn('i'); } catch (e) { p("read past end"); }
local big = blob(16);
big.writen(7, 'w');
p(big.len() + " " + big.tell());
b.seek(0, 'e');
p(b.tell());
p(b.seek(5) + " " + b.tell());
try { b[10] = 1; } catch (e) { p(e); }
local dbl = blob();
dbl.writen(2.5, 'd');
dbl.seek(0);
p(dbl.len() + " " + dbl.readn('d'));
