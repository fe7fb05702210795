// Compiler and VM error texts, word for word.
function t(src) { try { compilestring(src); print("ok\n"); } catch (e) { print(e + "\n"); } }
t("local function = 2;");
t("function f(a, b = 1, ...) { }");
t("function f(a b) { }");
t("local t = { a = 1 ");
t("class A { x = 1 ");
t("local a = 1 +;");
t("if (1 { }");
t("local x = [1, 2");
t("while (1) { break; ");
t("break;");
t("local a = 1 local b = 2");
t("function f(a, b = 1, c) {}");
t("local t = { [1] = 2, 3 = 4 }");
t("x = );");
t("1 = 2;");
t("enum E { A = foo }");
t("delete 1;");
t("local s = \"abc");
t("class { }");
t("const C = [];");
t("switch (1) { case 1: x; default: y; default: z; }");
function r(f) { try { f(); print("ok\n"); } catch (e) { print(e + "\n"); } }
r(@() 1 < "a");
r(@() {} < []);
r(@() 2.5 > "x");
r(@() [1,2,3].slice(5));
r(@() [1,2,3].slice(1, 7));
r(@() [1,2,3].slice(2, 1));
r(@() "abc".slice(5));
r(@() "abc".slice(1, 9));
r(@() "abc".slice(2, 1));
r(@() clone 1);
r(@() clone "s");
r(@() clone print);
r(@() clone (function() { yield 1; })());
r(@() 1 + {});
r(@() "a" - 1);
r(@() -{});
r(@() [1][5]);
r(@() null.x);
r(@() {}.x);
r(@() (1)());
r(@() 1 <=> "a");
r(@() ~"a");
r(@() [].top());
r(@() [].pop());
r(@() [1].insert(5, 1));
r(@() [1].remove(5));
r(@() "x".tointeger() );
r(@() 5 / 0);
r(@() resume 1);
r(@() 1 instanceof 2);
r(@() getroottable().rawget("nonexistent_z"));
function wn(name, greeting = "Hello", punct = "!") { return 1; }
function va(a, b, ...) {}
r(@() wn());
r(@() va(1));
