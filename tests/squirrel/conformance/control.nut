// Statements: if, while, do-while, for, foreach, switch, break, continue, blocks.
function p(x) { print(x + "\n"); }
local out = "";
for (local i = 0; i < 10; i++) {
    if (i % 2) continue;
    if (i > 6) break;
    out += i;
}
p(out);
local n = 0;
while (n < 5) n++;
p(n);
local m = 10;
do { m--; } while (m > 7);
p(m);
local d = 0;
do d++; while (false);
p(d);
function sw(x) {
    local r = "";
    switch (x) {
    case 1: r += "one ";
    case 2: r += "two "; break;
    case "s": r += "string "; break;
    case 3.5: r += "float "; break;
    default: r += "default ";
    }
    return r;
}
p(sw(1) + "|" + sw(2) + "|" + sw("s") + "|" + sw(3.5) + "|" + sw(9));
local cnt = 0;
for (local i = 0; i < 4; i++) {
    switch (i) {
    case 2: continue;
    default: cnt++;
    }
}
p(cnt);
local pairs = 0;
for (local i = 0; i < 5; i++)
    for (local j = 0; j < 5; j++) {
        if (j > i) break;
        pairs++;
    }
p(pairs);
local letters = "";
foreach (i, c in "abc") letters += i + c.tochar();
p(letters);
function grade(s) {
    if (s >= 90) return "A";
    else if (s >= 80) return "B";
    else return "C";
}
p(grade(95) + grade(85) + grade(10));
local z = 0;
local y = (z = 5) + 1;
p(z + " " + y);
local s2 = "";
for (local i = 0, j = 10; i < 3; i++, j--) s2 += i + "-" + j + " ";
p(s2);
local k = 0;
for (;;) { if (++k == 3) break; }
p(k);
local v = "outer";
{
    local v = "inner";
    p(v);
}
p(v);
local empty = 0;
switch (1) {}
foreach (x in []) empty++;
p(empty);
local w = 0;
while (w < 10) { w++; if (w == 3) { w = 100; continue; } }
p(w);
if (0) p("no"); else if (null) p("no"); else p("else");
