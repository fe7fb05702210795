// Strings and the string default delegate.
function p(x) { print(x + "\n"); }
local s = "Hello, World";
p(s.len());
p(s.slice(0, 5));
p(s.slice(7));
p(s.slice(-5));
p(s.slice(-5, -1));
p(s.find("World"));
p(s.find("o", 5));
p(s.find("xyz"));
p(s.tolower());
p(s.toupper());
p(s[0]);
p("123".tointeger() + 1);
p("2.5".tofloat() * 2);
p("12".tofloat());
p(65.tochar());
p("tab\there");
p(@"verbatim \n ""quoted""");
p("\x41\x42");
p('a' + 1);
p("abc" < "abd");
p("abc" == "abc");
p("a" + "b" == "ab");
local cat = "";
foreach (c in "xyz") cat += c.tochar() + ".";
p(cat);
try { "abc".slice(2, 1); } catch (e) { p(e); }
try { "abc".tointeger(); } catch (e) { p(e); }
p("x".len() + "".len());
p(("" + 3.5).len());
