function spin()
{
    local n = 0;
    while (true) {
        try {
            n++;
        } catch (e) {
            print("caught " + e + "|");
        }
    }
}
