// tsuzuri-pack: writes and reads script.dat and arcN.dat.
#include <cstdio>

int main()
{
    std::fputs("tsuzuri-pack: not built yet\n", stderr);
    return 2;
}
