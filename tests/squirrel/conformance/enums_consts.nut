// enum and const are compile-time constants kept in the const table.
function p(x) { print(x + "\n"); }
enum Color { Red, Green = 5, Blue }
p(Color.Red + " " + Color.Green + " " + Color.Blue);
const LIMIT = 100;
const NAME = "tsz";
const NEG = -3;
p(LIMIT + 1);
p(NAME + NEG);
enum Mixed { A = "str", B = 1.5 }
p(Mixed.A + " " + Mixed.B);
function useConst() { return LIMIT * 2; }
p(useConst());
p(getconsttable().LIMIT);
p(getconsttable().Color.Blue);
switch (1) {
case Color.Blue: p("blue"); break;
default: p("other");
}
local f = compilestring("return LIMIT + Color.Green;");
p(f());
local LIMIT = "shadowed";
p(LIMIT);
