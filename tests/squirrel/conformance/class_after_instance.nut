class A { x = 1; function f() { return "f"; } }
local a = A();
A.g <- function() { return "g" + x; };
print(a.g() + "\n");
A.f <- function() { return "f2"; };
print(a.f() + "\n");
A.st <- A.f;
try { A.y <- 2; } catch (e) { print(e + "\n"); }
try { A.x <- 2; } catch (e) { print(e + "\n"); }
A.h <- print;
a.h("native method\n");
class B extends A { }
local b = B();
B.k <- @() "k" + x;
print(b.k() + " " + ("k" in A) + "\n");
try { B.n <- null; } catch (e) { print(e + "\n"); }
try { B.arr <- []; } catch (e) { print(e + "\n"); }
print(A().g() + "\n");
try { A.x = 5; } catch (e) { print(e + "\n"); }
print(A().x + " " + a.x + "\n");
class S { static s = 1; x = 0; function f() { return 1; } function setS() { s = 2; } }
local sa = S();
try { sa.s = 5; } catch (e) { print("1 " + e + "\n"); }
try { sa.f = 5; } catch (e) { print("2 " + e + "\n"); }
try { sa.setS(); } catch (e) { print("3 " + e + "\n"); }
try { S.s = 5; } catch (e) { print("4 " + e + "\n"); }
try { S.x = 5; } catch (e) { print("5 " + e + "\n"); }
print(S.s + " " + sa.s + "\n");
try { S.s <- 9; } catch (e) { print(e + "\n"); }
