// An enum member without a value takes the next value of its own counter.
enum E { A, B = 10, C, D = "s", F, G = 2.5, H }
foreach (n in ["A", "B", "C", "D", "F", "G", "H"]) print(n + "=" + getconsttable().E[n] + " ");
print("\n" + E.C + " " + E.H + "\n");
enum Z { P = 5, Q = 6, R }
print(Z.R + "\n");
