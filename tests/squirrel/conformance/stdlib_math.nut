// The math library.
function p(x) { print(x + "\n"); }
p(sqrt(2.25));
p(abs(-7) + " " + fabs(-2.5));
p(floor(2.7) + " " + ceil(2.1));
p(pow(2, 10));
p(format("%.4f", sin(PI / 2)));
p(format("%.4f", cos(0)));
p(format("%.3f", atan(1)));
p(format("%.3f", log(exp(2))));
p(log10(1000));
srand(7);
local a = rand();
srand(7);
p(a == rand());
local r = rand();
p(r >= 0 && r <= RAND_MAX);
p(typeof sqrt(4) + " " + typeof abs(-1) + " " + typeof floor(1.5));
p(format("%.3f", tan(0.5) - sin(0.5) / cos(0.5)));
p(format("%.3f %.3f", asin(1), acos(1)));
