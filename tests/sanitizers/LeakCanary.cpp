// Leaks one block on purpose. The sanitizer run expects this program to fail with a leak
// report: if it passes, the leak check is not watching the program's own allocations.
#include <cstdio>

namespace {

[[gnu::noinline]] void loseOneBlock()
{
    volatile char* lost = new char[4096];
    lost[0] = 1;
}

} // namespace

int main()
{
    loseOneBlock();
    std::puts("one block lost");
    return 0;
}
