// The string library: format, strip, split and regexp.
function p(x) { print(x + "\n"); }
p(format("%d|%5d|%-5d|%05d", 42, 42, 42, 42));
p(format("%x %X %o %c", 255, 255, 8, 65));
p(format("%.2f %e %g", 3.14159, 1500.0, 0.5));
p(format("%s and %s", "this", "that"));
p(format("%10s|%-10s|%.2s", "r", "l", "trunc"));
p(format("100%%"));
p(format("%d", 2.9));
try { format("%d", "x"); } catch (e) { p(e); }
try { format("%d %d", 1); } catch (e) { p(e); }
p(strip("  a b  ") + "|" + lstrip("  a ") + "|" + rstrip(" a  ") + "|");
local parts = split("one two  three", " ");
p(parts.len() + " " + parts[0] + " " + parts[2]);
local multi = split("1.2-3;4/5", ".-/;");
p(multi.len() + " " + multi[4]);
local ex = regexp("[a-z]+([0-9]+)");
p(ex.match("abc123") + " " + ex.match("abc") + " " + ex.match("1abc2"));
local res = ex.search("..xy42..");
p(res.begin + " " + res.end);
local cap = ex.capture("--ab12--");
p(cap.len() + " " + cap[1].begin + " " + cap[1].end);
p(ex.subexpcount());
p(ex.search("nothing here") == null);
local alt = regexp("^(cat|dog)s?$");
p(alt.match("cats") + " " + alt.match("dog") + " " + alt.match("cow"));
local rep = regexp("a{2,3}");
local rr = rep.search("caaaat");
p(rr.begin + " " + rr.end);
p(regexp(@"\d+\s\w+").match("12 ab_c"));
p(regexp(@"\bword\b").search("a word here").begin);
p(regexp(@"\.").search("a.b").begin);
local second = ex.search("ab1 cd2", 3);
p(second.begin + " " + second.end);
try { regexp("(unclosed"); } catch (e) { p("bad pattern"); }
p(regexp("x*").match(""));
p(regexp("(ab)+").capture("xxababab")[1].begin);
p(regexp("[^0-9]+").search("123abc456").end);
p(regexp("a.c").match("a\nc"));
