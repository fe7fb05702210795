function add(a, b) { return a + b; }
function greet(n) { return "hi " + n; }
function noresult() { setScriptInteger(1, 42); }
function half(n) { return n / 2; }
function badret(n) { return n; }
