local x = [1, {a = 2}, @"v""s", 0x1F, 1.5e3, 'c'];
enum E { A, B = -2 }
const C = "k";
function f(a, b = 2, ...) : (x) { yield; }
